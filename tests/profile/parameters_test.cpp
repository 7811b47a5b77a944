// The parameter list: parsing and the form the parameters dialog writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profile/parameters.h"

namespace koldar {
namespace {

TEST(Parameters, ParsesItems) {
    std::vector<_FLD_INFO> params;
    ASSERT_TRUE(ParseParameters("I cnt(Number of rows)=10, D day(Date)", params));
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].strTypeName, "i");
    EXPECT_EQ(params[0].nType, 4);  // INTEGER
    EXPECT_EQ(params[0].strCode, "cnt");
    EXPECT_EQ(params[0].strColumn, "Number of rows");
    EXPECT_EQ(params[0].strValue, "10");
    EXPECT_EQ(params[1].strTypeName, "d");
    EXPECT_EQ(params[1].nType, 9);  // DATE
    EXPECT_EQ(params[1].strCode, "day");
    EXPECT_EQ(params[1].strColumn, "Date");
    EXPECT_EQ(params[1].strValue, "");
    EXPECT_EQ(params[1].nSize, 0);

    ASSERT_TRUE(ParseParameters("  Timestamp   код ( Дата отчёта ) xx = 01.02.2024 ,\r\nfoo p()", params));
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0].strTypeName, "timestamp");
    EXPECT_EQ(params[0].nType, 11);
    EXPECT_EQ(params[0].strCode, "код");
    EXPECT_EQ(params[0].strColumn, "Дата отчёта");
    EXPECT_EQ(params[0].strValue, "01.02.2024");
    EXPECT_EQ(params[1].nType, 0);  // unknown type word
    EXPECT_EQ(params[1].strTypeName, "foo");
}

TEST(Parameters, SyntaxCases) {
    struct Case {
        const char* szText;
        bool bOk;
        size_t nCount;  // entries in the array afterwards
    };
    const Case cases[] = {
        {"", true, 0},
        {" \r\n\t", true, 0},
        {"I a(b),", true, 1},          // trailing comma
        {"A name(x)=a,b", false, 1},   // "b" has no space
        {"I a(b),,I c(d)", false, 1},  // empty item
        {"I\ta(b)", false, 0},         // a tab does not separate
        {"I a b", false, 1},           // no "("
        {"I a(b", false, 1},           // no ")"
        {",", false, 0},
        {"I a(b)=x=y, VA c(d)=", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szText);
        std::vector<_FLD_INFO> params(3);
        EXPECT_EQ(ParseParameters(c.szText, params), c.bOk);
        EXPECT_EQ(params.size(), c.nCount);
    }
    std::vector<_FLD_INFO> params;
    ASSERT_TRUE(ParseParameters("I a(b)=x=y", params));
    EXPECT_EQ(params[0].strValue, "x=y");
}

_FLD_INFO Param(const char* szType, const char* szCode, const std::string& strTitle, const char* szValue) {
    _FLD_INFO p;
    p.strTypeName = szType;
    p.strCode = szCode;
    p.strColumn = strTitle;
    p.strValue = szValue;
    return p;
}

TEST(Parameters, ComposeWrapsAt80) {
    EXPECT_EQ(ComposeParameters({}), "");
    EXPECT_EQ(ComposeParameters({Param("integer", "a", "A", "1"), Param("date", "b", "B", "")}),
              "integer a(A)=1,date b(B)");

    // 4 items of 20 characters with their commas fill a line of exactly 80;
    // the fifth goes to a new line.
    const std::string t17(10, 't');  // "char cc(" + 10 + ")," = 20
    std::vector<_FLD_INFO> rows;
    for (int i = 0; i < 5; ++i) rows.push_back(Param("char", "cc", t17, ""));
    const std::string item = "char cc(" + t17 + ")";
    EXPECT_EQ(ComposeParameters(rows), item + "," + item + "," + item + "," + item + ",\r\n" + item);
    // Characters count, not bytes: Cyrillic columns fill the line the same way.
    std::vector<_FLD_INFO> cyrillic;
    for (int i = 0; i < 5; ++i) cyrillic.push_back(Param("char", "cc", "ЦенаТовара", ""));
    const std::string cyr = "char cc(ЦенаТовара)";
    EXPECT_EQ(ComposeParameters(cyrillic), cyr + "," + cyr + "," + cyr + "," + cyr + ",\r\n" + cyr);

    // A first item longer than 80 characters starts with a line break.
    const std::string text = ComposeParameters({Param("char", "x", std::string(80, 'n'), "")});
    EXPECT_EQ(text.substr(0, 2), "\r\n");

    // What the dialog writes parses back into the same rows.
    rows.push_back(Param("numeric", "z", "Сумма", "12.5"));
    std::vector<_FLD_INFO> back;
    ASSERT_TRUE(ParseParameters(ComposeParameters(rows), back));
    ASSERT_EQ(back.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(back[i].strTypeName, rows[i].strTypeName);
        EXPECT_EQ(back[i].strCode, rows[i].strCode);
        EXPECT_EQ(back[i].strColumn, rows[i].strColumn);
        EXPECT_EQ(back[i].strValue, rows[i].strValue);
    }
}

}  // namespace
}  // namespace koldar
