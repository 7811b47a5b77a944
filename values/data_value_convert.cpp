// CDataValue: the converting writes (the value keeps its own type and
// receives the argument converted into it) and Convert, which picks the
// converting write for the source's type. Which pairs convert, and by which
// rule, is the conversion table's (conversion_table.h): a pair it refuses
// fails here before anything is written.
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

bool CDataValue::Admits(ValueKind kind) const {
    ReceiverKind into;
    return ReceiverKindOf(*this, into) && RuleFor(kind, into) != ConversionRule::Refused;
}

// Integer sources: int (from BIT), short, long, bigint, char (from UTINYINT).
// A number beyond the receiver's range fails (a value cut to its low bits
// would arrive changed without a word); a bit takes 1 for a number above
// zero and 0 otherwise, and says so when the number was neither.
int CDataValue::ConvertFromInteger(long long nValue, IntSource source) {
    if (!Admits(source == IntSource::Bit && (nValue == 0 || nValue == 1) ? ValueKind::Bit : ValueKind::Integer))
        return 0;
    switch (type) {
        case SQL_C_CHAR:
            return isDecimal ? StoreNumberText(IntegerText(nValue).c_str()) : StoreText(IntegerText(nValue).c_str());
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: {
            const double d = static_cast<double>(nValue);
            long long nBack = 0;
            if (type == SQL_C_FLOAT) {
                const float f = static_cast<float>(nValue);
                if (!DoubleToWholeInt64(static_cast<double>(f), nBack) || nBack != nValue)
                    NoteChange(ConversionRule::RoundToPrecision);
                floatValue = f;
                return 1;
            }
            if (!DoubleToWholeInt64(d, nBack) || nBack != nValue) NoteChange(ConversionRule::RoundToPrecision);
            doubleValue = d;
            return 1;
        }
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
            if (nValue != 0 && nValue != 1) NoteChange(ConversionRule::BitAboveZero);
            bitValue = nValue > 0 ? 1 : 0;
            return 1;
        default: return 0;
    }
}

int CDataValue::ConvertFromInt(int nValue) {
    BeginConversion();
    return Written(ConvertFromInteger(nValue, IntSource::Bit));
}
int CDataValue::ConvertFromShort(short nValue) {
    BeginConversion();
    return Written(ConvertFromInteger(nValue, IntSource::Other));
}
int CDataValue::ConvertFromLong(int nValue) {
    BeginConversion();
    return Written(ConvertFromInteger(nValue, IntSource::Other));
}
int CDataValue::ConvertFromBigint(long long nValue) {
    BeginConversion();
    return Written(ConvertFromInteger(nValue, IntSource::Other));
}
int CDataValue::ConvertFromChar(signed char nValue) {
    BeginConversion();
    return Written(ConvertFromInteger(nValue, IntSource::Char));
}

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

namespace {

// Whether two numbers in their plain text forms are the same number.
bool SameNumberText(const std::string& a, const std::string& b) {
    DecimalNumber na, nb;
    return ParseDecimal(a.c_str(), na) && ParseDecimal(b.c_str(), nb) && CompareDecimal(na, nb) == 0;
}

}  // namespace

// A float goes on by its shortest text in its own precision (0.1f is 0.1,
// not 0.100000001490116), a double by its shortest exact text.
int CDataValue::ConvertFromReal(double dValue, bool bFromFloat) {
    if (!Admits(ValueKind::Real)) return 0;
    const std::string strExact = bFromFloat ? ExactFloatText(static_cast<float>(dValue)) : ExactDoubleText(dValue);
    switch (type) {
        case SQL_C_CHAR:
            if (isDecimal) {
                if (strExact.empty()) return 0;  // NaN and infinities have no decimal form
                return StoreNumberText(strExact.c_str());
            } else {
                std::string str = strExact;
                if (str.empty()) AppendFixedTrimmed(str, dValue);  // NaN and infinities by name
                return StoreText(str.c_str());
            }
        case SQL_C_DOUBLE:
            if (bFromFloat && !strExact.empty()) dValue = ReadLeadingDouble(strExact.c_str());
            return StoreReal(dValue);
        case SQL_C_FLOAT: {
            if (!StoreReal(dValue)) return 0;
            const std::string strKept = ExactFloatText(floatValue);
            if (!strExact.empty() && !SameNumberText(strExact, strKept)) NoteChange(ConversionRule::RoundToPrecision);
            return 1;
        }
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(TruncToInt64(dValue)); return 1;
        case SQL_C_BIT:
            if (std::isnan(dValue)) return 0;
            if (dValue != 0 && dValue != 1) NoteChange(ConversionRule::BitAboveZero);
            bitValue = dValue > 0 ? 1 : 0;
            return 1;
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
        case SQL_C_SSHORT: {
            // Truncated toward zero; beyond the range, NaN or an infinity fails.
            long long n = 0;
            const double dWhole = std::trunc(dValue);
            if (!DoubleToWholeInt64(dWhole, n)) return 0;
            if (!ConvertFromInteger(n, IntSource::Other)) return 0;
            if (dWhole != dValue) NoteChange(ConversionRule::TruncateToInteger);
            return 1;
        }
        default: return 0;
    }
}

int CDataValue::ConvertFromFloat(float fValue) {
    BeginConversion();
    return Written(ConvertFromReal(fValue, true));
}
int CDataValue::ConvertFromDouble(double dValue) {
    BeginConversion();
    return Written(ConvertFromReal(dValue, false));
}
int CDataValue::ConvertFromDecimal(const char* szNumber) {
    BeginConversion();
    return Written(ConvertFromDecimalText(szNumber));
}
int CDataValue::ConvertFromDate(const DATE_STRUCT& value) {
    BeginConversion();
    return Written(ConvertFromDateValue(value));
}
int CDataValue::ConvertFromTime(const TIME_STRUCT& value) {
    BeginConversion();
    return Written(ConvertFromTimeValue(value, 0));
}
int CDataValue::ConvertFromTimestamp(const TIMESTAMP_STRUCT& value) {
    BeginConversion();
    return Written(ConvertFromTimestampValue(value));
}
int CDataValue::ConvertFromBinary(const void* pBytes, long nBytes) {
    BeginConversion();
    return Written(ConvertFromBinaryBytes(pBytes, nBytes));
}
int CDataValue::ConvertFromText(const char* szText) {
    BeginConversion();
    return Written(ConvertFromTextValue(szText));
}

int CDataValue::ConvertFromGuid(const SQLGUID& value) {
    BeginConversion();
    switch (type) {
        case SQL_C_CHAR: return isDecimal ? 0 : Written(StoreText(GuidText(value).c_str()));
        case SQL_C_GUID: guidValue = value; return Written(1);
        default: return 0;
    }
}

// A decimal source converts exactly where it can: into text and into a
// decimal receiver digit by digit (the column's scale is FitToColumn's),
// into integers truncated toward zero, into a double as its nearest.
int CDataValue::ConvertFromDecimalText(const char* szNumber) {
    if (!Admits(ValueKind::Decimal)) return 0;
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
            if (!StoreReal(d)) return 0;
            const std::string strKept = type == SQL_C_FLOAT ? ExactFloatText(floatValue) : ExactDoubleText(doubleValue);
            DecimalNumber kept;
            if (!ParseDecimal(strKept.c_str(), kept) || CompareDecimal(kept, number) != 0)
                NoteChange(ConversionRule::RoundToPrecision);
            return 1;
        }
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(DecimalToInt64(number)); return 1;
        case SQL_C_BIT: {
            const bool bZero = IsDecimalZero(number);
            DecimalNumber one;
            ParseDecimal("1", one);
            if (!bZero && CompareDecimal(number, one) != 0) NoteChange(ConversionRule::BitAboveZero);
            bitValue = !bZero && !number.bNegative ? 1 : 0;
            return 1;
        }
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
        case SQL_C_SSHORT: {
            // Truncated toward zero: the number without its fraction digits.
            std::string strWhole(DecimalTextLength(number) + 1, '\0');
            strWhole.resize(FormatDecimal(number, strWhole.data(), strWhole.size()));
            const bool bFraction = strWhole.find('.') != std::string::npos;
            if (bFraction) strWhole.resize(strWhole.find('.'));
            DecimalNumber whole;
            long long n = 0;
            if (!ParseDecimal(strWhole.c_str(), whole) || !DecimalToWholeInt64(whole, n)) return 0;
            if (!ConvertFromInteger(n, IntSource::Other)) return 0;
            if (bFraction) NoteChange(ConversionRule::TruncateToInteger);
            return 1;
        }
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
        case SQL_C_DATE:
            if (value.hour || value.minute || value.second || value.fraction) NoteChange(ConversionRule::DatePart);
            date = DATE_STRUCT{value.year, value.month, value.day};
            return 1;
        case SQL_C_TIME:
            NoteChange(ConversionRule::TimePart);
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
        case SQL_C_CHAR: {
            if (!isDecimal) return StoreText(szText);
            std::string strNumber;
            if (!ReadWholeDecimalText(szText, strNumber)) return 0;
            return StoreNumberText(strNumber.c_str());
        }
        // A number receiver takes a text only when all of it is a number
        // (blanks around it allowed; an empty text is 0): a text that is no
        // number, or only partly one, is refused, never read as 0 or as its
        // leading digits. The number then goes on as a decimal does.
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: {
            std::string strNumber;
            if (ReadWholeDecimalText(szText, strNumber)) return ConvertFromDecimalText(strNumber.c_str());
            double d = 0;  // NaN and the infinities by name
            if (!ReadWholeDouble(szText, d) || std::isfinite(d)) return 0;
            return StoreReal(d);
        }
        case SQL_C_SLONG:
        case SQL_C_SBIGINT:
        case SQL_C_SSHORT:
        case SQL_C_BIT: {
            std::string strNumber;
            if (!ReadWholeDecimalText(szText, strNumber)) return 0;
            return ConvertFromDecimalText(strNumber.c_str());
        }
        case SQL_C_UTINYINT: byteValue = static_cast<unsigned char>(szText[0]); return 1;
        case SQL_C_BINARY:
            if (szText[0] == '\0') return Clear();
            return StoreBytes(szText, std::strlen(szText));
        case SQL_C_DATE: {
            TIMESTAMP_STRUCT ts{};
            if (!ParseDateTimeText(szText, DateTextKind::Date, ts)) return 0;
            // A date and time keeps its date, and says so.
            TIMESTAMP_STRUCT full{};
            if (ParseDateTimeText(szText, DateTextKind::DateTime, full) &&
                (full.hour || full.minute || full.second || full.fraction))
                NoteChange(ConversionRule::DatePart);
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
    BeginConversion();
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
        case SQL_C_TIME: return Written(ConvertFromTimeValue(source.time, source.timeFraction));  // keeps its fraction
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
