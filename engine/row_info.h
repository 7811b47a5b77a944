// One saved row: two snapshots of field arrays, values included. The FULL
// process keeps the destination rows it is about to delete this way; the
// subtable keeps the detail rows of the current master row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "profile/model.h"

namespace koldar {

struct _ROW_INFO {
    int32_t nRow = 0;                    // the row's number in its loop, from 1
    int32_t nAction = 0;                 // what has been done to the row; 0 when saved
    int32_t nMode = 0;                   // detail rows only
    int32_t nAux = 0;                    // detail rows only
    std::vector<_FLD_INFO> pFirstCopy;   // FULL: the source columns
    std::vector<_FLD_INFO> pSecondCopy;  // FULL: the destination columns
};

// A destination row the FULL process is about to delete: only the values
// the deletion needs (the key columns, or every column when commands, the
// message line or detail rows read the row), so that millions of stale rows
// fit in memory.
struct DeletedRow {
    int32_t nRow = 0;    // the row's number in the scan, from 1
    std::string packed;  // the kept columns' values, in arrDeleteColumns order (PackValue)
};

}  // namespace koldar
