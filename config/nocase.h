// Comparison of the settings store's texts without regard to letter case:
// Latin letters and the Cyrillic letters fold to their lower-case form.
#pragma once

#include <string>
#include <string_view>

#include "values/text_utf8.h"

namespace koldar {

// Lower-case form of a text (same length in bytes).
inline std::string FoldCase(std::string_view text) { return ToLowerText(text); }

}  // namespace koldar
