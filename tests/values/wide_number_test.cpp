// Numbers wider than the basic ODBC set: BIGINT as a 64-bit integer and
// NUMERIC / DECIMAL of more than 15 digits as exact decimal text.
#include <climits>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "values/data_value.h"
#include "values/number_text.h"

namespace koldar {
namespace {

CDataValue Prepared(int nSqlType, int nSize = 0) {
    CDataValue v;
    v.PrepareForSqlType(nSqlType, nSize, true);
    return v;
}

TEST(Bigint, KeepsEveryValueOfSixtyFourBits) {
    const char* texts[] = {"2147483648",           "-2147483649", "9223372036854775807",
                           "-9223372036854775808", "4000000000",  "0"};
    for (const char* text : texts) {
        CDataValue source = Prepared(SQL_CHAR, 30), big = Prepared(SQL_BIGINT), back = Prepared(SQL_CHAR, 30);
        source.SetText(text);
        ASSERT_EQ(big.type, SQL_C_SBIGINT);
        EXPECT_EQ(big.length, 8u);
        ASSERT_EQ(big.Convert(source), 1) << text;
        EXPECT_EQ(big.ToText(), text);
        // Through a second BIGINT column and back to text, unchanged.
        CDataValue other = Prepared(SQL_BIGINT);
        ASSERT_EQ(other.Convert(big), 1);
        EXPECT_TRUE(other.IsEqual(big)) << text;
        ASSERT_EQ(back.Convert(other), 1);
        EXPECT_EQ(back.ToText(), text);
    }
    // Beyond the range a text is refused, neither wrapped nor saturated.
    CDataValue big = Prepared(SQL_BIGINT);
    big.SetBigint(5);
    EXPECT_EQ(big.ConvertFromText("99999999999999999999"), 0);
    EXPECT_EQ(big.bigintValue, 5);
}

TEST(Bigint, ComparesAndConvertsLikeAnInteger) {
    CDataValue a = Prepared(SQL_BIGINT), b = Prepared(SQL_BIGINT);
    a.SetBigint(4294967296LL + 5);
    b.SetBigint(5);
    EXPECT_TRUE(a.Differs(b));  // equal low 32 bits are not enough
    b.SetBigint(4294967296LL + 5);
    EXPECT_FALSE(a.Differs(b));

    struct Row {
        const char* szName;
        int nSqlType;
        long long nValue;
        std::string strExpected;
    };
    const Row rows[] = {
        {"into double", SQL_DOUBLE, 9007199254740992LL, "9007199254740992"},
        {"into integer keeps the number", SQL_INTEGER, 4294967296LL + 7, "4294967303"},
        {"into smallint keeps the number", SQL_SMALLINT, 65536 + 9, "65545"},
        {"into numeric(30)", SQL_NUMERIC, LLONG_MIN, "-9223372036854775808"},
    };
    for (const Row& r : rows) {
        CDataValue source, receiver = Prepared(r.nSqlType, 30);
        source.SetBigint(r.nValue);
        ASSERT_EQ(receiver.Convert(source), 1) << r.szName;
        EXPECT_EQ(receiver.ToText(), r.strExpected) << r.szName;
    }
    // Into BIGINT from the other numeric types.
    CDataValue big = Prepared(SQL_BIGINT), source;
    source.SetDouble(-1e10);
    big.Convert(source);
    EXPECT_EQ(big.bigintValue, -10000000000LL);
    source.SetDouble(1e300);  // beyond the range: refused, the value kept
    EXPECT_EQ(big.Convert(source), 0);
    EXPECT_EQ(big.bigintValue, -10000000000LL);
    source.SetByte(static_cast<char>(200));
    big.Convert(source);
    EXPECT_EQ(big.bigintValue, -56);
    EXPECT_EQ(big.AsDouble(), -56.0);
    CDataValue date;
    date.SetDate(DATE_STRUCT{2011, 3, 5});
    EXPECT_EQ(big.Convert(date), 0);
}

TEST(Decimal, WideNumericKeepsEveryDigit) {
    CDataValue narrow = Prepared(SQL_NUMERIC, 15);
    EXPECT_EQ(narrow.type, SQL_C_DOUBLE);
    CDataValue wide = Prepared(SQL_DECIMAL, 38);
    ASSERT_EQ(wide.type, SQL_C_CHAR);
    EXPECT_TRUE(wide.IsDecimal());

    const char* texts[] = {"12345678901234567890.123456789", "-0.000000000000000001",
                           "99999999999999999999999999999999999999", "1234567890123456.7"};
    for (const char* text : texts) {
        CDataValue source;
        source.SetText(text);
        ASSERT_EQ(wide.Convert(source), 1) << text;
        EXPECT_EQ(wide.ToText(), text);
        CDataValue copy;
        ASSERT_EQ(copy.Copy(wide), 1);
        EXPECT_TRUE(copy.IsDecimal());
        EXPECT_TRUE(copy.IsEqual(wide)) << text;
        CDataValue other = Prepared(SQL_NUMERIC, 38), back = Prepared(SQL_VARCHAR, 60);
        ASSERT_EQ(other.Convert(wide), 1);
        EXPECT_EQ(other.ToText(), text);
        ASSERT_EQ(back.Convert(other), 1);
        EXPECT_EQ(back.ToText(), text);
    }
    // The same number through a double loses digits; that is why wide columns avoid it.
    CDataValue source;
    source.SetText("12345678901234567890.123456789");
    narrow.Convert(source);
    EXPECT_NE(narrow.ToText(), "12345678901234567890.123456789");
}

TEST(Decimal, ComparesByNumericValue) {
    struct Row {
        const char *a, *b;
        int nOrder;
    };
    const Row rows[] = {
        {"1.50", "1.5", 0},
        {"0001.5", "1.5000", 0},
        {"-0", "0.000", 0},
        {"", "0", 0},  // a cleared value reads as 0
        {"12345678901234567890.1", "12345678901234567890.2", -1},
        {"12345678901234567891", "12345678901234567890.99", 1},
        {"-2", "-10", 1},
        {"-0.1", "0.1", -1},
        {"1e3", "1000", 0},
        {"100", "99.999999999999999999", 1},
        {"0.01", "0.1", -1},
    };
    for (const Row& r : rows) {
        DecimalNumber na, nb;
        if (!ParseDecimal(r.a, na)) ParseDecimal("0", na);
        if (!ParseDecimal(r.b, nb)) ParseDecimal("0", nb);
        EXPECT_EQ(CompareDecimal(na, nb), r.nOrder) << r.a << " vs " << r.b;
        EXPECT_EQ(CompareDecimal(nb, na), -r.nOrder) << r.b << " vs " << r.a;

        CDataValue va = Prepared(SQL_NUMERIC, 30), vb = Prepared(SQL_NUMERIC, 30);
        va.StoreText(r.a);
        vb.StoreText(r.b);
        EXPECT_EQ(va.IsEqual(vb), r.nOrder == 0) << r.a << " vs " << r.b;
    }
    // What the driver writes into the bound buffer is compared the same way.
    CDataValue fetched = Prepared(SQL_NUMERIC, 20), converted = Prepared(SQL_NUMERIC, 20);
    std::snprintf(static_cast<char*>(fetched.buffer), fetched.length, "%s", "42.1000");
    converted.ConvertFromDouble(42.1);
    EXPECT_FALSE(converted.Differs(fetched));
    EXPECT_DOUBLE_EQ(fetched.AsDouble(), 42.1);
}

TEST(Decimal, ConvertsLikeADouble) {
    struct Row {
        const char* szName;
        int nSqlType;
        const char* szDecimal;
        std::string strExpected;
    };
    const Row rows[] = {
        {"into integer, whole", SQL_INTEGER, "-2.000", "-2"},
        {"into bigint exact", SQL_BIGINT, "9223372036854775807", "9223372036854775807"},
        {"into bigint, the smallest", SQL_BIGINT, "-9223372036854775808", "-9223372036854775808"},
        {"into bit, 1", SQL_BIT, "1", "1"},
        {"into double", SQL_DOUBLE, "2.5", "2.5"},
        {"into text keeps digits", SQL_VARCHAR, "12345678901234567890.5", "12345678901234567890.5"},
    };
    for (const Row& r : rows) {
        CDataValue source = Prepared(SQL_NUMERIC, 30), receiver = Prepared(r.nSqlType, 40);
        ASSERT_EQ(source.SetDecimal(r.szDecimal), 1);
        ASSERT_EQ(receiver.Convert(source), 1) << r.szName;
        EXPECT_EQ(receiver.ToText(), r.strExpected) << r.szName;
    }
    // Into a decimal: a double by its shortest exact form, a text by its leading number.
    CDataValue wide = Prepared(SQL_NUMERIC, 20), source;
    source.SetDouble(0.1 + 0.2);
    ASSERT_EQ(wide.Convert(source), 1);
    EXPECT_EQ(wide.ToText(), "0.30000000000000004");
    source.SetFloat(0.1f);
    ASSERT_EQ(wide.Convert(source), 1);
    EXPECT_EQ(wide.ToText(), "0.1");
    // A text that is not wholly a number is refused, never read as its leading number.
    for (const char* szText : {"12abc", "abc", "1,000", "1.2.3", "12.5abc"}) {
        source.SetText(szText);
        EXPECT_EQ(wide.Convert(source), 0) << szText;
        EXPECT_EQ(wide.ToText(), "0.1") << szText;
    }
    source.SetLong(-2147483647 - 1);
    ASSERT_EQ(wide.Convert(source), 1);
    EXPECT_EQ(wide.ToText(), "-2147483648");
    // A number wider than the column's buffer is never cut: the value grows,
    // and the database refuses what its column does not hold.
    source.SetText("123456789012345678901234567890");
    EXPECT_EQ(wide.Convert(source), 1);
    EXPECT_EQ(wide.ToText(), "123456789012345678901234567890");
    source.SetLong(-2147483647 - 1);
    ASSERT_EQ(wide.Convert(source), 1);
    source.SetDouble(std::numeric_limits<double>::infinity());
    EXPECT_EQ(wide.Convert(source), 0);
    CDataValue date;
    date.SetDate(DATE_STRUCT{2011, 3, 5});
    EXPECT_EQ(wide.Convert(date), 0);
    wide.Clear();
    EXPECT_EQ(wide.ToText(), "0");
    EXPECT_EQ(wide.AsDouble(), 0.0);
}

TEST(NumberText, LeadingNumbersAsTheCLibraryReadsThem) {
    EXPECT_EQ(ReadLeadingInt32("  -12abc"), -12);
    EXPECT_EQ(ReadLeadingInt32("+7"), 7);
    EXPECT_EQ(ReadLeadingInt32("abc"), 0);
    EXPECT_EQ(ReadLeadingInt32("99999999999"), INT_MAX);
    EXPECT_EQ(ReadLeadingInt64("-99999999999999999999"), LLONG_MIN);
    EXPECT_EQ(ReadLeadingDouble(" 2.5e2x"), 250.0);
    EXPECT_EQ(ReadLeadingDouble(".5"), 0.5);
    EXPECT_EQ(ReadLeadingDouble("-"), 0.0);
    EXPECT_EQ(ReadLeadingDouble("1e999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ReadLeadingDouble("1e-999"), 0.0);
}

}  // namespace
}  // namespace koldar

namespace koldar {
namespace {

// A decimal read from a server's text: a plain number or an amount of money
// in the C locale's form, whole and exact, or nothing.
TEST(NumberText, ExactDecimalTextTakesNumbersAndAmountsWhole) {
    struct Case {
        const char* szText;
        const char* szWant;  // null: refused
    };
    const Case cases[] = {
        {"12.50", "12.5"},
        {" -0.01 ", "-0.01"},
        {"1e3", "1000"},
        {"-$92,233,720,368,547,758.08", "-92233720368547758.08"},
        {"$92,233,720,368,547,758.07", "92233720368547758.07"},
        {"($1,234.56)", "-1234.56"},
        {"$0.00", "0"},
        {"$999.99", "999.99"},
        {"18446744073709551615", "18446744073709551615"},
        {"", nullptr},
        {"$", nullptr},
        {"12abc", nullptr},
        {"1,2", nullptr},
        {"1,2345", nullptr},
        {"$1,234,5.00", nullptr},
        {",123", nullptr},
        {"(1.00", nullptr},
        {"$1e3", nullptr},
        {"1.2.3", nullptr},
    };
    for (const Case& c : cases) {
        std::string out;
        const bool bRead = ReadExactDecimalText(c.szText, out);
        EXPECT_EQ(bRead, c.szWant != nullptr) << "'" << c.szText << "' gave '" << out << "'";
        if (bRead && c.szWant) {
            EXPECT_EQ(out, c.szWant) << c.szText;
        }
    }
}

}  // namespace
}  // namespace koldar
