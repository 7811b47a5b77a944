/*
 * Checks the single-byte code pages against Unicode and UTF-8. Fixed chart points are converted
 * both ways, and every byte of each page is round-tripped through a code point and through UTF-8.
 * The Cyrillic letters are carried between the two pages in place. Characters a page lacks and
 * malformed UTF-8 must come out as '?'. The tests share only the read-only kKnown table and call
 * free functions.
 */
#include "values/codepage.h"

#include <gtest/gtest.h>

namespace koldar {
namespace {

// One chart entry: a byte of page cp and the code point it must map to, checked in both
// directions.
struct KnownPoint {
    CodePage cp;
    unsigned char byte;
    char32_t u;
};

// Reference points from the published code-page charts.
const KnownPoint kKnown[] = {
    {CodePage::Win1251, 0xC0, 0x0410}, {CodePage::Win1251, 0xFF, 0x044F}, {CodePage::Win1251, 0xA8, 0x0401},
    {CodePage::Win1251, 0xB8, 0x0451}, {CodePage::Win1251, 0xB9, 0x2116}, {CodePage::Win1251, 0x88, 0x20AC},
    {CodePage::Win1251, 0x80, 0x0402}, {CodePage::Win1251, 0x96, 0x2013}, {CodePage::Win1251, 0x41, 0x0041},
    {CodePage::Oem866, 0x80, 0x0410},  {CodePage::Oem866, 0xAF, 0x043F},  {CodePage::Oem866, 0xE0, 0x0440},
    {CodePage::Oem866, 0xEF, 0x044F},  {CodePage::Oem866, 0xF0, 0x0401},  {CodePage::Oem866, 0xF1, 0x0451},
    {CodePage::Oem866, 0xB0, 0x2591},  {CodePage::Oem866, 0xC4, 0x2500},  {CodePage::Oem866, 0xFC, 0x2116},
    {CodePage::Oem866, 0xFF, 0x00A0},
};

TEST(CodePage, KnownCodePoints) {
    for (const KnownPoint& k : kKnown) {
        EXPECT_EQ(ToUnicode(k.cp, k.byte), k.u) << int(k.byte);
        EXPECT_EQ(FromUnicode(k.cp, k.u), k.byte) << int(k.byte);
    }
}

TEST(CodePage, EveryByteRoundTripsThroughUnicodeAndUtf8) {
    for (CodePage cp : {CodePage::Win1251, CodePage::Oem866}) {
        for (int b = 0; b < 256; ++b) {
            // Getting every byte back means ToUnicode gives distinct code points for all 256 bytes
            // of a page, and FromUnicode inverts each of them.
            EXPECT_EQ(FromUnicode(cp, ToUnicode(cp, static_cast<unsigned char>(b))), b);
            std::string one(1, static_cast<char>(b));
            EXPECT_EQ(FromUtf8(ToUtf8(one, cp), cp), one) << b;
        }
    }
}

TEST(CodePage, CyrillicAlphabetMatchesBetweenPages) {
    // А..я and Ё ё carry over between 866 and 1251 both ways.
    std::string oem;
    for (int b = 0x80; b <= 0xAF; ++b) oem += static_cast<char>(b);
    for (int b = 0xE0; b <= 0xF1; ++b) oem += static_cast<char>(b);
    std::string ansi = oem;
    // The conversion works in place and byte for byte, so the string keeps its length and the
    // reverse call below can run on the same buffer.
    OemToAnsi(ansi.data(), ansi.size());
    EXPECT_EQ(ansi, W1251("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
                          "рстуфхцчшщъыьэюяЁё"));
    AnsiToOem(ansi.data(), ansi.size());
    EXPECT_EQ(ansi, oem);
}

TEST(CodePage, MissingCharactersAndBrokenUtf8BecomeQuestionMarks) {
    std::string box("\xC4", 1);  // a box-drawing line of 866, absent from 1251
    OemToAnsi(box.data(), box.size());
    EXPECT_EQ(box, "?");
    // The three-byte sequence yields a single '?', not one per byte, and the ASCII on both sides
    // passes through.
    EXPECT_EQ(FromUtf8("a\xE4\xB8\xADz"), "a?z");  // CJK character
    EXPECT_EQ(FromUtf8("a\xD0"), "a?");            // truncated sequence
    EXPECT_EQ(FromUtf8("\xFF"
                       "b"),
              "?b");
    // W1251 output read back by ToUtf8 with its default page gives the same UTF-8, so the two
    // helpers agree on the page.
    EXPECT_EQ(ToUtf8(W1251("Привет")), "Привет");
}

}  // namespace
}  // namespace koldar
