#include "engine/batch_policy.h"

#include <algorithm>

#include "config/settings.h"

namespace koldar {

BatchPolicy ChooseBatchPolicy(const BatchFacts& facts) {
    BatchPolicy policy;
    // A trigger that changes other rows of the table makes each row's
    // comparison depend on the rows written before it: such a table is
    // looked up row by row, each row when its turn comes. A failed batch is
    // rolled back and written again: not into a table that keeps its rows
    // whatever the transaction does.
    if (facts.nBatchRowsOption > 1 && !facts.bDryRun && facts.bRowsIndependent &&
        !(facts.bFindsDestRows && facts.bTableMayHaveTriggers) && facts.bTableRollsBack)
        policy.nBatchRows = facts.nBatchRowsOption;
    // Inserts alone are sent and committed beside the reading of the next
    // batch, where the writing is a server's work.
    policy.bWriteAhead = policy.nBatchRows > 1 && !facts.bFindsDestRows && facts.bDestWritesElsewhere;
    policy.bBulk = policy.bWriteAhead && facts.bBulkSession;
    policy.nBatchBytes = std::size_t{facts.nBatchKBOption ? facts.nBatchKBOption : kDefaultBatchKB} * 1024;
    // A batch written ahead is in memory beside the one being gathered:
    // each gets half the budget, so that both together stay within it.
    if (policy.bWriteAhead) policy.nBatchBytes /= 2;
    // A statement carries at most the insert values of a batch: half of
    // what its rows may hold. A quarter of the destination's message limit
    // leaves room for the statement's text and for values the driver sends
    // as hex text.
    policy.nStatementBytes = facts.nMessageLimit ? std::min(policy.nBatchBytes / 2, facts.nMessageLimit / 4)
                                                 : policy.nBatchBytes / 2;
    return policy;
}

}  // namespace koldar
