// The parameter list of a profile (the body of PARAMETERS{...}): items
// "type code(title)[=default]" separated by ",".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// Clears `arrParams` and appends one parameter per item. False on an item
// without a space, "(" or ")" (the caller reports error 33); the array then
// holds the items parsed so far. An empty text is an empty list.
bool ParseParameters(std::string_view text, std::vector<_FLD_INFO>& arrParams);

// The text the parameters dialog writes: items "type code(title)" with
// "=default" when a default is given, joined by ","; CR LF goes before an item
// that would make its line longer than 80 characters. Uses strTypeName,
// strCode, strColumn and strValue.
std::string ComposeParameters(const std::vector<_FLD_INFO>& arrParams);

// Joins items that already carry their separators, breaking the line with
// CR LF before an item that would make the current line longer than 80
// characters (also before the first one). Shared with the field-map form.
std::string WrapItems(const std::vector<std::string>& arrItems);

}  // namespace koldar
