/*
 * Checks the SQL type catalogue helpers: lookup by name or short code, mapping a wanted type code
 * onto what a data source's type list offers, first-match lookup in that list, and the text added
 * to CREATE TABLE types and key markers. TypesOf builds a bare type list from codes, so the
 * mapping cases depend only on which codes are present and in what order. Each table-driven loop
 * streams its row's name or input on failure, so the failing row is named.
 */
#include "values/type_catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace koldar {
namespace {

// Case does not matter, and full names and short codes both work. An empty string, "INT" and "char
// " with its trailing space all give 0, so a match is on the whole string, neither prefix nor
// trimmed.
TEST(TypeCatalog, TypeFromNameAcceptsNamesAndShortCodesInAnyCase) {
    const std::pair<const char*, int> cases[] = {
        {"varchar", 12},   {"VarChar", 12}, {"va", 12}, {"INT", 0}, {"", 0},    {"A", 1},       {"lvb", -4},
        {"timestamp", 11}, {"TS", 11},      {"dc", 3},  {"N", 2},   {"bi", -5}, {"Bigint", -5}, {"char ", 0},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(TypeFromName(name), code) << name;
}

// The loop checks that every catalogue entry round-trips: its short code and its name both lead
// back to its code, and its code leads back to its short code. It fails if two entries with
// different codes share a name or short code.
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

// One row per code, in the given order and with duplicates kept, named "t" plus the code so rows
// can be told apart; other fields keep their default values.
TypeInfoList TypesOf(std::initializer_list<int> codes) {
    TypeInfoList list;
    for (int code : codes) {
        _TYPE_INFO t;
        t.nDataType = code;
        t.strTypeName = "t" + std::to_string(code);
        list.push_back(t);
    }
    return list;
}

// Each row gives a type list, the wanted code, whether a mapping is found and the code it maps to.
// Worked case: asking for 3 from {2, 8, 6} gives 8, although 6 comes earlier in the list, so
// candidates are tried in the function's own order, not the list's.
TEST(TypeCatalog, MapToSupportedTypeTriesCandidatesInOrder) {
    struct Row {
        const char* szName;
        TypeInfoList list;
        int nCode;
        bool bFound;
        int nMapped;
    };
    // The first list lacks codes 2, 3, 7 and -11, which the second has, so the same request can
    // map differently by source; it also holds -1 and 8 twice.
    const TypeInfoList sqlite = TypesOf({-7, -6, -5, -4, -3, -1, -1, 1, 4, 5, 6, 8, 8, 9, 10, 11, 12});
    const TypeInfoList postgres = TypesOf({-5, -7, 1, 9, 3, 8, 6, 4, -4, -1, 2, 7, 5, 10, 11, -6, -3, 12, -11});
    const Row rows[] = {
        {"decimal without decimal takes double", TypesOf({2, 8, 6}), 3, true, 8},
        {"decimal with numeric and float takes float", TypesOf({2, 6}), 3, true, 6},
        {"date only as timestamp", TypesOf({11, 12}), 9, true, 11},
        {"odbc 3 date code", TypesOf({11}), 91, true, 11},
        {"odbc 3 codes in the list", TypesOf({93}), 11, true, 11},
        {"timestamp falls back to date", TypesOf({9, 10}), 93, true, 9},
        {"char to varchar", TypesOf({12}), 1, true, 12},
        {"uuid where the source has it", postgres, -11, true, -11},
        {"uuid as text elsewhere", sqlite, -11, true, 12},
        {"longvarchar has no fallback", TypesOf({12, 1}), -1, false, 0},
        {"bit to smallint", TypesOf({5, 4}), -7, true, 5},
        {"tinyint to real", TypesOf({7, 8}), -6, true, 7},
        {"bigint to float", TypesOf({6, 8}), -5, true, 6},
        {"longvarbinary to binary", TypesOf({-2}), -4, true, -2},
        {"varbinary to binary", TypesOf({-2}), -3, true, -2},
        {"smallint to bigint", TypesOf({-5, 8}), 5, true, -5},
        {"unknown code", TypesOf({-150}), -150, false, 0},
        {"empty list", TypeInfoList{}, 4, false, 0},
        {"sqlite numeric", sqlite, 2, true, 8},
        {"sqlite bigint", sqlite, -5, true, -5},
        {"postgres tinyint", postgres, -6, true, -6},
        {"postgres decimal", postgres, 3, true, 3},
    };
    for (const Row& r : rows) {
        // Seeded with 99 so that rows expecting 0 on failure prove the function writes 0 instead
        // of leaving the output untouched.
        int nMapped = 99;
        EXPECT_EQ(MapToSupportedType(r.list, r.nCode, nMapped), r.bFound) << r.szName;
        EXPECT_EQ(nMapped, r.nMapped) << r.szName;
    }
}

// With code 4 listed twice, both lookups return the first row, the auto-increment one. A missing
// code gives -1, or an entry with empty name and zero code and size.
TEST(TypeCatalog, FindTypeAndGetTypeInfoTakeTheFirstRow) {
    TypeInfoList list = TypesOf({4, 12, 4});
    list[0].strTypeName = "serial";
    list[0].bAutoIncrement = true;
    list[2].strTypeName = "integer";
    EXPECT_EQ(FindType(list, 4), 0);
    EXPECT_EQ(FindType(list, 12), 1);
    EXPECT_EQ(FindType(list, 5), -1);
    EXPECT_EQ(GetTypeInfo(list, 4).strTypeName, "serial");
    EXPECT_TRUE(GetTypeInfo(list, 4).bAutoIncrement);
    _TYPE_INFO none = GetTypeInfo(list, 5);
    EXPECT_EQ(none.strTypeName, "");
    EXPECT_EQ(none.nDataType, 0);
    EXPECT_EQ(none.nColumnSize, 0);
}

// Sized types get "(size)" or "(size,scale)", and a true fourth argument drops the suffix even for
// a scaled type. Key markers put the upper-case short code first, add size and scale only where
// the type carries them, and give empty text for an unknown code.
TEST(TypeCatalog, SuffixesOfCreateTableAndKeyMarkers) {
    EXPECT_EQ(CreateTableSuffix(12, 40, 0, false), "(40)");
    EXPECT_EQ(CreateTableSuffix(-2, 16, 0, false), "(16)");
    EXPECT_EQ(CreateTableSuffix(3, 10, 2, false), "(10,2)");
    EXPECT_EQ(CreateTableSuffix(2, 10, 2, true), "");  // MONEY-like fixed type
    EXPECT_EQ(CreateTableSuffix(-1, 100, 0, false), "");
    EXPECT_EQ(CreateTableSuffix(93, 26, 6, false), "");
    EXPECT_EQ(KeyMarkerType(12, 40, 0), "(VA,40)");
    EXPECT_EQ(KeyMarkerType(3, 10, 2), "(DC,10,2)");
    EXPECT_EQ(KeyMarkerType(6, 15, 0), "(F,15)");
    EXPECT_EQ(KeyMarkerType(4, 10, 0), "(I)");
    EXPECT_EQ(KeyMarkerType(93, 0, 0), "(TS)");
    EXPECT_EQ(KeyMarkerType(-150, 0, 0), "");
    EXPECT_EQ(KeyMarkerType(-11, 36, 0), "(UUID)");
}

}  // namespace
}  // namespace koldar
