// Small text helpers of the profile parsers: trimming, Windows-1251 case
// mapping and case-blind search. None of them throws or reads out of range.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koldar {

// White space of the profile texts: space, tab, CR, LF, vertical tab, form feed.
bool IsWhite(char c);

std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string_view Trim(std::string_view text);

// Case mapping of Windows-1251 letters (Latin and Cyrillic, Ё/ё included).
char ToUpper1251(char c);
char ToLower1251(char c);
std::string ToUpper1251(std::string_view text);
std::string ToLower1251(std::string_view text);

// Position of the first occurrence of `pattern` at or after `from`, letters
// compared without regard to case; std::string_view::npos when absent.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0);

// Decimal integer at the start of `text` (leading white space, optional sign,
// digits); 0 without digits, clamped to the 32-bit range.
int ParseInt32(std::string_view text);

}  // namespace koldar
