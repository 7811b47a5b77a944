#include "profile/text.h"

#include <cstdint>

namespace koldar {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i])) ++i;
    return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && IsWhite(text[n - 1])) --n;
    return text.substr(0, n);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

char ToUpper1251(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    if (b >= 0xE0)  // а..я
        return static_cast<char>(b - 32);
    if (b == 0xB8)  // ё
        return static_cast<char>(0xA8);
    return c;
}

char ToLower1251(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
    if (b >= 0xC0 && b <= 0xDF)  // А..Я
        return static_cast<char>(b + 32);
    if (b == 0xA8)  // Ё
        return static_cast<char>(0xB8);
    return c;
}

std::string ToUpper1251(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToUpper1251(c);
    return out;
}

std::string ToLower1251(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ToLower1251(c);
    return out;
}

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
    if (pattern.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (from >= text.size() || text.size() - from < pattern.size()) return std::string_view::npos;
    // Candidates are the next occurrences of the first character in either
    // case, found with the fast single-character search; each is checked and
    // only the one used is searched again, so the scan stays linear.
    const char upper = ToUpper1251(pattern[0]);
    const char lower = ToLower1251(pattern[0]);
    const size_t last = text.size() - pattern.size();
    size_t nextUpper = text.find(upper, from);
    size_t nextLower = upper == lower ? nextUpper : text.find(lower, from);
    for (;;) {
        const size_t i = nextUpper < nextLower ? nextUpper : nextLower;
        if (i == std::string_view::npos || i > last) return std::string_view::npos;
        size_t k = 1;
        while (k < pattern.size() && ToUpper1251(text[i + k]) == ToUpper1251(pattern[k])) ++k;
        if (k == pattern.size()) return i;
        if (nextUpper == i) nextUpper = text.find(upper, i + 1);
        if (nextLower == i) nextLower = upper == lower ? nextUpper : text.find(lower, i + 1);
    }
}

int ParseInt32(std::string_view text) {
    text = TrimLeft(text);
    size_t i = 0;
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        if (n > INT32_MAX + int64_t{1}) n = INT32_MAX + int64_t{1};  // stays clamped, no overflow
    }
    if (bNegative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    return static_cast<int>(n);
}

}  // namespace koldar
