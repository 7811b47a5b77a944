#include "profile/lookup.h"

#include "profile/text.h"

namespace koldar {

namespace {

constexpr std::string_view kKeyEnd = " \t\r\n.,:;()=";

// First occurrence of keyword followed directly by `mark`.
size_t FindKeywordWith(std::string_view text, std::string_view keyword, char mark) {
    std::string pattern(keyword);
    pattern += mark;
    return FindNoCase(text, pattern);
}

}  // namespace

bool FindParenValue(std::string_view text, std::string_view keyword, size_t& nStart, size_t& nEnd) {
    const size_t pos = FindKeywordWith(text, keyword, '(');
    if (pos == std::string_view::npos) return false;
    const size_t start = pos + keyword.size() + 1;
    // Walk the next "(" and the next ")" together: while an opening stands
    // before the current closing, that closing belongs to it and both move on.
    // Each pointer only moves forward, so this stays linear in the text.
    size_t close = text.find(')', start);
    size_t open = text.find('(', start);
    while (close != std::string_view::npos && open != std::string_view::npos && open < close) {
        open = text.find('(', open + 1);
        close = text.find(')', close + 1);
    }
    if (close == std::string_view::npos) return false;
    nStart = start;
    nEnd = close;
    return true;
}

bool GetParenValue(std::string_view text, std::string_view keyword, std::string& value) {
    size_t nStart = 0, nEnd = 0;
    if (!FindParenValue(text, keyword, nStart, nEnd)) return false;
    value.assign(Trim(text.substr(nStart, nEnd - nStart)));
    return true;
}

bool GetKeyValue(std::string_view text, std::string_view keyword, std::string& value) {
    const size_t pos = FindKeywordWith(text, keyword, '=');
    if (pos == std::string_view::npos) return false;
    const size_t start = pos + keyword.size() + 1;
    size_t end = text.find_first_of(kKeyEnd, start);
    if (end == std::string_view::npos) end = text.size();
    value.assign(text.substr(start, end - start));
    return true;
}

}  // namespace koldar
