/*
 * Decides how a value of one ODBC C type goes into a receiver of another, and fits values to a
 * column's declared shape. The table kTable, indexed by the value's kind and the receiver's kind,
 * serves RuleFor, ConversionTableText and RefusalText alike. FitToColumn trims CHAR padding,
 * rounds decimals to the column's scale and cuts fractional seconds, returning the rule that
 * changed the value; ChangeLabel then gives that rule's protocol text. BitsFromNumber and the
 * message helpers build on CDataValue::Convert for the cases the table allows.
 */
#include "values/conversion_table.h"

#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "values/data_value.h"
#include "values/number_text.h"
#include "values/text_utf8.h"

namespace koldar {
namespace {

using R = ConversionRule;

// Rows: the value's kind; columns: the receiver's, in the order of ReceiverKind
// (integer, decimal, real, bit, text, date, time, timestamp, binary, uuid).
constexpr R kTable[kValueKinds][kReceiverKinds] = {
    // integer
    {R::Exact, R::Exact, R::RoundToPrecision, R::BitAboveZero, R::TextForm, R::Refused, R::Refused, R::Refused,
     R::Refused, R::Refused},
    // decimal
    {R::TruncateToInteger, R::RoundToScale, R::RoundToPrecision, R::BitAboveZero, R::TextForm, R::Refused, R::Refused,
     R::Refused, R::Refused, R::Refused},
    // real (float, double)
    {R::TruncateToInteger, R::RoundToScale, R::RoundToPrecision, R::BitAboveZero, R::TextForm, R::Refused, R::Refused,
     R::Refused, R::Refused, R::Refused},
    // bit
    {R::Exact, R::Exact, R::Exact, R::Exact, R::TextForm, R::Refused, R::Refused, R::Refused, R::Refused, R::Refused},
    // text
    {R::ReadWhole, R::ReadWhole, R::ReadWhole, R::ReadWhole, R::Exact, R::ReadWhole, R::ReadWhole, R::ReadWhole,
     R::TextBytes, R::ReadWhole},
    // date
    {R::Refused, R::Refused, R::Refused, R::Refused, R::TextForm, R::Exact, R::Refused, R::Exact, R::Refused,
     R::Refused},
    // time
    {R::Refused, R::Refused, R::Refused, R::Refused, R::TextForm, R::Refused, R::Exact, R::Exact, R::Refused,
     R::Refused},
    // timestamp
    {R::Refused, R::Refused, R::Refused, R::Refused, R::TextForm, R::DatePart, R::TimePart, R::Exact, R::Refused,
     R::Refused},
    // binary
    {R::Refused, R::Refused, R::Refused, R::Refused, R::TextForm, R::Refused, R::Refused, R::Refused, R::Exact,
     R::Refused},
    // uuid
    {R::Refused, R::Refused, R::Refused, R::Refused, R::TextForm, R::Refused, R::Refused, R::Refused, R::Refused,
     R::Exact},
    // NULL
    {R::NullValue, R::NullValue, R::NullValue, R::NullValue, R::NullValue, R::NullValue, R::NullValue, R::NullValue,
     R::NullValue, R::NullValue},
};

// Kept in the order of ValueKind; ConversionTableText uses them as the row headings and
// kReceiverNames as the column headings.
const char* const kValueNames[kValueKinds] = {"integer", "decimal",   "float, double", "bit",  "text", "date",
                                              "time",    "timestamp", "binary",        "uuid", "NULL"};
const char* const kReceiverNames[kReceiverKinds] = {"integer", "decimal", "float, double", "bit",    "text",
                                                    "date",    "time",    "timestamp",     "binary", "uuid"};
// The same kinds in the messages.
const char* const kValueWords[kValueKinds] = {"целое", "десятичное",   "вещественное", "бит",  "текст", "дата",
                                              "время", "дата и время", "двоичное",     "UUID", "NULL"};
// Used by RefusalText after its refusal phrase, so a word here may differ in form from the value
// word of the same kind.
const char* const kReceiverWords[kReceiverKinds] = {"целое", "десятичное", "вещественное", "бит",      "текст",
                                                    "дату",  "время",      "дату и время", "двоичное", "UUID"};

struct RuleText {
    const char* szName;   // the README's
    const char* szLabel;  // the protocol's, for a rule that changes a value
};
// Indexed by static_cast<int>(rule), so the entries must follow the order of ConversionRule. An
// empty label marks a rule that leaves the value as it was, which is what RuleChanges tests.
const RuleText kRuleTexts[kConversionRules] = {
    {"exact", ""},
    {"text form", ""},
    {"read whole", ""},
    {"text bytes", ""},
    {"round to scale", "округлено до масштаба столбца"},
    {"round to precision", "округлено до точности столбца"},
    {"truncate to integer", "усечено до целого"},
    {"bit: above zero is 1", "бит по знаку (больше нуля - 1)"},
    {"date part", "взята дата без времени"},
    {"time part", "взято время без даты"},
    {"fraction to column", "доли секунды усечены до точности столбца"},
    {"cleared value", "NULL заменен пустым значением"},
    {"refused", ""},
    {"NULL", ""},
};

// The ODBC 3 date and time type codes are folded into the ODBC 2 ones, so a single case handles
// both spellings.
int NormalizedSqlType(int nType) {
    if (nType == SQL_TYPE_DATE) return SQL_DATE;
    if (nType == SQL_TYPE_TIME) return SQL_TIME;
    if (nType == SQL_TYPE_TIMESTAMP) return SQL_TIMESTAMP;
    return nType;
}

// The places a number shows in its shortest exact text.
bool ExactNumberText(const CDataValue& v, std::string& str) {
    // Types other than float, double and decimal give false; a number with an empty text also
    // counts as a failure.
    if (v.type == SQL_C_DOUBLE) str = ExactDoubleText(v.doubleValue);
    else if (v.type == SQL_C_FLOAT) str = ExactFloatText(v.floatValue);
    else if (v.IsDecimal()) str = v.GetText() ? v.GetText() : "";
    else return false;
    return !str.empty();
}

// A double as its 15 significant digits: what it holds as a number (0.1 +
// 0.2 is 0.3; the digits beyond are the noise of its binary form).
std::string DoubleDigits(double d) {
    // Infinity and NaN give an empty string, which FitScale treats as nothing to fit.
    if (!std::isfinite(d)) return {};
    char sz[64];
    auto [end, ec] = std::to_chars(sz, sz + sizeof sz, d, std::chars_format::general, 15);
    if (ec != std::errc()) return {};
    return std::string(sz, end);
}

ConversionRule FitScale(CDataValue& v, int nScale) {
    std::string strNumber;
    // A double takes its 15-digit form rather than its exact one, so binary noise does not count
    // as extra decimal places.
    if (v.type == SQL_C_DOUBLE) strNumber = DoubleDigits(v.doubleValue);
    else if (!ExactNumberText(v, strNumber)) return R::Exact;
    DecimalNumber number;
    if (strNumber.empty() || !ParseDecimal(strNumber.c_str(), number)) return R::Exact;
    // Example: 1.235 for scale 2 has three fraction digits, so RoundDecimalText rounds it to scale
    // 2; 1.2 for scale 2 is not rounded.
    const bool bRound = DecimalFractionDigits(number) > nScale;
    // Without rounding, the text is still rebuilt at unbounded scale, so a double below takes the
    // 15-digit value.
    const std::string strFitted = RoundDecimalText(number, bRound ? nScale : kUnboundedScale);
    if (v.IsDecimal()) {
        if (bRound) v.StoreText(strFitted.c_str());
    } else if (v.type == SQL_C_DOUBLE) {
        // The number the column keeps, also where nothing was rounded: a
        // double compares with what the column gives back.
        v.doubleValue = ReadLeadingDouble(strFitted.c_str());
    } else if (bRound) {
        // A float is rewritten only when rounding happened.
        v.floatValue = static_cast<float>(ReadLeadingDouble(strFitted.c_str()));
    }
    return bRound ? R::RoundToScale : R::Exact;
}

// Billionths cut to nDigits digits.
std::uint32_t CutFraction(std::uint32_t nFraction, int nDigits) {
    // Example: 3 digits give nUnit 1000000, so 123456789 billionths become 123000000; 9 digits
    // give nUnit 1 and nothing is cut.
    std::uint32_t nUnit = 1;
    for (int i = nDigits; i < 9; ++i) nUnit *= 10;
    return nFraction - nFraction % nUnit;
}

bool FractionDigitsOf(const ColumnShape& shape, int& nDigits) {
    nDigits = ColumnFractionDigits(shape.nSqlType, shape.nSize, shape.nDecimals);
    return nDigits >= 0;
}

}  // namespace

int ColumnFractionDigits(int nSqlType, int nSize, int nDecimals) {
    nSqlType = NormalizedSqlType(nSqlType);
    // -1 means no limit applies. That covers a column that is neither time nor timestamp, an
    // unknown size, a negative scale, and 9 or more digits, which keep the full billionths.
    if ((nSqlType != SQL_TIMESTAMP && nSqlType != SQL_TIME) || nSize <= 0 || nDecimals < 0 || nDecimals >= 9) return -1;
    return nDecimals;
}

ConversionRule RuleFor(ValueKind value, ReceiverKind receiver) {
    // There is no bounds check: both kinds must be valid enum values other than Null on the value
    // side only where the table has a row for it.
    return kTable[static_cast<int>(value)][static_cast<int>(receiver)];
}

namespace {

// The kind of the value's type, NULL or not.
bool KindOfType(const CDataValue& v, ValueKind& kind) {
    switch (v.type) {
        // SQL_C_CHAR is split by the isDecimal flag: a decimal travels as text but counts as
        // Decimal.
        case SQL_C_CHAR: kind = v.isDecimal ? ValueKind::Decimal : ValueKind::Text; return true;
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE: kind = ValueKind::Real; return true;
        case SQL_C_UTINYINT:
        case SQL_C_SSHORT:
        case SQL_C_SLONG:
        case SQL_C_SBIGINT: kind = ValueKind::Integer; return true;
        case SQL_C_BIT: kind = ValueKind::Bit; return true;
        case SQL_C_DATE: kind = ValueKind::Date; return true;
        case SQL_C_TIME: kind = ValueKind::Time; return true;
        case SQL_C_TIMESTAMP: kind = ValueKind::Timestamp; return true;
        case SQL_C_BINARY: kind = ValueKind::Binary; return true;
        case SQL_C_GUID: kind = ValueKind::Uuid; return true;
        default: return false;
    }
}

}  // namespace

bool ValueKindOf(const CDataValue& v, ValueKind& kind) {
    // A value of type 0 has no kind even when flagged NULL. NULL is checked before the type, so a
    // NULL integer is Null, not Integer.
    if (v.type != 0 && v.isNull) {
        kind = ValueKind::Null;
        return true;
    }
    return KindOfType(v, kind);
}

bool ReceiverKindOf(const CDataValue& v, ReceiverKind& kind) {
    ValueKind k;
    if (!KindOfType(v, k)) return false;
    // The cast needs ValueKind and ReceiverKind to list integer through uuid in the same order.
    // KindOfType never yields Null, so no receiver kind is made from it.
    kind = static_cast<ReceiverKind>(static_cast<int>(k));
    return true;
}

bool RuleChanges(ConversionRule rule) { return kRuleTexts[static_cast<int>(rule)].szLabel[0] != '\0'; }
const char* ChangeLabel(ConversionRule rule) { return kRuleTexts[static_cast<int>(rule)].szLabel; }
const char* RuleName(ConversionRule rule) { return kRuleTexts[static_cast<int>(rule)].szName; }
const char* KindName(ValueKind kind) { return kValueNames[static_cast<int>(kind)]; }
const char* KindName(ReceiverKind kind) { return kReceiverNames[static_cast<int>(kind)]; }

std::string ConversionTableText() {
    // Builds a Markdown table: a header row, the separator row, then one row per value kind with
    // the rule's name in each cell.
    std::string str = "| value \\ receiver |";
    for (int r = 0; r < kReceiverKinds; ++r) str += std::string(" ") + kReceiverNames[r] + " |";
    str += "\n|---|";
    for (int r = 0; r < kReceiverKinds; ++r) str += "---|";
    str += "\n";
    for (int v = 0; v < kValueKinds; ++v) {
        str += std::string("| ") + kValueNames[v] + " |";
        for (int r = 0; r < kReceiverKinds; ++r) str += std::string(" ") + RuleName(kTable[v][r]) + " |";
        str += "\n";
    }
    return str;
}

ConversionRule FitToColumn(CDataValue& v, const ColumnShape& shape, bool bWrite) {
    // A value with no type is left untouched, and so is any value when the column has loose types
    // (checked below).
    if (v.type == 0) return R::Exact;
    if (v.isNull) {
        // A NULL is replaced only when writing into a NOT NULL column; v.Clear() replaces it and
        // the change is reported as ClearedValue.
        if (!bWrite || !shape.bNotNull) return R::Exact;
        v.Clear();
        return R::ClearedValue;
    }
    if (shape.bLooseTypes) return R::Exact;
    switch (NormalizedSqlType(shape.nSqlType)) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            // A numeric without a declared scale keeps every place.
            if (shape.nDecimals < 0 || shape.nDecimals >= kUnboundedScale) return R::Exact;
            return FitScale(v, shape.nDecimals);
        // CHAR columns always lose trailing blanks; VARCHAR columns lose them only when the shape
        // says they are blank-padded.
        case SQL_CHAR: TrimCharPadding(v); return R::Exact;
        case SQL_VARCHAR:
            if (shape.bBlankPadded) TrimCharPadding(v);
            return R::Exact;
        case SQL_TIMESTAMP: {
            int nDigits = 0;
            if (v.type != SQL_C_TIMESTAMP || !FractionDigitsOf(shape, nDigits)) return R::Exact;
            // Example: a timestamp column with 3 fraction digits cuts .123456789 to .123000000 and
            // reports FractionToColumn; a value already at .123 is reported Exact.
            const std::uint32_t nCut = CutFraction(v.timestamp.fraction, nDigits);
            if (nCut == v.timestamp.fraction) return R::Exact;
            v.timestamp.fraction = nCut;
            return R::FractionToColumn;
        }
        case SQL_TIME: {
            int nDigits = 0;
            if (v.type != SQL_C_TIME || !FractionDigitsOf(shape, nDigits)) return R::Exact;
            const std::uint32_t nCut = CutFraction(v.timeFraction, nDigits);
            if (nCut == v.timeFraction) return R::Exact;
            v.timeFraction = nCut;
            return R::FractionToColumn;
        }
        default: return R::Exact;
    }
}

bool BitsFromNumber(const CDataValue& source, size_t nBytes, CDataValue& receiver, std::string& strWhy) {
    // For a NULL source, SetNull's result alone decides success.
    if (source.isNull) return receiver.SetNull() != 0;
    // Read as a whole number first: an integer receiver says what is one.
    CDataValue number;
    // A bigint receiver makes Convert apply the integer rules. A decimal 2.5 therefore converts
    // with TruncateToInteger and is refused below as not exact.
    number.SetBigint(0);
    ValueKind kind;
    if (!ValueKindOf(source, kind) ||
        (kind != ValueKind::Integer && kind != ValueKind::Bit && kind != ValueKind::Decimal &&
         kind != ValueKind::Real && kind != ValueKind::Text) ||
        !number.Convert(source)) {
        strWhy = RefusalText(source, number);
        return false;
    }
    const long long n = number.bigintValue;
    if (number.LastChange() != ConversionRule::Exact || n < 0 ||
        (nBytes < 8 && static_cast<unsigned long long>(n) >> (8 * nBytes)) != 0) {
        strWhy = "значение " + MessageValueText(source) + " не помещается в бит(" + std::to_string(nBytes * 8) + ")";
        return false;
    }
    std::string bytes(nBytes, '\0');
    unsigned long long u = static_cast<unsigned long long>(n);
    // Bytes are filled from the last one backwards, so the number is stored big-endian: 258 in 2
    // bytes becomes 0x01 0x02.
    for (size_t i = nBytes; i > 0 && u; --i, u >>= 8) bytes[i - 1] = static_cast<char>(u & 0xFF);
    return receiver.SetBinary(bytes.data(), static_cast<long>(bytes.size())) != 0;
}

bool TrimCharPadding(CDataValue& v) {
    if (v.type != SQL_C_CHAR || v.isDecimal || v.isNull || !v.GetText()) return false;
    const char* sz = v.GetText();
    // strnlen stops the scan at v.length even where no terminator comes before it.
    size_t n = strnlen(sz, v.length);
    if (n == 0 || sz[n - 1] != ' ') return false;
    while (n > 0 && sz[n - 1] == ' ') --n;
    // The text is shortened in place by writing a terminator; v.length is not changed here.
    static_cast<char*>(v.buffer)[n] = '\0';
    return true;
}

std::string MessageValueText(const CDataValue& v) {
    if (v.isNull) return "NULL";
    std::string str;
    if (v.type == SQL_C_DATE || v.type == SQL_C_TIME || v.type == SQL_C_TIMESTAMP) {
        // With its seconds and fraction, as a text receiver takes it.
        CDataValue text;
        text.SetText("");
        // If the conversion to text fails, the value's own ToText is used instead.
        str = text.Convert(v) ? text.ToText() : v.ToText();
    } else if (!ExactNumberText(v, str)) {
        str = v.ToText();
    }
    constexpr size_t kShown = 200;
    // Example: a text of 250 characters is cut at the byte offset Utf8Prefix gives for 200
    // characters, and "..." is added.
    if (Utf8Length(str) > kShown) str = str.substr(0, Utf8Prefix(str, kShown)) + "...";
    return str;
}

std::string RefusalText(const CDataValue& source, const CDataValue& receiver) {
    ValueKind value;
    ReceiverKind into;
    // If either side has no known kind, a generic message is returned.
    if (!ValueKindOf(source, value) || !ReceiverKindOf(receiver, into)) return "значение без типа";
    const std::string strValue = MessageValueText(source);
    const ConversionRule rule = RuleFor(value, into);
    // Pairs the table refuses are named by their kinds. Past this point the table allowed the
    // pair, so the failure came from the value itself.
    if (rule == R::Refused)
        return std::string(kValueWords[static_cast<int>(value)]) + " '" + strValue + "' не переводится в " +
               kReceiverWords[static_cast<int>(into)];
    if (value == ValueKind::Text) {
        switch (into) {
            case ReceiverKind::Integer:
            case ReceiverKind::Decimal:
            case ReceiverKind::Real:
            case ReceiverKind::Bit: {
                std::string strPlain;
                // A text that does read as a number falls through to the range messages below.
                if (!ReadWholeDecimalText(source.GetText(), strPlain)) return "'" + strValue + "' не число";
                break;
            }
            case ReceiverKind::Date: return "'" + strValue + "' не дата";
            case ReceiverKind::Time: return "'" + strValue + "' не время";
            case ReceiverKind::Timestamp: return "'" + strValue + "' не дата и время";
            case ReceiverKind::Uuid: return "'" + strValue + "' не UUID";
            default: break;
        }
    }
    // Example: text "300" refused by an integer receiver reads as a number, so the integer
    // out-of-range message is chosen here.
    switch (into) {
        case ReceiverKind::Integer: return "значение " + strValue + " вне диапазона целого столбца";
        case ReceiverKind::Real: return "значение " + strValue + " вне диапазона вещественного столбца";
        case ReceiverKind::Bit: return "значение " + strValue + ": бит принимает 0 и 1";
        case ReceiverKind::Text: return "значение " + strValue + " не имеет текстовой формы";
        default: return "значение " + strValue + " не переводится в " + kReceiverWords[static_cast<int>(into)];
    }
}

}  // namespace koldar
