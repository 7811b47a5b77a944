// CDataValue: the converting writes (the value keeps its own type and
// receives the argument converted into it) and Convert, which picks the
// converting write for the source's type.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "values/data_value.h"
#include "values/date_text.h"
#include "values/number_text.h"

namespace koldar {

namespace {

// The text of a number for a text receiver, built without a heap allocation
// for the usual sizes (short string buffer).
std::string IntegerText(long long nValue) {
    std::string str;
    AppendInteger(str, nValue);
    return str;
}

}  // namespace

// Integer sources: int (from BIT), short, long, bigint, char (from UTINYINT).
// A number receiver takes the number only where it holds it as it is: a
// number beyond its range, or other than 0 and 1 for a bit, fails (a value
// cut to its low bits would arrive changed without a word).
int CDataValue::ConvertFromInteger(long long nValue, IntSource source) {
    switch (type) {
        case SQL_C_CHAR:
            return isDecimal ? StoreNumberText(IntegerText(nValue).c_str()) : StoreText(IntegerText(nValue).c_str());
        case SQL_C_FLOAT: floatValue = static_cast<float>(nValue); return 1;
        case SQL_C_DOUBLE: doubleValue = static_cast<double>(nValue); return 1;
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(nValue); return 1;
        case SQL_C_SLONG:
            if (nValue < INT_MIN || nValue > INT_MAX) return 0;
            longValue = static_cast<int>(nValue);
            return 1;
        case SQL_C_SBIGINT: bigintValue = nValue; return 1;
        case SQL_C_SSHORT:
            if (nValue < SHRT_MIN || nValue > SHRT_MAX) return 0;
            shortValue = static_cast<short>(nValue);
            return 1;
        case SQL_C_BIT:
            if (source != IntSource::Bit && nValue != 0 && nValue != 1) return 0;
            bitValue = static_cast<int>(nValue);
            return 1;
        case SQL_C_BINARY:
            // A byte goes in as the digits of its number; other integers leave binary alone.
            if (source == IntSource::Char) return ConvertFromText(IntegerText(nValue).c_str());
            return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromInt(int nValue) { return Written(ConvertFromInteger(nValue, IntSource::Bit)); }
int CDataValue::ConvertFromShort(short nValue) { return Written(ConvertFromInteger(nValue, IntSource::Other)); }
int CDataValue::ConvertFromLong(int nValue) { return Written(ConvertFromInteger(nValue, IntSource::Other)); }
int CDataValue::ConvertFromBigint(long long nValue) { return Written(ConvertFromInteger(nValue, IntSource::Other)); }
int CDataValue::ConvertFromChar(signed char nValue) { return Written(ConvertFromInteger(nValue, IntSource::Char)); }

// Into a float or double receiver: a float takes a finite double only
// within its range (beyond it the number would become an infinity).
int CDataValue::StoreReal(double dValue) {
    if (type == SQL_C_DOUBLE) {
        doubleValue = dValue;
        return 1;
    }
    const float f = static_cast<float>(dValue);
    if (std::isfinite(dValue) && !std::isfinite(f)) return 0;
    floatValue = f;
    return 1;
}

int CDataValue::ConvertFromReal(double dValue, bool bFromFloat) {
    switch (type) {
        case SQL_C_CHAR:
            if (isDecimal) {
                std::string str = bFromFloat ? ExactFloatText(static_cast<float>(dValue)) : ExactDoubleText(dValue);
                if (str.empty()) return 0;  // NaN and infinities have no decimal form
                return StoreNumberText(str.c_str());
            } else {
                // A text keeps every digit the number has: the shortest
                // text that reads back as the same number.
                std::string str = bFromFloat ? ExactFloatText(static_cast<float>(dValue)) : ExactDoubleText(dValue);
                if (str.empty()) AppendFixedTrimmed(str, dValue);  // NaN and infinities by name
                return StoreText(str.c_str());
            }
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: return StoreReal(dValue);
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(TruncToInt64(dValue)); return 1;
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
        case SQL_C_SSHORT:
        case SQL_C_BIT: {
            // Whole numbers only: a fraction is never cut off.
            long long n = 0;
            if (!DoubleToWholeInt64(dValue, n)) return 0;
            return ConvertFromInteger(n, IntSource::Other);
        }
        case SQL_C_BINARY: return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromFloat(float fValue) { return Written(ConvertFromReal(fValue, true)); }
int CDataValue::ConvertFromDouble(double dValue) { return Written(ConvertFromReal(dValue, false)); }
int CDataValue::ConvertFromDecimal(const char* szNumber) { return Written(ConvertFromDecimalText(szNumber)); }
int CDataValue::ConvertFromDate(const DATE_STRUCT& value) { return Written(ConvertFromDateValue(value)); }
int CDataValue::ConvertFromTime(const TIME_STRUCT& value) { return Written(ConvertFromTimeValue(value, 0)); }
int CDataValue::ConvertFromTimestamp(const TIMESTAMP_STRUCT& value) {
    return Written(ConvertFromTimestampValue(value));
}
int CDataValue::ConvertFromBinary(const void* pBytes, long nBytes) {
    return Written(ConvertFromBinaryBytes(pBytes, nBytes));
}
int CDataValue::ConvertFromText(const char* szText) { return Written(ConvertFromTextValue(szText)); }

int CDataValue::ConvertFromGuid(const SQLGUID& value) {
    switch (type) {
        case SQL_C_CHAR: return isDecimal ? 0 : Written(StoreText(GuidText(value).c_str()));
        case SQL_C_GUID: guidValue = value; return Written(1);
        default: return 0;
    }
}

// A decimal source converts as a double would, but exactly where it can: into
// text and into a decimal receiver digit by digit, into integers only when
// the number is whole and fits.
int CDataValue::ConvertFromDecimalText(const char* szNumber) {
    DecimalNumber number;
    if (!ParseDecimal(szNumber, number)) ParseDecimal("0", number);
    switch (type) {
        case SQL_C_CHAR:
            if (isDecimal) return StoreNumberText(szNumber);
            {
                std::string str(DecimalTextLength(number) + 1, '\0');
                FormatDecimal(number, str.data(), str.size());
                return StoreText(str.c_str());
            }
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: {
            // A number beyond the receiver's range is refused, never made an infinity.
            const double d = DecimalToDouble(number);
            if (!std::isfinite(d)) return 0;
            return StoreReal(d);
        }
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(DecimalToInt64(number)); return 1;
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
        case SQL_C_SSHORT:
        case SQL_C_BIT: {
            long long n = 0;
            if (!DecimalToWholeInt64(number, n)) return 0;
            return ConvertFromInteger(n, IntSource::Other);
        }
        case SQL_C_BINARY: return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromDateValue(const DATE_STRUCT& value) {
    switch (type) {
        case SQL_C_CHAR: {
            if (isDecimal || !IsValidDate(value)) return 0;
            std::string str;
            AppendDateText(str, value.year, value.month, value.day);
            return StoreText(str.c_str());
        }
        case SQL_C_DATE: date = value; return 1;
        case SQL_C_TIMESTAMP: timestamp = TIMESTAMP_STRUCT{value.year, value.month, value.day, 0, 0, 0, 0}; return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromTimeValue(const TIME_STRUCT& value, std::uint32_t nFraction) {
    switch (type) {
        case SQL_C_CHAR: {
            if (isDecimal || !IsValidTime(value)) return 0;
            std::string str;
            AppendTimeText(str, value.hour, value.minute);
            AppendSecondsText(str, value.second, nFraction);
            return StoreText(str.c_str());
        }
        case SQL_C_TIME:
            time = value;
            timeFraction = nFraction;
            return 1;
        case SQL_C_TIMESTAMP:
            timestamp = TIMESTAMP_STRUCT{1970, 1, 1, value.hour, value.minute, value.second, nFraction};
            return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromTimestampValue(const TIMESTAMP_STRUCT& value) {
    switch (type) {
        case SQL_C_CHAR: {
            if (isDecimal || !IsValidTimestamp(value)) return 0;
            std::string str;
            AppendDateText(str, value.year, value.month, value.day);
            str += ' ';
            AppendTimeText(str, value.hour, value.minute);
            AppendSecondsText(str, value.second, value.fraction);
            return StoreText(str.c_str());
        }
        case SQL_C_DATE: date = DATE_STRUCT{value.year, value.month, value.day}; return 1;
        case SQL_C_TIME:
            time = TIME_STRUCT{value.hour, value.minute, value.second};
            timeFraction = value.fraction;
            return 1;
        case SQL_C_TIMESTAMP: timestamp = value; return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromBinaryBytes(const void* pBytes, long nBytes) {
    switch (type) {
        case SQL_C_CHAR: {
            if (isDecimal) return 0;
            if (nBytes <= 0) return Clear();
            if (!pBytes) return 0;
            static const char kHex[] = "0123456789abcdef";
            std::string str;
            str.reserve(2 + 2 * static_cast<size_t>(nBytes));
            str += "0x";
            const unsigned char* p = static_cast<const unsigned char*>(pBytes);
            for (long i = 0; i < nBytes; ++i) {
                str += kHex[p[i] >> 4];
                str += kHex[p[i] & 0x0F];
            }
            return StoreText(str.c_str());
        }
        case SQL_C_BINARY:
            if (!pBytes || !buffer) return 0;
            if (nBytes <= 0) return Clear();
            return StoreBytes(pBytes, static_cast<size_t>(nBytes));
        default: return 0;
    }
}

int CDataValue::ConvertFromTextValue(const char* szText) {
    if (!szText) szText = "";
    switch (type) {
        case SQL_C_CHAR:
            return StoreText(szText);  // a decimal receiver reads the number
        // A number receiver takes a text only when all of it is a number: a
        // text that is no number (or only partly one) is refused, never read
        // as 0 or as its leading digits.
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: {
            double d = 0;
            if (!ReadWholeDouble(szText, d)) return 0;
            return StoreReal(d);
        }
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
        case SQL_C_SSHORT:
        case SQL_C_BIT: {
            long long n = 0;
            if (!ReadWholeInt64(szText, n)) return 0;
            if (type == SQL_C_SBIGINT) bigintValue = n;
            else if (type == SQL_C_BIT && n != 0 && n != 1) return 0;
            else if (type == SQL_C_BIT) bitValue = static_cast<int>(n);
            else if (n < (type == SQL_C_SSHORT ? SHRT_MIN : INT_MIN) || n > (type == SQL_C_SSHORT ? SHRT_MAX : INT_MAX))
                return 0;
            else if (type == SQL_C_SLONG) longValue = static_cast<int>(n);
            else shortValue = static_cast<short>(n);
            return 1;
        }
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(szText[0]); return 1;
        case SQL_C_BINARY:
            if (szText[0] == '\0') return Clear();
            return StoreBytes(szText, std::strlen(szText));
        case SQL_C_DATE: {
            TIMESTAMP_STRUCT ts{};
            if (!ParseDateTimeText(szText, DateTextKind::Date, ts)) return 0;
            date = DATE_STRUCT{ts.year, ts.month, ts.day};
            return 1;
        }
        case SQL_C_TIME: {
            TIMESTAMP_STRUCT ts{};
            if (!ParseDateTimeText(szText, DateTextKind::Time, ts)) return 0;
            time = TIME_STRUCT{ts.hour, ts.minute, ts.second};
            timeFraction = ts.fraction;
            return 1;
        }
        case SQL_C_TIMESTAMP: {
            TIMESTAMP_STRUCT ts{};
            if (!ParseDateTimeText(szText, DateTextKind::DateTime, ts)) return 0;
            timestamp = ts;
            return 1;
        }
        case SQL_C_GUID: {
            SQLGUID g{};
            if (!ParseGuidText(szText, g)) return 0;
            guidValue = g;
            return 1;
        }
        default: return 0;
    }
}

int CDataValue::Convert(const CDataValue& source) {
    if (source.isNull) {
        if (source.type == 0 || type == 0) return 0;
        return SetNull();
    }
    switch (source.type) {
        case SQL_C_CHAR:
            return source.isDecimal ? ConvertFromDecimal(source.GetText()) : ConvertFromText(source.GetText());
        case SQL_C_FLOAT: return ConvertFromFloat(source.AsFloat());
        case SQL_C_DOUBLE: return ConvertFromDouble(source.AsDouble());
        case SQL_C_DATE: return ConvertFromDate(source.date);
        case SQL_C_TIME: return Written(ConvertFromTimeValue(source.time, source.timeFraction));
        case SQL_C_TIMESTAMP: return ConvertFromTimestamp(source.timestamp);
        case SQL_C_UTINYINT: return ConvertFromChar(source.AsChar());
        case SQL_C_SLONG: return ConvertFromLong(source.AsInt());
        case SQL_C_SBIGINT: return ConvertFromBigint(source.AsBigint());
        case SQL_C_SSHORT: return ConvertFromShort(source.AsShort());
        case SQL_C_BIT: return ConvertFromInt(source.AsInt());
        case SQL_C_BINARY: return ConvertFromBinary(source.GetBuffer(), static_cast<long>(source.length));
        case SQL_C_GUID: return ConvertFromGuid(source.guidValue);
        default: return 0;
    }
}

}  // namespace koldar
