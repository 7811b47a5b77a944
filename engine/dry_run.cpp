// A dry run: every row is read, looked up and compared as in a real run, and
// what the run would change is written to the dry run's file instead of the
// destination. No table is created, no statement changes a row, no command
// runs.
#include <string>
#include <vector>

#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "runio/dry_run.h"
#include "runio/run_context.h"

namespace koldar {

namespace {

// A value as the dry run's file shows it: NULL, a number as it is, texts,
// dates and binary values in quotes.
std::string Shown(const CDataValue& v) {
    if (v.IsNull()) return "NULL";
    const bool bQuote = v.type == SQL_C_CHAR || v.type == SQL_C_TIMESTAMP || v.type == SQL_C_DATE ||
                        v.type == SQL_C_TIME || v.type == SQL_C_BINARY;
    return bQuote ? "'" + v.ToText() + "'" : v.ToText();
}

}  // namespace

bool CKoldar::IsDryRun() const { return pContext && pContext->pDryRun; }

void CKoldar::DryRunRow(const char* szAction) {
    const std::string strAction = szAction;
    const bool bInsert = strAction == "insert";
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<CDryRunFile::Change> changes;
    for (size_t i = 0; i < arrDestColumns.size(); ++i) {
        const _FLD_INFO& col = arrDestColumns[i];
        if (col.nFlag == FLAG_KEY) {
            std::string strValue;
            if (bInsert) {
                // The key the new row would get: the value its reference
                // reads now (a computed key is known only when written).
                const _FLD_INFO* pSource = ReferencedColumn(col);
                strValue = pSource ? Shown(pSource->value) : col.nRefKind == REF_LITERAL ? col.strValue : "?";
            } else {
                strValue = Shown(col.value);
            }
            keys.emplace_back(col.strColumn, strValue);
        }
        if (strAction == "update" && col.bChanged && i < arrCompareValues.size())
            changes.push_back({col.strColumn, Shown(col.value), Shown(arrCompareValues[i])});
    }
    pContext->pDryRun->WriteRow(pJob->strJobName, strAction, keys, changes);
    if (bInsert) ++rowCounts.nInserts;
    else if (strAction == "update") ++rowCounts.nUpdates;
    else ++rowCounts.nDeletes;
}

}  // namespace koldar
