#include "values/type_catalog.h"

#include <gtest/gtest.h>

namespace koldar {
namespace {

TEST(TypeCatalog, TypeFromNameAcceptsNamesAndShortCodesInAnyCase) {
    const std::pair<const char*, int> cases[] = {
        {"varchar", 12}, {"VarChar", 12}, {"va", 12}, {"INT", 0}, {"", 0}, {"A", 1}, {"lvb", -4},
        {"timestamp", 11}, {"TS", 11}, {"dc", 3}, {"N", 2}, {"bi", -5}, {"Bigint", -5}, {"char ", 0},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(TypeFromName(name), code) << name;
}

TEST(TypeCatalog, ShortCodes) {
    EXPECT_EQ(ShortCodeOf(93), "TS");
    EXPECT_EQ(ShortCodeOf(91), "D");
    EXPECT_EQ(ShortCodeOf(92), "T");
    EXPECT_EQ(ShortCodeOf(0), "");
    EXPECT_EQ(ShortCodeOf(-4), "LVB");
    for (int i = 0; i < kSqlTypeCount; ++i) {
        const SqlTypeEntry& e = SqlTypeCatalog()[i];
        EXPECT_EQ(TypeFromName(e.szShortCode), e.nCode);
        EXPECT_EQ(TypeFromName(e.szName), e.nCode);
        EXPECT_EQ(ShortCodeOf(e.nCode), e.szShortCode);
    }
}

}  // namespace
}  // namespace koldar
