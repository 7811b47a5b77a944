// Numbers as text, independent of the process locale: the readers of
// leading numbers that conversions use (atoi, atol, atof behaviour without
// overflow), the "%f" form of the display text, and exact decimal numbers of
// any width (NUMERIC and DECIMAL wider than a double).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koldar {

// Leading integer of a text as atoll reads it (blanks, sign, digits; the rest
// ignored; 0 without a number), saturated at the limits of the type.
long long ReadLeadingInt64(const char* szText);
int ReadLeadingInt32(const char* szText);
// Leading floating-point number as atof reads it; 0 without a number.
double ReadLeadingDouble(const char* szText);
// The whole text as one number: blanks around it, a sign, digits and (for
// an integer) only zeros after the decimal point. An empty or blank text is
// 0. False for anything else (letters, a fraction an integer would lose, a
// number out of range): nothing is read from a text that is no number.
bool ReadWholeInt64(const char* szText, long long& nValue);
bool ReadWholeDouble(const char* szText, double& dValue);

// Double as "%f" (six decimals), then trailing "0" and a trailing "." removed.
void AppendFixedTrimmed(std::string& strOut, double dValue);
// Decimal digits of an integer.
void AppendInteger(std::string& strOut, long long nValue);

// Truncation toward zero into a 64-bit integer, saturated (NaN gives 0).
long long TruncToInt64(double dValue);
// The double as a 64-bit integer when it is whole and within the range;
// false for a fraction, NaN, an infinity or a number beyond the range.
bool DoubleToWholeInt64(double dValue, long long& nValue);

// A decimal number found in a text: sign, integer and fraction digits (views
// into the text) and a power-of-ten exponent.
struct DecimalNumber {
    bool bNegative = false;
    const char* pInt = nullptr;
    size_t nInt = 0;
    const char* pFrac = nullptr;
    size_t nFrac = 0;
    long nExponent = 0;
};

// Reads the leading number of a text as strtod does (blanks, sign, digits,
// point, digits, exponent). False when the text does not start with a number.
bool ParseDecimal(const char* szText, DecimalNumber& number);
// True for zero (any number of zero digits, any sign).
bool IsDecimalZero(const DecimalNumber& number);
// -1, 0, 1 by numeric value.
int CompareDecimal(const DecimalNumber& a, const DecimalNumber& b);
// Length of the plain form: optional "-", integer digits (at least one),
// "." and fraction digits without trailing zeros; no exponent.
size_t DecimalTextLength(const DecimalNumber& number);
// Writes the plain form and a terminating zero; `nCapacity` must exceed
// DecimalTextLength. Returns the length written.
size_t FormatDecimal(const DecimalNumber& number, char* pOut, size_t nCapacity);
// Truncation toward zero into a 64-bit integer, saturated.
long long DecimalToInt64(const DecimalNumber& number);
// The number as a 64-bit integer when it is whole and within its range;
// false (nothing written) for a fraction or a number beyond the range.
bool DecimalToWholeInt64(const DecimalNumber& number, long long& nValue);
// Digits after the point up to the last digit that is not zero (0 for a
// whole number).
long DecimalFractionDigits(const DecimalNumber& number);
// Places after the point that a double (or a float) holds as a number of
// `nDigits` significant digits: the digits beyond those are the noise of the
// binary form (0.1 + 0.2 holds 1 place, not 17). 0 for NaN and infinities.
long RealFractionDigits(double dValue, int nDigits);
// Nearest double.
double DecimalToDouble(const DecimalNumber& number);
// The whole text as one exact decimal number, written into `strOut` in the
// plain form: a number as a server writes it ("-12.50", "1e3"), or an amount
// of money in the form of the C locale ("-$92,233,720,368,547,758.08",
// "($1.00)": a "$" after the sign, thousands in groups of three). Blanks
// around it are allowed; false for anything else.
bool ReadExactDecimalText(std::string_view text, std::string& strOut);
// The whole text as one decimal number (blanks around it, a sign, digits
// with an optional point and an exponent), written into `strOut` in the
// plain form; an empty or blank text is "0". False for anything else:
// letters, thousands separators, currency signs, hex, a second number.
bool ReadWholeDecimalText(const char* szText, std::string& strOut);
// The number rounded to nScale places after the point, half away from
// zero, in the plain form.
std::string RoundDecimalText(const DecimalNumber& number, long nScale);

// Shortest text that reads back as the same double, in plain form; empty
// for NaN and infinities.
std::string ExactDoubleText(double dValue);
std::string ExactFloatText(float fValue);

}  // namespace koldar
