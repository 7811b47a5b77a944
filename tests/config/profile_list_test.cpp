/*
 * Tests the profile list kept in the store under kProfileListKey as a "Count" value plus one
 * "type,file,name" text per index. ParsePplText and FormatPplText convert between one text and a
 * _PPL entry. CProfileList::Load reads the store into memory. StoreEntry writes the store but
 * leaves the loaded entries alone until the next Load, and DeleteEntry updates both. Each TEST_F
 * runs against the temporary store that test::TempStore sets up.
 */
#include "config/profile_list.h"

#include <gtest/gtest.h>

#include "config/reg_store.h"
#include "config/settings.h"
#include "temp_store.h"

namespace koldar {
namespace {

using ProfileListTest = test::TempStore;

// Writes Count and the chosen texts straight into the store, bypassing CProfileList, so a test can
// leave gaps or set an out-of-range count.
void StoreRaw(uint32_t nCount, const std::vector<std::pair<int, std::string>>& values) {
    ASSERT_TRUE(WriteRegDword(HKEY_LOCAL_MACHINE, kProfileListKey, "Count", nCount));
    for (const auto& [i, text] : values)
        ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kProfileListKey, PplValueName(i), text));
}

// Gives "<missing>" when no value exists, because ReadRegString without a default leaves its
// output untouched on failure.
std::string StoredText(int i) {
    std::string text = "<missing>";
    ReadRegString(HKEY_LOCAL_MACHINE, kProfileListKey, PplValueName(i), text);
    return text;
}

// Only the first two commas split: type, file, then the rest as the name. With one comma the type
// is still read, but the file is empty and the whole text becomes the name. A type that is not a
// number gives 0, and one beyond int32 is clamped to INT32_MAX.
TEST(PplText, SplitsAtTheFirstTwoCommas) {
    struct Case {
        const char* text;
        int32_t type;
        const char* file;
        const char* name;
    } cases[] = {
        {"2,f.ppl,N", 2, "f.ppl", "N"},
        {"1,a.ppl,Name, with, commas", 1, "a.ppl", "Name, with, commas"},
        {"1,only one comma", 1, "", "1,only one comma"},
        {"no comma", 0, "", "no comma"},
        {"x,f.ppl,N", 0, "f.ppl", "N"},
        {",,", 0, "", ""},
        {"", 0, "", ""},
        {"99999999999,f,N", INT32_MAX, "f", "N"},
    };
    for (const auto& c : cases) {
        // The index passed in becomes nPplIndex, whatever the text holds.
        _PPL ppl = ParsePplText(4, c.text);
        EXPECT_EQ(ppl.nPplIndex, 4);
        EXPECT_EQ(ppl.nPplType, c.type) << c.text;
        EXPECT_EQ(ppl.strPplFile, c.file) << c.text;
        EXPECT_EQ(ppl.strPplName, c.name) << c.text;
    }
    // Joins the three parts with commas and escapes nothing, so a comma in the file name later
    // shifts the split.
    EXPECT_EQ(FormatPplText(2, "f.ppl", "N"), "2,f.ppl,N");
}

// Count 3 with no text at index 1: entry 1 copies entry 0's type, file and name but keeps its own
// index.
TEST_F(ProfileListTest, AMissingEntryRepeatsTheOneBeforeIt) {
    StoreRaw(3, {{0, "1,imp.ppl,Импорт товаров"}, {2, "2,exp.ppl,Export"}});
    CProfileList list;
    list.Load();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].nPplIndex, 1);
    EXPECT_EQ(list[1].nPplType, list[0].nPplType);
    EXPECT_EQ(list[1].strPplFile, "imp.ppl");
    EXPECT_EQ(list[1].strPplName, "Импорт товаров");
    EXPECT_EQ(list[2].strPplFile, "exp.ppl");
}

// A Count of 0xFFFFFFFF is capped at kMaxPplCount. Every missing entry after index 0 repeats the
// one before it, so the last entry still holds a.ppl.
TEST_F(ProfileListTest, MissingKeyIsAnEmptyListAndAHugeCountIsBounded) {
    CProfileList list;
    list.Load();
    EXPECT_TRUE(list.empty());
    StoreRaw(0xFFFFFFFFu, {{0, "0,a.ppl,A"}});
    list.Load();
    EXPECT_EQ(list.size(), kMaxPplCount);
    EXPECT_EQ(list[kMaxPplCount - 1].strPplFile, "a.ppl");
}

// Index -1 and an index equal to the loaded size both append, and the return value is the index
// used. Index 1 afterwards rewrites the existing entry, and Count stays 2.
TEST_F(ProfileListTest, StoreAddsNewEntriesAndRewritesExistingOnes) {
    CProfileList list;
    list.Load();
    EXPECT_EQ(list.StoreEntry(-1, kPplExport, "f.ppl", "N"), 0);
    EXPECT_TRUE(list.empty());  // brought up to date by the next Load
    list.Load();
    EXPECT_EQ(list.StoreEntry(static_cast<int>(list.size()), kPplImport, "b,c.ppl", "Name, with commas"), 1);
    EXPECT_EQ(StoredText(0), "2,f.ppl,N");
    list.Load();
    ASSERT_EQ(list.size(), 2u);
    // A name with commas survives; a file name with a comma does not.
    EXPECT_EQ(list[1].strPplName, "c.ppl,Name, with commas");
    EXPECT_EQ(list[1].strPplFile, "b");

    EXPECT_EQ(list.StoreEntry(1, kPplImport, "bc.ppl", "Name, with commas"), 1);
    list.Load();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].strPplFile, "bc.ppl");
    EXPECT_EQ(list[1].strPplName, "Name, with commas");
    uint32_t n = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kProfileListKey, "Count", n, 0));
    EXPECT_EQ(n, 2u);
}

// mine was loaded while the store was empty, yet its append lands at 1, after what the store holds
// at the time of writing rather than after its own loaded size.
TEST_F(ProfileListTest, ANewEntryDoesNotOverwriteOneAddedByAnotherInstance) {
    CProfileList mine;
    mine.Load();
    CProfileList other;
    other.Load();
    EXPECT_EQ(other.StoreEntry(-1, kPplTransfer, "other.ppl", "Other"), 0);
    EXPECT_EQ(mine.StoreEntry(-1, kPplTransfer, "mine.ppl", "Mine"), 1);
    mine.Load();
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].strPplFile, "other.ppl");
    EXPECT_EQ(mine[1].strPplFile, "mine.ppl");
}

// Deleting index 1 moves entry 2 down, lowers Count and removes the last text. The foreign
// "Unrelated" value under the same key is gone afterwards as well. FindByFile ignores case.
TEST_F(ProfileListTest, DeleteRenumbersTheRest) {
    StoreRaw(3, {{0, "0,a.ppl,A"}, {1, "1,b.ppl,B"}, {2, "1,Imp.ppl,C"}});
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kProfileListKey, "Unrelated", "x"));
    CProfileList list;
    list.Load();
    ASSERT_TRUE(list.DeleteEntry(1));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].nPplIndex, 1);
    EXPECT_EQ(list[1].strPplFile, "Imp.ppl");
    EXPECT_EQ(list.FindByFile("imp.PPL"), 1);

    uint32_t n = 0;
    EXPECT_TRUE(ReadRegDword(HKEY_LOCAL_MACHINE, kProfileListKey, "Count", n, 0));
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(StoredText(0), "0,a.ppl,A");
    EXPECT_EQ(StoredText(1), "1,Imp.ppl,C");
    EXPECT_EQ(StoredText(2), "<missing>");
    std::string text;
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, kProfileListKey, "Unrelated", text));

    CProfileList reloaded;
    reloaded.Load();
    ASSERT_EQ(reloaded.size(), 2u);
    EXPECT_EQ(reloaded.FindByFile("IMP.ppl"), 1);
    EXPECT_FALSE(list.DeleteEntry(2));
    EXPECT_FALSE(list.DeleteEntry(-1));
}

// list's index 1 is b, which the store by then keeps at index 0. The deletion removes b, not the
// store's entry 1 (c), and c is rewritten at index 0.
TEST_F(ProfileListTest, DeleteKeepsEntriesAnotherInstanceAddedMeanwhile) {
    StoreRaw(2, {{0, "0,a.ppl,A"}, {1, "0,b.ppl,B"}});
    CProfileList list;
    list.Load();
    CProfileList other;
    other.Load();
    ASSERT_TRUE(other.DeleteEntry(0));  // now b is entry 0 in the store
    ASSERT_EQ(other.StoreEntry(-1, kPplImport, "c.ppl", "C"), 1);
    ASSERT_TRUE(list.DeleteEntry(1));  // b, as this instance shows it
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].strPplFile, "c.ppl");
    EXPECT_EQ(StoredText(0), "1,c.ppl,C");
}

// Among duplicates found without regard to case, the first wins. EntriesOfType keeps each entry's
// original nPplIndex, so X2 stays 2.
TEST_F(ProfileListTest, FindAndFilter) {
    StoreRaw(4, {{0, "1,x.ppl,X1"}, {1, "2,y.ppl,Y"}, {2, "1,X.PPL,X2"}, {3, "0,z.ppl,Z"}});
    CProfileList list;
    list.Load();
    EXPECT_EQ(list.FindByFile("x.ppl"), 0);  // duplicates: the first
    EXPECT_EQ(list.FindByFile("none.ppl"), -1);
    auto imports = list.EntriesOfType(kPplImport);
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_EQ(imports[0].strPplName, "X1");
    EXPECT_EQ(imports[1].strPplName, "X2");
    EXPECT_EQ(imports[1].nPplIndex, 2);
    EXPECT_EQ(list.EntriesOfType(kPplExport).size(), 1u);
}

}  // namespace
}  // namespace koldar
