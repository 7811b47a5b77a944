#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/identifiers.h"

namespace koldar {
namespace {

// Names are written as they are unless the data source would read them as
// more than a name: reserved words (ODBC's and the driver's own), other
// characters than letters, digits and "_", a leading digit.
TEST(Identifiers, QuotedOnlyWhereTheDataSourceWouldMisreadThem) {
    const std::vector<std::string> reserved = ReservedWords("LINES, Rlike ,");
    struct Case {
        const char* szName;
        const char* szQuote;
        const char* szExpected;
    } cases[] = {
        {"name", "`", "name"},        {"Цена", "`", "Цена"},      // letters beyond ASCII are letters
        {"key", "`", "`key`"},                                    // ODBC's word, any case
        {"Order", "\"", "\"Order\""}, {"lines", "`", "`lines`"},  // the driver's own word
        {"rlike", "`", "`rlike`"},    {"my col", "\"", "\"my col\""},
        {"1st", "\"", "\"1st\""},     {"a\"b", "\"", "\"a\"\"b\""},  // a quote inside is doubled
        {"`key`", "`", "`key`"},                                     // quoted by the user already
        {"key", "", "key"},                                          // no quote character: as it is
        {"key", " ", "key"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedName(c.szName, c.szQuote, reserved), c.szExpected) << c.szName;
}

TEST(Identifiers, TableNamesQuotedPartByPart) {
    const std::vector<std::string> reserved = ReservedWords("");
    EXPECT_EQ(QuotedTableName("shop.goods", "\"", reserved), "shop.goods");
    EXPECT_EQ(QuotedTableName("shop.order", "\"", reserved), "shop.\"order\"");
    EXPECT_EQ(QuotedTableName("user.order", "\"", reserved), "\"user\".\"order\"");
    // A name the user quoted keeps its dots.
    EXPECT_EQ(QuotedTableName("\"my.table\"", "\"", reserved), "\"my.table\"");
}

}  // namespace
}  // namespace koldar
