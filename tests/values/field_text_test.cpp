// Code-page conversion of text values over a field list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/codepage.h"
#include "values/data_value.h"

namespace koldar {
namespace {

// The parts of a field record the conversion looks at.
struct Field {
    int nFlag = 0;
    int nRefKind = 0;
    CDataValue value;
};

Field MakeField(int nRefKind, int nFlag, const std::string& text) {
    Field f;
    f.nRefKind = nRefKind;
    f.nFlag = nFlag;
    f.value.PrepareForSqlType(SQL_VARCHAR, 20, true);
    f.value.SetText(text.c_str());
    return f;
}

TEST(FieldText, ConvertsSourceTextFieldsOnly) {
    const std::string ansi = W1251("Привет, Ёж!");
    std::string oem = ansi;
    AnsiToOem(oem.data(), oem.size());
    ASSERT_NE(oem, ansi);

    std::vector<Field> fields;
    fields.push_back(MakeField(4, 0, oem));  // source table column
    fields.push_back(MakeField(5, 0, oem));  // source subtable column
    fields.push_back(MakeField(3, 0, oem));  // constant: left alone
    fields.push_back(MakeField(4, 2, oem));  // not updated: left alone in an update
    Field number;
    number.nRefKind = 4;
    number.value.SetLong(12);
    fields.push_back(number);

    ConvertFieldText(fields, 2, kConvertOemToAnsi);
    EXPECT_EQ(fields[0].value.ToText(), ansi);
    EXPECT_EQ(fields[1].value.ToText(), ansi);
    EXPECT_EQ(fields[2].value.ToText(), oem);
    EXPECT_EQ(fields[3].value.ToText(), oem);
    EXPECT_EQ(fields[4].value.longValue, 12);

    // In an insert the not-updated field is converted too, and the way back
    // gives the OEM text again.
    std::vector<Field> insert;
    insert.push_back(MakeField(4, 2, oem));
    ConvertFieldText(insert, 1, kConvertOemToAnsi);
    EXPECT_EQ(insert[0].value.ToText(), ansi);
    ConvertFieldText(insert, 1, kConvertAnsiToOem);
    EXPECT_EQ(insert[0].value.ToText(), oem);
}

TEST(FieldText, EveryByteMapsThroughTheCodePageTables) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    CDataValue v;
    v.PrepareForSqlType(SQL_LONGVARCHAR, 0, true);
    v.SetText(all.c_str());
    ASSERT_EQ(ConvertValueText(v, kConvertOemToAnsi), 1);
    std::string expected = all;
    OemToAnsi(expected.data(), expected.size());
    EXPECT_EQ(v.ToText(), expected);
    EXPECT_EQ(v.length, 256u);  // one byte to one byte
    // Cyrillic letters come back unchanged after the round trip.
    CDataValue word;
    word.SetText(W1251("Съешь ещё этих мягких французских булок").c_str());
    const std::string before = word.ToText();
    ConvertValueText(word, kConvertAnsiToOem);
    EXPECT_NE(word.ToText(), before);
    ConvertValueText(word, kConvertOemToAnsi);
    EXPECT_EQ(word.ToText(), before);
    EXPECT_EQ(ConvertValueText(word, 0), 0);
}

}  // namespace
}  // namespace koldar
