// How a job's rows travel: one by one, or in batches (looked up, compared
// and written together), and how a batch of inserts is written. One pure
// function of the settings, the destination's traits and the job's facts,
// so that every rule sits in one place and a table of cases pins it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace koldar {

// What the choice depends on. The caller asks the catalog (triggers, a
// table that rolls back) only where batches are possible at all.
struct BatchFacts {
    uint32_t nBatchRowsOption = 0;  // BatchRows; 0 or 1: row by row
    uint32_t nBatchKBOption = 0;    // BatchKB; 0: the default
    bool bDryRun = false;           // nothing is written
    bool bRowsIndependent = false;  // no row commands, detail rows, table reads, traces; transactions
    bool bFindsDestRows = false;    // REPLACE and FULL look each row up
    bool bTableMayHaveTriggers = false;
    bool bTableRollsBack = false;       // a failed batch leaves nothing behind
    bool bDestWritesElsewhere = false;  // the destination's writing is a server's work (not SQLite's, in this process)
    bool bBulkSession = false;          // the destination has an open session of its server's bulk path
    std::size_t nMessageLimit = 0;      // the destination's largest statement (0: none known)
};

struct BatchPolicy {
    std::size_t nBatchRows = 1;       // 1: every row on its own
    bool bWriteAhead = false;         // batches of inserts are written on a thread of their own
    bool bBulk = false;               // ... by the bulk session
    std::size_t nBatchBytes = 0;      // values a batch holds at most
    std::size_t nStatementBytes = 0;  // values a statement carries at most
};

BatchPolicy ChooseBatchPolicy(const BatchFacts& facts);

}  // namespace koldar
