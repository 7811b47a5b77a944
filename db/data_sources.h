// The names of the ODBC data sources the driver manager knows, for the
// data-source boxes of the profile card.
#pragma once

#include <string>
#include <vector>

namespace koldar {

// Longest data-source name kept; a longer one is cut to this many bytes.
constexpr size_t kMaxDsnName = 31;

// Every data source of the driver manager (user and system alike) in the
// order it reports them. Empty when no ODBC environment can be opened.
std::vector<std::string> ListDataSources();

}  // namespace koldar
