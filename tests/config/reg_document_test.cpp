/*
 * Tests the in-memory model of a REGEDIT4 text. Keys are found by path and values by name, both
 * without regard to case, Cyrillic included. FormatRegDocument writes CR LF lines with escapes,
 * and ParseRegDocument reads them back. Lines the parser cannot read are kept as text, so the
 * document survives a format, parse and format again.
 */
#include "config/reg_document.h"

#include <gtest/gtest.h>

#include <random>

namespace koldar {
namespace {

// Strings escape backslash, quote, CR, LF and the zero byte. A dword is written as eight
// lower-case hex digits, and each key ends with an empty line.
TEST(RegDocument, FormatsAsRegistryExportWithEscapesAndCrLf) {
    _REG_DOCUMENT doc;
    _REG_KEY& key = FindOrAddRegKey(doc, "HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options");
    SetRegValue(key, {RegKind::String, "DirLog", "C:\\LOG\\ \"q\"", 0});
    SetRegValue(key, {RegKind::Dword, "WriteOpr", "", 10});
    SetRegValue(key, {RegKind::String, "Name", "Колдар\r\nx" + std::string(1, '\0') + "y", 0});
    std::string expected =
        "REGEDIT4\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\r\n"
        "\"DirLog\"=\"C:\\\\LOG\\\\ \\\"q\\\"\"\r\n"
        "\"WriteOpr\"=dword:0000000a\r\n"
        "\"Name\"=\"Колдар\\r\\nx\\0y\"\r\n"
        "\r\n";
    std::string text = FormatRegDocument(doc);
    EXPECT_EQ(text, expected);

    _REG_DOCUMENT back = ParseRegDocument(text);
    // The path is spelled in other cases on purpose: the lookup must ignore case.
    const _REG_KEY* pKey = FindRegKey(back, "hkey_local_machine\\SOFTWARE\\koldar\\3.3\\config\\OPTIONS");
    ASSERT_NE(pKey, nullptr);
    ASSERT_EQ(pKey->arrValues.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pKey->arrValues[i].nKind, key.arrValues[i].nKind);
        EXPECT_EQ(pKey->arrValues[i].strName, key.arrValues[i].strName);
        EXPECT_EQ(pKey->arrValues[i].strText, key.arrValues[i].strText);
        EXPECT_EQ(pKey->arrValues[i].nDword, key.arrValues[i].nDword);
    }
}

// Setting a name already present in another case replaces the value but keeps the first spelling.
TEST(RegDocument, NamesAndKeysMatchWithoutCaseIncludingCyrillic) {
    _REG_DOCUMENT doc;
    _REG_KEY& key = FindOrAddRegKey(doc, "HKEY_CURRENT_USER\\Software\\Колдар");
    SetRegValue(key, {RegKind::Dword, "WriteMsg", "", 1});
    SetRegValue(key, {RegKind::Dword, "wRITEmSG", "", 2});  // same value, keeps its spelling
    ASSERT_EQ(key.arrValues.size(), 1u);
    EXPECT_EQ(key.arrValues[0].strName, "WriteMsg");
    EXPECT_EQ(key.arrValues[0].nDword, 2u);
    // A trailing backslash is ignored, and a parent path does not find its child key.
    EXPECT_NE(FindRegKey(doc, "hkey_current_user\\software\\КОЛДАР\\"), nullptr);
    EXPECT_EQ(FindRegKey(doc, "HKEY_CURRENT_USER\\Software"), nullptr);
}

// Hand-edited files: what cannot be read is kept, everything else is read.
TEST(RegDocument, ReadsAsMuchAsItCanAndKeepsTheRest) {
    // Kept as text: a value before any key, a string whose last quote is escaped so it never
    // closes, a dword of nine digits or of non-hex, and a broken section header. Spaces around "="
    // are accepted. A repeated key merges into the first, and its later value wins.
    std::string text =
        "; written by hand\n"
        "\"Lost\"=\"before any key\"\n"
        "[HKEY_LOCAL_MACHINE\\A]\n"
        "\"Good1\"=\"one\"\n"
        "\"DirLog\"=\"C:\\LOG\\\"\n"  // unescaped backslashes: quote never closed
        "\"Big\"=dword:123456789\n"   // nine digits
        "\"Bad\"=dword:xyz\n"
        "\"Bin\"=hex:01,02,\\\n  03,04\n"  // another kind over two lines
        "[broken\n"
        "\"Good2\" = dword:FF\n"
        "[hkey_local_machine\\a]\n"  // same key again: merges
        "\"good1\"=\"later wins\"\n";
    _REG_DOCUMENT doc = ParseRegDocument(text);
    ASSERT_EQ(doc.arrKeys.size(), 1u);
    const _REG_KEY& key = doc.arrKeys[0];
    const _REG_VALUE* p = FindRegValue(key, "GOOD1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->strText, "later wins");
    p = FindRegValue(key, "Good2");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nKind, RegKind::Dword);
    EXPECT_EQ(p->nDword, 255u);
    EXPECT_EQ(FindRegValue(key, "DirLog"), nullptr);
    EXPECT_EQ(FindRegValue(key, "Big"), nullptr);
    EXPECT_EQ(FindRegValue(key, "Bad"), nullptr);
    p = FindRegValue(key, "Bin");
    ASSERT_NE(p, nullptr);
    // A kind the model does not read, here hex continued over two lines, stays as a value of kind
    // Other.
    EXPECT_EQ(p->nKind, RegKind::Other);

    // The kept lines come back with CR LF, the continued hex line included.
    std::string out = FormatRegDocument(doc);
    for (const char* kept : {"; written by hand", "\"Lost\"=\"before any key\"", "\"DirLog\"=\"C:\\LOG\\\"",
                             "\"Big\"=dword:123456789", "[broken", "\"Bin\"=hex:01,02,\\\r\n  03,04"})
        EXPECT_NE(out.find(kept), std::string::npos) << kept;
    // Writing what was read is stable.
    EXPECT_EQ(FormatRegDocument(ParseRegDocument(out)), out);
}

// The fixed seed makes a failing round repeat. The alphabet is mostly syntax characters, and
// sizeof includes the terminating zero so that zero bytes occur. The first round trip may change
// the text; the second must not.
TEST(RegDocument, ArbitraryBytesNeverBreakTheReaderAndSettleAfterOneRoundTrip) {
    std::mt19937 rng(12345);
    static const char kChars[] = "[]\"\\=:\r\n dwordDWORDhex0123456789abcdefHKEY_\xC0\xFF";
    std::string alphabet(kChars, sizeof kChars);  // with the terminating zero byte
    for (int round = 0; round < 300; ++round) {
        std::string text;
        size_t len = rng() % 400;
        for (size_t i = 0; i < len; ++i) text += alphabet[rng() % alphabet.size()];
        std::string once = FormatRegDocument(ParseRegDocument(text));
        EXPECT_EQ(FormatRegDocument(ParseRegDocument(once)), once) << "input #" << round;
    }
}

// Deletion matches whole path parts: pipeline and pipeline\sub go, pipelineX, which only shares a
// prefix, stays. A second delete finds nothing and returns false.
TEST(RegDocument, DeletingAKeyTakesItsSubkeysButNotItsNeighbours) {
    _REG_DOCUMENT doc;
    for (const char* path :
         {"R\\Config\\pipeline", "R\\Config\\pipeline\\sub", "R\\Config\\pipelineX", "R\\Config\\options"})
        SetRegValue(FindOrAddRegKey(doc, path), {RegKind::Dword, "v", "", 1});
    EXPECT_TRUE(DeleteRegKeyTree(doc, "r\\config\\PIPELINE"));
    EXPECT_EQ(FindRegKey(doc, "R\\Config\\pipeline"), nullptr);
    EXPECT_EQ(FindRegKey(doc, "R\\Config\\pipeline\\sub"), nullptr);
    EXPECT_NE(FindRegKey(doc, "R\\Config\\pipelineX"), nullptr);
    EXPECT_NE(FindRegKey(doc, "R\\Config\\options"), nullptr);
    EXPECT_FALSE(DeleteRegKeyTree(doc, "R\\Config\\pipeline"));
}

}  // namespace
}  // namespace koldar
