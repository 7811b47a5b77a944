// libFuzzer target: the readers of leading numbers and the exact decimal
// numbers. The input is two texts, split at its first zero byte, each in a
// heap block of exactly its size and zero so that AddressSanitizer sees any
// read past the end. Checked:
//  - ReadLeadingInt64 / Int32 read what strtoll reads, saturated;
//    ReadLeadingDouble what strtod reads (hexadecimal numbers aside);
//  - the plain form of a decimal is exactly DecimalTextLength long, fits a
//    buffer of that length and its zero and no smaller one, has no
//    superfluous zero or exponent, and reads back whole as an equal number
//    with the same plain form;
//  - DecimalToInt64 and DecimalToDouble agree with strtoll and strtod of the
//    plain form, and CompareDecimal is antisymmetric, finds two numbers equal
//    exactly when their plain forms are, and orders them as their doubles
//    and integers do;
//  - ExactDoubleText / ExactFloatText of any double or float (the parsed
//    numbers and the first input bytes taken as raw bits) read back as the
//    same bits.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "values/number_text.h"

namespace {
using namespace koldar;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::unique_ptr<char[]> ExactCopy(const uint8_t* p, size_t n) {
    auto sz = std::make_unique<char[]>(n + 1);
    if (n) std::memcpy(sz.get(), p, n);
    return sz;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// After blanks and one sign: the text strtod would read as hexadecimal.
bool IsHexNumber(const char* p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    if (*p == '+' || *p == '-') ++p;
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

void CheckLeading(const char* szText) {
    errno = 0;
    const long long nExpected = std::strtoll(szText, nullptr, 10);
    if (ReadLeadingInt64(szText) != nExpected) std::abort();
    const long long nClamped = nExpected > INT_MAX ? INT_MAX : nExpected < INT_MIN ? INT_MIN : nExpected;
    if (ReadLeadingInt32(szText) != nClamped) std::abort();

    const double d = ReadLeadingDouble(szText);
    if (!IsHexNumber(szText)) {
        const double dExpected = std::strtod(szText, nullptr);
        if (std::isnan(dExpected) ? !std::isnan(d) : !SameBits(d, dExpected)) std::abort();
    }
}

// The plain form: optional "-", integer digits without a leading zero (but
// "0" alone), optionally "." and digits not ending in "0"; zero is "0".
void CheckPlainShape(const std::string& str) {
    size_t i = str.empty() || str[0] != '-' ? 0 : 1;
    const size_t nIntStart = i;
    while (i < str.size() && IsDigit(str[i])) ++i;
    const size_t nInt = i - nIntStart;
    if (nInt == 0 || (nInt > 1 && str[nIntStart] == '0')) std::abort();
    if (i < str.size()) {
        if (str[i] != '.' || i + 1 == str.size() || str.back() == '0') std::abort();
        for (++i; i < str.size(); ++i)
            if (!IsDigit(str[i])) std::abort();
    }
    if (str.find_first_not_of("-0.") == std::string::npos && str != "0") std::abort();
}

// Plain forms longer than this (exponents of hundreds of thousands) are not
// written: the same paths run for shorter ones, and megabytes of digits at
// every run would slow the fuzzer down a hundredfold.
constexpr size_t kMaxPlainLength = 4096;

struct Checked {
    bool bOk = false;
    DecimalNumber number;  // points into the text, which the caller keeps
    bool bPlain = false;   // strPlain written (not too long)
    std::string strPlain;
};

Checked CheckDecimal(const char* szText) {
    Checked c;
    c.bOk = ParseDecimal(szText, c.number);
    const DecimalNumber& n = c.number;
    if (!c.bOk) {
        // No digit where the number would start: the readers find none either.
        if (n.nInt != 0 || n.nFrac != 0 || n.nExponent != 0) std::abort();
        if (ReadLeadingInt64(szText) != 0) std::abort();
        const double d = ReadLeadingDouble(szText);
        if (d != 0 && std::isfinite(d)) std::abort();
        return c;
    }
    // The digits are digits of the text.
    const char* pEnd = szText + std::strlen(szText);
    if (n.nInt + n.nFrac == 0) std::abort();
    for (size_t k = 0; k < n.nInt; ++k)
        if (n.pInt + k >= pEnd || !IsDigit(n.pInt[k])) std::abort();
    for (size_t k = 0; k < n.nFrac; ++k)
        if (n.pFrac + k >= pEnd || !IsDigit(n.pFrac[k])) std::abort();

    // The number as the double reader takes it from the text itself.
    if (!IsHexNumber(szText)) {
        const double d = ReadLeadingDouble(szText);
        if (d != DecimalToDouble(n) || (d != 0 && std::signbit(d) != n.bNegative)) std::abort();
    }

    const size_t nLen = DecimalTextLength(n);
    if (nLen > kMaxPlainLength) return c;
    c.bPlain = true;
    auto szPlain = std::make_unique<char[]>(nLen + 1);
    if (FormatDecimal(n, szPlain.get(), nLen) != 0 || szPlain[0] != '\0') std::abort();
    if (FormatDecimal(n, szPlain.get(), nLen + 1) != nLen || std::strlen(szPlain.get()) != nLen) std::abort();
    c.strPlain.assign(szPlain.get(), nLen);
    CheckPlainShape(c.strPlain);
    if (IsDecimalZero(n) != (c.strPlain == "0")) std::abort();

    // Read back: the whole plain form, the same number, the same plain form.
    DecimalNumber back;
    if (!ParseDecimal(szPlain.get(), back) || back.nExponent != 0) std::abort();
    const char* pBackEnd = back.nFrac ? back.pFrac + back.nFrac : back.pInt + back.nInt;
    if (pBackEnd != szPlain.get() + nLen) std::abort();
    if (CompareDecimal(n, back) != 0 || CompareDecimal(back, n) != 0 || CompareDecimal(n, n) != 0) std::abort();
    std::string strAgain(DecimalTextLength(back) + 1, '\0');
    strAgain.resize(FormatDecimal(back, strAgain.data(), strAgain.size()));
    if (strAgain != c.strPlain) std::abort();

    if (DecimalToInt64(n) != std::strtoll(szPlain.get(), nullptr, 10)) std::abort();
    if (DecimalToDouble(n) != std::strtod(szPlain.get(), nullptr)) std::abort();
    return c;
}

void CheckPair(const Checked& a, const Checked& b) {
    if (!a.bOk || !b.bOk) return;
    const int nAB = CompareDecimal(a.number, b.number);
    if (nAB < -1 || nAB > 1 || CompareDecimal(b.number, a.number) != -nAB) std::abort();
    if (a.bPlain && b.bPlain) {
        if ((nAB == 0) != (a.strPlain == b.strPlain)) std::abort();
        DecimalNumber pa, pb;
        if (!ParseDecimal(a.strPlain.c_str(), pa) || !ParseDecimal(b.strPlain.c_str(), pb) ||
            CompareDecimal(pa, pb) != nAB)
            std::abort();
    }
    // Rounding and truncation keep the order (ties allowed).
    const double da = DecimalToDouble(a.number), db = DecimalToDouble(b.number);
    const long long ia = DecimalToInt64(a.number), ib = DecimalToInt64(b.number);
    if ((nAB < 0 && (da > db || ia > ib)) || (nAB > 0 && (da < db || ia < ib)) || (nAB == 0 && (da != db || ia != ib)))
        std::abort();
}

void CheckExact(double d) {
    const std::string str = ExactDoubleText(d);
    if (!std::isfinite(d)) {
        if (!str.empty()) std::abort();
        return;
    }
    if (str.empty() || str.find_first_not_of("-0123456789.") != std::string::npos) std::abort();
    if (!SameBits(std::strtod(str.c_str(), nullptr), d) || !SameBits(ReadLeadingDouble(str.c_str()), d)) std::abort();
    DecimalNumber number;
    if (!ParseDecimal(str.c_str(), number) || DecimalToDouble(number) != d) std::abort();
}

void CheckExact(float f) {
    const std::string str = ExactFloatText(f);
    if (!std::isfinite(f)) {
        if (!str.empty()) std::abort();
        return;
    }
    if (str.empty() || str.find_first_not_of("-0123456789.") != std::string::npos) std::abort();
    if (!SameBits(std::strtof(str.c_str(), nullptr), f)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* pZero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t nFirst = pZero ? static_cast<size_t>(pZero - data) : size;
    const size_t nSecond = pZero ? size - nFirst - 1 : 0;
    auto szFirst = ExactCopy(data, nFirst);
    auto szSecond = ExactCopy(data + size - nSecond, nSecond);

    CheckLeading(szFirst.get());
    CheckLeading(szSecond.get());
    const Checked a = CheckDecimal(szFirst.get());
    const Checked b = CheckDecimal(szSecond.get());
    CheckPair(a, b);

    for (const char* sz : {szFirst.get(), szSecond.get()}) {
        const double d = ReadLeadingDouble(sz);
        CheckExact(d);
        CheckExact(static_cast<float>(d));
    }
    if (size >= sizeof(double)) {
        double d;
        float f;
        std::memcpy(&d, data, sizeof d);
        std::memcpy(&f, data, sizeof f);
        CheckExact(d);
        CheckExact(f);
    }
    return 0;
}
