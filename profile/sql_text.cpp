/*
 * Finds parameter references in SQL text. FindReferenceMarker locates the next marker character
 * and skips runs of colons. ReadToken splits the text into tokens. CheckSqlText first strips every
 * "?", then walks from marker to marker: it copies the text in between, turns each marker and name
 * into "?", and reads an optional parenthesised type part token by token.
 */
#include "profile/sql_text.h"

#include <exception>

#include "errors/errors.h"

namespace koldar {

namespace {

constexpr std::string_view kSingleTokens = "~!@#$%^&*(){}[].,;:+-=/><";
constexpr std::string_view kNameEnds = " \t\r\n*(){}[].,;:+-=/><";
constexpr std::string_view kMarkers = "^:&$~#!@";
constexpr int kErrEmpty = 3;       // "Пустое выражение"
constexpr int kErrParameter = 32;  // "Ошибка синтаксиса параметра:\n%1"

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Contains(std::string_view set, char c) { return c != '\0' && set.find(c) != std::string_view::npos; }

}  // namespace

bool IsNameEnd(char c) { return Contains(kNameEnds, c); }

bool IsReferenceMarker(char c) { return Contains(kMarkers, c); }

size_t FindReferenceMarker(std::string_view text, size_t nPos) {
    for (;;) {
        const size_t m = text.find_first_of(kMarkers, nPos);
        // A marker other than ":" is returned at once.
        if (m == std::string_view::npos || text[m] != ':') return m;
        size_t end = m;
        while (end < text.size() && text[end] == ':') ++end;
        // In "a :x" the single colon is returned; in "u::text" the run of two colons is skipped
        // and the search resumes after it.
        if (end - m == 1) return m;
        nPos = end;  // a cast: the whole run of colons is text
    }
}

std::ptrdiff_t ReadToken(std::string_view text, std::ptrdiff_t nPos, std::string& token) {
    token.clear();
    if (nPos < 0) return -1;  // lets callers chain reads past the end
    size_t i = static_cast<size_t>(nPos);
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) return -1;
    if (Contains(kSingleTokens, text[i])) {
        token.assign(1, text[i]);
        return static_cast<std::ptrdiff_t>(i + 1);
    }
    // Every non-blank name end is also a single token, so a word is never empty. Markers such as
    // "$" end no word, so "a$b" is one token.
    size_t end = i;
    while (end < text.size() && !IsNameEnd(text[end])) ++end;
    token.assign(text.substr(i, end - i));
    return static_cast<std::ptrdiff_t>(end);
}

bool CheckSqlText(std::string& strText, std::string& strError) {
    if (strText.empty()) {
        strError = GetErrorText(kErrEmpty);
        return false;
    }
    try {
        std::string work;
        work.reserve(strText.size());
        // Removing every "?" first means the only "?" in the result are replaced references.
        for (char c : strText)
            if (c != '?') work += c;

        // The result is built in one pass: text before a reference is copied,
        // the reference and its type part become "?".
        std::string out;
        out.reserve(work.size());
        const std::string_view text(work);
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t marker = FindReferenceMarker(text, pos);
            if (marker == std::string_view::npos) {
                out.append(text.substr(pos));
                break;
            }
            out.append(text.substr(pos, marker - pos));
            // Blanks after the marker are skipped, so ": x" names x. The name may be empty: "(:)"
            // becomes "(?)".
            size_t nameStart = marker + 1;
            while (nameStart < text.size() && IsBlank(text[nameStart])) ++nameStart;
            size_t nameEnd = nameStart;
            while (nameEnd < text.size() && !IsNameEnd(text[nameEnd])) ++nameEnd;
            const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
            out += '?';
            pos = nameEnd;

            std::string token;
            std::ptrdiff_t next = ReadToken(text, static_cast<std::ptrdiff_t>(nameEnd), token);
            // Without "(", pos stays at the name end, so the blank and the token just read are
            // copied as written.
            if (token != "(") continue;           // no type part
            // For ":n(VARCHAR,20)" the tokens are "(", "VARCHAR", ",", "20", ")". A fourth part
            // after decimals leaves "," where ")" is expected and fails.
            next = ReadToken(text, next, token);  // type word
            next = ReadToken(text, next, token);
            if (token == ",") {
                next = ReadToken(text, next, token);  // size
                next = ReadToken(text, next, token);
                if (token == ",") {
                    next = ReadToken(text, next, token);  // decimals
                    next = ReadToken(text, next, token);
                }
            }
            // The result is built in out and moved in only on success, so a failure leaves strText
            // unchanged.
            if (token != ")" || next < 0) {
                strError = GetErrorText(kErrParameter, name);
                return false;
            }
            // Resuming after ")" drops the whole type part from the output.
            pos = static_cast<size_t>(next);
        }
        strText = std::move(out);
        return true;
    } catch (const std::exception&) {
        strError = GetErrorText(kErrParameter);
        return false;
    }
}

}  // namespace koldar
