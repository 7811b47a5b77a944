// The field map: parsing and the form the table page writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/field_map.h"

namespace koldar {
namespace {

// One expected field-map item. The values seen below are: flag K 1, N 2, F 4, T 5; type I 4, VA
// 12, TS 11, N and NUMERIC 2, DC 3; value prefix + 1, : 2, & 3, $ 4, ~ 5, # 6, ! 7, < 8, % 9, @
// 10, with ^ or no prefix 0.
struct Entry {
    int nFlag;
    const char* szColumn;
    const char* szTypeName;
    int nType, nSize, nDecimals;
    int nRefKind;
    const char* szValue;
};

// Compares the parsed items with the expected ones field by field. The size assertion stops the
// loop before it could index past a short result.
void ExpectEntries(const std::vector<_FLD_INFO>& fields, const std::vector<Entry>& expected) {
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields[i].nFlag, expected[i].nFlag);
        EXPECT_EQ(fields[i].strColumn, expected[i].szColumn);
        EXPECT_EQ(fields[i].strTypeName, expected[i].szTypeName);
        EXPECT_EQ(fields[i].nType, expected[i].nType);
        EXPECT_EQ(fields[i].nSize, expected[i].nSize);
        EXPECT_EQ(fields[i].nDecimals, expected[i].nDecimals);
        EXPECT_EQ(fields[i].nRefKind, expected[i].nRefKind);
        EXPECT_EQ(fields[i].strValue, expected[i].szValue);
    }
}

// Type names come back upper-cased and default to "*" with type 0. Blanks around every part are
// trimmed. The prefix is removed from the stored value. A size above the int range is clamped to
// 2147483647, a negative size is kept, and a non-numeric decimals part reads as 0. An empty item
// between two ";" still gives an entry, while a trailing ";" does not.
TEST(FieldMap, ParsesItems) {
    struct Case {
        const char* szText;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"K:ID(I)=$CODE; NAME(VA,40)=$TITLE; N:STAMP(TS)=+",
         {{1, "ID", "I", 4, 0, 0, 4, "CODE"},
          {0, "NAME", "VA", 12, 40, 0, 4, "TITLE"},
          {2, "STAMP", "TS", 11, 0, 0, 1, ""}}},
        {"X(N,10)=5", {{0, "X", "N", 2, 10, 0, 0, "5"}}},
        {"X=SQLMaxVal(a, b)", {{0, "X", "*", 0, 0, 0, 0, "SQLMaxVal(a, b)"}}},
        {"X=%SQLMaxVal(a:b)", {{0, "X", "*", 0, 0, 0, 9, "SQLMaxVal(a:b)"}}},
        {"k:id", {{1, "id", "*", 0, 0, 0, 0, ""}}},
        {" f : A ( dc , 10 , 2 ) =^ 7 ", {{4, "A", "DC", 3, 10, 2, 0, "7"}}},
        {"A= $x", {{0, "A", "*", 0, 0, 0, 0, "$x"}}},  // the prefix must follow "=" directly
        {"t:A(numeric,-5,x);*:B=:p;Q:C=&k",
         {{5, "A", "NUMERIC", 2, -5, 0, 0, ""}, {0, "B", "*", 0, 0, 0, 2, "p"}, {0, "C", "*", 0, 0, 0, 3, "k"}}},
        {"A=~s;B=#d;C=!e;D=<f;E=@g;F=x",
         {{0, "A", "*", 0, 0, 0, 5, "s"},
          {0, "B", "*", 0, 0, 0, 6, "d"},
          {0, "C", "*", 0, 0, 0, 7, "e"},
          {0, "D", "*", 0, 0, 0, 8, "f"},
          {0, "E", "*", 0, 0, 0, 10, "g"},
          {0, "F", "*", 0, 0, 0, 0, "x"}}},
        {"A;;B;", {{0, "A", "*", 0, 0, 0, 0, ""}, {0, "", "*", 0, 0, 0, 0, ""}, {0, "B", "*", 0, 0, 0, 0, ""}}},
        {"A(x)", {{0, "A", "X", 0, 0, 0, 0, ""}}},
        {"A(VA,99999999999)", {{0, "A", "VA", 12, 2147483647, 0, 0, ""}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szText);
        // Starting with two entries shows that the parse replaces the vector's contents.
        std::vector<_FLD_INFO> fields(2);
        ASSERT_TRUE(ParseFieldMap(c.szText, fields));
        ExpectEntries(fields, c.entries);
    }
}

// The failure still leaves both items in the vector: "A" and the unclosed "B".
TEST(FieldMap, UnclosedTypePartFails) {
    std::vector<_FLD_INFO> fields;
    EXPECT_FALSE(ParseFieldMap("A(I);B(VA,10", fields));
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].strColumn, "A");
    // A parenthesis in the value is no type part.
    EXPECT_TRUE(ParseFieldMap("B=f(x", fields));
}

// Each row gives flag, column, type, size, decimals, prefix and value in that order. A flag of "*"
// or "" is left out, as is a type of "*". A value with no prefix gets "^". An item with an empty
// value has no "=" at all. An empty size keeps its comma, as in "(DC,,2)".
TEST(FieldMap, ComposeAndReadBack) {
    const std::vector<_MAP_ROW> rows = {
        {"K", "ID", "I", "", "", "$", "CODE"},   {"*", "NAME", "VA", "40", "", "", "x"},
        {"N", "SUM", "DC", "10", "2", "^", ""},  {"", "AMOUNT", "DC", "", "2", "<", "q"},
        {"*", "ИМЯ", "*", "", "", "", "Иванов"},
    };
    const std::string text = ComposeFieldMap(rows);
    EXPECT_EQ(text, "K:ID(I)=$CODE;NAME(VA,40)=^x;N:SUM(DC,10,2);AMOUNT(DC,,2)=<q;ИМЯ=^Иванов");

    std::vector<_FLD_INFO> fields;
    ASSERT_TRUE(ParseFieldMap(text, fields));
    ASSERT_EQ(fields.size(), rows.size());
    // The empty size of the fourth row reads back as 0, while its decimals survive.
    EXPECT_EQ(fields[3].nSize, 0);
    EXPECT_EQ(fields[3].nDecimals, 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        const _MAP_ROW again = MapRowFromField(fields[i]);
        EXPECT_EQ(again.strColumn, rows[i].strColumn);
        EXPECT_EQ(again.strValue, rows[i].strValue);
    }
    // Rows taken from a parsed map write the same text again.
    std::vector<_MAP_ROW> again;
    // Rows rebuilt through MapRowFromField must reproduce the composed text exactly, not just the
    // columns and values.
    for (const _FLD_INFO& f : fields) again.push_back(MapRowFromField(f));
    EXPECT_EQ(ComposeFieldMap(again), text);
}

// Each item is 19 characters plus ";", so four items fill 80 characters and "\r\n" goes before the
// fifth. An 81-character first item gets the break at the very start of the text.
TEST(FieldMap, ComposeWraps) {
    std::vector<_MAP_ROW> rows;
    for (int i = 0; i < 5; ++i) rows.push_back({"*", std::string(19, 'C'), "*", "", "", "", ""});  // 20 with ";"
    const std::string item(19, 'C');
    EXPECT_EQ(ComposeFieldMap(rows), item + ";" + item + ";" + item + ";" + item + ";\r\n" + item);
    EXPECT_EQ(ComposeFieldMap({{"*", std::string(81, 'L'), "*", "", "", "", ""}}), "\r\n" + std::string(81, 'L'));
}

}  // namespace
}  // namespace koldar
