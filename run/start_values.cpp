/*
 * Prepares and checks the start dialog's values without a window. NormaliseStartValues runs first,
 * cleaning each parameter's text and filling empty ones from the type and the given moment.
 * OpenStartDialog then builds a StartDialogState whose vectors follow params and jobs by index.
 * SetAllJobLines and edits change that state, FindMissingStartValue gates OK, and ApplyStartDialog
 * writes the state back.
 */
#include "run/start_values.h"

#include <cstdio>

#include "errors/errors.h"
#include "values/codepage.h"
#include "values/date_text.h"
#include "values/type_catalog.h"

namespace koldar {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A date, a time, or a date followed by a time, in the forms the program
// reads everywhere (day.month.year with a four-digit year, hour:minute).
bool IsDateTimeText(std::string_view s) {
    // ParseDateTimeText takes a C string, so the view is copied to get a terminated one; the
    // parsed struct is discarded and only success counts.
    std::string str(s);
    TIMESTAMP_STRUCT ts{};
    return ParseDateTimeText(str.c_str(), DateTextKind::Date, ts) ||
           ParseDateTimeText(str.c_str(), DateTextKind::Time, ts);
}

std::string Format(const std::tm& t, const char* szFormat) {
    char buf[64];
    // strftime returns 0 when the text does not fit, which yields an empty string.
    size_t n = std::strftime(buf, sizeof buf, szFormat, &t);
    return std::string(buf, n);
}

bool IsNumberType(int nType) { return nType == 2 || nType == 4; }

}  // namespace

bool IsValidStartValue(int nType, std::string_view strValue) {
    if (IsNumberType(nType)) {
        // Only the first character is tested: "-5", ".5" and "7abc" pass, "abc" fails, and an
        // empty value is accepted.
        return strValue.empty() || std::string_view("-1234567890.").find(strValue.front()) != std::string_view::npos;
    }
    // The date and time test looks at the code NormalizeSqlType returns, while the number test
    // above uses nType as given.
    int n = NormalizeSqlType(nType);
    if (n == 9 || n == 10 || n == 11) return IsDateTimeText(strValue);
    return true;
}

std::string DefaultStartValue(int nType, const std::tm& now) {
    switch (nType) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case -5:
        case -6:
        // Every code in this group gets "0"; the cases below format `now` instead.
        case -7: return "0";
        case 9:
        case 91: return Format(now, "%d.%m.%Y");
        case 10:
        case 92: return Format(now, "%H:%M");
        case 11:
        case 93: return Format(now, "%d.%m.%Y %H:%M");
        default: return {};
    }
}

std::string NormaliseStartValue(int nType, std::string_view strValue, const std::tm& now) {
    std::string str(strValue);
    if (IsNumberType(nType)) {
        std::string strKept;
        // Blanks and commas go wherever they stand, so "1 234,5" becomes "12345". The text is then
        // cut at the first character that is not a digit, '-' or '.', so "12345x9" keeps "12345"
        // and "abc" keeps nothing.
        for (char c : str) {
            if (c != ' ' && c != ',') strKept += c;
        }
        size_t nCut = 0;
        while (nCut < strKept.size() &&
               (strKept[nCut] == ' ' || strKept[nCut] == '-' || strKept[nCut] == '.' || IsDigit(strKept[nCut])))
            ++nCut;
        str = strKept.substr(0, nCut);
    }
    // An invalid value is emptied before the default is looked up, so a date cell holding "abc"
    // gets the current date.
    if (!str.empty() && !IsValidStartValue(nType, str)) str.clear();
    if (str.empty()) str = DefaultStartValue(nType, now);
    return str;
}

void NormaliseStartValues(std::vector<_FLD_INFO>& params, const std::tm& now) {
    for (_FLD_INFO& p : params) p.strValue = NormaliseStartValue(p.nType, p.strValue, now);
}

void NormaliseStartValues(std::vector<_FLD_INFO>& params) { NormaliseStartValues(params, LocalNow()); }

StartDialogState OpenStartDialog(const std::vector<_FLD_INFO>& params, const std::vector<_KOLDAR_INFO>& jobs) {
    StartDialogState state;
    for (const _FLD_INFO& p : params) state.arrValues.push_back(p.strValue);
    for (const _KOLDAR_INFO& j : jobs) {
        bool bEnabled = j.bPrepared != 0;
        state.arrEnabled.push_back(bEnabled ? 1 : 0);
        state.arrChecked.push_back(bEnabled && j.bRun != 0 ? 1 : 0);
    }
    return state;
}

void SetAllJobLines(StartDialogState& state, bool bCheck) {
    for (size_t i = 0; i < state.arrChecked.size(); ++i) {
        // A line with no arrEnabled entry counts as disabled and keeps its mark.
        if (i < state.arrEnabled.size() && state.arrEnabled[i]) state.arrChecked[i] = bCheck ? 1 : 0;
    }
}

int FindMissingStartValue(const std::vector<_FLD_INFO>& params, const StartDialogState& state) {
    for (size_t i = 0; i < params.size(); ++i) {
        const std::string strEmpty;
        // A state shorter than params counts its missing cells as empty, so such a parameter with
        // a known type stops OK.
        const std::string& str = i < state.arrValues.size() ? state.arrValues[i] : strEmpty;
        if (str.empty() && params[i].nType != 0) return static_cast<int>(i);
    }
    return -1;
}

void ApplyStartDialog(const StartDialogState& state, std::vector<_FLD_INFO>& params, std::vector<_KOLDAR_INFO>& jobs) {
    // Parameters beyond the state's values keep their strValue; jobs beyond its lines get bRun 0.
    for (size_t i = 0; i < params.size() && i < state.arrValues.size(); ++i) params[i].strValue = state.arrValues[i];
    for (size_t i = 0; i < jobs.size(); ++i) {
        bool bEnabled = i < state.arrEnabled.size() && state.arrEnabled[i];
        bool bChecked = i < state.arrChecked.size() && state.arrChecked[i];
        jobs[i].bRun = bEnabled && bChecked ? 1 : 0;
    }
}

std::string StartMissingValueText() { return std::string("Введите значение!"); }
std::string StartMissingValueCaption() { return std::string("Параметры"); }
std::string StartInvalidValueText() { return GetErrorText(kErrWrongValue, ""); }
std::string StartDialogDefaultCaption() { return std::string("Передача данных"); }

std::tm LocalNow() {
    std::time_t t = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&t, &tmNow);
    return tmNow;
}

}  // namespace koldar
