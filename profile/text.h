// Small text helpers of the profile parsers: trimming and case-blind search
// (UTF-8 texts; case mapping in values/text_utf8.h). None of them throws or reads out of range.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "values/text_utf8.h"

namespace koldar {

// White space of the profile texts: space, tab, CR, LF, vertical tab, form feed.
bool IsWhite(char c);

std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
std::string_view Trim(std::string_view text);

// Position of the first occurrence of `pattern` at or after `from`, letters
// compared without regard to case; std::string_view::npos when absent.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0);

// Decimal integer at the start of `text` (leading white space, optional sign,
// digits); 0 without digits, clamped to the 32-bit range.
int ParseInt32(std::string_view text);

}  // namespace koldar
