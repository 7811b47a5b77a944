// Comparison of Windows-1251 texts without regard to letter case: Latin
// letters and the Cyrillic letters of the code page (with Ё/ё and the other
// letters of the 0x80..0xBF block) fold to their lower-case form.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// Lower-case form of one Windows-1251 byte.
unsigned char FoldCase1251(unsigned char ch);

// Lower-case form of a Windows-1251 text.
std::string FoldCase1251(std::string_view text);

// True when the two texts are equal apart from letter case.
bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace koldar
