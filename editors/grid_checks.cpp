/*
 * Checks and conversions behind the profile editor's three grids: parameters, the field map and
 * commands. Cell checks look at one typed text, and row checks look at a whole row against the
 * others, returning the row and column of the failing cell for the focus. The FromText and Compose
 * functions turn profile text into rows and back through the profile parsers and composers. The
 * choice lists are built once, as function-local statics, and each pairs the text shown with the
 * value the cell stores.
 */
#include "editors/grid_checks.h"

#include "errors/errors.h"
#include "profile/commands.h"
#include "profile/keywords.h"
#include "profile/parameters.h"
#include "values/date_text.h"
#include "values/number_text.h"
#include "values/type_catalog.h"

namespace koldar {

namespace {

// Characters no code or column name may hold (besides blanks and tabs).
constexpr std::string_view kNameForbidden = "~`!@#$%^&*()-+=|\\<>?/";

// An empty text passes here, and rows check for emptiness separately. "1abc" fails on its first
// digit, "a-b" on the forbidden '-', while "a_b" passes.
bool IsValidName(std::string_view strText, std::string_view strAlsoForbidden) {
    if (!strText.empty() && strText[0] >= '0' && strText[0] <= '9') return false;
    for (char c : strText) {
        if (c == ' ' || c == '\t') return false;
        if (kNameForbidden.find(c) != std::string_view::npos) return false;
        if (strAlsoForbidden.find(c) != std::string_view::npos) return false;
    }
    return true;
}

// A negative or past-the-end row is not in the grid, and row checks then pass without looking.
bool InGrid(size_t nCount, int nRow) { return nRow >= 0 && static_cast<size_t>(nRow) < nCount; }

// True when a row other than nRow is the same as nRow's by `same`.
template <class Row, class Same>
bool UsedByAnotherRow(const std::vector<Row>& arrRows, int nRow, Same same) {
    for (size_t i = 0; i < arrRows.size(); ++i)
        if (static_cast<int>(i) != nRow && same(arrRows[i])) return true;
    return false;
}

// Returns 0 for a keyword that names no event, so such a row counts as neither a change event nor
// a known event.
int EventOfKeyword(std::string_view strEvent) {
    for (int nEvent = EVENT_ONSTART; nEvent <= EVENT_RECHANGE; ++nEvent)
        if (strEvent == EventKeyword(nEvent)) return nEvent;
    return 0;
}

bool IsChangeEvent(std::string_view strEvent) {
    const int nEvent = EventOfKeyword(strEvent);
    return nEvent == EVENT_ONCHANGE || nEvent == EVENT_RECHANGE;
}

}  // namespace

// Default-constructed: the passing result.
_CHECK_RESULT CheckPassed() { return {}; }

// The message is built from the code and detail here, so a caller only chooses the code.
_CHECK_RESULT CheckFailed(int nCode, std::string_view strDetail, int nRow, int nColumn) {
    _CHECK_RESULT result;
    result.bPassed = false;
    result.nError = nCode;
    result.strText = GetErrorText(nCode, strDetail);
    result.nRow = nRow;
    result.nColumn = nColumn;
    return result;
}

// ---------------------------------------------------------------- parameters

const std::vector<_LIST_ITEM>& ParamTypeItems() {
    static const std::vector<_LIST_ITEM> items = {{"char", "char"}, {"integer", "integer"}, {"numeric", "numeric"},
                                                  {"date", "date"}, {"time", "time"},       {"timestamp", "timestamp"}};
    return items;
}

// A comma is refused in every column.
_CHECK_RESULT CheckParamCell(int nColumn, std::string_view strText) {
    if (strText.find(',') != std::string_view::npos) return CheckFailed(kErrInvalidCharacter, ",");
    if (nColumn == kParamCode && !IsValidName(strText, {})) return CheckFailed(kErrInvalidValue, strText);
    if (nColumn == kParamName && strText.find_first_of("()") != std::string_view::npos)
        return CheckFailed(kErrInvalidValue, strText);
    return CheckPassed();
}

// Checks run in column order (code, uniqueness, title, value), and only the first failure is
// reported.
_CHECK_RESULT CheckParamRow(const std::vector<_PARAM_ROW>& arrRows, int nRow) {
    if (!InGrid(arrRows.size(), nRow)) return CheckPassed();
    const _PARAM_ROW& row = arrRows[static_cast<size_t>(nRow)];
    if (row.strCode.empty()) return CheckFailed(kErrEnterCode, {}, nRow, kParamCode);
    if (UsedByAnotherRow(arrRows, nRow, [&](const _PARAM_ROW& other) { return other.strCode == row.strCode; }))
        return CheckFailed(kErrCodeUsed, row.strCode, nRow, kParamCode);
    if (row.strName.empty()) return CheckFailed(kErrEnterTitle, {}, nRow, kParamName);
    // CheckParamValue knows no position, so a failure is given the row and the value column here.
    _CHECK_RESULT value = CheckParamValue(row.strType, row.strValue);
    if (!value.bPassed) {
        value.nRow = nRow;
        value.nColumn = kParamValue;
    }
    return value;
}

// Blanks and tabs around the value are trimmed: "  12 " is read as "12", and a value made only of
// blanks passes. The failure message quotes the untrimmed text.
_CHECK_RESULT CheckParamValue(std::string_view strType, std::string_view strValue) {
    const size_t nFirst = strValue.find_first_not_of(" \t");
    if (nFirst == std::string_view::npos) return CheckPassed();
    const std::string strTrimmed(strValue.substr(nFirst, strValue.find_last_not_of(" \t") - nFirst + 1));
    bool bValid = true;
    // Each group of normalized types requires a whole 64-bit integer, a whole double, or a date or
    // time text; any other type accepts any text.
    switch (NormalizeSqlType(TypeFromName(strType))) {
        case 4:
        case 5:
        case -5:
        case -6: {
            long long n = 0;
            bValid = ReadWholeInt64(strTrimmed.c_str(), n);
            break;
        }
        case 2:
        case 3:
        case 6:
        case 7:
        case 8: {
            double d = 0;
            bValid = ReadWholeDouble(strTrimmed.c_str(), d);
            break;
        }
        case 9:
        case 10:
        case 11: {
            // A date, a time, or a date with a time, as the start dialog reads them.
            TIMESTAMP_STRUCT ts{};
            bValid = ParseDateTimeText(strTrimmed.c_str(), DateTextKind::Date, ts) ||
                     ParseDateTimeText(strTrimmed.c_str(), DateTextKind::Time, ts);
            break;
        }
        default: break;
    }
    return bValid ? CheckPassed() : CheckFailed(kErrWrongValue, strValue);
}

// The rows are replaced even when parsing fails, and they then hold whatever was parsed; the
// return value tells whether the text was read in full.
bool ParamRowsFromText(std::string_view strText, std::vector<_PARAM_ROW>& arrRows) {
    std::vector<_FLD_INFO> arrParams;
    const bool bOk = ParseParameters(strText, arrParams);
    arrRows.clear();
    for (const _FLD_INFO& param : arrParams) {
        _PARAM_ROW row;
        row.strCode = param.strCode;
        row.strName = param.strColumn;
        row.strType = param.strTypeName;
        row.strValue = param.strValue;
        arrRows.push_back(std::move(row));
    }
    return bOk;
}

std::string ComposeParamRows(const std::vector<_PARAM_ROW>& arrRows) {
    std::vector<_FLD_INFO> arrParams;
    arrParams.reserve(arrRows.size());
    for (const _PARAM_ROW& row : arrRows) {
        _FLD_INFO param;
        param.strCode = row.strCode;
        param.strColumn = row.strName;
        param.strTypeName = row.strType;
        param.strValue = row.strValue;
        arrParams.push_back(std::move(param));
    }
    return ComposeParameters(arrParams);
}

// ---------------------------------------------------------------- field map

const std::vector<_LIST_ITEM>& MapFlagItems() {
    // The blank choice stores "*", which NewMapRow also uses as the flag of a new row.
    static const std::vector<_LIST_ITEM> items = {{"", "*"}, {"N", "N"}, {"K", "K"}, {"F", "F"}, {"T", "T"}};
    return items;
}

const std::vector<_LIST_ITEM>& MapTypeItems() {
    // Each catalog entry is shown as its label with its short code in brackets, and the cell
    // stores the short code.
    static const std::vector<_LIST_ITEM> items = [] {
        std::vector<_LIST_ITEM> list = {{"", "*"}};
        const SqlTypeEntry* pCatalog = SqlTypeCatalog();
        for (int i = 0; i < kSqlTypeCount; ++i)
            list.push_back(
                {std::string(pCatalog[i].szLabel) + " (" + pCatalog[i].szShortCode + ")", pCatalog[i].szShortCode});
        return list;
    }();
    return items;
}

const std::vector<_LIST_ITEM>& MapPrefixItems() {
    static const std::vector<_LIST_ITEM> items = {{"", "^"},  {"+", "+"}, {":", ":"}, {"&", "&"},
                                                  {"$", "$"}, {"~", "~"}, {"<", "<"}, {"%", "%"},
                                                  {"@", "@"}, {"#", "#"}, {"!", "!"}};
    return items;
}

_MAP_ROW NewMapRow() {
    _MAP_ROW row;
    row.strFlag = "*";
    row.strType = "*";
    row.strPrefix = "^";
    return row;
}

// N and DC set both parts of the rule, F, A, VA, B and VB only the first, and any other type, "*"
// included, neither.
_TYPE_RULE MapTypeRule(std::string_view strType) {
    if (strType == "N" || strType == "DC") return {true, true};
    if (strType == "F" || strType == "A" || strType == "VA" || strType == "B" || strType == "VB") return {true, false};
    return {false, false};
}

// Applies only while the prefix is blank or "^". For " $ col " the prefix becomes "$" and the
// value "col". A typed "^5" gives "^" and "5", and a value without a leading prefix sign is left
// as it is.
bool TakeTypedPrefix(_MAP_ROW& row) {
    if (!row.strPrefix.empty() && row.strPrefix != "^") return false;
    const size_t nFirst = row.strValue.find_first_not_of(" \t");
    if (nFirst == std::string::npos) return false;
    static constexpr std::string_view kPrefixes = "^+:&$~#!<%@";
    const char c = row.strValue[nFirst];
    if (kPrefixes.find(c) == std::string_view::npos) return false;
    std::string strRest = row.strValue.substr(nFirst + 1);
    const size_t nStart = strRest.find_first_not_of(" \t");
    const size_t nEnd = strRest.find_last_not_of(" \t");
    strRest = nStart == std::string::npos ? std::string() : strRest.substr(nStart, nEnd - nStart + 1);
    row.strPrefix.assign(1, c);
    row.strValue = strRest;
    return true;
}

const char* MapPrefixLegend() {
    return "Вид значения (\"<-\"): пусто или ^ константа, + по типу поля, : параметр, & именованная константа, "
           "$ колонка источника, ~ колонка субзапроса, < колонка источника (субзапроса для субтаблицы), "
           "% функция, @ процедура, # колонка приемника, ! колонка субтаблицы. Значение, набранное со знаком "
           "вида в начале, получает этот вид.";
}

// Clears size and decimals that the row's type does not take, so a type changed from N to "*"
// drops both.
void ApplyMapTypeRule(_MAP_ROW& row) {
    const _TYPE_RULE rule = MapTypeRule(row.strType);
    if (!rule.bSize) row.strSize.clear();
    if (!rule.bDecimals) row.strDecimals.clear();
}

// A semicolon is refused in every column, and a comma is also refused in column names.
_CHECK_RESULT CheckMapCell(int nColumn, std::string_view strText) {
    if (strText.find(';') != std::string_view::npos) return CheckFailed(kErrInvalidCharacter, ";");
    if (nColumn == kMapName && !IsValidName(strText, ",")) return CheckFailed(kErrInvalidValue, strText);
    return CheckPassed();
}

// This check can change the row: a type that takes decimals gets "0" when that cell is empty. A
// size of "0" is refused as if it were empty.
_CHECK_RESULT CheckMapRow(std::vector<_MAP_ROW>& arrRows, int nRow) {
    if (!InGrid(arrRows.size(), nRow)) return CheckPassed();
    _MAP_ROW& row = arrRows[static_cast<size_t>(nRow)];
    if (row.strColumn.empty()) return CheckFailed(kErrEnterColumnName, {}, nRow, kMapName);
    if (UsedByAnotherRow(arrRows, nRow, [&](const _MAP_ROW& other) { return other.strColumn == row.strColumn; }))
        return CheckFailed(kErrColumnNameUsed, row.strColumn, nRow, kMapName);
    const _TYPE_RULE rule = MapTypeRule(row.strType);
    if (rule.bSize && (row.strSize.empty() || row.strSize == "0"))
        return CheckFailed(kErrEnterValue, {}, nRow, kMapSize);
    if (rule.bDecimals && row.strDecimals.empty()) row.strDecimals = "0";
    return CheckPassed();
}

bool MapRowsFromText(std::string_view strText, std::vector<_MAP_ROW>& arrRows) {
    std::vector<_FLD_INFO> arrFields;
    const bool bOk = ParseFieldMap(strText, arrFields);
    arrRows.clear();
    for (const _FLD_INFO& field : arrFields) {
        _MAP_ROW row = MapRowFromField(field);
        // A kind without a prefix of its own shows the blank choice.
        if (row.strPrefix.empty()) row.strPrefix = "^";
        ApplyMapTypeRule(row);
        arrRows.push_back(std::move(row));
    }
    return bOk;
}

// ---------------------------------------------------------------- commands

const std::vector<_LIST_ITEM>& CommandEventItems() {
    static const std::vector<_LIST_ITEM> items = [] {
        std::vector<_LIST_ITEM> list;
        for (int nEvent = EVENT_ONSTART; nEvent <= EVENT_RECHANGE; ++nEvent)
            list.push_back({EventKeyword(nEvent), EventKeyword(nEvent)});
        return list;
    }();
    return items;
}

// Only change events name a column.
bool CommandFieldEditable(std::string_view strEvent) { return IsChangeEvent(strEvent); }

void ApplyCommandEventRule(_CMD_ROW& row) {
    if (!CommandFieldEditable(row.strEvent)) row.strField.clear();
}

_CHECK_RESULT CheckCommandCell(int nColumn, std::string_view strText) {
    // '.' and ',' are also refused here, on top of the rules every name keeps.
    if (nColumn == kCmdField && !IsValidName(strText, ",.")) return CheckFailed(kErrInvalidValue, strText);
    return CheckPassed();
}

_CHECK_RESULT CheckCommandRow(const std::vector<_CMD_ROW>& arrRows, int nRow) {
    if (!InGrid(arrRows.size(), nRow)) return CheckPassed();
    const _CMD_ROW& row = arrRows[static_cast<size_t>(nRow)];
    if (row.strCommand.empty()) return CheckFailed(kErrEnterCommand, {}, nRow, kCmdCommand);
    // Any other event may appear in only one row. A change event may appear in several rows, but
    // each must name a different column.
    const bool bChange = IsChangeEvent(row.strEvent);
    if (!bChange) {
        if (UsedByAnotherRow(arrRows, nRow, [&](const _CMD_ROW& other) { return other.strEvent == row.strEvent; }))
            return CheckFailed(kErrConditionUsed, row.strEvent, nRow, kCmdEvent);
        return CheckPassed();
    }
    if (row.strField.empty()) return CheckFailed(kErrEnterColumnName, {}, nRow, kCmdField);
    if (UsedByAnotherRow(arrRows, nRow, [&](const _CMD_ROW& other) {
            return other.strEvent == row.strEvent && other.strField == row.strField;
        }))
        return CheckFailed(kErrColumnNameUsed, row.strField, nRow, kCmdField);
    return CheckPassed();
}

bool CommandRowsFromText(std::string_view strText, std::vector<_CMD_ROW>& arrRows) {
    std::vector<_CMD_INFO> arrCommands;
    const bool bOk = ParseCommands(strText, arrCommands);
    arrRows.clear();
    for (const _CMD_INFO& cmd : arrCommands) arrRows.push_back({cmd.strCommand, cmd.strEvent, cmd.strField});
    return bOk;
}

std::string ComposeCommandRows(const std::vector<_CMD_ROW>& arrRows) {
    std::vector<_CMD_INFO> arrCommands;
    arrCommands.reserve(arrRows.size());
    for (const _CMD_ROW& row : arrRows) {
        _CMD_INFO cmd;
        // An unknown keyword gives nEvent 0, while its text is still passed on.
        cmd.nEvent = EventOfKeyword(row.strEvent);
        cmd.strEvent = row.strEvent;
        cmd.strField = row.strField;
        cmd.strCommand = row.strCommand;
        arrCommands.push_back(std::move(cmd));
    }
    return ComposeCommands(arrCommands);
}

}  // namespace koldar
