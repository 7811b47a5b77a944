/*
 * Checks the editing rules of three grids (profile parameters, the field map and event commands)
 * through the free functions of grid_checks. Each grid is tested the same way: a cell check on
 * typed text, a row check against the other rows that names the error and the cell to focus, and a
 * round trip between the profile text and the rows. Every failed check is compared with
 * GetErrorText of the error code and its detail, so the expected message comes from the shared
 * error table. Row checks may also change the row they pass, as the map decimals show.
 */
#include "editors/grid_checks.h"

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "profile/commands.h"
#include "profile/field_map.h"

namespace koldar {
namespace {

// One typed cell for a column. szDetail is the part of the text the message quotes: the whole text
// for a malformed value, only the offending character for a refused one (for "a,b" just ",").
struct CellCase {
    int nColumn;
    const char* szText;
    int nError;  // 0: accepted
    const char* szDetail;
};

// Codes take letters, digits and underscores but no leading digit. Names refuse parentheses and
// allow a leading digit. Values refuse a comma and allow parentheses. A comma in any column is
// reported as a character of its own, because the text form separates items with commas.
TEST(ParamGrid, CellCheck) {
    const CellCase cases[] = {
        {kParamCode, "cnt", 0, ""},
        {kParamCode, "cnt_2", 0, ""},
        {kParamCode, "2cnt", kErrInvalidValue, "2cnt"},
        {kParamCode, "a b", kErrInvalidValue, "a b"},
        {kParamCode, "a\tb", kErrInvalidValue, "a\tb"},
        {kParamCode, "a-b", kErrInvalidValue, "a-b"},
        {kParamCode, "a\\b", kErrInvalidValue, "a\\b"},
        {kParamCode, "a,b", kErrInvalidCharacter, ","},
        {kParamName, "Number of rows", 0, ""},
        {kParamName, "rows (all)", kErrInvalidValue, "rows (all)"},
        {kParamName, "2 rows", 0, ""},
        {kParamValue, "1,5", kErrInvalidCharacter, ","},
        {kParamValue, "(x)", 0, ""},
    };
    // bPassed must agree with a zero nError, and the message is compared only for a failure.
    for (const CellCase& c : cases) {
        const _CHECK_RESULT r = CheckParamCell(c.nColumn, c.szText);
        EXPECT_EQ(r.bPassed, c.nError == 0) << c.szText;
        EXPECT_EQ(r.nError, c.nError) << c.szText;
        if (c.nError != 0) {
            EXPECT_EQ(r.strText, GetErrorText(c.nError, c.szDetail));
        }
    }
}

// Each row is checked against the others, and the result carries the row and the column that
// should take the focus.
TEST(ParamGrid, RowCheckFocusesTheCell) {
    std::vector<_PARAM_ROW> rows = {{"cnt", "Rows", "integer", ""},
                                    {"CNT", "Rows again", "char", ""},
                                    {"", "x", "char", ""},
                                    {"cnt", "dup", "char", ""},
                                    {"day", "", "date", ""}};
    // Codes that differ only in letter case are different codes.
    EXPECT_TRUE(CheckParamRow(rows, 1).bPassed);
    // An empty code is reported before anything else in that row, at the code column of row 2.
    _CHECK_RESULT r = CheckParamRow(rows, 2);
    EXPECT_EQ(r.nError, kErrEnterCode);
    EXPECT_EQ(r.nRow, 2);
    EXPECT_EQ(r.nColumn, kParamCode);
    // Row 3 repeats the code of row 0 exactly, so the message quotes that code.
    r = CheckParamRow(rows, 3);
    EXPECT_EQ(r.strText, GetErrorText(kErrCodeUsed, "cnt"));
    EXPECT_EQ(r.nColumn, kParamCode);
    r = CheckParamRow(rows, 4);
    EXPECT_EQ(r.nError, kErrEnterTitle);
    EXPECT_EQ(r.nColumn, kParamName);
    // No focus row passes.
    EXPECT_TRUE(CheckParamRow(rows, -1).bPassed);
    // 5 is one past the last of five rows; like -1 it names no row, so nothing is checked.
    EXPECT_TRUE(CheckParamRow(rows, 5).bPassed);
}

// Integers allow blanks around a sign and digits, and an empty value passes. Dates are
// day.month.year, with month 13 refused. The one-letter "I" also refuses "x". Types the check does
// not know accept any text, as "char" does.
TEST(ParamGrid, ValueCheckedByType) {
    const struct {
        const char* szType;
        const char* szValue;
        bool bValid;
    } cases[] = {
        {"integer", "abc", false},
        {"integer", "12abc", false},
        {"integer", "1.5", false},
        {"integer", " -12 ", true},
        {"integer", "", true},
        {"I", "x", false},
        {"numeric", "1.5", true},
        {"numeric", "1.5.1", false},
        {"numeric", "-0.25", true},
        {"date", "31.12.2024", true},
        {"date", "31.13.2024", false},
        {"date", "tomorrow", false},
        {"time", "12:30", true},
        {"timestamp", "01.02.2024 10:00", true},
        {"char", "anything at all", true},
        {"unknown", "x", true},
    };
    // The message quotes the value as typed, blanks included.
    for (const auto& c : cases) {
        const _CHECK_RESULT r = CheckParamValue(c.szType, c.szValue);
        EXPECT_EQ(r.bPassed, c.bValid) << c.szType << " " << c.szValue;
        if (!c.bValid) {
            EXPECT_EQ(r.strText, GetErrorText(kErrWrongValue, c.szValue));
        }
    }
    // A type changed under a value: the row cannot be left, the value cell
    // gets the focus.
    const std::vector<_PARAM_ROW> rows = {{"n", "N", "integer", "abc"}};
    // The row check runs the value check as well. The integer type with "abc" stops the row, and
    // the focus goes to the value column.
    const _CHECK_RESULT r = CheckParamRow(rows, 0);
    EXPECT_EQ(r.nError, kErrWrongValue);
    EXPECT_EQ(r.nColumn, kParamValue);
}

// Parsing lowercases the type letter ("I" becomes "i") and leaves the value empty when there is no
// "=". Composing joins items with a bare comma, so the blank after the comma in the input is not
// written back.
TEST(ParamGrid, RowsFromTextAndBack) {
    std::vector<_PARAM_ROW> rows;
    ASSERT_TRUE(ParamRowsFromText("I cnt(Number of rows)=10, D day(Date)", rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].strCode, "cnt");
    EXPECT_EQ(rows[0].strName, "Number of rows");
    EXPECT_EQ(rows[0].strType, "i");
    EXPECT_EQ(rows[0].strValue, "10");
    EXPECT_EQ(rows[1].strValue, "");
    EXPECT_EQ(ComposeParamRows(rows), "i cnt(Number of rows)=10,d day(Date)");

    // A syntax error keeps what was read before it.
    EXPECT_FALSE(ParamRowsFromText("A name(x)=a,b", rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].strCode, "name");

    // A new row is written with the type "char"; no rows, no text.
    _PARAM_ROW added;
    added.strCode = "p";
    added.strName = "P";
    EXPECT_EQ(ComposeParamRows({added}), "char p(P)");
    EXPECT_EQ(ComposeParamRows({}), "");

    // A first item longer than 80 characters goes on a line of its own.
    _PARAM_ROW longRow{"code", std::string(80, 'n'), "char", ""};
    const std::string strText = ComposeParamRows({longRow, added});
    EXPECT_EQ(strText.substr(0, 2), "\r\n");
    EXPECT_NE(strText.find("),\r\nchar p(P)"), std::string::npos) << strText;
}

// Map names refuse a leading digit, a comma and a blank, quoting the whole text. A semicolon is
// reported alone, since it separates map items. Values may hold commas, as function arguments do,
// but not ";".
TEST(MapGrid, CellCheck) {
    const CellCase cases[] = {
        {kMapName, "PRICE", 0, ""},
        {kMapName, "1PRICE", kErrInvalidValue, "1PRICE"},
        {kMapName, "A,B", kErrInvalidValue, "A,B"},
        {kMapName, "A B", kErrInvalidValue, "A B"},
        {kMapName, "A;B", kErrInvalidCharacter, ";"},
        {kMapValue, "SQLMaxVal(a,b)", 0, ""},
        {kMapValue, "x;y", kErrInvalidCharacter, ";"},
    };
    for (const CellCase& c : cases) {
        const _CHECK_RESULT r = CheckMapCell(c.nColumn, c.szText);
        EXPECT_EQ(r.nError, c.nError) << c.szText;
        if (c.nError != 0) {
            EXPECT_EQ(r.strText, GetErrorText(c.nError, c.szDetail));
        }
    }
}

// Which of size and decimals a type allows: N and DC take both, F, A, VA, B and VB take a size
// only, and I, TS, * and LVA take neither.
TEST(MapGrid, TypeRule) {
    struct {
        const char* szType;
        bool bSize, bDecimals;
    } const cases[] = {{"N", true, true},    {"DC", true, true},  {"F", true, false},   {"A", true, false},
                       {"VA", true, false},  {"B", true, false},  {"VB", true, false},  {"I", false, false},
                       {"TS", false, false}, {"*", false, false}, {"LVA", false, false}};
    for (const auto& c : cases) {
        const _TYPE_RULE rule = MapTypeRule(c.szType);
        EXPECT_EQ(rule.bSize, c.bSize) << c.szType;
        EXPECT_EQ(rule.bDecimals, c.bDecimals) << c.szType;
    }
    // Choosing "I" in a row that had the size 10 empties the size.
    _MAP_ROW row = NewMapRow();
    row.strType = "I";
    row.strSize = "10";
    row.strDecimals = "2";
    ApplyMapTypeRule(row);
    EXPECT_EQ(row.strSize, "");
    EXPECT_EQ(row.strDecimals, "");
    row.strType = "VA";
    row.strSize = "40";
    row.strDecimals = "2";
    ApplyMapTypeRule(row);
    EXPECT_EQ(row.strSize, "40");
    EXPECT_EQ(row.strDecimals, "");
}

TEST(MapGrid, RowCheck) {
    auto make = [](const char* szName, const char* szType, const char* szSize, const char* szDec) {
        _MAP_ROW row = NewMapRow();
        row.strColumn = szName;
        row.strType = szType;
        row.strSize = szSize;
        row.strDecimals = szDec;
        return row;
    };
    std::vector<_MAP_ROW> rows = {make("ID", "I", "", ""),    make("", "*", "", ""),      make("ID", "*", "", ""),
                                  make("NAME", "A", "0", ""), make("CODE", "VA", "", ""), make("PRICE", "N", "10", ""),
                                  make("QTY", "DC", "8", "3")};
    // Row 0 fails even though it comes first, because the duplicate check looks at later rows too.
    EXPECT_TRUE(CheckMapRow(rows, 0).bPassed == false);  // "ID" is also in row 2
    _CHECK_RESULT r = CheckMapRow(rows, 1);
    EXPECT_EQ(r.nError, kErrEnterColumnName);
    EXPECT_EQ(r.nColumn, kMapName);
    r = CheckMapRow(rows, 2);
    EXPECT_EQ(r.strText, GetErrorText(kErrColumnNameUsed, "ID"));
    // Type "A" with size "0" counts as a missing size, reported at the size column.
    r = CheckMapRow(rows, 3);
    EXPECT_EQ(r.nError, kErrEnterValue);
    EXPECT_EQ(r.nColumn, kMapSize);
    EXPECT_EQ(CheckMapRow(rows, 4).nError, kErrEnterValue);
    // Empty decimals of N and DC become "0" without a word.
    r = CheckMapRow(rows, 5);
    EXPECT_TRUE(r.bPassed);
    EXPECT_FALSE(r.HasMessage());
    EXPECT_EQ(rows[5].strDecimals, "0");
    EXPECT_TRUE(CheckMapRow(rows, 6).bPassed);
    EXPECT_EQ(rows[6].strDecimals, "3");
}

TEST(MapGrid, RowsFromTextKeepEveryPrefix) {
    std::vector<_MAP_ROW> rows;
    // Items are split by ";". "K:" sets the flag, "(I)" the type, and a leading "$", "+", "#" or
    // "!" the prefix. X has no flag and no type, so both read as "*". P's value 5 has no prefix
    // character and gets "^". P's "(N,10)" leaves the decimals empty.
    ASSERT_TRUE(MapRowsFromText("K:ID(I)=$CODE; NAME(VA,40)=$TITLE; N:STAMP(TS)=+; X=#Y; Z=!W; P(N,10)=5", rows));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].strFlag, "K");
    EXPECT_EQ(rows[0].strType, "I");
    EXPECT_EQ(rows[0].strPrefix, "$");
    EXPECT_EQ(rows[1].strSize, "40");
    EXPECT_EQ(rows[2].strPrefix, "+");
    EXPECT_EQ(rows[3].strFlag, "*");
    EXPECT_EQ(rows[3].strType, "*");
    EXPECT_EQ(rows[3].strPrefix, "#");
    EXPECT_EQ(rows[4].strPrefix, "!");
    EXPECT_EQ(rows[5].strPrefix, "^");
    EXPECT_EQ(rows[5].strDecimals, "");
    // A reference to a destination column is written back unchanged.
    EXPECT_EQ(ComposeFieldMap({rows[3]}), "X=#Y");
    EXPECT_EQ(ComposeFieldMap({rows[4]}), "Z=!W");
    // "+" needs no value: it stays.
    EXPECT_EQ(ComposeFieldMap({rows[2]}), "N:STAMP(TS)=+");
    // The prefix list offers "#" for references to destination columns.
    bool bHash = false;
    for (const _LIST_ITEM& item : MapPrefixItems()) bHash = bHash || item.strValue == "#";
    EXPECT_TRUE(bHash);

    // The type list: blank first, then every catalogue type with its code.
    ASSERT_EQ(MapTypeItems().size(), 21u);
    // 21 items: the blank "*" first, "A" at index 1, "TS" at 19 and "UUID" last at 20.
    EXPECT_EQ(MapTypeItems()[0].strValue, "*");
    EXPECT_EQ(MapTypeItems()[1].strValue, "A");
    EXPECT_EQ(MapTypeItems()[19].strValue, "TS");
    EXPECT_EQ(MapTypeItems()[20].strValue, "UUID");

    // The unclosed "B(VA,10" fails, but the complete item A read before it stays in rows.
    EXPECT_FALSE(MapRowsFromText("A(I)=1; B(VA,10", rows));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].strColumn, "A");
}

// Builds a command row. The field is empty unless given, as events other than OnChange and
// ReChange need.
_CMD_ROW Cmd(const char* szCommand, const char* szEvent, const char* szField = "") {
    return {szCommand, szEvent, szField};
}

// A value typed with a kind character in front, while the kind is "^" or empty, moves that
// character into the prefix and drops the blanks around the value. A leading "^" keeps the rest as
// a constant, and a kind already chosen, such as "$", is left as typed. The result must report a
// change exactly when the prefix or the value changed.
TEST(MapGrid, TypedPrefixTakesTheBlankKind) {
    struct {
        const char* szPrefix;
        const char* szValue;
        const char* szNewPrefix;
        const char* szNewValue;
    } cases[] = {
        {"^", "$id", "$", "id"},      // the source column id, not the text "$id"
        {"^", " :day ", ":", "day"},  // blanks around are dropped
        {"", "%SQLCount(t)", "%", "SQLCount(t)"},
        {"^", "+", "+", ""},
        {"^", "#Y", "#", "Y"},
        {"^", "^$100", "^", "$100"},  // "^" in front keeps a constant
        {"^", "100", "^", "100"},     // a plain constant stays
        {"^", "-5", "^", "-5"},
        {"^", "", "^", ""},
        {"$", ":x", "$", ":x"},  // a chosen kind is left alone
    };
    for (const auto& c : cases) {
        _MAP_ROW row = NewMapRow();
        row.strPrefix = c.szPrefix;
        row.strValue = c.szValue;
        const bool bChanged = TakeTypedPrefix(row);
        EXPECT_EQ(row.strPrefix, c.szNewPrefix) << c.szValue;
        EXPECT_EQ(row.strValue, c.szNewValue) << c.szValue;
        EXPECT_EQ(bChanged, std::string(c.szPrefix) != c.szNewPrefix || std::string(c.szValue) != c.szNewValue)
            << c.szValue;
        // What the page writes reads back as the same kind and value (an
        // empty value is written as none, which the engine takes like "+").
        if (bChanged && !row.strValue.empty()) {
            // A column name is needed so that the composed text is a whole item the parser
            // accepts.
            row.strColumn = "X";
            std::vector<_MAP_ROW> arrBack;
            ASSERT_TRUE(MapRowsFromText(ComposeFieldMap({row}), arrBack));
            ASSERT_EQ(arrBack.size(), 1u);
            EXPECT_EQ(arrBack[0].strPrefix, row.strPrefix) << c.szValue;
            EXPECT_EQ(arrBack[0].strValue, row.strValue) << c.szValue;
        }
    }
}

// Field cells take a plain column name: a table-qualified name, a comma or a leading digit is
// refused.
TEST(CommandGrid, CellCheck) {
    EXPECT_TRUE(CheckCommandCell(kCmdField, "PRICE").bPassed);
    EXPECT_EQ(CheckCommandCell(kCmdField, "T.PRICE").nError, kErrInvalidValue);
    EXPECT_EQ(CheckCommandCell(kCmdField, "A,B").nError, kErrInvalidValue);
    EXPECT_EQ(CheckCommandCell(kCmdField, "9A").nError, kErrInvalidValue);
    // Commands hold any text.
    EXPECT_TRUE(CheckCommandCell(kCmdCommand, "update t set a = 1, b = 2; delete from u").bPassed);
}

// OnStart may appear only once and is reported at the event column. OnChange needs a field, and
// the same field twice is refused at the field column. ReChange on a field already used by
// OnChange passes, and so does OnChange on a different field.
TEST(CommandGrid, RowCheck) {
    struct {
        std::vector<_CMD_ROW> rows;
        int nRow;
        int nError;
        int nColumn;
        const char* szDetail;
    } const cases[] = {
        {{Cmd("", "OnStart")}, 0, kErrEnterCommand, kCmdCommand, ""},
        {{Cmd("a", "OnStart"), Cmd("b", "OnStart")}, 1, kErrConditionUsed, kCmdEvent, "OnStart"},
        {{Cmd("a", "OnStart"), Cmd("b", "OnEnd")}, 1, 0, 0, ""},
        {{Cmd("a", "OnChange")}, 0, kErrEnterColumnName, kCmdField, ""},
        {{Cmd("a", "OnChange", "PRICE"), Cmd("b", "OnChange", "PRICE")}, 1, kErrColumnNameUsed, kCmdField, "PRICE"},
        {{Cmd("a", "OnChange", "PRICE"), Cmd("b", "ReChange", "PRICE")}, 1, 0, 0, ""},
        {{Cmd("a", "OnChange", "PRICE"), Cmd("b", "OnChange", "QTY")}, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const _CHECK_RESULT r = CheckCommandRow(c.rows, c.nRow);
        // Every case's nRow lies inside its rows, so indexing for the failure note is in range.
        EXPECT_EQ(r.nError, c.nError) << c.rows[static_cast<size_t>(c.nRow)].strEvent;
        if (c.nError == 0) continue;
        EXPECT_EQ(r.nColumn, c.nColumn);
        EXPECT_EQ(r.strText, GetErrorText(c.nError, c.szDetail));
    }
}

// Of the events shown, only OnChange and ReChange let the field be edited. Switching a row to
// OnInsert clears a field typed earlier. There are 12 events, with ReChange last.
TEST(CommandGrid, EventRuleAndTexts) {
    EXPECT_TRUE(CommandFieldEditable("OnChange"));
    EXPECT_TRUE(CommandFieldEditable("ReChange"));
    EXPECT_FALSE(CommandFieldEditable("OnStart"));
    _CMD_ROW row = Cmd("x", "OnInsert", "PRICE");
    ApplyCommandEventRule(row);
    EXPECT_EQ(row.strField, "");
    ASSERT_EQ(CommandEventItems().size(), 12u);
    EXPECT_EQ(CommandEventItems()[11].strValue, "ReChange");

    // ReChange before OnChange in the grid: OnChange is written first, and
    // both come back.
    const std::string strText = ComposeCommandRows({Cmd("update a set b=1", "ReChange", "PRICE"),
                                                    Cmd("update c set d=2", "OnChange", "QTY"),
                                                    Cmd("delete from t", "OnStart")});
    // The output order follows the event list, not the grid: OnStart, then OnChange, then
    // ReChange. A field is written as "event.field", and lines are joined by CRLF with none after
    // the last.
    EXPECT_EQ(strText, "OnStart(delete from t)\r\nOnChange.QTY(update c set d=2)\r\nReChange.PRICE(update a set b=1)");
    std::vector<_CMD_ROW> rows;
    ASSERT_TRUE(CommandRowsFromText(strText, rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].strEvent, "OnChange");
    EXPECT_EQ(rows[1].strField, "QTY");
    EXPECT_EQ(rows[2].strEvent, "ReChange");
    EXPECT_EQ(rows[2].strCommand, "update a set b=1");

    // The second line has no "(command)", so parsing fails, and only the OnStart row read before
    // it is left.
    EXPECT_FALSE(CommandRowsFromText("OnStart(x)\r\nOnChange.PRICE", rows));
    EXPECT_EQ(rows.size(), 1u);
}

}  // namespace
}  // namespace koldar
