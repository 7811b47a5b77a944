// A dry run: every row is read, looked up and compared as in a real run, and
// what the run would change is written to the dry run's file instead of the
// destination. No table is created, no statement changes a row, no command
// runs.
#include <string>
#include <vector>

#include "engine/koldar.h"
#include "engine/koldar_internal.h"
#include "runio/dry_run.h"
#include "runio/protocol.h"
#include "runio/run_context.h"

namespace koldar {

bool CKoldar::IsDryRun() const { return pContext && pContext->pDryRun; }

void CKoldar::DryRunRow(RowEvent nEvent) {
    const bool bInsert = nEvent == RowEvent::Inserted;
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
    pContext->pDryRun->WriteRow(pJob->strJobName, szAction, keys, changes);
    CountRow(nEvent);
}

}  // namespace koldar
