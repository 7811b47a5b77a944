/*
 * Converts numbers to and from text. Exact decimals are handled as a DecimalNumber, which
 * ParseDecimal fills with pointers into the parsed text, so that text must outlive the number.
 * FindSignificant reduces such a number to its significant digits and the power of ten of its
 * point. Comparison, length, formatting, rounding and conversion to integers or doubles all work
 * from that result. Other functions read leading or whole integers and doubles in the manner of
 * atoi and atof, with saturation, and write numbers through std::to_chars.
 */
#include "values/number_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace koldar {
namespace {

// The blanks that atoi and atof skip ("C" locale isspace).
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are clamped; no decimal of the program comes close.
constexpr long kExponentLimit = 100000;

// The digits of a number as one sequence: integer digits, then fraction digits.
struct DigitView {
    const DecimalNumber& n;
    size_t Size() const { return n.nInt + n.nFrac; }
    // Index k runs over the integer digits first and then the fraction digits, skipping the point,
    // so 12.34 reads as 1, 2, 3, 4.
    char At(size_t k) const { return k < n.nInt ? n.pInt[k] : n.pFrac[k - n.nInt]; }
};

// First and one-past-last significant digit, and the power of ten of the
// place just left of the first one: value = 0.d1d2... * 10^nPoint.
struct Significant {
    size_t nFirst = 0;
    size_t nEnd = 0;
    long nPoint = 0;
    bool Zero() const { return nFirst >= nEnd; }
    size_t Count() const { return nEnd - nFirst; }
};

// Example: for "0012.3400e2" the digits 00123400 give nFirst 2 and nEnd 6 ("1234"). nPoint = 4
// integer digits − 2 leading zeros + exponent 2 = 4, meaning 0.1234 × 10^4 = 1234. A number made
// only of zeros ends with nFirst == nEnd.
Significant FindSignificant(const DecimalNumber& number) {
    DigitView d{number};
    Significant s;
    size_t n = d.Size();
    while (s.nFirst < n && d.At(s.nFirst) == '0') ++s.nFirst;
    s.nEnd = n;
    while (s.nEnd > s.nFirst && d.At(s.nEnd - 1) == '0') --s.nEnd;
    s.nPoint = static_cast<long>(number.nInt) - static_cast<long>(s.nFirst) + number.nExponent;
    return s;
}

}  // namespace

namespace {

// The digits at p as a magnitude; p moves past them. False when the number
// passes the limit of its sign (n then holds the limit, p stops there).
bool ReadMagnitude(const char*& p, bool bNegative, unsigned long long& n) {
    // The limit for a negative number is one higher, because -2^63 fits in a long long while 2^63
    // does not.
    const unsigned long long nLimit = bNegative ? 9223372036854775808ULL : 9223372036854775807ULL;
    n = 0;
    for (; IsDigit(*p); ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // The check comes before multiplying, so n * 10 + digit never passes nLimit. For example,
        // an unsigned "9223372036854775808" stops at its last digit and yields
        // 9223372036854775807.
        if (n > (nLimit - digit) / 10) {
            n = nLimit;
            return false;
        }
        n = n * 10 + digit;
    }
    return true;
}

long long Signed(unsigned long long n, bool bNegative) {
    if (!bNegative) return static_cast<long long>(n);
    // -2^63 cannot be formed by negating a long long, so it is returned directly.
    return n == 9223372036854775808ULL ? LLONG_MIN : -static_cast<long long>(n);
}

}  // namespace

// Reads an integer at the start of the text like atoll: leading blanks, one sign, then digits up
// to the first other character. So "  -42abc" gives -42, no digits gives 0, and values past the
// 64-bit range saturate.
long long ReadLeadingInt64(const char* szText) {
    if (!szText) return 0;
    const char* p = szText;
    while (IsBlank(*p)) ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-') bNegative = (*p++ == '-');
    unsigned long long nValue = 0;
    ReadMagnitude(p, bNegative, nValue);  // saturated past the limit
    return Signed(nValue, bNegative);
}

int ReadLeadingInt32(const char* szText) {
    long long n = ReadLeadingInt64(szText);
    // The 64-bit result is clamped to the int range, so "3000000000" gives INT_MAX.
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

// Reads a double at the start of the text like atof and ignores what follows it. Text that is not
// a number gives 0.
double ReadLeadingDouble(const char* szText) {
    if (!szText) return 0;
    const char* p = szText;
    while (IsBlank(*p)) ++p;
    bool bNegative = false;
    // The sign is taken here because from_chars does not accept a leading '+'.
    if (*p == '+' || *p == '-') bNegative = (*p++ == '-');
    if (*p == '+' || *p == '-') return 0;  // a second sign is no number
    double dValue = 0;
    auto [end, ec] = std::from_chars(p, p + std::strlen(p), dValue, std::chars_format::general);
    // An out-of-range result is decided by where the point falls: far above gives infinity, far
    // below gives 0. For example, "1e999" has nPoint 1000 and becomes infinity.
    if (ec == std::errc::result_out_of_range) {
        DecimalNumber number;
        ParseDecimal(p, number);
        Significant s = FindSignificant(number);
        dValue = s.nPoint > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc()) {
        return 0;
    }
    (void)end;
    return bNegative ? -dValue : dValue;
}

// Reads a whole text as an integer. A null or blank text gives 0 and true. Digits with an optional
// sign, optional trailing ".000" and blanks give true, so "-12.00 " gives -12. Anything else, or a
// value past the 64-bit range, gives false.
bool ReadWholeInt64(const char* szText, long long& nValue) {
    nValue = 0;
    if (!szText) return true;
    const char* p = szText;
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return true;
    bool bNegative = false;
    if (*p == '+' || *p == '-') bNegative = (*p++ == '-');
    if (!IsDigit(*p)) return false;
    unsigned long long n = 0;
    if (!ReadMagnitude(p, bNegative, n)) return false;
    // Only zeros may follow the point, so "12.5" reaches the end check with '5' left and fails.
    if (*p == '.')
        for (++p; *p == '0'; ++p) {
        }
    while (IsBlank(*p)) ++p;
    if (*p != '\0') return false;
    nValue = Signed(n, bNegative);
    return true;
}

// Reads a whole text as a double. A null or blank text gives 0 and true. Otherwise, once trailing
// blanks are cut, from_chars must consume the rest entirely.
bool ReadWholeDouble(const char* szText, double& dValue) {
    dValue = 0;
    if (!szText) return true;
    const char* p = szText;
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return true;
    bool bNegative = false;
    if (*p == '+' || *p == '-') bNegative = (*p++ == '-');
    if (*p == '+' || *p == '-') return false;
    const char* pEnd = p + std::strlen(p);
    while (pEnd > p && IsBlank(pEnd[-1])) --pEnd;
    double d = 0;
    auto [end, ec] = std::from_chars(p, pEnd, d, std::chars_format::general);
    if (ec != std::errc() || end != pEnd) return false;
    dValue = bNegative ? -d : d;
    return true;
}

// Writes six decimals, then removes trailing zeros and a bare point. So 2.5 gives "2.500000" and
// then "2.5", and 3.0 gives "3". The trimming runs only when a point was written.
void AppendFixedTrimmed(std::string& strOut, double dValue) {
    char sz[400];
    auto [end, ec] = std::to_chars(sz, sz + sizeof sz, dValue, std::chars_format::fixed, 6);
    if (ec != std::errc()) return;
    if (std::memchr(sz, '.', static_cast<size_t>(end - sz))) {
        while (end > sz && end[-1] == '0') --end;
        if (end > sz && end[-1] == '.') --end;
    }
    strOut.append(sz, end);
}

void AppendInteger(std::string& strOut, long long nValue) {
    char sz[24];
    auto [end, ec] = std::to_chars(sz, sz + sizeof sz, nValue);
    if (ec == std::errc()) strOut.append(sz, end);
}

// Truncates toward zero and saturates at the 64-bit limits; NaN gives 0. As a double,
// 9223372036854775807.0 is 2^63, so the first test catches 2^63 and above.
long long TruncToInt64(double dValue) {
    if (std::isnan(dValue)) return 0;
    if (dValue >= 9223372036854775807.0) return LLONG_MAX;
    if (dValue <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<long long>(dValue);
}

bool DoubleToWholeInt64(double dValue, long long& nValue) {
    // -2^63 is a double exactly, 2^63 - 1 is not: the range is [-2^63, 2^63).
    if (!(dValue >= -9223372036854775808.0 && dValue < 9223372036854775808.0)) return false;
    // A value with a fraction, such as 2.5, fails here, so the cast below is exact.
    if (std::trunc(dValue) != dValue) return false;
    nValue = static_cast<long long>(dValue);
    return true;
}

// Fills number from the leading decimal text: blanks, a sign, integer digits, an optional point
// with fraction digits, and an optional exponent. Any text after that is ignored. Returns false
// and resets number when there are neither integer nor fraction digits, so "." and "-" fail while
// ".5" and "5." pass.
bool ParseDecimal(const char* szText, DecimalNumber& number) {
    number = DecimalNumber{};
    if (!szText) return false;
    const char* p = szText;
    while (IsBlank(*p)) ++p;
    if (*p == '+' || *p == '-') number.bNegative = (*p++ == '-');
    number.pInt = p;
    while (IsDigit(*p)) ++p;
    number.nInt = static_cast<size_t>(p - number.pInt);
    number.pFrac = p;
    if (*p == '.') {
        number.pFrac = ++p;
        while (IsDigit(*p)) ++p;
        number.nFrac = static_cast<size_t>(p - number.pFrac);
    }
    if (number.nInt == 0 && number.nFrac == 0) {
        number = DecimalNumber{};
        return false;
    }
    // An 'e' without digits after it is left unread and the exponent stays 0, so "1e" parses as 1.
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool bNegExp = false;
        if (*q == '+' || *q == '-') bNegExp = (*q++ == '-');
        if (IsDigit(*q)) {
            long nExp = 0;
            for (; IsDigit(*q); ++q)
                if (nExp < kExponentLimit) nExp = nExp * 10 + (*q - '0');
            number.nExponent = bNegExp ? -nExp : nExp;
        }
    }
    return true;
}

// Accepts a number written with accounting marks and writes its plain decimal form. Allowed marks
// are surrounding blanks, parentheses for a negative, a sign, a '$', thousands separators, and an
// exponent when there is no '$' or separator. For example, "($1,234.50)" gives "-1234.5", while
// "12,34" fails.
bool ReadExactDecimalText(std::string_view text, std::string& strOut) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    text = text.substr(b, e - b);
    std::string strPlain;
    bool bParens = false;
    if (!text.empty() && text.front() == '(') {
        if (text.size() < 2 || text.back() != ')') return false;
        text = text.substr(1, text.size() - 2);
        bParens = true;
        strPlain = "-";
    }
    size_t i = 0;
    // Inside parentheses no sign is taken, so "(-5)" has no digits and fails.
    if (!bParens && i < text.size() && (text[i] == '-' || text[i] == '+')) strPlain += text[i++];
    const bool bCurrency = i < text.size() && text[i] == '$';
    if (bCurrency) ++i;
    // Integer digits, with "," between groups of three where a group is
    // separated at all.
    size_t nGroup = 0, nDigits = 0;
    bool bSeparated = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            strPlain += c;
            ++nGroup, ++nDigits;
        } else if (c == ',' && nDigits > 0 && (bSeparated ? nGroup == 3 : nGroup <= 3)) {
            bSeparated = true;
            nGroup = 0;
        } else {
            break;
        }
    }
    if (bSeparated && nGroup != 3) return false;
    if (i < text.size() && text[i] == '.') {
        strPlain += text[i++];
        while (i < text.size() && IsDigit(text[i])) {
            strPlain += text[i++];
            ++nDigits;
        }
    }
    if (nDigits == 0) return false;
    if (!bCurrency && !bSeparated && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        strPlain += text[i++];
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) strPlain += text[i++];
        if (i >= text.size() || !IsDigit(text[i])) return false;
        while (i < text.size() && IsDigit(text[i])) strPlain += text[i++];
    }
    if (i != text.size()) return false;
    DecimalNumber number;
    if (!ParseDecimal(strPlain.c_str(), number)) return false;
    strOut.assign(DecimalTextLength(number) + 1, '\0');
    strOut.resize(FormatDecimal(number, strOut.data(), strOut.size()));
    return true;
}

// A number with no nonzero digit, such as "-0.000", counts as zero.
bool IsDecimalZero(const DecimalNumber& number) { return FindSignificant(number).Zero(); }

// Returns -1, 0 or 1. Signs decide first, and every zero has sign 0, so "-0" equals "0". With a
// common sign, a higher nPoint means a larger magnitude, because the first significant digit is
// nonzero: 9.5 (nPoint 1) is below 10 (nPoint 2). Equal points compare digit by digit, with the
// shorter number padded with '0'.
int CompareDecimal(const DecimalNumber& a, const DecimalNumber& b) {
    Significant sa = FindSignificant(a), sb = FindSignificant(b);
    int signA = sa.Zero() ? 0 : (a.bNegative ? -1 : 1);
    int signB = sb.Zero() ? 0 : (b.bNegative ? -1 : 1);
    if (signA != signB) return signA < signB ? -1 : 1;
    if (signA == 0) return 0;
    // Same sign: compare magnitudes, then flip for negatives.
    int nMag = 0;
    if (sa.nPoint != sb.nPoint) {
        nMag = sa.nPoint < sb.nPoint ? -1 : 1;
    } else {
        DigitView da{a}, db{b};
        size_t na = sa.Count(), nb = sb.Count();
        for (size_t k = 0; k < na || k < nb; ++k) {
            char ca = k < na ? da.At(sa.nFirst + k) : '0';
            char cb = k < nb ? db.At(sb.nFirst + k) : '0';
            if (ca != cb) {
                nMag = ca < cb ? -1 : 1;
                break;
            }
        }
    }
    // For negatives the larger magnitude is the smaller number.
    return signA < 0 ? -nMag : nMag;
}

// Returns the length of FormatDecimal's text, without the NUL. When nPoint ≤ 0 it is "0." plus
// -nPoint zeros plus the digits, so 0.0012 gives 2 + 2 + 2 = 6. A whole number takes nPoint
// characters, so 1.2e3 gives "1200", length 4. Otherwise it is the digits plus one point, and a
// sign adds one.
size_t DecimalTextLength(const DecimalNumber& number) {
    Significant s = FindSignificant(number);
    if (s.Zero()) return 1;
    size_t nLen = number.bNegative ? 1 : 0;
    long nDigits = static_cast<long>(s.Count());
    if (s.nPoint <= 0) return nLen + 2 + static_cast<size_t>(-s.nPoint) + static_cast<size_t>(nDigits);
    if (s.nPoint >= nDigits) return nLen + static_cast<size_t>(s.nPoint);
    return nLen + static_cast<size_t>(nDigits) + 1;
}

size_t FormatDecimal(const DecimalNumber& number, char* pOut, size_t nCapacity) {
    size_t nLen = DecimalTextLength(number);
    // The capacity must exceed the length to leave room for the NUL. Otherwise nothing is written
    // and 0 is returned.
    if (!pOut || nCapacity <= nLen) return 0;
    Significant s = FindSignificant(number);
    char* p = pOut;
    if (s.Zero()) {
        *p++ = '0';
    } else {
        DigitView d{number};
        long nDigits = static_cast<long>(s.Count());
        if (number.bNegative) *p++ = '-';
        if (s.nPoint <= 0) {
            *p++ = '0';
            *p++ = '.';
            for (long i = 0; i < -s.nPoint; ++i) *p++ = '0';
            for (long i = 0; i < nDigits; ++i) *p++ = d.At(s.nFirst + static_cast<size_t>(i));
        } else {
            // Digits run up to the point and past it. When the point lies further right than the
            // last significant digit, zeros fill the gap, so digits 12 with nPoint 4 give "1200".
            for (long i = 0; i < s.nPoint || i < nDigits; ++i) {
                if (i == s.nPoint) *p++ = '.';
                *p++ = i < nDigits ? d.At(s.nFirst + static_cast<size_t>(i)) : '0';
            }
        }
    }
    *p = '\0';
    return static_cast<size_t>(p - pOut);
}

// Returns the integer part truncated toward zero, so 12.9 gives 12 and -0.7 gives 0. More than 19
// integer digits saturate to the limit for the sign.
long long DecimalToInt64(const DecimalNumber& number) {
    Significant s = FindSignificant(number);
    if (s.Zero() || s.nPoint <= 0) return 0;
    if (s.nPoint > 19) return number.bNegative ? LLONG_MIN : LLONG_MAX;
    DigitView d{number};
    unsigned long long nValue = 0;
    for (long i = 0; i < s.nPoint; ++i) {
        size_t k = static_cast<size_t>(i);
        unsigned digit = k < s.Count() ? static_cast<unsigned>(d.At(s.nFirst + k) - '0') : 0;
        nValue = nValue * 10 + digit;  // at most 19 digits: no overflow of unsigned 64 bits
    }
    // A 19-digit value such as 9999999999999999999 can still pass the signed range, so the result
    // is clamped.
    if (number.bNegative) return nValue >= 9223372036854775808ULL ? LLONG_MIN : -static_cast<long long>(nValue);
    return nValue > 9223372036854775807ULL ? LLONG_MAX : static_cast<long long>(nValue);
}

// Returns true and sets nValue only for a number with no fraction digits that lies within the
// 64-bit range. The range is checked against the limits as decimals, so no conversion can overflow
// first.
bool DecimalToWholeInt64(const DecimalNumber& number, long long& nValue) {
    if (DecimalFractionDigits(number) > 0) return false;
    static const char* const kLowest = "-9223372036854775808";
    static const char* const kHighest = "9223372036854775807";
    DecimalNumber lowest, highest;
    ParseDecimal(kLowest, lowest);
    ParseDecimal(kHighest, highest);
    if (CompareDecimal(number, lowest) < 0 || CompareDecimal(number, highest) > 0) return false;
    nValue = DecimalToInt64(number);
    return true;
}

// Counts the digits after the point in the plain form, so 12.340 gives 2 and 1200 gives 0.
long DecimalFractionDigits(const DecimalNumber& number) {
    const Significant s = FindSignificant(number);
    if (s.Zero()) return 0;
    return std::max(0L, static_cast<long>(s.Count()) - s.nPoint);
}

long RealFractionDigits(double dValue, int nDigits) {
    if (!std::isfinite(dValue)) return 0;
    char sz[64];
    // Counts the fraction digits dValue shows when written with nDigits significant digits. For
    // example, 0.1 with 15 digits is "1.00000000000000e-01", one significant digit with nPoint 0,
    // giving 1. One byte is kept back for the NUL written after the text.
    auto [end, ec] = std::to_chars(sz, sz + sizeof sz - 1, dValue, std::chars_format::scientific, nDigits - 1);
    if (ec != std::errc()) return 0;
    *end = '\0';
    DecimalNumber number;
    if (!ParseDecimal(sz, number)) return 0;
    return DecimalFractionDigits(number);
}

double DecimalToDouble(const DecimalNumber& number) {
    // Written in plain form with an exponent so that from_chars rounds correctly.
    Significant s = FindSignificant(number);
    if (s.Zero()) return 0.0;
    std::string str;
    str.reserve(s.Count() + 24);
    // For example, 12.5 becomes "0.125e2".
    str += "0.";
    DigitView d{number};
    for (size_t k = s.nFirst; k < s.nEnd; ++k) str += d.At(k);
    str += 'e';
    AppendInteger(str, s.nPoint);
    double dValue = 0;
    auto [end, ec] = std::from_chars(str.data(), str.data() + str.size(), dValue);
    (void)end;
    // An exponent beyond the double range gives infinity or 0, depending on which side of the
    // point it falls.
    if (ec == std::errc::result_out_of_range) dValue = s.nPoint > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return number.bNegative ? -dValue : dValue;
}

// Reads a whole text as a decimal. A null or blank text gives "0". Otherwise the text must be one
// decimal with optional trailing blanks, written to strOut in plain form, so " 1.50e1 " gives
// "15".
bool ReadWholeDecimalText(const char* szText, std::string& strOut) {
    if (!szText) szText = "";
    const char* p = szText;
    while (IsBlank(*p)) ++p;
    if (*p == '\0') {
        strOut = "0";
        return true;
    }
    DecimalNumber number;
    if (!ParseDecimal(p, number)) return false;
    // The end of what ParseDecimal took: sign, digits, point, digits, exponent.
    const char* q = number.nFrac ? number.pFrac + number.nFrac : number.pInt + number.nInt;
    // For "5." ParseDecimal took the point with no fraction digits after it, and the end pointer
    // above does not include that point.
    if (!number.nFrac && *q == '.') ++q;
    if (*q == 'e' || *q == 'E') {
        const char* r = q + 1;
        if (*r == '+' || *r == '-') ++r;
        // Unlike ParseDecimal, an 'e' without digits fails here, because it would remain as unread
        // text.
        if (!IsDigit(*r)) return false;
        while (IsDigit(*r)) ++r;
        q = r;
    }
    while (IsBlank(*q)) ++q;
    if (*q != '\0') return false;
    strOut.assign(DecimalTextLength(number) + 1, '\0');
    strOut.resize(FormatDecimal(number, strOut.data(), strOut.size()));
    return true;
}

// Rounds to nScale fraction digits, half away from zero, judged on the first dropped digit, and
// returns the plain form. For example, 2.345 to 2 places gives "2.35" and -2.5 to 0 places gives
// "-3". A number with no more fraction digits than nScale comes back unchanged.
std::string RoundDecimalText(const DecimalNumber& number, long nScale) {
    std::string str(DecimalTextLength(number) + 1, '\0');
    str.resize(FormatDecimal(number, str.data(), str.size()));
    const size_t nPoint = str.find('.');
    if (nPoint == std::string::npos || static_cast<long>(str.size() - nPoint - 1) <= nScale) return str;
    const bool bUp = str[nPoint + 1 + static_cast<size_t>(nScale)] >= '5';
    str.resize(nScale > 0 ? nPoint + 1 + static_cast<size_t>(nScale) : nPoint);
    if (bUp) {
        // Away from zero: the magnitude grows by one unit of the last place.
        size_t i = str.size();
        bool bCarry = true;
        // The carry moves left past the point and the sign. For example, "9.9" becomes "0.0" with
        // a carry left over, and inserting '1' after any sign gives "10.0", later written "10".
        while (bCarry && i > 0) {
            --i;
            if (str[i] == '.' || str[i] == '-') continue;
            if (str[i] == '9') {
                str[i] = '0';
            } else {
                ++str[i];
                bCarry = false;
            }
        }
        if (bCarry) str.insert(str[0] == '-' ? 1 : 0, 1, '1');
    }
    // The plain form again: no trailing zeros after the point, no "-0".
    DecimalNumber rounded;
    ParseDecimal(str.c_str(), rounded);
    std::string strOut(DecimalTextLength(rounded) + 1, '\0');
    strOut.resize(FormatDecimal(rounded, strOut.data(), strOut.size()));
    if (strOut == "-0") strOut = "0";
    return strOut;
}

// Returns the shortest fixed-notation text that reads back as the same double, which std::to_chars
// gives when no precision is passed; 0.1 gives "0.1". Infinity and NaN give an empty string.
std::string ExactDoubleText(double dValue) {
    if (!std::isfinite(dValue)) return {};
    char sz[400];
    auto [end, ec] = std::to_chars(sz, sz + sizeof sz, dValue, std::chars_format::fixed);
    if (ec != std::errc()) return {};
    return std::string(sz, end);
}

// Does the same for a float, so the text is the shortest that reads back as the same float.
std::string ExactFloatText(float fValue) {
    if (!std::isfinite(fValue)) return {};
    char sz[80];
    auto [end, ec] = std::to_chars(sz, sz + sizeof sz, fValue, std::chars_format::fixed);
    if (ec != std::errc()) return {};
    return std::string(sz, end);
}

}  // namespace koldar
