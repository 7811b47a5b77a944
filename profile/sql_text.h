// References inside SQL texts and the token reader shared by the SQL scans.
// A reference is a marker character ("^", ":", "&", "$", "~", "#", "!", "@")
// followed by a name, optionally followed by a type part
// "(" type ["," size ["," decimals]] ")".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koldar {

// True for the characters that end a reference name or a word token: space,
// tab, CR, LF, "*", "(", ")", "{", "}", "[", "]", ".", ",", ";", ":", "+", "-",
// "=", "/", ">", "<".
bool IsNameEnd(char c);

// True for the marker characters of references in SQL texts.
bool IsReferenceMarker(char c);

// The position of the first reference marker at or after `nPos`, or npos.
// Two or more ":" in a row are a cast ("u::text"), never a marker: a
// parameter name never starts with ":".
size_t FindReferenceMarker(std::string_view text, size_t nPos);

// Reads the token at or after `nPos`: skips space, tab, CR and LF; one of
// "~!@#$%^&*(){}[].,;:+-=/><" is a token by itself, anything else runs up to
// the next name end. Returns the position after the token, or -1 when only
// blanks remain (`token` is then empty); a negative `nPos` also gives -1.
std::ptrdiff_t ReadToken(std::string_view text, std::ptrdiff_t nPos, std::string& token);

// Syntax check of the references of an SQL text. Removes every "?" of the
// text, then replaces every reference with its type part by "?"; a "::" cast
// stays as written. Fails on an
// empty text (error 3) or on a type part that is not closed by ")" after at
// most type, size and decimals (error 32 with the reference's name); the
// error text is then set and `strText` is left unchanged.
bool CheckSqlText(std::string& strText, std::string& strError);

}  // namespace koldar
