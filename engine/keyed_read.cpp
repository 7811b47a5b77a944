#include "engine/keyed_read.h"

#include <algorithm>

#include "engine/batch.h"

namespace koldar {

void CKeyedRead::Start(const KeyedSelect& keyedSelect) {
    *this = CKeyedRead{};
    keyed = keyedSelect;
    bActive = true;
}

namespace {
// Rows of a step at most: each step is a statement of its own.
constexpr size_t kMaxStepRows = 10000;
}  // namespace

std::string CKeyedRead::NextStep(size_t nBytes, std::vector<_FLD_INFO>& params) {
    // The rows that failed after the last key read come again first.
    nPassOver = nFailedAfter;
    nFailedAfter = 0;
    const size_t nRows = nWidestRow == 0 ? 1 : std::clamp<size_t>(nBytes / nWidestRow, 1, kMaxStepRows);
    nStepRows = nRows + nPassOver;
    nFetched = 0;
    nLargestStep = std::max(nLargestStep, nStepRows);
    ++nSteps;
    if (bHaveKey) {
        // The last key read, as it is: no reference for the evaluation to follow.
        _FLD_INFO& key = params.emplace_back();
        key.strColumn = "koldar_key";
        key.nRefKind = -1;
        key.nType = SQL_BIGINT;
        key.nSize = 19;
        key.value.SetBigint(nLastKey);
    }
    return KeyedStepSql(keyed, bHaveKey, nStepRows);
}

// Each row must come after the one before it by its key: a key read twice
// or not at all would lose rows between the steps. A row that fails to be
// read tells no key: the next step, which goes on after the last key read,
// gives it again, and it is passed over there (it has been reported).
CKeyedRead::Row CKeyedRead::OnRow(int rc, const std::vector<_FLD_INFO>& columns, std::string& strWhy) {
    ++nFetched;
    if (!SQL_SUCCEEDED(rc)) {
        ++nFailedAfter;
        if (nPassOver == 0) return Row::Take;
        --nPassOver;
        return Row::PassOver;
    }
    if (nPassOver > 0) {
        strWhy = "строка, не прочитанная ранее, прочитана теперь";
        return Row::End;
    }
    const CDataValue& v = columns[keyed.nKeyColumn].value;
    const bool bWhole = v.type == SQL_C_SLONG || v.type == SQL_C_SBIGINT || v.type == SQL_C_SSHORT ||
                        v.type == SQL_C_UTINYINT || v.type == SQL_C_STINYINT;
    if (v.IsNull()) {
        strWhy = "ключ пуст";
        return Row::End;
    }
    if (!bWhole || (bHaveKey && v.AsBigint() <= nLastKey)) {
        strWhy = "ключ не возрастает: " + v.ToText();
        return Row::End;
    }
    nLastKey = v.AsBigint();
    bHaveKey = true;
    nFailedAfter = 0;
    size_t nRowBytes = 0;
    for (const _FLD_INFO& f : columns) nRowBytes += BatchValueBytes(f.value);
    nWidestRow = std::max(nWidestRow, nRowBytes);
    return Row::Take;
}

}  // namespace koldar
