// Lookups in the field lists of a job (parameters, column lists, field
// maps). Names are compared without regard to case (Windows-1251 letters).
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

// Equality of two names without regard to case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace koldar
