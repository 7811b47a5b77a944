// The file of a dry run: one CSV line per destination row that the run would
// change, and the counts per job. After the fixed fields the row's values
// follow, one field per destination column as a header line names them (of
// an insert and an update the row as it would be written, of a delete the
// columns its deletion keeps; "?" for a value known only once written):
//   job,action,key,changes,id,name,qty
//   Товары,update,id=5,"name: 'Сыр' -> 'Сыр твердый'; qty: 3 -> 4",5,Сыр твердый,4
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runio/csv_file.h"

namespace koldar {

struct DryRunCounts {
    int64_t nInserts = 0, nUpdates = 0, nDeletes = 0;
};

class CDryRunFile {
public:
    // Starts the file (see CCsvFile): UTF-8 with a byte order mark, or with
    // bWin1251 (the option Csv1251) Windows-1251.
    bool Open(const std::string& strPath, std::string& strError, bool bWin1251 = false) {
        return m_file.Open(strPath, "job,action,key,changes", strError, bWin1251);
    }
    // One changed column: its name, the destination's value and the new one,
    // as texts ("NULL" for NULL).
    struct Change {
        std::string strColumn, strOld, strNew;
    };
    // One row: "insert", "update" or "delete"; the key as name=value pairs;
    // the row's values each in a field of its own.
    void WriteRow(std::string_view strJob, std::string_view strAction,
                  const std::vector<std::pair<std::string, std::string>>& keys, const std::vector<Change>& changes,
                  const CsvColumns& values = {});
    bool Close(std::string& strError) { return m_file.Close(strError); }
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& Path() const { return m_file.Path(); }

private:
    CCsvFile m_file;
};

// The name=value pairs of a key, or of a row's values, as one field's text:
// "id=5 shop=2".
std::string PairsText(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace koldar
