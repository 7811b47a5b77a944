/*
 * Builds the dialect statements declared in db/dialect.h as plain text. Each function checks one
 * flag of DataSourceTraits and returns an empty string when that flag is clear, which tells the
 * caller the statement does not exist. No state is kept, and the names and expressions are pasted
 * in exactly as given.
 */
#include "db/dialect.h"

#include "db/connect_info.h"

namespace koldar {

std::string DeclareHeldCursor(const DataSourceTraits& traits, std::string_view strName, std::string_view strSelect) {
    if (!traits.bServerCursorScan) return {};
    // The cursor name and the select are inserted unquoted, so the caller must pass them ready to
    // run.
    return "declare " + std::string(strName) + " no scroll cursor with hold for " + std::string(strSelect);
}

std::string FetchFromCursor(const DataSourceTraits& traits, std::string_view strName, size_t nRows) {
    if (!traits.bServerCursorScan) return {};
    return "fetch forward " + std::to_string(nRows) + " from " + std::string(strName);
}

std::string CloseCursor(const DataSourceTraits& traits, std::string_view strName) {
    if (!traits.bServerCursorScan) return {};
    return "close " + std::string(strName);
}

// With bTransaction, "set local" lasts only until the transaction ends; without it, the setting
// stays for the session until SerialPlansOff resets it.
std::string SerialPlans(const DataSourceTraits& traits, bool bTransaction) {
    if (!traits.bParallelWorkers) return {};
    return bTransaction ? "set local max_parallel_workers_per_gather = 0" : "set max_parallel_workers_per_gather = 0";
}

std::string SerialPlansOff(const DataSourceTraits& traits) {
    if (!traits.bParallelWorkers) return {};
    return "reset max_parallel_workers_per_gather";
}

std::string StoredAsInteger(const DataSourceTraits& traits, std::string_view strExpr, bool bNull) {
    if (!traits.bLooseTypes) return {};
    // Example: with strExpr x and bNull, the text is typeof(x) in ('integer','null'); without
    // bNull, it is typeof(x)='integer'.
    return "typeof(" + std::string(strExpr) + (bNull ? ") in ('integer','null')" : ")='integer'");
}

}  // namespace koldar
