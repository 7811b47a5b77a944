// The conversion table: the README prints the code's own table, a value is
// fitted to its column as the column will hold it, and a refusal says why.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "values/conversion_table.h"
#include "values/data_value.h"
#include "values/number_text.h"

namespace koldar {
namespace {

TEST(ConversionTable, TheReadmeShowsTheCodesTable) {
    std::ifstream in(std::string(KOLDAR_SOURCE_DIR) + "/README.md", std::ios::binary);
    ASSERT_TRUE(in) << "README.md";
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(ConversionTableText()), std::string::npos)
        << "README.md must hold the table as the code has it:\n"
        << ConversionTableText();
}

TEST(ConversionTable, RulesThatChangeAValueAreNamed) {
    for (int r = 0; r < kConversionRules; ++r) {
        const auto rule = static_cast<ConversionRule>(r);
        EXPECT_NE(std::string(RuleName(rule)), "") << r;
        if (RuleChanges(rule)) {
            EXPECT_NE(std::string(ChangeLabel(rule)), "") << r;
        }
    }
    EXPECT_FALSE(RuleChanges(ConversionRule::Exact));
    EXPECT_FALSE(RuleChanges(ConversionRule::Refused));
    EXPECT_TRUE(RuleChanges(ConversionRule::RoundToScale));
    // Numbers never go into binary, dates never into numbers.
    EXPECT_EQ(RuleFor(ValueKind::Integer, ReceiverKind::Binary), ConversionRule::Refused);
    EXPECT_EQ(RuleFor(ValueKind::Real, ReceiverKind::Binary), ConversionRule::Refused);
    EXPECT_EQ(RuleFor(ValueKind::Date, ReceiverKind::Real), ConversionRule::Refused);
}

TEST(ConversionTable, DecimalTextRoundsHalfAwayFromZero) {
    const struct {
        const char* szIn;
        long nScale;
        const char* szOut;
    } cases[] = {
        {"3.14159", 2, "3.14"}, {"2.675", 2, "2.68"}, {"-2.675", 2, "-2.68"}, {"0.5", 0, "1"},
        {"-0.5", 0, "-1"},      {"9.995", 2, "10"},   {"-0.001", 2, "0"},     {"12", 2, "12"},
        {"99.95", 1, "100"},    {"1e-3", 2, "0"},     {"1.005", 2, "1.01"},   {"0.125", 2, "0.13"},
    };
    for (const auto& c : cases) {
        DecimalNumber number;
        ASSERT_TRUE(ParseDecimal(c.szIn, number)) << c.szIn;
        EXPECT_EQ(RoundDecimalText(number, c.nScale), c.szOut) << c.szIn << " to " << c.nScale;
    }
}

TEST(ConversionTable, AWholeNumberIsAllOfItsText) {
    const struct {
        const char* szIn;
        bool bOk;
        const char* szOut;
    } cases[] = {
        {" -12.50 ", true, "-12.5"}, {"+5", true, "5"},   {"1e3", true, "1000"}, {"", true, "0"},
        {"   ", true, "0"},          {".5", true, "0.5"}, {"5.", true, "5"},     {"1,000", false, ""},
        {"12abc", false, ""},        {"0x1A", false, ""}, {"$5", false, ""},     {"1.2.3", false, ""},
        {"1e", false, ""},           {"- 5", false, ""},  {"5 5", false, ""},    {"NaN", false, ""},
    };
    for (const auto& c : cases) {
        std::string str;
        EXPECT_EQ(ReadWholeDecimalText(c.szIn, str), c.bOk) << "'" << c.szIn << "'";
        if (c.bOk) {
            EXPECT_EQ(str, c.szOut) << "'" << c.szIn << "'";
        }
    }
}

ColumnShape Shape(int nType, int nSize, int nDecimals, bool bNotNull = false) {
    return ColumnShape{nType, nSize, nDecimals, bNotNull, false};
}

TEST(ConversionTable, FitToColumnGivesTheValueAsTheColumnHoldsIt) {
    CDataValue v;
    // A double into numeric(10,2): rounded to the scale.
    v.SetDouble(3.14159);
    EXPECT_EQ(FitToColumn(v, Shape(SQL_NUMERIC, 10, 2), true), ConversionRule::RoundToScale);
    EXPECT_EQ(v.doubleValue, 3.14);
    v.SetDouble(19.99);
    EXPECT_EQ(FitToColumn(v, Shape(SQL_DECIMAL, 10, 2), true), ConversionRule::Exact);
    EXPECT_EQ(v.doubleValue, 19.99);
    // A double's binary noise is no place of its own: not counted, but the
    // value is the number the column gives back.
    v.SetDouble(0.1 + 0.2);
    EXPECT_EQ(FitToColumn(v, Shape(SQL_DECIMAL, 10, 2), true), ConversionRule::Exact);
    EXPECT_EQ(v.doubleValue, 0.3);
    v.SetDouble(2.675);
    EXPECT_EQ(FitToColumn(v, Shape(SQL_DECIMAL, 10, 2), true), ConversionRule::RoundToScale);
    EXPECT_EQ(v.doubleValue, 2.68);
    // A wide decimal rounds digit by digit.
    v.SetDecimal("123456789012345678901.125");
    EXPECT_EQ(FitToColumn(v, Shape(SQL_NUMERIC, 30, 2), true), ConversionRule::RoundToScale);
    EXPECT_EQ(v.ToText(), "123456789012345678901.13");
    // An unconstrained numeric keeps every place.
    v.SetDecimal("0.1234567");
    EXPECT_EQ(FitToColumn(v, Shape(SQL_NUMERIC, kUnboundedScale, kUnboundedScale), true), ConversionRule::Exact);
    EXPECT_EQ(v.ToText(), "0.1234567");
    // A fraction of a second cut to the column's digits.
    v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 9, 500000000});
    EXPECT_EQ(FitToColumn(v, Shape(SQL_TIMESTAMP, 19, 0), true), ConversionRule::FractionToColumn);
    EXPECT_EQ(v.timestamp.fraction, 0u);
    v.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 9, 123456789});
    EXPECT_EQ(FitToColumn(v, Shape(SQL_TYPE_TIMESTAMP, 26, 6), true), ConversionRule::FractionToColumn);
    EXPECT_EQ(v.timestamp.fraction, 123456000u);
    EXPECT_EQ(FitToColumn(v, Shape(SQL_TIMESTAMP, 26, 6), true), ConversionRule::Exact);
    // A CHAR's trailing blanks are its padding: trimmed, not a change.
    v.SetText("ab ");
    EXPECT_EQ(FitToColumn(v, Shape(SQL_CHAR, 3, 0), true), ConversionRule::Exact);
    EXPECT_EQ(v.ToText(), "ab");
    v.SetText("ab ");
    EXPECT_EQ(FitToColumn(v, Shape(SQL_VARCHAR, 3, 0), true), ConversionRule::Exact);
    EXPECT_EQ(v.ToText(), "ab ");
    // NULL into a NOT NULL column: the empty value, when it is written.
    v.PrepareForSqlType(SQL_INTEGER, 0, true);
    v.SetNull();
    EXPECT_EQ(FitToColumn(v, Shape(SQL_INTEGER, 10, 0, true), false), ConversionRule::Exact);
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(FitToColumn(v, Shape(SQL_INTEGER, 10, 0, true), true), ConversionRule::ClearedValue);
    EXPECT_FALSE(v.IsNull());
    EXPECT_EQ(v.ToText(), "0");
    // A database that keeps any value as given (SQLite) is fitted for NULL only.
    v.SetDouble(3.14159);
    EXPECT_EQ(FitToColumn(v, ColumnShape{SQL_NUMERIC, 10, 2, false, true}, true), ConversionRule::Exact);
    EXPECT_EQ(v.doubleValue, 3.14159);
}

TEST(ConversionTable, ARefusalSaysWhy) {
    CDataValue text, number, bit, stamp, binary;
    text.SetText("12abc");
    number.PrepareForSqlType(SQL_INTEGER, 0, true);
    EXPECT_EQ(RefusalText(text, number), "'12abc' не число");
    stamp.SetTimestamp(TIMESTAMP_STRUCT{2011, 3, 5, 14, 7, 0, 0});
    EXPECT_EQ(RefusalText(stamp, number), "дата и время '05.03.2011 14:07' не переводится в целое");
    number.SetBigint(5);
    binary.PrepareForSqlType(SQL_VARBINARY, 4, true);
    EXPECT_EQ(RefusalText(number, binary), "целое '5' не переводится в двоичное");
    std::string strLong(300, 'x');
    text.SetText(strLong.c_str());
    stamp.PrepareForSqlType(SQL_DATE, 0, true);
    const std::string strWhy = RefusalText(text, stamp);
    EXPECT_EQ(strWhy, "'" + std::string(200, 'x') + "...' не дата");
}

}  // namespace
}  // namespace koldar
