// The file of a dry run: one CSV line per destination row that the run would
// change, and the counts per job. Windows-1251, CR LF, RFC 4180 quoting:
//   job,action,key,changes
//   Товары,update,id=5,"name: 'Сыр' -> 'Сыр твердый'; qty: 3 -> 4"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace koldar {

struct DryRunCounts {
    int64_t nInserts = 0, nUpdates = 0, nDeletes = 0;
};

// Whether both paths name one existing file (by its identity, whatever the
// spelling of the paths).
bool SameExistingFile(const std::string& a, const std::string& b);

class CDryRunFile {
public:
    CDryRunFile() = default;
    ~CDryRunFile();
    CDryRunFile(const CDryRunFile&) = delete;
    CDryRunFile& operator=(const CDryRunFile&) = delete;

    // Starts the file with its header line: it is written beside strPath
    // and takes its place at Close, so a file of that name stays whole
    // until then (and stays, when the run writes nothing). False with the
    // reason in strError. With bUtf8 (the option LogUtf8) the file is UTF-8;
    // otherwise a character Windows-1251 lacks is written "<U+00E9>".
    bool Open(const std::string& strPath, std::string& strError, bool bUtf8 = false);
    // One changed column: its name, the destination's value and the new one,
    // as texts ("NULL" for NULL).
    struct Change {
        std::string strColumn, strOld, strNew;
    };
    // One row: "insert", "update" or "delete"; the key as name=value pairs.
    void WriteRow(std::string_view strJob, std::string_view strAction,
                  const std::vector<std::pair<std::string, std::string>>& keys, const std::vector<Change>& changes);
    // Flushes, closes and puts the file in its place; false when any write
    // failed (reason in strError; the file written is removed).
    bool Close(std::string& strError);
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_strPath; }

private:
    int m_fd = -1;
    bool m_bUtf8 = false;
    std::string m_strTemp;  // the file written, renamed to m_strPath by Close
    bool m_bFailed = false;
    std::string m_strPath;
    std::string m_strBuffer;
    void Flush();
};

// A CSV field: quoted when it holds a comma, a quote or a line break.
std::string CsvField(std::string_view strText);

}  // namespace koldar
