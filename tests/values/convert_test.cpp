// Convert: every row of the conversion table, through real values prepared
// for SQL types as the engine prepares them.
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "values/data_value.h"

namespace koldar {
namespace {

using Setter = std::function<void(CDataValue&)>;

// Each factory captures its argument and returns a setter that is applied later to a fresh source,
// so a table row can name its source value before any CDataValue exists.
Setter Bit(int v) {
    return [v](CDataValue& x) { x.SetBit(v); };
}
Setter Byte(int v) {
    // The int is narrowed to char; the table expects 200 to read back as -56, that is 200 - 256,
    // so the stored byte is read as signed.
    return [v](CDataValue& x) { x.SetByte(static_cast<char>(v)); };
}
Setter Short(short v) {
    return [v](CDataValue& x) { x.SetShort(v); };
}
Setter Long(int v) {
    return [v](CDataValue& x) { x.SetLong(v); };
}
Setter Big(long long v) {
    return [v](CDataValue& x) { x.SetBigint(v); };
}
Setter Float(float v) {
    return [v](CDataValue& x) { x.SetFloat(v); };
}
Setter Double(double v) {
    return [v](CDataValue& x) { x.SetDouble(v); };
}
// Only the pointer is captured; the table passes string literals, whose storage lasts for the
// whole program.
Setter Text(const char* s) {
    return [s](CDataValue& x) { x.SetText(s); };
}
Setter Decimal(const char* s) {
    return [s](CDataValue& x) { x.SetDecimal(s); };
}
Setter Date(int y, int m, int d) {
    return [=](CDataValue& x) {
        // The fields are cast to the ODBC struct's own types, so out-of-range parts such as month
        // 13 reach the value as given and the conversion must reject them.
        x.SetDate(DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)});
    };
}
Setter Time(int h, int m, int s) {
    return [=](CDataValue& x) {
        x.SetTime(
            TIME_STRUCT{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(s)});
    };
}
Setter Stamp(int y, int mo, int d, int h, int mi, int s, unsigned frac) {
    return [=](CDataValue& x) {
        // frac is the ODBC fraction in nanoseconds; the table's 500000000 shows as ".5" after the
        // seconds.
        x.SetTimestamp(TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                                        static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                        static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s), frac});
    };
}
// The bytes are copied into the lambda, so the setter owns them; built from a C string, a literal
// stops at its first zero byte, and Binary("") gives no bytes at all.
Setter Binary(std::string bytes) {
    return [bytes](CDataValue& x) { x.SetBinary(bytes.data(), static_cast<long>(bytes.size())); };
}

// Receivers, as PrepareForSqlType makes them; kByte is a byte value
// (SetByte), which no column type makes since TINYINT columns hold 64 bits.
constexpr int kByte = 1000;
// One row's receiver: the SQL type and column size handed to PrepareForSqlType, or kByte for a
// receiver made by SetByte.
struct Receiver {
    int nSqlType;
    int nSize;
};
// rChar3 and rBin are narrower than some of the sources, so the table can show that text and
// binary receivers grow rather than cut.
constexpr Receiver rChar{SQL_CHAR, 20}, rChar3{SQL_CHAR, 3}, rDouble{SQL_DOUBLE, 0}, rReal{SQL_REAL, 0},
    rTiny{kByte, 0}, rInt{SQL_INTEGER, 0}, rSmall{SQL_SMALLINT, 0}, rBit{SQL_BIT, 0}, rBig{SQL_BIGINT, 0},
    rBin{SQL_BINARY, 4}, rLongBin{SQL_LONGVARBINARY, 0}, rDate{SQL_DATE, 0}, rTime{SQL_TIME, 0},
    rStamp{SQL_TIMESTAMP, 0}, rNum{SQL_NUMERIC, 20};

struct Case {
    const char* szName;
    Setter source;
    Receiver receiver;
    // Convert's return value: 1 when the receiver took the source, 0 when it refused and kept its
    // prefilled content.
    int nResult;
    std::string strExpected;                        // ToText of the receiver after the conversion
    ConversionRule change = ConversionRule::Exact;  // what LastChange says after it
};

constexpr auto kTrunc = ConversionRule::TruncateToInteger;
constexpr auto kBitSign = ConversionRule::BitAboveZero;
constexpr auto kPrecision = ConversionRule::RoundToPrecision;

// The receiver's initial content, so that "unchanged" is visible.
void Prefill(CDataValue& v) {
    // Each C type gets known content, so a refused row's expected text is exactly that content and
    // shows that the receiver was left untouched.
    switch (v.type) {
        // Decimal text receivers get "77" rather than "ZZ", so every numeric receiver, however it
        // is stored, reads "77" when it refuses.
        case SQL_C_CHAR: v.StoreText(v.isDecimal ? "77" : "ZZ"); break;
        // The binary receiver takes the two bytes of "QQ"; kUnchangedBin below is their ToText
        // form.
        case SQL_C_BINARY: v.ConvertFromText("QQ"); break;
        case SQL_C_DATE: v.SetDate(DATE_STRUCT{2000, 1, 2}); break;
        case SQL_C_TIME: v.SetTime(TIME_STRUCT{1, 2, 3}); break;
        case SQL_C_TIMESTAMP: v.SetTimestamp(TIMESTAMP_STRUCT{2000, 1, 2, 3, 4, 5, 6}); break;
        case SQL_C_UTINYINT: v.byteValue = 'q'; break;
        // The remaining receivers the table uses are numeric and get 77 through ConvertFromInt;
        // the refused numeric rows expect its text "77".
        default: v.ConvertFromInt(77); break;
    }
}

const std::string kUnchangedBin = "0x5151";

// Each row gives a name, source, receiver, result, expected ToText and expected LastChange. Worked
// cases: short 300 into a byte keeps 300 - 256 = 44, the character ','. Double 65.9 into a byte
// truncates to 65, 'A'. 65601 into a SMALLINT stays whole because integer columns are prepared as
// 64-bit. 2^53+1 into a double comes back as 2^53 = 9007199254740992 and is reported as
// RoundToPrecision. Refused rows expect the Prefill content.
const Case kCases[] = {
    // int (from BIT)
    {"bit>char", Bit(1), rChar, 1, "1"},
    {"bit>double", Bit(1), rDouble, 1, "1"},
    {"bit>tiny", Bit(1), rTiny, 1, "\x01"},
    {"bit>int", Bit(1), rInt, 1, "1"},
    {"bit>bit", Bit(1), rBit, 1, "1"},
    {"bit>binary refused", Bit(1), rBin, 0, kUnchangedBin},
    {"bit>date", Bit(1), rDate, 0, "02.01.2000"},
    // short
    {"short>char", Short(-5), rChar, 1, "-5"},
    {"short>real", Short(-5), rReal, 1, "-5"},
    {"short 300>tiny keeps low 8 bits", Short(300), rTiny, 1, ","},
    {"short>int sign-extended", Short(-5), rInt, 1, "-5"},
    // A bit is 1 for a number above zero, else 0, and says it changed the number.
    {"short -5>bit", Short(-5), rBit, 1, "0", kBitSign},
    {"short 7>bit", Short(7), rBit, 1, "1", kBitSign},
    {"short 0>bit", Short(0), rBit, 1, "0"},
    {"short>binary refused", Short(7), rBin, 0, kUnchangedBin},
    {"short>time", Short(7), rTime, 0, "01:02"},
    // long
    {"long>char", Long(-2147483647 - 1), rChar, 1, "-2147483648"},
    {"long>double", Long(2147483647), rDouble, 1, "2147483647"},
    {"long 65601>small keeps the number", Long(65601), rSmall, 1, "65601"},
    {"long>bigint", Long(-7), rBig, 1, "-7"},
    {"long 0>bit", Long(0), rBit, 1, "0"},
    {"long>stamp", Long(1), rStamp, 0, "02.01.2000 03:04"},
    // float and double
    {"double 2.5>char", Double(2.5), rChar, 1, "2.5"},
    {"double 100>char", Double(100.0), rChar, 1, "100"},
    {"double 1e-7>char keeps every digit", Double(0.0000001), rChar, 1, "0.0000001"},
    {"double 0.1+0.2>char", Double(0.1 + 0.2), rChar, 1, "0.30000000000000004"},
    {"float 0.1>char", Float(0.1f), rChar, 1, "0.1"},
    {"double>real", Double(0.25), rReal, 1, "0.25"},
    // An integer takes the number truncated toward zero, and says so.
    {"double 2.9>int", Double(2.9), rInt, 1, "2", kTrunc},
    {"double -2.9>int", Double(-2.9), rInt, 1, "-2", kTrunc},
    {"double 70000.7>small (the column refuses)", Double(70000.7), rSmall, 1, "70000", kTrunc},
    {"double -3>int", Double(-3.0), rInt, 1, "-3"},
    {"double 1e19>bigint beyond the range", Double(1e19), rBig, 0, "77"},
    {"double -2^63>bigint", Double(-9223372036854775808.0), rBig, 1, "-9223372036854775808"},
    {"double NaN>int", Double(std::nan("")), rInt, 0, "77"},
    {"double 65.9>tiny", Double(65.9), rTiny, 1, "A"},
    {"double 0.1>bit", Double(0.1), rBit, 1, "1", kBitSign},
    {"double 0>bit", Double(0.0), rBit, 1, "0"},
    {"float>double", Float(1.5f), rDouble, 1, "1.5"},
    {"double 1e39>real beyond its range", Double(1e39), rReal, 0, "77"},
    {"decimal 1e400>double beyond its range", Decimal("1e400"), rDouble, 0, "77"},
    {"text 1e39>real beyond its range", Text("1e39"), rReal, 0, "77"},
    {"double>binary refused", Double(1.5), rBin, 0, kUnchangedBin},
    {"double>real to its precision", Double(0.123456789), rReal, 1, "0.123457", kPrecision},
    {"double 0.1>real keeps its digits", Double(0.1), rReal, 1, "0.1"},
    {"bigint 2^53+1>double", Big(9007199254740993LL), rDouble, 1, "9007199254740992", kPrecision},
    {"double>date", Double(1.5), rDate, 0, "02.01.2000"},
    // char (from UTINYINT, read signed)
    {"byte 200>char", Byte(200), rChar, 1, "-56"},
    {"byte 200>int", Byte(200), rInt, 1, "-56"},
    {"byte 200>small", Byte(200), rSmall, 1, "-56"},
    {"byte 200>double", Byte(200), rDouble, 1, "-56"},
    {"byte 65>tiny", Byte(65), rTiny, 1, "A"},
    {"byte 200>bit", Byte(200), rBit, 1, "0", kBitSign},
    {"byte 65>binary refused", Byte(65), rBin, 0, kUnchangedBin},
    {"byte>date", Byte(65), rDate, 0, "02.01.2000"},
    // date
    {"date>char", Date(2011, 3, 5), rChar, 1, "05.03.2011"},
    {"date>date", Date(2011, 3, 5), rDate, 1, "05.03.2011"},
    {"date>stamp", Date(2011, 3, 5), rStamp, 1, "05.03.2011 00:00"},
    {"date>time", Date(2011, 3, 5), rTime, 0, "01:02"},
    {"date>real", Date(2011, 3, 5), rReal, 0, "77"},
    {"date>binary", Date(2011, 3, 5), rBin, 0, kUnchangedBin},
    {"date 1899>char invalid", Date(1899, 12, 31), rChar, 0, "ZZ"},
    {"date month 13>char invalid", Date(2011, 13, 1), rChar, 0, "ZZ"},
    {"date day 0>char invalid", Date(2011, 1, 0), rChar, 0, "ZZ"},
    // time
    {"time>char keeps the seconds", Time(14, 7, 9), rChar, 1, "14:07:09"},
    {"time on the minute>char", Time(14, 7, 0), rChar, 1, "14:07"},
    {"time>time", Time(14, 7, 9), rTime, 1, "14:07"},
    {"time>stamp", Time(14, 7, 9), rStamp, 1, "01.01.1970 14:07"},
    {"time>date", Time(14, 7, 9), rDate, 0, "02.01.2000"},
    {"time 24:00>char invalid", Time(24, 0, 0), rChar, 0, "ZZ"},
    {"time second 60>char invalid", Time(10, 0, 60), rChar, 0, "ZZ"},
    // timestamp
    {"stamp>char keeps seconds and fraction", Stamp(2011, 3, 5, 14, 7, 9, 500000000), rChar, 1,
     "05.03.2011 14:07:09.5"},
    {"stamp on the minute>char", Stamp(2011, 3, 5, 14, 7, 0, 0), rChar, 1, "05.03.2011 14:07"},
    {"stamp>date", Stamp(2011, 3, 5, 14, 7, 9, 5), rDate, 1, "05.03.2011", ConversionRule::DatePart},
    {"midnight stamp>date", Stamp(2011, 3, 5, 0, 0, 0, 0), rDate, 1, "05.03.2011"},
    {"stamp>time", Stamp(2011, 3, 5, 14, 7, 9, 5), rTime, 1, "14:07", ConversionRule::TimePart},
    {"stamp>stamp", Stamp(2011, 3, 5, 14, 7, 9, 5), rStamp, 1, "05.03.2011 14:07"},
    {"stamp>int", Stamp(2011, 3, 5, 14, 7, 9, 5), rInt, 0, "77"},
    {"stamp minute 60>char invalid", Stamp(2011, 3, 5, 14, 60, 0, 0), rChar, 0, "ZZ"},
    // binary
    {"binary>char", Binary("\x01\xAB"), rChar, 1, "0x01ab"},
    {"binary>char3 is never cut", Binary("\x01\xAB"), rChar3, 1, "0x01ab"},
    {"empty binary>char clears", Binary(""), rChar, 1, ""},
    {"binary>binary is as long as its bytes", Binary("\x01\xAB"), rBin, 1, "0x01ab"},
    {"binary>binary is never cut", Binary("123456"), rBin, 1, "0x313233343536"},
    {"binary>long binary grows", Binary("123456"), rLongBin, 1, "0x313233343536"},
    {"binary>int", Binary("\x01"), rInt, 0, "77"},
    {"binary>date", Binary("\x01"), rDate, 0, "02.01.2000"},
    // text
    {"text>char", Text("abc"), rChar, 1, "abc"},
    {"text>char3 is never cut", Text("abcdef"), rChar3, 1, "abcdef"},
    // A text that is not wholly a number is refused; the receiver keeps its value.
    {"text>double", Text("2.5xyz"), rDouble, 0, "77"},
    {"text 2.5>double", Text(" 2.5 "), rDouble, 1, "2.5"},
    {"text 12abc>int", Text("12abc"), rInt, 0, "77"},
    {"text abc>int", Text("abc"), rInt, 0, "77"},
    {"text 12.00>int", Text("12.00"), rInt, 1, "12"},
    {"text 12.5>int", Text("12.5"), rInt, 1, "12", kTrunc},
    {"text 1,000>int", Text("1,000"), rInt, 0, "77"},
    {"text hex>int", Text("0x1A"), rInt, 0, "77"},
    {"text currency>double", Text("$5"), rDouble, 0, "77"},
    {"text 1e400>double", Text("1e400"), rDouble, 0, "77"},
    {"text -0>int", Text("-0"), rInt, 1, "0"},
    {"text 2^63>bigint", Text("9223372036854775808"), rBig, 0, "77"},
    {"text 1.2.3>numeric", Text("1.2.3"), rNum, 0, "77"},
    {"text abc>numeric", Text("abc"), rNum, 0, "77"},
    {"text 12.5abc>numeric", Text("12.5abc"), rNum, 0, "77"},
    {"text blank>int", Text("  "), rInt, 1, "0"},
    {"text  -7>int leading blanks", Text("  -7"), rInt, 1, "-7"},
    {"text 70000>small as atoi", Text("70000"), rSmall, 1, "70000"},
    {"text 5>bit", Text("5"), rBit, 1, "1", kBitSign},
    {"text -5>bit", Text("-5"), rBit, 1, "0", kBitSign},
    {"text 0>bit", Text("0"), rBit, 1, "0"},
    {"text 0.9>bit", Text("0.9"), rBit, 1, "1", kBitSign},
    {"text Abc>tiny first char", Text("Abc"), rTiny, 1, "A"},
    {"empty text>tiny", Text(""), rTiny, 1, ""},
    {"text AB>binary", Text("AB"), rBin, 1, "0x4142"},
    {"empty text>binary clears", Text(""), rBin, 1, "0x"},
    {"text>long binary grows", Text("ABCDEF"), rLongBin, 1, "0x414243444546"},
    {"text>date", Text("05.03.2011"), rDate, 1, "05.03.2011"},
    {"text iso>date", Text("2011-03-05"), rDate, 1, "05.03.2011"},
    {"stamp text>date takes the date", Text("05.03.2011 14:07"), rDate, 1, "05.03.2011", ConversionRule::DatePart},
    {"bad text>date unchanged", Text("35.03.2011"), rDate, 0, "02.01.2000"},
    {"text>time", Text("14:07:09"), rTime, 1, "14:07"},
    {"date text>time fails", Text("05.03.2011"), rTime, 0, "01:02"},
    {"text>stamp", Text("05.03.2011 14:07"), rStamp, 1, "05.03.2011 14:07"},
    {"iso text>stamp", Text("2011-03-05 14:07:09"), rStamp, 1, "05.03.2011 14:07"},
    {"date text>stamp midnight", Text("05.03.2011"), rStamp, 1, "05.03.2011 00:00"},
    {"garbage>stamp unchanged", Text("yesterday"), rStamp, 0, "02.01.2000 03:04"},
    // bigint and wide decimal
    {"bigint>char", Big(5000000000LL), rChar, 1, "5000000000"},
    {"bigint>int keeps the number", Big(4294967303LL), rInt, 1, "4294967303"},
    {"bigint>binary refused", Big(1), rBin, 0, kUnchangedBin},
    {"bigint>date", Big(1), rDate, 0, "02.01.2000"},
    {"decimal>char", Decimal("1.50"), rChar, 1, "1.5"},
    {"decimal -2.9>int", Decimal("-2.9"), rInt, 1, "-2", kTrunc},
    {"decimal 12.000>int", Decimal("12.000"), rInt, 1, "12"},
    {"decimal 1e30>bigint beyond the range", Decimal("1e30"), rBig, 0, "77"},
    {"decimal 1>bit", Decimal("1.0"), rBit, 1, "1"},
    {"decimal>tiny", Decimal("65.9"), rTiny, 1, "A"},
    {"decimal>binary refused", Decimal("1"), rBin, 0, kUnchangedBin},
    {"decimal 5>bit", Decimal("5"), rBit, 1, "1", kBitSign},
    {"decimal>date", Decimal("1"), rDate, 0, "02.01.2000"},
    {"text>numeric", Text("  -12.50 "), rNum, 1, "-12.5"},
    {"wide text>numeric grows", Text("123456789012345678901234567890.5"), rNum, 1, "123456789012345678901234567890.5"},
    {"stamp>numeric", Stamp(2011, 3, 5, 14, 7, 9, 5), rNum, 0, "77"},
    {"binary>numeric", Binary("\x01"), rNum, 0, "77"},
};

// Runs every row through the steps the engine uses: prepare the receiver for its SQL type, fill
// it, convert, then check the result, the text and the reported change.
TEST(Convert, ConversionTable) {
    for (const Case& c : kCases) {
        CDataValue source, receiver;
        c.source(source);
        // No SQL type prepares a byte value, so kByte receivers are made by SetByte; every other
        // receiver must get storage from PrepareForSqlType, or the row cannot run.
        if (c.receiver.nSqlType == kByte) receiver.SetByte(0);
        else ASSERT_NE(receiver.PrepareForSqlType(c.receiver.nSqlType, c.receiver.nSize, true), nullptr) << c.szName;
        // Prefill switches on the type that preparing has just set, so it must come second.
        Prefill(receiver);
        // The type is recorded before converting, so the check after it shows that Convert fills
        // the receiver in its own type, unlike Copy, which takes the source's type.
        const int nType = receiver.type;
        EXPECT_EQ(receiver.Convert(source), c.nResult) << c.szName;
        EXPECT_EQ(receiver.type, nType) << c.szName << ": the receiver keeps its type";
        EXPECT_EQ(receiver.ToText(), c.strExpected) << c.szName;
        // LastChange is checked only after a success; refused rows leave change at its Exact
        // default, which says nothing about the receiver.
        if (c.nResult) {
            EXPECT_EQ(receiver.LastChange(), c.change) << c.szName;
        }
    }
}

// A float goes into a double by its shortest text in its own precision.
TEST(Convert, FloatIntoDoubleByItsShortestText) {
    // Widening 0.1f directly gives a double that differs from 0.1; going through the float's
    // shortest text, "0.1", gives exactly the double literal 0.1, and the same holds for 19.99.
    CDataValue source, receiver;
    source.SetFloat(0.1f);
    receiver.PrepareForSqlType(SQL_DOUBLE, 0, true);
    ASSERT_EQ(receiver.Convert(source), 1);
    EXPECT_EQ(receiver.doubleValue, 0.1);
    source.SetFloat(19.99f);
    ASSERT_EQ(receiver.Convert(source), 1);
    EXPECT_EQ(receiver.doubleValue, 19.99);
    // The route through text is not counted as a change: LastChange stays Exact.
    EXPECT_EQ(receiver.LastChange(), ConversionRule::Exact);
}

TEST(Convert, TimestampFractionIsKeptAndDateValuesCarryOver) {
    CDataValue source, receiver;
    source.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 9, 500000000});
    // A timestamp's ToText shows only hours and minutes, so the seconds and the fraction are
    // checked in the struct fields.
    receiver.PrepareForSqlType(SQL_TYPE_TIMESTAMP, 0, true);
    ASSERT_EQ(receiver.Convert(source), 1);
    EXPECT_EQ(receiver.timestamp.second, 9);
    EXPECT_EQ(receiver.timestamp.fraction, 500000000u);

    CDataValue time;
    time.PrepareForSqlType(SQL_TIME, 0, true);
    // A time taken from a timestamp keeps its seconds, although ToText of a time shows only hours
    // and minutes.
    ASSERT_EQ(time.Convert(source), 1);
    EXPECT_EQ(time.time.hour, 14);
    EXPECT_EQ(time.time.minute, 7);
    EXPECT_EQ(time.time.second, 9);

    CDataValue text, parsed;
    text.SetText("05.03.2011 14:07:09");
    parsed.PrepareForSqlType(SQL_TIMESTAMP, 0, true);
    // A non-zero fraction is planted so that the check below shows text without a fraction
    // resetting it to zero, not leaving it.
    parsed.timestamp.fraction = 77;
    ASSERT_EQ(parsed.Convert(text), 1);
    EXPECT_EQ(parsed.timestamp.second, 9);
    EXPECT_EQ(parsed.timestamp.fraction, 0u);
    // The text a timestamp with a fraction is written as reads back whole.
    CDataValue written;
    // A size of 10 is shorter than the text written; a text receiver grows, so the whole timestamp
    // is written, fraction included.
    written.PrepareForSqlType(SQL_VARCHAR, 10, true);
    ASSERT_EQ(written.Convert(source), 1);
    // Reading the text back gives a value equal to the source, and IsEqual counts the fraction, so
    // nothing of the timestamp is lost between value and text.
    ASSERT_EQ(parsed.Convert(written), 1);
    EXPECT_TRUE(parsed.IsEqual(source)) << written.ToText();
}

TEST(Convert, NullTravelsAsNull) {
    CDataValue source, receiver, text;
    source.PrepareForSqlType(SQL_INTEGER, 0, true);
    source.SetNull();
    receiver.PrepareForSqlType(SQL_DATE, 0, true);
    ASSERT_EQ(receiver.Convert(source), 1);  // NULL converts into every type
    EXPECT_TRUE(receiver.IsNull());
    // The receiver takes the NULL but keeps its own date type, and a NULL shows as empty text.
    EXPECT_EQ(receiver.type, SQL_C_DATE);
    EXPECT_EQ(receiver.ToText(), "");
    text.PrepareForSqlType(SQL_VARCHAR, 5, true);
    // Copy, unlike Convert, takes the source's type, NULL included: the VARCHAR value becomes a
    // NULL date.
    ASSERT_EQ(text.Copy(receiver), 1);
    EXPECT_TRUE(text.IsNull());
    EXPECT_EQ(text.type, SQL_C_DATE);
    // Any write makes the value a value again.
    receiver.ConvertFromText("05.03.2011");
    EXPECT_FALSE(receiver.IsNull());
    source.SetNull();
    // Clear after SetNull gives a non-NULL zero of the value's own type, here an integer that
    // reads "0".
    source.Clear();
    EXPECT_FALSE(source.IsNull());
    EXPECT_EQ(source.ToText(), "0");
}

TEST(Convert, ValuesWithoutTypeNeverConvert) {
    CDataValue empty, number;
    number.SetLong(5);
    // An untyped value neither gives nor takes a value: both directions return 0 and leave both
    // sides as they were, and it refuses text as well.
    EXPECT_EQ(number.Convert(empty), 0);
    EXPECT_EQ(number.longValue, 5);
    EXPECT_EQ(empty.Convert(number), 0);
    EXPECT_EQ(empty.type, 0);
    EXPECT_EQ(empty.ConvertFromText("5"), 0);
}

TEST(Convert, BinaryIntoBinaryNeedsBytesAndBuffer) {
    CDataValue receiver;
    receiver.PrepareForSqlType(SQL_BINARY, 2, true);
    // The text's bytes fill the size-2 buffer, giving the content that the refused call below must
    // leave.
    receiver.ConvertFromText("xy");
    // A null source with a positive count is refused, and the bytes stay as they were.
    EXPECT_EQ(receiver.ConvertFromBinary(nullptr, 2), 0);
    EXPECT_EQ(receiver.ToText(), "0x7879");
    const char zero = 0;
    EXPECT_EQ(receiver.ConvertFromBinary(&zero, 0), 1);  // n <= 0 clears
    EXPECT_EQ(receiver.ToText(), "0x");
}

TEST(Convert, LongTextGrowsAndLongBinaryEmptiesToNothing) {
    CDataValue memo, source;
    memo.PrepareForSqlType(SQL_LONGVARCHAR, 0, true);
    // A long text column starts with isLong set, as PrepareForSqlType gives it.
    EXPECT_EQ(memo.isLong, 1);
    std::string big(5000, 'x');
    source.SetText(big.c_str());
    ASSERT_EQ(memo.Convert(source), 1);
    EXPECT_EQ(memo.ToText(), big);
    // 5000 characters take 5001 bytes: the buffer grows to the text plus its terminating zero.
    EXPECT_EQ(memo.length, 5001u);

    CDataValue blob;
    blob.PrepareForSqlType(SQL_LONGVARBINARY, 0, true);
    ASSERT_EQ(blob.ConvertFromText("abc"), 1);
    // A binary length counts bytes only, with no terminator: "abc" is 3.
    EXPECT_EQ(blob.length, 3u);
    ASSERT_EQ(blob.ConvertFromText(""), 1);
    EXPECT_EQ(blob.length, 0u);  // an empty long value goes to the driver as NULL
    // Emptying does not turn the value into a short one; it stays a long value.
    EXPECT_EQ(blob.isLong, 1);
}

}  // namespace
}  // namespace koldar
