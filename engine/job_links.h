// The list operations of job preparation that need no database: the main
// table of a source query, the links from source key columns to the
// destination columns they fill, and the columns of OnChange commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/field_lists.h"
#include "profile/model.h"

namespace koldar {

// For every key column of the source list: nRefKind 6 (7 for the subtable),
// nRefIndex the destination column filled from it, strValue that column's
// name. Fails with code 85 naming the first source key column that no
// destination column is filled from.
bool LinkSourceKeysToDestination(FieldList& arrSource, const FieldList& arrDest, bool bSubtable, std::string& strError);

// nFlag 3 on every destination column that has an OnChange command; a
// column that already has a flag fails with code 95.
bool MarkChangeCommandColumns(FieldList& arrDest, const std::vector<_CMD_INFO>& arrCommands, std::string& strError);

// The main table of a source query: "select x.* ..." gives x, otherwise the
// token after the first "from". Fails with code 38.
bool FindMainTable(std::string_view strQuery, std::string& strTable, std::string& strError);

}  // namespace koldar
