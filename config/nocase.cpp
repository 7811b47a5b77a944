/*
 * Folds the letters of single-byte Cyrillic text to lower case byte by byte, so texts can be
 * compared without regard to letter case.
 */
#include "config/nocase.h"

namespace koldar {

unsigned char FoldCase1251(unsigned char ch) {
    // Latin capitals move up by 32 to their small letters.
    if (ch >= 'A' && ch <= 'Z') return static_cast<unsigned char>(ch + ('a' - 'A'));
    if (ch >= 0xC0 && ch <= 0xDF) return static_cast<unsigned char>(ch + 0x20);  // А..Я
    // Capitals outside the contiguous block map to their listed partners; every other byte comes
    // back unchanged.
    switch (ch) {
        case 0x80: return 0x90;  // Ђ
        case 0x81: return 0x83;  // Ѓ
        case 0x8A: return 0x9A;  // Љ
        case 0x8C: return 0x9C;  // Њ
        case 0x8D: return 0x9D;  // Ќ
        case 0x8E: return 0x9E;  // Ћ
        case 0x8F: return 0x9F;  // Џ
        case 0xA1: return 0xA2;  // Ў
        case 0xA3: return 0xBC;  // Ј
        case 0xA5: return 0xB4;  // Ґ
        case 0xA8: return 0xB8;  // Ё
        case 0xAA: return 0xBA;  // Є
        case 0xAF: return 0xBF;  // Ї
        case 0xB2: return 0xB3;  // І
        case 0xBD: return 0xBE;  // Ѕ
        default: return ch;
    }
}

std::string FoldCase1251(std::string_view text) {
    std::string out(text);
    // One byte in, one byte out, so the result has the input's length.
    for (char& c : out) c = static_cast<char>(FoldCase1251(static_cast<unsigned char>(c)));
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Texts of different byte lengths never compare equal, since folding keeps lengths.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldCase1251(static_cast<unsigned char>(a[i])) != FoldCase1251(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace koldar
