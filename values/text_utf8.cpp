/*
 * Decodes and encodes UTF-8, validates it, counts and slices characters, folds letter case and
 * converts between UTF-8 and single-byte code pages. ForEachCharacter drives the conversions: it
 * walks the text with NextCodePoint and hands each callback either a code point or kBadUtf8,
 * together with the bytes that character covers, so each malformed byte can be copied, named or
 * rejected instead of lost. The case maps only pair characters whose UTF-8 forms have equal
 * length, which keeps MapText's output byte-aligned with its input. IsUtf8 is a separate fast
 * validator that does not decode.
 */
#include "values/text_utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace koldar {
namespace {

// Examples: U+044F я becomes U+042F Я (minus 0x20); U+0451 ё becomes U+0401 Ё (minus 0x50);
// Latin-1 0xE0..0xFE move down 0x20 except 0xF7 ÷. 0xFF ÿ and 0xDF ß stay as they are.
char32_t UpperOf(char32_t u) {
    if (u >= 'a' && u <= 'z') return u - 32;
    if (u < 0x80) return u;
    if (u >= 0x430 && u <= 0x44F) return u - 0x20;  // а..я
    if (u >= 0x450 && u <= 0x45F) return u - 0x50;  // ѐ..џ (ё, ђ, ѓ, є, ѕ, і, ї, ј, љ, њ, ћ, ќ, ў)
    if (u == 0x491) return 0x490;                   // ґ
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return u - 0x20;
    return u;
}

// The mirror of UpperOf: 0xD7 × is skipped, and 0x400..0x40F go up 0x50.
char32_t LowerOf(char32_t u) {
    if (u >= 'A' && u <= 'Z') return u + 32;
    if (u < 0x80) return u;
    if (u >= 0x410 && u <= 0x42F) return u + 0x20;
    if (u >= 0x400 && u <= 0x40F) return u + 0x50;
    if (u == 0x490) return 0x491;
    if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return u + 0x20;
    return u;
}

// Calls fn(u, bytes) for each character of the text in turn: its code
// point (kBadUtf8 for a byte that is no UTF-8) and its bytes. The walk ends
// early when fn returns false; the result says whether it went to the end.
template <typename Fn>
bool ForEachCharacter(std::string_view text, Fn fn) {
    // NextCodePoint always advances by at least one byte, so the loop ends.
    size_t i = 0;
    while (i < text.size()) {
        const size_t nAt = i;
        const char32_t u = NextCodePoint(text, i);
        if (!fn(u, text.substr(nAt, i - nAt))) return false;
    }
    return true;
}

// Names only the first byte; for kBadUtf8 the slice is exactly one byte, e.g. "0xFF".
std::string ByteName(std::string_view bytes) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[0])));
    return sz;
}

template <typename Map>
std::string MapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    ForEachCharacter(text, [&](char32_t u, std::string_view bytes) {
        // A malformed byte is copied unchanged, so the output has the input's byte length.
        if (u == kBadUtf8) out += bytes;
        else AppendUtf8(out, map(u));
        return true;
    });
    return out;
}

}  // namespace

// Requires i < text.size().
char32_t NextCodePoint(std::string_view text, size_t& i) {
    const size_t n = text.size();
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int nExtra = 0;
    char32_t u = 0;
    char32_t nMin = 0;
    // Lead bytes 0xC0, 0xC1 (which could only start overlong forms), continuation bytes 0x80..0xBF
    // and 0xF5..0xFF all fall to the final else.
    if (c >= 0xC2 && c <= 0xDF) {
        nExtra = 1;
        u = c & 0x1F;
        nMin = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        nExtra = 2;
        u = c & 0x0F;
        nMin = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        nExtra = 3;
        u = c & 0x07;
        nMin = 0x10000;
    } else {
        ++i;
        return kBadUtf8;
    }
    // The last continuation byte would sit at i + nExtra; e.g. a lone "\xC3" at the end, with i =
    // 0 and n = 1, is bad.
    if (i + nExtra >= n) {
        ++i;
        return kBadUtf8;
    }
    for (int k = 1; k <= nExtra; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[i + k]);
        // Only the lead byte is consumed, so the next call starts at the byte that broke the
        // sequence, which may begin a valid character.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return kBadUtf8;
        }
        u = (u << 6) | (cc & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800 (overlong); ED
    // A0 80 is 0xD800, a surrogate; F4 90 80 80 is 0x110000.
    if (u < nMin || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) {
        ++i;
        return kBadUtf8;
    }
    i += nExtra + 1;
    return u;
}

// The byte count follows from thresholds; e.g. U+0416 is below 0x800, giving 0xC0|0x10 = 0xD0 and
// 0x80|0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

bool IsUtf8(std::string_view text, size_t* pBadAt) {
    // Every fetched text passes here: ASCII is taken eight bytes at a time,
    // and a character of two to four bytes is checked in place (the ranges
    // of RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            // After an ASCII byte, eight-byte words with no high bit set are skipped whole; the
            // first word with one drops back to byte-by-byte checks.
            while (i + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, p + i, sizeof w);
                if (w & 0x8080808080808080ULL) break;
                i += 8;
            }
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                i += 2;
                continue;
            }
        } else if (c >= 0xE0 && c <= 0xEF) {
            if (i + 2 < n) {
                const unsigned c1 = p[i + 1];
                // The second byte's range is narrowed: after E0 it must be at least A0 (no
                // overlong forms), after ED at most 9F (no surrogates).
                const unsigned nLow = c == 0xE0 ? 0xA0 : 0x80;
                const unsigned nHigh = c == 0xED ? 0x9F : 0xBF;
                if (c1 >= nLow && c1 <= nHigh && (p[i + 2] & 0xC0) == 0x80) {
                    i += 3;
                    continue;
                }
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            if (i + 3 < n) {
                const unsigned c1 = p[i + 1];
                // After F0 the second byte must be at least 90 (no overlong forms), after F4 at
                // most 8F (nothing past U+10FFFF).
                const unsigned nLow = c == 0xF0 ? 0x90 : 0x80;
                const unsigned nHigh = c == 0xF4 ? 0x8F : 0xBF;
                if (c1 >= nLow && c1 <= nHigh && (p[i + 2] & 0xC0) == 0x80 && (p[i + 3] & 0xC0) == 0x80) {
                    i += 4;
                    continue;
                }
            }
        }
        // Reached for a bad lead byte, a bad continuation or a sequence cut off at the end; the
        // offset is that of the lead byte.
        if (pBadAt) *pBadAt = i;
        return false;
    }
    return true;
}

size_t Utf8Length(std::string_view text) {
    size_t nChars = 0;
    // A malformed byte counts as one character, because NextCodePoint moves one byte past it.
    for (size_t i = 0; i < text.size(); ++nChars) {
        if (static_cast<unsigned char>(text[i]) < 0x80) ++i;
        else NextCodePoint(text, i);
    }
    return nChars;
}

size_t Utf8Prefix(std::string_view text, size_t nChars) {
    size_t i = 0;
    // Stops at the end of the text, so the result never exceeds its size; e.g. "Жx" with nChars 1
    // gives 2.
    for (size_t k = 0; k < nChars && i < text.size(); ++k) {
        if (static_cast<unsigned char>(text[i]) < 0x80) ++i;
        else NextCodePoint(text, i);
    }
    return i;
}

std::string ToUpperText(std::string_view text) { return MapText(text, UpperOf); }
std::string ToLowerText(std::string_view text) { return MapText(text, LowerOf); }

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Case folding keeps byte length, so texts of different lengths can never match.
    if (a.size() != b.size()) return false;
    // Equal bytes return before any folded copies are built.
    return a == b || ToUpperText(a) == ToUpperText(b);
}

std::string CodePointName(char32_t u) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "U+%04X", static_cast<unsigned>(u));
    return sz;
}

bool FromUtf8Exact(std::string_view utf8, CodePage cp, std::string& out, std::string* pBad) {
    out.clear();
    out.reserve(utf8.size());
    return ForEachCharacter(utf8, [&](char32_t u, std::string_view bytes) {
        // A negative result from FromUnicode means the code page has no byte for the character;
        // malformed input is handled the same way.
        const int b = u == kBadUtf8 ? -1 : FromUnicode(cp, u);
        if (b >= 0) {
            out += static_cast<char>(b);
            return true;
        }
        // On failure, out keeps the bytes converted before the failing character.
        if (pBad) *pBad = u == kBadUtf8 ? ByteName(bytes) : "\"" + std::string(bytes) + "\" (" + CodePointName(u) + ")";
        return false;
    });
}

std::string FromUtf8Escaped(std::string_view utf8, CodePage cp) {
    std::string out;
    out.reserve(utf8.size());
    ForEachCharacter(utf8, [&](char32_t u, std::string_view bytes) {
        const int b = u == kBadUtf8 ? -1 : FromUnicode(cp, u);
        if (b >= 0) out += static_cast<char>(b);
        else if (u == kBadUtf8) out += "<" + ByteName(bytes) + ">";
        else out += "<" + CodePointName(u) + ">";
        return true;
    });
    return out;
}

namespace {

// The byte a character has in cpFrom is read as a byte of cpTo and written again as UTF-8;
// characters with no byte in cpFrom, and malformed bytes, are copied unchanged.
std::string ReadAs(std::string_view utf8, CodePage cpFrom, CodePage cpTo) {
    std::string out;
    out.reserve(utf8.size());
    ForEachCharacter(utf8, [&](char32_t u, std::string_view bytes) {
        const int b = u == kBadUtf8 ? -1 : FromUnicode(cpFrom, u);
        if (b < 0) out += bytes;
        else AppendUtf8(out, ToUnicode(cpTo, static_cast<unsigned char>(b)));
        return true;
    });
    return out;
}

}  // namespace

std::string OemToAnsiText(std::string_view utf8) { return ReadAs(utf8, CodePage::Win1251, CodePage::Oem866); }
std::string AnsiToOemText(std::string_view utf8) { return ReadAs(utf8, CodePage::Oem866, CodePage::Win1251); }

bool LooksLikeUtf8(std::string_view bytes) {
    // A byte order mark alone is enough, even if the rest is not valid UTF-8.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return true;
    bool bWide = false;
    for (unsigned char c : bytes)
        if (c >= 0x80) {
            bWide = true;
            break;
        }
    // Pure ASCII gives false, since it reads the same under both encodings.
    return bWide && IsUtf8(bytes);
}

}  // namespace koldar
