// A value packed into a few bytes, for rows kept in large numbers (the rows
// FULL is about to delete): the C type, NULL, and only the bytes of the
// value itself. Unpacked into a value of the same column, it is the value
// again, exactly.
#pragma once

#include <string>
#include <string_view>

#include "values/data_value.h"

namespace koldar {

// Appends the packed form of `value` to `out`.
void PackValue(std::string& out, const CDataValue& value);

// Reads one packed value from the front of `packed` (which moves past it)
// into `value`, a value of the column it was packed from. False when the
// bytes are not a packed value of that type.
bool UnpackValue(std::string_view& packed, CDataValue& value);

}  // namespace koldar
