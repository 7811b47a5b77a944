/*
 * Parses and writes text documents in the registry export format: a header, preamble lines, then
 * bracketed key paths followed by quoted name=value lines. Each key keeps its values in file
 * order, and lines that are no value are kept as Line entries, so the document can be written back
 * with them. Lookups of keys and values ignore letter case through EqualNoCase, and key paths are
 * normalized before every comparison.
 */
#include "config/reg_document.h"

#include <cstdio>

#include "config/nocase.h"

namespace koldar {
namespace {

constexpr std::string_view kHeader = "REGEDIT4";

// Trailing carriage returns are dropped too, which removes the "\r" that SplitLines leaves on CRLF
// lines.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads a quoted text starting at s[pos] == '"'; on success `pos` is just
// after the closing quote.
bool ReadQuoted(std::string_view s, size_t& pos, std::string& out) {
    // An unterminated text fails, including one that ends in a lone backslash.
    if (pos >= s.size() || s[pos] != '"') return false;
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (++i >= s.size()) return false;
            switch (s[i]) {
                case 'r': out += '\r'; break;
                case 'n': out += '\n'; break;
                case '0': out += '\0'; break;
                default: out += s[i]; break;  // \\, \" and anything else: the character itself
            }
            continue;
        }
        out += c;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ParseDword(std::string_view s, uint32_t& out) {
    // At most eight hex digits, so the value always fits in 32 bits; "dword:" with nothing after
    // it fails.
    if (s.empty() || s.size() > 8) return false;
    uint32_t n = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        n = (n << 4) | static_cast<uint32_t>(d);
    }
    out = n;
    return true;
}

// Parses one value line; false when the line is no value.
bool ParseValueLine(std::string_view line, _REG_VALUE& value) {
    size_t pos = 0;
    if (!ReadQuoted(line, pos, value.strName)) return false;
    std::string_view rest = Trim(line.substr(pos));
    if (rest.empty() || rest.front() != '=') return false;
    rest = Trim(rest.substr(1));
    if (!rest.empty() && rest.front() == '"') {
        size_t p = 0;
        if (!ReadQuoted(rest, p, value.strText)) return false;
        // Anything but spaces after the closing quote makes the line no value.
        if (!Trim(rest.substr(p)).empty()) return false;
        value.nKind = RegKind::String;
        return true;
    }
    constexpr std::string_view kDword = "dword:";
    if (rest.size() >= kDword.size() && EqualNoCase(rest.substr(0, kDword.size()), kDword)) {
        if (!ParseDword(Trim(rest.substr(kDword.size())), value.nDword)) return false;
        value.nKind = RegKind::Dword;
        return true;
    }
    // A name with "=" and nothing after it is no value, so the line is kept as a Line.
    if (rest.empty()) return false;
    // Any other right side is kept raw as Other and written back unchanged.
    value.nKind = RegKind::Other;
    value.strText = std::string(rest);
    return true;
}

void AddValue(_REG_KEY& key, _REG_VALUE&& value) {
    // Line entries carry no name, so they are always appended.
    if (value.nKind == RegKind::Line) {
        key.arrValues.push_back(std::move(value));
        return;
    }
    for (auto& v : key.arrValues) {
        if (v.nKind != RegKind::Line && EqualNoCase(v.strName, value.strName)) {
            // A later value of the same name replaces the earlier one in its position, taking the
            // later spelling of the name.
            v = std::move(value);
            return;
        }
    }
    key.arrValues.push_back(std::move(value));
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // A final newline adds no empty line; carriage returns stay for Trim.
        size_t nl = text.find('\n');
        if (nl == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    return lines;
}

}  // namespace

std::string NormalizeRegPath(std::string_view strPath) {
    std::string out;
    for (char c : strPath) {
        // Leading and repeated backslashes are dropped, then trailing ones. Example: "\A\\B\"
        // becomes "A\B".
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// Inverse of ReadQuoted for the five escaped characters.
std::string EscapeRegText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default: out += c; break;
        }
    }
    return out;
}

_REG_DOCUMENT ParseRegDocument(std::string_view text) {
    _REG_DOCUMENT doc;
    _REG_KEY* pKey = nullptr;
    std::vector<std::string_view> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = Trim(lines[i]);
        if (line.empty()) continue;
        // A header is skipped only before any key or preamble line; a later header line is kept as
        // text.
        if (!pKey && doc.arrKeys.empty() && doc.arrPreamble.empty() &&
            (line == kHeader || line == "Windows Registry Editor Version 5.00"))
            continue;
        // A "[-" line is not taken as a key and "[]" is too short; these, like a path of only
        // backslashes, fall through and are kept as text.
        if (line.front() == '[' && line.back() == ']' && line.size() > 2 && line[1] != '-') {
            std::string strPath = NormalizeRegPath(line.substr(1, line.size() - 2));
            if (!strPath.empty()) {
                // Adding a key can move the vector's elements; pKey is taken anew from each call,
                // so it never points at a moved key.
                pKey = &FindOrAddRegKey(doc, strPath);
                continue;
            }
        }
        _REG_VALUE value;
        if (pKey && ParseValueLine(line, value)) {
            // Values of other kinds may go on over several lines ending in "\".
            while (value.nKind == RegKind::Other && !value.strText.empty() && value.strText.back() == '\\' &&
                   i + 1 < lines.size()) {
                // Example: "hex:01,\" followed by "  02" becomes "hex:01,\", CRLF, two spaces,
                // "02", which FormatRegDocument writes back as two lines.
                value.strText += "\r\n  ";
                value.strText += Trim(lines[++i]);
            }
            AddValue(*pKey, std::move(value));
            continue;
        }
        // Lines before the first key go to the preamble.
        if (!pKey) {
            doc.arrPreamble.emplace_back(line);
        } else {
            value = _REG_VALUE{RegKind::Line, {}, std::string(line), 0};
            AddValue(*pKey, std::move(value));
        }
    }
    return doc;
}

std::string FormatRegDocument(const _REG_DOCUMENT& doc) {
    std::string out;
    // The output always starts with REGEDIT4, whichever of the two accepted headers was read, and
    // uses CRLF line ends.
    out += kHeader;
    out += "\r\n\r\n";
    for (const auto& line : doc.arrPreamble) {
        out += line;
        out += "\r\n";
    }
    if (!doc.arrPreamble.empty()) out += "\r\n";
    for (const auto& key : doc.arrKeys) {
        out += '[';
        out += key.strPath;
        out += "]\r\n";
        for (const auto& v : key.arrValues) {
            if (v.nKind == RegKind::Line) {
                out += v.strText;
                out += "\r\n";
                continue;
            }
            out += '"';
            out += EscapeRegText(v.strName);
            out += "\"=";
            switch (v.nKind) {
                case RegKind::String:
                    out += '"';
                    out += EscapeRegText(v.strText);
                    out += '"';
                    break;
                case RegKind::Dword: {
                    char buf[16];
                    // Example: 26 is written as "dword:0000001a".
                    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v.nDword));
                    out += buf;
                    break;
                }
                default: out += v.strText; break;
            }
            out += "\r\n";
        }
        // A blank line follows every key.
        out += "\r\n";
    }
    return out;
}

const _REG_KEY* FindRegKey(const _REG_DOCUMENT& doc, std::string_view strPath) {
    std::string path = NormalizeRegPath(strPath);
    for (const auto& key : doc.arrKeys)
        if (EqualNoCase(key.strPath, path)) return &key;
    return nullptr;
}

_REG_KEY& FindOrAddRegKey(_REG_DOCUMENT& doc, std::string_view strPath) {
    std::string path = NormalizeRegPath(strPath);
    for (auto& key : doc.arrKeys)
        if (EqualNoCase(key.strPath, path)) return key;
    // push_back may move the keys, so pointers and references from earlier lookups are invalid
    // once a key is added.
    doc.arrKeys.push_back(_REG_KEY{std::move(path), {}});
    return doc.arrKeys.back();
}

const _REG_VALUE* FindRegValue(const _REG_KEY& key, std::string_view strName) {
    for (const auto& v : key.arrValues)
        if (v.nKind != RegKind::Line && EqualNoCase(v.strName, strName)) return &v;
    return nullptr;
}

void SetRegValue(_REG_KEY& key, const _REG_VALUE& value) {
    for (auto& v : key.arrValues) {
        if (v.nKind != RegKind::Line && EqualNoCase(v.strName, value.strName)) {
            // The stored spelling of the name is kept; only kind, text and number come from the
            // new value.
            std::string strName = std::move(v.strName);
            v = value;
            v.strName = std::move(strName);
            return;
        }
    }
    key.arrValues.push_back(value);
}

bool DeleteRegKeyTree(_REG_DOCUMENT& doc, std::string_view strPath) {
    std::string path = NormalizeRegPath(strPath);
    // Subkeys are matched on the folded path plus "\", so removing "A\B" takes "a\b" and "a\b\c"
    // but leaves "A\BC".
    std::string folded = FoldCase(path) + '\\';
    size_t before = doc.arrKeys.size();
    std::erase_if(doc.arrKeys, [&](const _REG_KEY& key) {
        if (EqualNoCase(key.strPath, path)) return true;
        std::string k = FoldCase(key.strPath);
        return k.compare(0, folded.size(), folded) == 0;
    });
    // True when at least one key was removed.
    return doc.arrKeys.size() != before;
}

}  // namespace koldar
