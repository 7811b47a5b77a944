// UTF-8 inside the program: well-formedness, lengths, case folding that keeps
// the length in bytes, the conversions into the files' code pages and the
// job's text conversion.
#include "values/text_utf8.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "values/codepage.h"

namespace koldar {
namespace {

struct Utf8Case {
    const char* szName;
    std::string text;
    bool bValid;
    size_t nBadAt;  // where the first byte that is no UTF-8 is
};

const Utf8Case kUtf8Cases[] = {
    {"empty", "", true, 0},
    {"ascii", "abc", true, 0},
    {"cyrillic", "Привет, Ёж", true, 0},
    {"four bytes", "a😀", true, 0},
    {"last of the plane", "\xEF\xBF\xBF", true, 0},
    {"last code point", "\xF4\x8F\xBF\xBF", true, 0},
    {"long ascii runs", std::string(17, 'a') + "é" + std::string(9, 'b'), true, 0},
    {"overlong two bytes", "\xC0\xAF", false, 0},
    {"overlong C1", "a\xC1\xBF", false, 1},
    {"overlong three bytes", "\xE0\x80\xAF", false, 0},
    {"overlong four bytes", "ab\xF0\x80\x80\xAF", false, 2},
    {"surrogate", "\xED\xA0\x80", false, 0},
    {"low surrogate", "xy\xED\xBF\xBF", false, 2},
    {"past U+10FFFF", "\xF4\x90\x80\x80", false, 0},
    {"lead byte F5", "\xF5\x80\x80\x80", false, 0},
    {"truncated at the end", "ab\xD0", false, 2},
    {"truncated three bytes", "\xE2\x82", false, 0},
    {"truncated before ascii", "\xE2\x82z", false, 0},
    {"lone continuation", "Я\x80", false, 2},
    {"byte FF after a run", std::string(16, 'a') + "\xFF", false, 16},
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Validity, FindsTheFirstBadByte) {
    const Utf8Case& c = GetParam();
    size_t nBadAt = 12345;
    EXPECT_EQ(IsUtf8(c.text, &nBadAt), c.bValid);
    if (!c.bValid) {
        EXPECT_EQ(nBadAt, c.nBadAt);
        // The byte the check stops at is the one the reader gives up on.
        size_t i = c.nBadAt;
        EXPECT_EQ(NextCodePoint(c.text, i), kBadUtf8);
        EXPECT_EQ(i, c.nBadAt + 1);  // one byte at a time past what is broken
    }
}

INSTANTIATE_TEST_SUITE_P(TextUtf8, Utf8Validity, ::testing::ValuesIn(kUtf8Cases), [](const auto& paramInfo) {
    std::string s = paramInfo.param.szName;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
});

TEST(TextUtf8, CodePointsAndLengths) {
    const std::string text = "aЖ€😀";
    size_t i = 0;
    EXPECT_EQ(NextCodePoint(text, i), U'a');
    EXPECT_EQ(NextCodePoint(text, i), U'Ж');
    EXPECT_EQ(NextCodePoint(text, i), U'€');
    EXPECT_EQ(NextCodePoint(text, i), U'😀');
    EXPECT_EQ(i, text.size());
    std::string back;
    for (char32_t u : {U'a', U'Ж', U'€', U'😀'}) AppendUtf8(back, u);
    EXPECT_EQ(back, text);

    const struct {
        std::string text;
        size_t nChars;
        size_t nPrefix2;  // bytes of the first two characters
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 2},
        {"Привет", 6, 4},
        {"é😀", 2, 6},
        {"a\xFF"
         "b",
         3, 2},  // a broken byte counts as one character
        {"\xD0", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8Length(c.text), c.nChars);
        EXPECT_EQ(Utf8Prefix(c.text, 2), c.nPrefix2);
        EXPECT_EQ(Utf8Prefix(c.text, 0), 0u);
        EXPECT_EQ(Utf8Prefix(c.text, 100), c.text.size());
    }
    EXPECT_EQ(CodePointName(U'é'), "U+00E9");
    EXPECT_EQ(CodePointName(U'😀'), "U+1F600");
}

TEST(TextUtf8, CaseFoldingKeepsTheLength) {
    const struct {
        std::string text, upper, lower;
    } cases[] = {
        {"abc XYZ 123_", "ABC XYZ 123_", "abc xyz 123_"},
        {"Ёлка и ёж", "ЁЛКА И ЁЖ", "ёлка и ёж"},
        {"Select код FROM Таблица", "SELECT КОД FROM ТАБЛИЦА", "select код from таблица"},
        {"ґанок Їжак єнот і", "ҐАНОК ЇЖАК ЄНОТ І", "ґанок їжак єнот і"},
        {"café École", "CAFÉ ÉCOLE", "café école"},
        {"× ÷ ß ÿ", "× ÷ ß ÿ", "× ÷ ß ÿ"},  // no case, or no one-byte form of it
        {"中 😀 №", "中 😀 №", "中 😀 №"},
        {"a\xFF"
         "b\xD0",
         "A\xFF"
         "B\xD0",
         "a\xFF"
         "b\xD0"},  // broken bytes stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToUpperText(c.text), c.upper);
        EXPECT_EQ(ToLowerText(c.text), c.lower);
        EXPECT_EQ(ToUpperText(c.text).size(), c.text.size());
        EXPECT_EQ(ToLowerText(c.text).size(), c.text.size());
    }
    EXPECT_TRUE(EqualNoCase("Колдар", "кОЛДАР"));
    EXPECT_TRUE(EqualNoCase("ЁЖ", "ёж"));
    EXPECT_TRUE(EqualNoCase("HKEY_Current_User", "hkey_current_user"));
    EXPECT_FALSE(EqualNoCase("е", "ё"));
    EXPECT_FALSE(EqualNoCase("ab", "abc"));
    EXPECT_FALSE(EqualNoCase("a\xFF", "A\xFE"));
}

TEST(TextUtf8, IntoTheCodePages) {
    const struct {
        CodePage cp;
        std::string utf8;
        bool bExact;
        std::string bytes;  // exact form, or the escaped one
        std::string strBad;
    } cases[] = {
        {CodePage::Win1251, "Привет, Ёж № €", true, "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB9 \x88", ""},
        {CodePage::Win1251, "café", false, "caf<U+00E9>", "\"é\" (U+00E9)"},
        {CodePage::Win1251, "a😀b", false, "a<U+1F600>b", "\"😀\" (U+1F600)"},
        {CodePage::Win1251,
         "a\xFF"
         "b",
         false, "a<0xFF>b", "0xFF"},
        {CodePage::Win1251, "\xC0\xAF", false, "<0xC0><0xAF>", "0xC0"},  // overlong: two broken bytes
        {CodePage::Win1251, "ok\xD0", false, "ok<0xD0>", "0xD0"},
        {CodePage::Oem866, "Привет ─", true, "\x8F\xE0\xA8\xA2\xA5\xE2 \xC4", ""},
        {CodePage::Oem866, "€", false, "<U+20AC>", "\"€\" (U+20AC)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        std::string out, strBad;
        EXPECT_EQ(FromUtf8Exact(c.utf8, c.cp, out, &strBad), c.bExact);
        if (c.bExact) {
            EXPECT_EQ(out, c.bytes);
            EXPECT_EQ(ToUtf8(out, c.cp), c.utf8);
        } else {
            EXPECT_EQ(strBad, c.strBad);
        }
        EXPECT_EQ(FromUtf8Escaped(c.utf8, c.cp), c.bytes);
    }
}

TEST(TextUtf8, JobConversionRoundTripsAndLeavesOtherCharactersAlone) {
    // Every character of one page goes to the character of its byte in the
    // other and back.
    std::string ansi, oem;
    for (int b = 1; b < 256; ++b) {
        AppendUtf8(ansi, ToUnicode(CodePage::Win1251, static_cast<unsigned char>(b)));
        AppendUtf8(oem, ToUnicode(CodePage::Oem866, static_cast<unsigned char>(b)));
    }
    EXPECT_EQ(OemToAnsiText(ansi), oem);
    EXPECT_EQ(AnsiToOemText(oem), ansi);
    EXPECT_EQ(AnsiToOemText(OemToAnsiText("Съешь ещё")), "Съешь ещё");
    EXPECT_EQ(OemToAnsiText(AnsiToOemText("Съешь ещё")), "Съешь ещё");
    // Outside both pages: as it is, both ways.
    for (const std::string text : {"é", "中", "😀", "ÿ", "a\xFF"}) {
        EXPECT_EQ(OemToAnsiText(text), text);
        EXPECT_EQ(AnsiToOemText(text), text);
    }
}

TEST(TextUtf8, FilesThatLookLikeUtf8) {
    const struct {
        std::string bytes;
        bool bUtf8;
    } cases[] = {
        {"", false},
        {"only ascii\r\n", false},  // both at once: taken as Windows-1251
        {W1251("Привет\r\n"), false},
        {"Привет\r\n", true},
        {"\xEF\xBB\xBF"
         "ascii",
         true},  // a byte order mark says so
        {"Привет\xFF", false},
        {"\xC0\xAF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes), c.bUtf8) << c.bytes;
}

// The fast check of fetched texts agrees with the decoder on every byte
// string: random mixes of ASCII, lead bytes, continuation bytes and the
// boundaries of the ranges (E0 A0, ED 9F, F0 90, F4 8F and one past each).
TEST(TextUtf8, FastCheckAgreesWithTheDecoder) {
    const unsigned char kBytes[] = {'a',  ' ',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                    0xD0, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    unsigned nSeed = 12345;
    for (int nCase = 0; nCase < 200000; ++nCase) {
        std::string text;
        nSeed = nSeed * 1103515245u + 12345u;
        const size_t nLen = (nSeed >> 16) % 12;
        for (size_t k = 0; k < nLen; ++k) {
            nSeed = nSeed * 1103515245u + 12345u;
            text += static_cast<char>(kBytes[(nSeed >> 16) % sizeof kBytes]);
        }
        size_t nExpectedBad = std::string::npos;
        for (size_t i = 0; i < text.size();) {
            const size_t nAt = i;
            if (NextCodePoint(text, i) == kBadUtf8) {
                nExpectedBad = nAt;
                break;
            }
        }
        size_t nBad = std::string::npos;
        const bool bOk = IsUtf8(text, &nBad);
        ASSERT_EQ(bOk, nExpectedBad == std::string::npos) << testing::PrintToString(text);
        if (!bOk) {
            ASSERT_EQ(nBad, nExpectedBad) << testing::PrintToString(text);
        }
    }
}

}  // namespace
}  // namespace koldar
