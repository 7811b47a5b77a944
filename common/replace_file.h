// The one way the program replaces a file it writes whole (a profile, the
// settings store, a CSV file of a run, the copy of a message file): the new
// text goes into a temporary file beside the target, created exclusively
// (O_CREAT | O_EXCL | O_NOFOLLOW, so a link planted under the temporary name
// is never followed), takes the old file's mode (and owner and group where
// the process may set them), is synced and renamed over the target, and the
// folder is synced. A reader sees the old file or the new one, never half a
// file, and a failure leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace koldar {

// A file being written beside its place; Commit puts it there. Destroyed
// without Commit, it removes what it wrote.
class CReplacingFile {
public:
    CReplacingFile() = default;
    ~CReplacingFile();
    CReplacingFile(const CReplacingFile&) = delete;
    CReplacingFile& operator=(const CReplacingFile&) = delete;

    // Creates the temporary file for `strPath`. A new file gets `nNewMode`;
    // an existing one keeps its own. A target that exists and is no regular
    // file (a folder, a device, a FIFO) is refused. False with the reason in
    // strError ("<path>: <system message>").
    bool Open(const std::string& strPath, std::string& strError, mode_t nNewMode = 0644);
    // Appends bytes; false (and the file marked failed) when a write fails.
    bool Write(std::string_view data);
    // Syncs, closes and renames the file over its target, then syncs the
    // folder. False with the reason when anything failed; the temporary file
    // is gone either way.
    bool Commit(std::string& strError);
    // Removes the temporary file without touching the target.
    void Abandon();

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_strPath; }
    const std::string& TempPath() const { return m_strTemp; }

private:
    int m_fd = -1;
    bool m_bFailed = false;
    int m_nErrno = 0;
    std::string m_strPath;
    std::string m_strTemp;
};

// Replaces (or creates) the file with `data` as above. False with the reason
// in *pstrError when given.
bool ReplaceFileContent(const std::string& strPath, std::string_view data, std::string* pstrError = nullptr,
                        mode_t nNewMode = 0644);

// Writes all of the data to a file descriptor, going on after interrupted
// and partial writes; false on the first write that fails.
bool WriteAll(int fd, std::string_view data);

// Creates a new file exclusively (never following a link, never opening an
// existing file) with `nMode`; the descriptor, or -1 with errno set.
int CreateExclusive(const std::string& strPath, mode_t nMode);

}  // namespace koldar
