// The command table of a destination table or subtable (the value of
// TabCommands(...) / SubCommands(...)): "Event(SQL)" for the fixed events,
// "OnChange.column(SQL)" / "ReChange.column(SQL)" for the change events.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// Clears `arrCommands` and appends the fixed events 1 to 10 found (each at most
// once, in code order, keyword without regard to case), then every
// "OnChange." and then every "ReChange." command (exact case) in text order.
// False when a change marker has no "(" after it or its command no balancing
// ")" (error 36, 37 for the subtable); the array then holds what was parsed.
bool ParseCommands(std::string_view text, std::vector<_CMD_INFO>& arrCommands);

// The text the command page writes: the first row of each fixed event 1 to 10
// present, in code order, as keyword + "(" + command + ")" + CR LF; then every
// OnChange row and then every ReChange row in their order as
// "OnChange." + column + "(" + command + ")" + CR LF; trailing white space
// removed. Rows are told apart by nEvent and use strField and strCommand.
std::string ComposeCommands(const std::vector<_CMD_INFO>& arrCommands);

}  // namespace koldar
