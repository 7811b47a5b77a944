// Single-byte code pages of the program's files: Windows-1251 (profiles,
// settings, protocol) and the OEM code page 866 (the text conversion of a job).
#include "values/codepage.h"

#include "values/text_utf8.h"

#include <array>

namespace koldar {
namespace {

// clang-format off: the tables keep eight bytes a line.
// Unicode code points of the bytes 0x80..0xFF. A byte the code page leaves
// undefined (0x98 in Windows-1251) keeps its own value, as Windows does.
constexpr std::array<char16_t, 128> kHigh1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Indexed by byte minus 0x80, like kHigh1251; HighTable picks between the two.
constexpr std::array<char16_t, 128> kHigh866 = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407,
    0x0457, 0x040E, 0x045E, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};
// clang-format on

const std::array<char16_t, 128>& HighTable(CodePage cp) { return cp == CodePage::Oem866 ? kHigh866 : kHigh1251; }

// Reverse map of one code page, built once: code point -> byte, 0 when absent.
struct ReverseMap {
    // Every code point below 0x10000 has a slot, so each map takes 64 KiB. Zero marks an absent
    // character without ambiguity, since only U+0000 is written as byte 0.
    std::array<unsigned char, 0x10000> bytes{};
    explicit ReverseMap(CodePage cp) {
        const auto& high = HighTable(cp);
        // ASCII maps to itself; the high bytes are filled in afterwards from the code page's
        // table.
        for (int i = 0; i < 128; ++i) bytes[i] = static_cast<unsigned char>(i);
        // Where two high bytes share a code point, the higher byte is written last and wins.
        for (int i = 0; i < 128; ++i) bytes[high[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const ReverseMap& Reverse(CodePage cp) {
    // Function-local statics: each map is built on first use, and C++ makes that initialisation
    // thread-safe.
    static const ReverseMap r1251(CodePage::Win1251);
    static const ReverseMap r866(CodePage::Oem866);
    return cp == CodePage::Oem866 ? r866 : r1251;
}

// Byte-to-byte tables between the two code pages; a character the target lacks becomes '?'.
struct CrossMap {
    std::array<unsigned char, 256> bytes{};
    CrossMap(CodePage from, CodePage to) {
        const ReverseMap& rev = Reverse(to);
        for (int b = 0; b < 256; ++b) {
            char32_t u = ToUnicode(from, static_cast<unsigned char>(b));
            // Code points from 0x10000 up cannot occur in either table, so they get 0 and become
            // '?'.
            unsigned char t = u < 0x10000 ? rev.bytes[u] : 0;
            // Byte 0 stays 0; every other byte whose character the target lacks becomes '?'.
            bytes[b] = (t == 0 && u != 0) ? static_cast<unsigned char>('?') : t;
        }
    }
};

}  // namespace

char32_t ToUnicode(CodePage cp, unsigned char byte) {
    // ASCII bytes are the same code points in both code pages.
    if (byte < 0x80) return byte;
    return HighTable(cp)[byte - 0x80];
}

int FromUnicode(CodePage cp, char32_t u) {
    if (u >= 0x10000) return -1;
    unsigned char b = Reverse(cp).bytes[u];
    // A zero from the map means absent, except for U+0000, which is byte 0.
    if (b == 0 && u != 0) return -1;
    return b;
}

std::string FromUtf8(std::string_view utf8, CodePage cp) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const char32_t u = NextCodePoint(utf8, i);
        // Each malformed sequence that NextCodePoint reports gives one '?', however many bytes
        // that call consumed.
        const int b = u == kBadUtf8 ? -1 : FromUnicode(cp, u);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

std::string ToUtf8(std::string_view text, CodePage cp) {
    std::string out;
    // High characters take two or three UTF-8 bytes; twice the input is reserved up front and the
    // string grows beyond it when needed.
    out.reserve(text.size() * 2);
    for (char ch : text) AppendUtf8(out, ToUnicode(cp, static_cast<unsigned char>(ch)));
    return out;
}

void OemToAnsi(char* text, size_t len) {
    // Built on the first call from the 1251 reverse map. Exactly len bytes are converted, so no
    // terminator is needed.
    static const CrossMap map(CodePage::Oem866, CodePage::Win1251);
    for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>(map.bytes[static_cast<unsigned char>(text[i])]);
}

void AnsiToOem(char* text, size_t len) {
    static const CrossMap map(CodePage::Win1251, CodePage::Oem866);
    // Works like OemToAnsi in the other direction, with its own map built on first use.
    for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>(map.bytes[static_cast<unsigned char>(text[i])]);
}

}  // namespace koldar
