/*
 * Linear first-match searches over a job's field lists, all comparing names through SameName. Each
 * returns the index as an int, or -1 when nothing matches, including on an empty list.
 */
#include "db/field_lists.h"

#include "errors/errors.h"
#include "profile/sql_text.h"
#include "profile/text.h"

namespace koldar {

// Every lookup below goes through this, so changing it changes how all of them match.
bool SameName(std::string_view a, std::string_view b) { return EqualNoCase(a, b); }

int FindParameter(const FieldList& arrParameters, std::string_view strCode) {
    for (size_t i = 0; i < arrParameters.size(); ++i)
        if (SameName(arrParameters[i].strCode, strCode)) return static_cast<int>(i);
    return -1;
}

int FindColumn(const FieldList& arrColumns, std::string_view strName) {
    for (size_t i = 0; i < arrColumns.size(); ++i)
        if (SameName(arrColumns[i].strColumn, strName)) return static_cast<int>(i);
    return -1;
}

int FindFieldBySource(const FieldList& arrFields, bool bSubtable, std::string_view strName) {
    // Only entries filled from a source column count, and the kind picks the main or the subtable
    // source, so an equal name of the other kind is skipped.
    const int32_t nKind = bSubtable ? REF_SUBSOURCE : REF_SOURCE;
    for (size_t i = 0; i < arrFields.size(); ++i)
        if (arrFields[i].nRefKind == nKind && SameName(arrFields[i].strValue, strName)) return static_cast<int>(i);
    return -1;
}

}  // namespace koldar
