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

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
    if (pattern.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (from >= text.size() || text.size() - from < pattern.size()) return std::string_view::npos;
    bool bAscii = true;
    for (char c : pattern) bAscii = bAscii && static_cast<unsigned char>(c) < 0x80;
    if (!bAscii) {
        // Folding keeps every byte in its place, so the position found in the
        // folded copy is the text's own.
        const std::string strText = ToUpperText(text.substr(from));
        const size_t i = strText.find(ToUpperText(pattern));
        return i == std::string::npos ? std::string_view::npos : from + i;
    }
    // Candidates are the next occurrences of the first character in either
    // case, found with the fast single-character search; each is checked and
    // only the one used is searched again, so the scan stays linear. An ASCII
    // letter only ever matches an ASCII byte.
    const auto upper1 = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const auto lower1 = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    const char upper = upper1(pattern[0]);
    const char lower = lower1(pattern[0]);
    const size_t last = text.size() - pattern.size();
    size_t nextUpper = text.find(upper, from);
    size_t nextLower = upper == lower ? nextUpper : text.find(lower, from);
    for (;;) {
        const size_t i = nextUpper < nextLower ? nextUpper : nextLower;
        if (i == std::string_view::npos || i > last) return std::string_view::npos;
        size_t k = 1;
        while (k < pattern.size() && upper1(text[i + k]) == upper1(pattern[k])) ++k;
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
