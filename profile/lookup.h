// The two element lookups of profile texts. Both match the keyword without
// regard to case and take its first occurrence anywhere in the text, also
// inside the value of another element. On a miss the output is left as it was.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// Parenthesised element: keyword, "(", value, ")". The value ends before the
// ")" that balances the "(" (parentheses only; quotes are not special) and is
// trimmed. Fails when the keyword + "(" or the balancing ")" is missing.
bool GetParenValue(std::string_view text, std::string_view keyword, std::string& value);

// The same, also giving the positions of the raw (untrimmed) value in `text`:
// it runs from `nStart` up to, not including, the balancing ")" at `nEnd`.
bool FindParenValue(std::string_view text, std::string_view keyword, size_t& nStart, size_t& nEnd);

// Key element: keyword, "=", value. The value ends before the first of space,
// tab, CR, LF, ".", ",", ":", ";", "(", ")", "=" or at the end of the text; it
// may be empty. Fails when the keyword + "=" is missing.
bool GetKeyValue(std::string_view text, std::string_view keyword, std::string& value);

}  // namespace koldar
