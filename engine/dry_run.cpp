// A dry run: every row is read, looked up and compared as in a real run, and
// what the run would change is written to the dry run's file instead of the
// destination. No table is created, no statement changes a row, no command
// runs.
#include <optional>
#include <string>
#include <vector>

#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "runio/dry_run.h"
#include "runio/protocol.h"
#include "runio/run_context.h"

namespace koldar {

bool CKoldar::IsDryRun() const { return pContext && pContext->pDryRun; }

// The value a new row's column would get, whole; none for NULL, "?" for a
// value known only once written (a counter, a function, a procedure).
std::optional<std::string> CKoldar::DryRunNewValue(_FLD_INFO& col) {
    if (col.nRefKind == REF_COUNTER || col.nRefKind == REF_FUNCTION || col.nRefKind == REF_PROCEDURE ||
        col.nRefKind == REF_CONSTANT)
        return std::string("?");
    CDataValue v;
    std::string strIgnored;
    if (!NewValueOf(col, v, strIgnored)) return std::string("?");
    return CsvValueText(v);
}

void CKoldar::DryRunRow(RowEvent nEvent) {
    const bool bInsert = nEvent == RowEvent::Inserted;
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<CDryRunFile::Change> changes;
    CsvColumns values;
    if (nEvent == RowEvent::Deleted) {
        // Of a destination row to delete only the columns its deletion keeps
        // were read.
        for (size_t k : arrDeleteColumns)
            if (k < arrDestColumns.size())
                values.Add(arrDestColumns[k].strColumn, CsvValueText(arrDestColumns[k].value));
    }
    for (size_t i = 0; i < arrDestColumns.size(); ++i) {
        _FLD_INFO& col = arrDestColumns[i];
        if (bInsert) values.Add(col.strColumn, DryRunNewValue(col));
        else if (nEvent == RowEvent::Updated)
            values.Add(col.strColumn,
                       CsvValueText(col.bChanged && i < arrCompareValues.size() ? arrCompareValues[i] : col.value));
        if (col.nFlag == FLAG_KEY) {
            std::string strValue;
            if (bInsert) {
                // The key the new row would get: the value its reference
                // reads now (a computed key is known only when written).
                const _FLD_INFO* pSource = ReferencedColumn(col);
                strValue = pSource ? LiteralText(pSource->value) : col.nRefKind == REF_LITERAL ? col.strValue : "?";
            } else {
                strValue = LiteralText(col.value);
            }
            keys.emplace_back(col.strColumn, strValue);
        }
        if (nEvent == RowEvent::Updated && col.bChanged && i < arrCompareValues.size())
            changes.push_back({col.strColumn, LiteralText(col.value), LiteralText(arrCompareValues[i])});
    }
    const char* szAction = bInsert ? "insert" : nEvent == RowEvent::Updated ? "update" : "delete";
    pContext->pDryRun->WriteRow(pJob->strJobName, szAction, keys, changes, values);
    CountRow(nEvent);
}

}  // namespace koldar
