/*
 * Reads date and time texts into timestamp fields and writes dates and times as fixed-width text.
 * ParseDateTimeText scans a date with ReadDate and then a time with ReadTime. Each of these reads
 * digits through ReadNumber and moves the caller's pointer only on success. The parser then keeps
 * only the parts the requested kind needs. The writers pad numbers with AppendDigits and append to
 * the caller's string rather than replacing it.
 */
#include "values/date_text.h"

namespace koldar {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void SkipBlanks(const char*& p) {
    while (IsBlank(*p)) ++p;
}

// Reads 1..nMaxDigits digits; false when there is none. `nDigits` gets the count.
bool ReadNumber(const char*& p, int nMaxDigits, int& nValue, int& nDigits) {
    nValue = 0;
    nDigits = 0;
    while (IsDigit(*p) && nDigits < nMaxDigits) {
        nValue = nValue * 10 + (*p - '0');
        ++p;
        ++nDigits;
    }
    // A digit right after nMaxDigits digits fails the read, as with "12345" and a limit of 4. An
    // over-long field is thus rejected rather than split.
    return nDigits > 0 && !IsDigit(*p);
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // kDays is indexed by m - 1, so m must be 1..12. February gets 29 days in leap years such as
    // 2000 and 2012, but not in 1900.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

struct Parsed {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    unsigned fraction = 0;  // billionths of a second
};

// A date at p: d.m.yyyy, d/m/yyyy or yyyy-m-d. Advances p on success only.
bool ReadDate(const char*& p, Parsed& out) {
    const char* q = p;
    int a = 0, b = 0, c = 0, na = 0, nb = 0, nc = 0;
    // The first field takes up to four digits, so it can be a year (yyyy-m-d) or a day (d.m.yyyy).
    // The separator after it decides which.
    if (!ReadNumber(q, 4, a, na)) return false;
    char sep = *q;
    if (sep != '.' && sep != '/' && sep != '-') return false;
    ++q;
    if (!ReadNumber(q, 2, b, nb)) return false;
    // Both separators must be the same character, so "5.3/2011" fails.
    if (*q != sep) return false;
    ++q;
    if (sep == '-') {
        if (na != 4 || !ReadNumber(q, 2, c, nc)) return false;
        out.year = a, out.month = b, out.day = c;
    } else {
        // For example, "5.3.2011" gives day 5, month 3, year 2011. A two-digit year such as
        // "5.3.11" is refused.
        if (na > 2 || !ReadNumber(q, 4, c, nc) || nc != 4) return false;
        out.day = a, out.month = b, out.year = c;
    }
    // The day is checked against the real length of the month, so "29.02.2011" fails while
    // "29.02.2012" passes.
    if (out.year < 1 || out.month < 1 || out.month > 12 || out.day < 1 || out.day > DaysInMonth(out.year, out.month))
        return false;
    p = q;
    return true;
}

// A time at p: h:mm, h:mm:ss, h:mm:ss.fff. Advances p on success only.
bool ReadTime(const char*& p, Parsed& out) {
    const char* q = p;
    int h = 0, m = 0, s = 0, n = 0;
    unsigned f = 0;
    // The hour takes one or two digits, while minute and second take exactly two. So "9:05:30" is
    // accepted and "9:5" is not.
    if (!ReadNumber(q, 2, h, n) || *q != ':') return false;
    ++q;
    if (!ReadNumber(q, 2, m, n) || n != 2) return false;
    if (*q == ':') {
        ++q;
        if (!ReadNumber(q, 2, s, n) || n != 2) return false;
        if (*q == '.' || *q == ',') {
            ++q;
            if (!IsDigit(*q)) return false;
            // Billionths: nine digits kept, further ones (finer than a
            // timestamp holds) read and dropped.
            unsigned nScale = 100000000;
            // For example, ".5" adds 5 × 100000000 = 500000000. After the ninth digit nScale is
            // zero, so further digits add nothing.
            for (; IsDigit(*q); ++q, nScale /= 10) f += static_cast<unsigned>(*q - '0') * nScale;
        }
    }
    if (h > 23 || m > 59 || s > 59) return false;
    out.hour = h, out.minute = m, out.second = s, out.fraction = f;
    p = q;
    return true;
}

}  // namespace

bool IsValidDate(const DATE_STRUCT& d) {
    // Only the field ranges are checked here, not the length of the month.
    return d.year >= 1900 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31;
}

bool IsCalendarTimestamp(const TIMESTAMP_STRUCT& ts) {
    return ts.year >= 1 && ts.year <= 9999 && ts.month >= 1 && ts.month <= 12 && ts.day >= 1 &&
           ts.day <= DaysInMonth(ts.year, ts.month) && ts.hour <= 23 && ts.minute <= 59 && ts.second <= 59 &&
           ts.fraction < 1000000000u;
}

bool IsValidTime(const TIME_STRUCT& t) { return t.hour <= 23 && t.minute <= 59 && t.second <= 59; }

bool IsValidTimestamp(const TIMESTAMP_STRUCT& ts) {
    return IsValidDate(DATE_STRUCT{ts.year, ts.month, ts.day}) &&
           IsValidTime(TIME_STRUCT{ts.hour, ts.minute, ts.second});
}

namespace {
// Writes nValue in decimal, left-padded with zeros to nWidth, so 5 with width 2 gives "05".
// Negative values are written as 0. The digits are collected in reverse order and then copied back
// to front.
void AppendDigits(std::string& strOut, int nValue, int nWidth) {
    char sz[12];
    int n = 0;
    unsigned v = nValue < 0 ? 0u : static_cast<unsigned>(nValue);
    do {
        sz[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 11);
    while (n < nWidth) sz[n++] = '0';
    while (n > 0) strOut += sz[--n];
}
}  // namespace

void AppendDateText(std::string& strOut, int nYear, int nMonth, int nDay) {
    AppendDigits(strOut, nDay, 2);
    strOut += '.';
    AppendDigits(strOut, nMonth, 2);
    strOut += '.';
    AppendDigits(strOut, nYear, 4);
}

void AppendTimeText(std::string& strOut, int nHour, int nMinute) {
    AppendDigits(strOut, nHour, 2);
    strOut += ':';
    AppendDigits(strOut, nMinute, 2);
}

void AppendSecondsText(std::string& strOut, int nSecond, unsigned nFraction) {
    // ":00.5" appears when the second is zero but the fraction is not.
    if (nSecond == 0 && nFraction == 0) return;
    strOut += ':';
    AppendDigits(strOut, nSecond, 2);
    if (nFraction == 0) return;
    std::string strDigits;
    // Writing nine digits with leading zeros keeps each digit in its place. For example, 50000000
    // becomes "050000000" and then ".05" once the trailing zeros are removed.
    AppendDigits(strDigits, static_cast<int>(nFraction % 1000000000u), 9);
    while (!strDigits.empty() && strDigits.back() == '0') strDigits.pop_back();
    strOut += '.';
    strOut += strDigits;
}

// Fills ts only when the whole text, apart from surrounding blanks, is a date, a time, or a date
// followed by a time, and the requested kind finds its part. For example, "2011-03-05T14:07:30"
// with DateTime sets all six fields.
bool ParseDateTimeText(const char* szText, DateTextKind kind, TIMESTAMP_STRUCT& ts) {
    if (!szText) return false;
    const char* p = szText;
    SkipBlanks(p);
    Parsed parsed;
    bool bDate = ReadDate(p, parsed);
    bool bTime = false;
    if (bDate) {
        // A time may follow after blanks or the ISO "T".
        const char* q = p;
        if (*q == 'T' || *q == 't') {
            ++q;
        } else {
            SkipBlanks(q);
        }
        // q != p means a blank or 'T' followed the date; without one no time is read. If the time
        // does not parse, p stays at the end of the date, and the end-of-text check below rejects
        // whatever remains.
        if (q != p && ReadTime(q, parsed)) {
            bTime = true;
            p = q;
        }
    } else {
        bTime = ReadTime(p, parsed);
    }
    SkipBlanks(p);
    // Any leftover character, including a half-read time, fails the whole parse.
    if (*p != '\0') return false;
    switch (kind) {
        case DateTextKind::Date:
        case DateTextKind::DateTime:
            if (!bDate) return false;
            break;
        case DateTextKind::Time:
            if (!bTime) return false;
            break;
    }
    // Only the part the receiver asked for is kept.
    if (kind == DateTextKind::Time) bDate = false;
    if (kind == DateTextKind::Date) bTime = false;
    // Starting from a zeroed struct makes every part not kept zero, and the fraction zero when
    // none was given.
    TIMESTAMP_STRUCT out{};
    if (bDate) {
        out.year = static_cast<SQLSMALLINT>(parsed.year);
        out.month = static_cast<SQLUSMALLINT>(parsed.month);
        out.day = static_cast<SQLUSMALLINT>(parsed.day);
    }
    if (bTime) {
        out.hour = static_cast<SQLUSMALLINT>(parsed.hour);
        out.minute = static_cast<SQLUSMALLINT>(parsed.minute);
        out.second = static_cast<SQLUSMALLINT>(parsed.second);
        out.fraction = parsed.fraction;
    }
    ts = out;
    return true;
}

}  // namespace koldar
