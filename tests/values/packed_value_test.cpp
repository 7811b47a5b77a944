// A packed value unpacks into the value it was, for every C type, NULL,
// long texts and binary values with zero bytes.
#include <gtest/gtest.h>

#include <string>

#include "values/packed_value.h"

namespace koldar {
namespace {

// Returns a value set up for the given SQL type and size, as the target of both packing and
// unpacking.
CDataValue Prepared(int nSqlType, int nSize = 0) {
    CDataValue v;
    v.PrepareForSqlType(nSqlType, nSize, true);
    return v;
}

TEST(PackedValue, EveryTypeComesBackExactly) {
    struct Case {
        const char* name;
        int nSqlType, nSize;
        // A null pointer here means the value is set to NULL instead.
        const char* szText;  // set with ConvertFromText; null: NULL
    } cases[] = {
        {"varchar", SQL_VARCHAR, 10, "Сыр, 12"},
        {"empty text", SQL_VARCHAR, 10, ""},
        {"decimal", SQL_DECIMAL, 20, "-12345678901234567.25"},
        {"integer", SQL_INTEGER, 0, "-9223372036854775807"},
        {"smallint", SQL_SMALLINT, 0, "-32768"},
        {"double", SQL_DOUBLE, 0, "0.1"},
        {"real", SQL_REAL, 0, "2.5"},
        {"bit", SQL_BIT, 0, "1"},
        {"date", SQL_TYPE_DATE, 0, "29.02.2012"},
        {"time", SQL_TYPE_TIME, 0, "14:07:09.123456789"},
        {"timestamp", SQL_TYPE_TIMESTAMP, 0, "05.03.2011 14:07:09.5"},
        {"uuid", SQL_GUID, 0, "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"},
        {"null text", SQL_VARCHAR, 10, nullptr},
        {"null date", SQL_TYPE_DATE, 0, nullptr},
    };
    // Every case is packed one after another into one buffer. The unpack loop reads them back in
    // the same order, so it relies on each value knowing where it ends.
    std::string packed;
    std::vector<CDataValue> originals;
    for (const Case& c : cases) {
        CDataValue v = Prepared(c.nSqlType, c.nSize);
        if (c.szText) ASSERT_TRUE(v.ConvertFromText(c.szText)) << c.name;
        else v.SetNull();
        PackValue(packed, v);
        // The original is kept as ConvertFromText left it, so that rounding of "0.1" or a cut
        // fraction is compared value to value, not against the text.
        originals.push_back(v);
    }
    // UnpackValue moves this view past each value it reads.
    std::string_view in = packed;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        CDataValue back = Prepared(cases[i].nSqlType, cases[i].nSize);
        // Stale content checks that unpacking overwrites the column fully. This includes NULL,
        // where the value must become null rather than keep 1.
        back.ConvertFromText("1");  // a stale value of the column
        ASSERT_TRUE(UnpackValue(in, back));
        EXPECT_EQ(back.type, originals[i].type);
        EXPECT_EQ(back.IsNull(), originals[i].IsNull());
        EXPECT_EQ(back.ToText(), originals[i].ToText());
        EXPECT_TRUE(back.IsEqual(originals[i]));
    }
    // Nothing may remain after the last value.
    EXPECT_TRUE(in.empty());
}

TEST(PackedValue, LongAndBinaryValuesAndAnotherType) {
    std::string strLong(100000, 'x');
    CDataValue text = Prepared(SQL_LONGVARCHAR);
    text.SetText(strLong.c_str());
    // The zero bytes mean the packed length, not a terminator, must bound the value. Otherwise it
    // would end at its first byte.
    const unsigned char bytes[] = {0, 1, 0, 255, 0};
    CDataValue bin = Prepared(SQL_LONGVARBINARY);
    bin.SetBinary(bytes, sizeof bytes);
    std::string packed;
    PackValue(packed, text);
    PackValue(packed, bin);
    std::string_view in = packed;
    // The second target is an integer column. The unpacked value must still come back binary, with
    // its type taken from the packed data.
    CDataValue backText = Prepared(SQL_LONGVARCHAR), backBin = Prepared(SQL_INTEGER);  // another type
    ASSERT_TRUE(UnpackValue(in, backText));
    ASSERT_TRUE(UnpackValue(in, backBin));
    EXPECT_EQ(std::string(backText.GetText()), strLong);
    ASSERT_EQ(backBin.type, SQL_C_BINARY);
    ASSERT_EQ(backBin.length, sizeof bytes);
    EXPECT_EQ(std::string(static_cast<const char*>(backBin.buffer), sizeof bytes),
              std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    // Five bytes cannot hold the 100000-byte text, so unpacking must report failure instead of
    // reading past the view.
    std::string_view truncated = std::string_view(packed).substr(0, 5);
    CDataValue v = Prepared(SQL_LONGVARCHAR);
    EXPECT_FALSE(UnpackValue(truncated, v));
}

}  // namespace
}  // namespace koldar
