// UTF-8, the one form of every text inside the program: data texts, the
// profile's texts, messages. Files and connections convert at their edges.
// Letter case is folded for ASCII and for the letters of Windows-1251 and
// Latin-1 only; a fold never changes a text's length in bytes, so positions
// found in a folded copy hold in the original.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "values/codepage.h"

namespace koldar {

constexpr char32_t kBadUtf8 = 0xFFFFFFFF;

// The code point starting at byte i, which moves past it; kBadUtf8 (moving
// one byte) where the bytes are no UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included).
char32_t NextCodePoint(std::string_view text, size_t& i);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t u);

// Whether the text is well-formed UTF-8; otherwise *pBadAt is the offset of
// the first byte that is not.
bool IsUtf8(std::string_view text, size_t* pBadAt = nullptr);

// Number of characters (a byte that is no UTF-8 counts as one).
size_t Utf8Length(std::string_view text);

// Byte length of the first nChars characters (the whole text when shorter).
size_t Utf8Prefix(std::string_view text, size_t nChars);

// Upper- and lower-case forms (same length in bytes).
std::string ToUpperText(std::string_view text);
std::string ToLowerText(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);

// A character in a readable form for messages: "U+00E9".
std::string CodePointName(char32_t u);

// The text in the code page. False when a character is missing from it or
// the text is no UTF-8; strBad then names the first such character.
bool FromUtf8Exact(std::string_view utf8, CodePage cp, std::string& out, std::string* pBad = nullptr);

// The text in the code page for a file people read: a character the code
// page lacks is written "<U+00E9>", a byte that is no UTF-8 "<0xFF>".
std::string FromUtf8Escaped(std::string_view utf8, CodePage cp = CodePage::Win1251);

// Text conversion of a job, defined on the code pages' byte forms: OEM to
// ANSI reads the Windows-1251 byte of each character as a byte of code page
// 866, ANSI to OEM the other way round. A character outside the code page it
// is read from stays as it is.
std::string OemToAnsiText(std::string_view utf8);
std::string AnsiToOemText(std::string_view utf8);

// Whether a file's bytes look like UTF-8 rather than Windows-1251: a byte
// order mark, or well-formed UTF-8 with at least one character past ASCII.
bool LooksLikeUtf8(std::string_view bytes);

}  // namespace koldar
