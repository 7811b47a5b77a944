#pragma once

// The statements of a database's own dialect that the run needs beside the
// user's SQL and the program's portable statements: a server cursor read in
// steps, the planner's parallel workers turned off and on, and the test of
// a value's storage class. Each is chosen here by the destination's or
// source's traits (db/connect_info.h); engine/ writes none of them itself.
// Where the database has no such statement the text is empty and the caller
// goes without it.

#include <cstddef>
#include <string>
#include <string_view>

namespace koldar {

struct DataSourceTraits;

// A cursor of the server's over strSelect that needs no transaction and
// outlives commits (traits.bServerCursorScan), its next nRows rows, and its
// closing.
std::string DeclareHeldCursor(const DataSourceTraits& traits, std::string_view strName, std::string_view strSelect);
std::string FetchFromCursor(const DataSourceTraits& traits, std::string_view strName, size_t nRows);
std::string CloseCursor(const DataSourceTraits& traits, std::string_view strName);

// The planner's parallel workers off for the current transaction only
// (bTransaction) or for the session, and back to the session's setting
// (traits.bParallelWorkers).
std::string SerialPlans(const DataSourceTraits& traits, bool bTransaction);
std::string SerialPlansOff(const DataSourceTraits& traits);

// A condition true where the value of strExpr is stored as a whole number
// (bNull: or is NULL), for a database that keeps any value in any column
// (traits.bLooseTypes).
std::string StoredAsInteger(const DataSourceTraits& traits, std::string_view strExpr, bool bNull);

}  // namespace koldar
