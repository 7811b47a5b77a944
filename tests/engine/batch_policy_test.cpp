// The choice of how a job's rows travel, as a table of cases: each fact
// that keeps rows on their own, writes inserts ahead or by the bulk
// session, and the budgets that follow.
#include "engine/batch_policy.h"

#include <gtest/gtest.h>

#include <string>

namespace koldar {
namespace {

// A job whose rows could go in batches of 5000 into a server that takes
// them, with a bulk session: every fact on the side of batches.
BatchFacts Batchable() {
    BatchFacts f;
    f.nBatchRowsOption = 5000;
    f.bRowsIndependent = true;
    f.bTableRollsBack = true;
    f.bDestWritesElsewhere = true;
    f.bBulkSession = true;
    return f;
}

TEST(BatchPolicy, EachFactDecidesAsItShould) {
    struct Case {
        const char* szName;
        void (*change)(BatchFacts&);
        size_t nRows;
        bool bAhead, bBulk;
        size_t nBatchKB;
    } cases[] = {
        {"inserts by the bulk session", [](BatchFacts&) {}, 5000, true, true, 8192},
        {"no bulk session", [](BatchFacts& f) { f.bBulkSession = false; }, 5000, true, false, 8192},
        {"a lookup per row", [](BatchFacts& f) { f.bFindsDestRows = true; }, 5000, false, false, 16384},
        {"SQLite writes in this process", [](BatchFacts& f) { f.bDestWritesElsewhere = false; }, 5000, false, false,
         16384},
        {"BatchRows 1", [](BatchFacts& f) { f.nBatchRowsOption = 1; }, 1, false, false, 16384},
        {"no BatchRows", [](BatchFacts& f) { f.nBatchRowsOption = 0; }, 1, false, false, 16384},
        {"dry run", [](BatchFacts& f) { f.bDryRun = true; }, 1, false, false, 16384},
        {"rows depend on each other", [](BatchFacts& f) { f.bRowsIndependent = false; }, 1, false, false, 16384},
        {"a table that keeps its rows", [](BatchFacts& f) { f.bTableRollsBack = false; }, 1, false, false, 16384},
        {"triggers and a lookup per row",
         [](BatchFacts& f) {
             f.bFindsDestRows = true;
             f.bTableMayHaveTriggers = true;
         },
         1, false, false, 16384},
        {"triggers, inserts alone", [](BatchFacts& f) { f.bTableMayHaveTriggers = true; }, 5000, true, true, 8192},
        {"a budget of its own", [](BatchFacts& f) { f.nBatchKBOption = 100; }, 5000, true, true, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szName);
        BatchFacts f = Batchable();
        c.change(f);
        const BatchPolicy p = ChooseBatchPolicy(f);
        EXPECT_EQ(p.nBatchRows, c.nRows);
        EXPECT_EQ(p.bWriteAhead, c.bAhead);
        EXPECT_EQ(p.bBulk, c.bBulk);
        EXPECT_EQ(p.nBatchBytes, c.nBatchKB * 1024);
        EXPECT_EQ(p.nStatementBytes, c.nBatchKB * 512);
    }
}

// A statement carries at most a quarter of the destination's message limit.
TEST(BatchPolicy, TheMessageLimitBoundsAStatement) {
    BatchFacts f = Batchable();
    f.nMessageLimit = 1 << 20;
    EXPECT_EQ(ChooseBatchPolicy(f).nStatementBytes, size_t{1} << 18);
    f.nMessageLimit = size_t{1} << 30;
    EXPECT_EQ(ChooseBatchPolicy(f).nStatementBytes, size_t{8192} * 512);
}

}  // namespace
}  // namespace koldar
