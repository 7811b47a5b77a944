// The code-page conversion of text values over a field list: defined on the
// code pages' byte forms, a character read through the byte it has in one
// page as the character of that byte in the other.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "values/codepage.h"
#include "values/data_value.h"
#include "values/text_utf8.h"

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

// "Привет, Ёж!" in code page 866, its bytes read as Windows-1251: what a
// source in 866 gives where the connection takes it for 1251.
const char* const kAnsi = "Привет, Ёж!";
const char* const kOem = "ЏаЁўҐв, р¦!";

TEST(FieldText, ConvertsSourceTextFieldsOnly) {
    std::vector<Field> fields;
    fields.push_back(MakeField(4, 0, kOem));  // source table column
    fields.push_back(MakeField(5, 0, kOem));  // source subtable column
    fields.push_back(MakeField(3, 0, kOem));  // constant: left alone
    fields.push_back(MakeField(4, 2, kOem));  // not updated: left alone in an update
    Field number;
    number.nRefKind = 4;
    number.value.SetLong(12);
    fields.push_back(number);

    ConvertFieldText(fields, 2, kConvertOemToAnsi);
    EXPECT_EQ(fields[0].value.ToText(), kAnsi);
    EXPECT_EQ(fields[1].value.ToText(), kAnsi);
    EXPECT_EQ(fields[2].value.ToText(), kOem);
    EXPECT_EQ(fields[3].value.ToText(), kOem);
    EXPECT_EQ(fields[4].value.longValue, 12);

    // In an insert the not-updated field is converted too, and the way back
    // gives the OEM text again.
    std::vector<Field> insert;
    insert.push_back(MakeField(4, 2, kOem));
    ConvertFieldText(insert, 1, kConvertOemToAnsi);
    EXPECT_EQ(insert[0].value.ToText(), kAnsi);
    ConvertFieldText(insert, 1, kConvertAnsiToOem);
    EXPECT_EQ(insert[0].value.ToText(), kOem);
}

struct ConvertCase {
    const char* szName;
    int nDirection;
    const char* szIn;
    const char* szOut;
};

const ConvertCase kConvertCases[] = {
    {"letters from 866", kConvertOemToAnsi, "ЏаЁўҐв", "Привет"},
    {"letters to 866", kConvertAnsiToOem, "Привет", "ЏаЁўҐв"},
    // U+2020 is byte 0x86 of 1251; 0x86 of 866 is "Ж".
    {"punctuation read as its byte", kConvertOemToAnsi, "†‡", "ЖЗ"},
    // A letter of 1251 whose byte is a line of the box drawing of 866.
    {"letter into box drawing", kConvertOemToAnsi, "Д", "─"},
    {"box drawing back to its byte", kConvertAnsiToOem, "─", "Д"},
    // Characters outside the page a text is read from stay as they are.
    {"outside cp1251 kept", kConvertOemToAnsi, "é 中 ─ 😀", "é 中 ─ 😀"},
    {"outside cp866 kept", kConvertAnsiToOem, "é 中 † 😀", "é 中 † 😀"},
    {"ascii kept", kConvertOemToAnsi, "Code 42;", "Code 42;"},
    {"bytes that are no UTF8 kept", kConvertOemToAnsi,
     "a\xFF"
     "b",
     "a\xFF"
     "b"},
};

class ConvertText : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertText, MapsEachCharacterThroughItsByte) {
    const ConvertCase& c = GetParam();
    CDataValue v;
    v.PrepareForSqlType(SQL_VARCHAR, 4, true);  // the result may need more room
    v.SetText(c.szIn);
    EXPECT_EQ(ConvertValueText(v, c.nDirection), 1);
    EXPECT_EQ(v.ToText(), c.szOut);
}

INSTANTIATE_TEST_SUITE_P(FieldText, ConvertText, ::testing::ValuesIn(kConvertCases), [](const auto& paramInfo) {
    std::string s = paramInfo.param.szName;
    for (char& ch : s)
        if (ch == ' ') ch = '_';
    return s;
});

TEST(FieldText, EveryByteMapsThroughTheCodePageTables) {
    // Every character of 1251 becomes the character of its byte in 866, and
    // the way back gives the text again.
    std::string ansi, oem;
    for (int b = 1; b < 256; ++b) {
        AppendUtf8(ansi, ToUnicode(CodePage::Win1251, static_cast<unsigned char>(b)));
        AppendUtf8(oem, ToUnicode(CodePage::Oem866, static_cast<unsigned char>(b)));
    }
    CDataValue v;
    v.PrepareForSqlType(SQL_LONGVARCHAR, 0, true);
    v.SetText(ansi.c_str());
    ASSERT_EQ(ConvertValueText(v, kConvertOemToAnsi), 1);
    EXPECT_EQ(v.ToText(), oem);
    EXPECT_EQ(Utf8Length(v.ToText()), 255u);  // one character to one character
    ASSERT_EQ(ConvertValueText(v, kConvertAnsiToOem), 1);
    EXPECT_EQ(v.ToText(), ansi);

    // No direction, a number and a decimal are not converted.
    CDataValue word;
    word.SetText("Привет");
    EXPECT_EQ(ConvertValueText(word, 0), 0);
    EXPECT_EQ(word.ToText(), "Привет");
    CDataValue number;
    number.SetLong(7);
    EXPECT_EQ(ConvertValueText(number, kConvertOemToAnsi), 0);
}

}  // namespace
}  // namespace koldar
