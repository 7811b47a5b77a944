// Lookups in the field lists of a job (parameters, column lists, field
// maps) and the small list operations of job preparation. Names are
// compared without regard to case (Windows-1251 letters).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

using FieldList = std::vector<_FLD_INFO>;

// Index of the first parameter whose strCode equals strCode, or -1.
int FindParameter(const FieldList& arrParameters, std::string_view strCode);
// Index of the first entry whose strColumn equals strName, or -1.
int FindColumn(const FieldList& arrColumns, std::string_view strName);
// Index of the first entry that is filled from the source column strName:
// nRefKind 4 (5 for the subtable) and strValue equal to the name; or -1.
int FindFieldBySource(const FieldList& arrFields, bool bSubtable, std::string_view strName);

// For every key column of the source list: nRefKind 6 (7 for the subtable),
// nRefIndex the destination column filled from it, strValue that column's
// name. Fails with code 85 naming the first source key column that no
// destination column is filled from.
bool LinkSourceKeysToDestination(FieldList& arrSource, const FieldList& arrDest, bool bSubtable,
                                 std::string& strError);

// nFlag 3 on every destination column that has an OnChange command; a
// column that already has a flag fails with code 95.
bool MarkChangeCommandColumns(FieldList& arrDest, const std::vector<_CMD_INFO>& arrCommands,
                              std::string& strError);

// The main table of a source query: "select x.* ..." gives x, otherwise the
// token after the first "from". Fails with code 38.
bool FindMainTable(std::string_view strQuery, std::string& strTable, std::string& strError);

// Equality of two names without regard to case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace koldar
