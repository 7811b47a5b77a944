// A select read in steps by its table's key (db/keyed_steps.h): what the
// steps have read so far, and what each fetched row means for them. Not
// part of the engine's interface: CKoldar (koldar.h) owns one for its
// source and one for its scan of the destination.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "db/keyed_steps.h"
#include "profile/model.h"

namespace koldar {

class CKeyedRead {
public:
    // Starts reading `keyed`: no step made, no key read.
    void Start(const KeyedSelect& keyed);
    void Stop() { bActive = false; }
    bool Active() const { return bActive; }
    size_t Steps() const { return nSteps; }
    size_t LargestStep() const { return nLargestStep; }

    // The statement of the next step, its parameters those of the select
    // (params) and, after the first row read, the last key. A step takes as
    // many rows as nBytes holds at the width of the widest row read so far
    // (one row first, ten thousand at most), and the rows that failed after
    // the last key read, which come again.
    std::string NextStep(size_t nBytes, std::vector<_FLD_INFO>& params);
    // Whether the step gave all it asked for: rows may follow.
    bool StepFull() const { return nFetched == nStepRows; }

    enum class Row {
        Take,      // a row to go on with (read or failed)
        PassOver,  // a row that failed before and has been reported
        End        // the read cannot go on (strWhy says why)
    };
    // A fetched row: rc the fetch's result, columns the row's values.
    Row OnRow(int rc, const std::vector<_FLD_INFO>& columns, std::string& strWhy);

private:
    KeyedSelect keyed;
    bool bActive = false;
    bool bHaveKey = false;    // a row has been read
    long long nLastKey = 0;   // the key of the last row read
    size_t nFailedAfter = 0;  // rows that failed to be read after it
    size_t nPassOver = 0;     // of those, still to come again in this step
    size_t nStepRows = 0;     // rows the step asked for
    size_t nFetched = 0;      // rows it gave so far
    size_t nSteps = 0;
    size_t nLargestStep = 0;
    size_t nWidestRow = 0;  // bytes of the widest row read
};

}  // namespace koldar
