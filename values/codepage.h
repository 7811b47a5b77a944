// The single-byte code pages of the program's files and of a job's text
// conversion: Windows-1251 (profiles, settings, protocol, message file) and
// the OEM code page 866. Texts inside the program are UTF-8
// (values/text_utf8.h); these tables convert at the files' edges.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace koldar {

enum class CodePage { Win1251, Oem866 };

// Unicode code point of one byte of the code page.
char32_t ToUnicode(CodePage cp, unsigned char byte);
// Byte of the code page for a code point, or -1 when the code page lacks it.
int FromUnicode(CodePage cp, char32_t u);

// UTF-8 to the code page; characters it lacks and broken sequences become '?'.
std::string FromUtf8(std::string_view utf8, CodePage cp = CodePage::Win1251);
// The code page to UTF-8.
std::string ToUtf8(std::string_view text, CodePage cp = CodePage::Win1251);

// In-place conversion of single-byte text between code page 866 and
// Windows-1251; a character the target lacks becomes '?'.
void OemToAnsi(char* text, size_t len);
void AnsiToOem(char* text, size_t len);

// The Windows-1251 bytes of a UTF-8 text, as a file of the program holds them.
inline std::string W1251(std::string_view utf8) { return FromUtf8(utf8, CodePage::Win1251); }

}  // namespace koldar
