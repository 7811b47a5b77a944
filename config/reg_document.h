// The text form of the settings store: a registry export a person can read
// and edit. One bracketed key path per section, then one line per value:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Koldar\3.3\Config\options]
//   "DirLog"="/var/log/koldar/"
//   "WriteOpr"=dword:00000001
//
// Key paths and value names match without regard to case. Inside quoted
// texts a backslash, a quote, CR, LF and the zero byte are escaped (\\ \" \r
// \n \0). Lines the reader does not understand are kept as they are and
// written back unchanged, so a hand edit that went wrong is never lost by the
// program's next write. Every text is Windows-1251; lines end in CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace koldar {

enum class RegKind {
    String,  // "Name"="text"
    Dword,   // "Name"=dword:0000000a
    Other,   // a value of another kind ("Name"=hex:...), kept as written
    Line,    // a line that is no value (comment, broken line), kept as written
};

struct _REG_VALUE {
    RegKind nKind = RegKind::String;
    std::string strName;  // empty for RegKind::Line
    std::string strText;  // String: the text; Other: what follows "="; Line: the line
    uint32_t nDword = 0;
};

struct _REG_KEY {
    std::string strPath;  // full path with the root: HKEY_LOCAL_MACHINE\Software\...
    std::vector<_REG_VALUE> arrValues;
};

struct _REG_DOCUMENT {
    std::vector<std::string> arrPreamble;  // lines before the first section, kept
    std::vector<_REG_KEY> arrKeys;
};

// Reads as much of `text` as it can; never fails. A later value of the same
// name in the same key replaces an earlier one; repeated sections merge.
_REG_DOCUMENT ParseRegDocument(std::string_view text);

// The file text of a document, lines ending in CR LF.
std::string FormatRegDocument(const _REG_DOCUMENT& doc);

// Quoted-text escaping used for names and texts (without the quotes).
std::string EscapeRegText(std::string_view text);

// Key of the document with that path (any case), or null.
const _REG_KEY* FindRegKey(const _REG_DOCUMENT& doc, std::string_view strPath);
_REG_KEY& FindOrAddRegKey(_REG_DOCUMENT& doc, std::string_view strPath);

// Value of the key with that name (any case), or null; never a Line entry.
const _REG_VALUE* FindRegValue(const _REG_KEY& key, std::string_view strName);

// Sets a value; an existing value of that name keeps its spelling and place.
void SetRegValue(_REG_KEY& key, const _REG_VALUE& value);

// Removes the key and every key below it; true when anything was removed.
bool DeleteRegKeyTree(_REG_DOCUMENT& doc, std::string_view strPath);

// A key path with its separators tidied: no leading, trailing or doubled
// backslashes.
std::string NormalizeRegPath(std::string_view strPath);

}  // namespace koldar
