/*
 * Replaces a file whole through a temporary sibling. Open checks the target, creates a hidden file
 * exclusively in the same folder and gives it the old file's owner, group and mode. Write appends
 * bytes and keeps the first failure with its errno, and Commit syncs, closes and renames the file
 * over the target, then syncs the folder. The object carries the descriptor, failure flag and
 * temporary name between these calls, and Abandon or the destructor removes whatever was not
 * committed.
 */
#include "common/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace koldar {
namespace {

// An errno of 0 is reported as EIO, so a message never carries a success text as its reason.
std::string Reason(const std::string& strPath, int nErrno) {
    return strPath + ": " + std::strerror(nErrno ? nErrno : EIO);
}

// The folder of a path ("." for a bare name) and its last name.
void SplitPath(const std::string& strPath, std::string& strDir, std::string& strName) {
    // Examples: "/x" gives "/" and "x"; "a/b/" gives "a/b" and an empty name, which Open refuses.
    const size_t nSlash = strPath.rfind('/');
    if (nSlash == std::string::npos) {
        strDir = ".";
        strName = strPath;
        return;
    }
    strDir = nSlash == 0 ? std::string("/") : strPath.substr(0, nSlash);
    strName = strPath.substr(nSlash + 1);
}

// Six letters no other writer can guess ahead.
std::string RandomSuffix() {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        // No random source: the time and the process tell writers apart.
        const unsigned long n = static_cast<unsigned long>(std::clock()) ^
                                (static_cast<unsigned long>(::getpid()) << 8) ^
                                static_cast<unsigned long>(std::time(nullptr));
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(n >> (i * 5));
    }
    std::string s;
    // Each byte picks one of the 62 letters by its remainder; the terminating zero is left out of
    // the count.
    for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
    return s;
}

}  // namespace

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        // EINTR is retried; a write of zero bytes is taken as a failure, so the loop always ends.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int CreateExclusive(const std::string& strPath, mode_t nMode) {
    return ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, nMode);
}

CReplacingFile::~CReplacingFile() { Abandon(); }

bool CReplacingFile::Open(const std::string& strPath, std::string& strError, mode_t nNewMode) {
    // A second Open first drops the temporary file of the first.
    Abandon();
    m_strPath = strPath;
    m_bFailed = false;
    m_nErrno = 0;
    std::string strDir, strName;
    SplitPath(strPath, strDir, strName);
    // A path ending in "/" or naming "." or ".." names a folder and is refused as EISDIR.
    if (strName.empty() || strName == "." || strName == "..") {
        strError = Reason(strPath, EISDIR);
        return false;
    }
    // The old file decides the mode and the owner; a link is judged by what
    // it points at (the rename replaces the link, never its target).
    struct stat st {};
    bool bExists = ::lstat(strPath.c_str(), &st) == 0;
    if (bExists && S_ISLNK(st.st_mode)) bExists = ::stat(strPath.c_str(), &st) == 0;
    if (bExists && !S_ISREG(st.st_mode)) {
        strError = strPath + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "не обычный файл");
        return false;
    }
    // Up to 100 random names are tried, only while the failure is EEXIST. Example: "dir/a.txt"
    // gives "dir/.a.txt." plus six letters, beside the target so the rename stays in one folder.
    for (int nTry = 0; nTry < 100 && m_fd < 0; ++nTry) {
        m_strTemp = strDir + "/." + strName + "." + RandomSuffix();
        m_fd = CreateExclusive(m_strTemp, 0600);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        strError = Reason(strPath, errno);
        m_strTemp.clear();
        return false;
    }
    // Owner and group are copied only when the old file belongs to another account; failing both
    // calls is no error.
    if (bExists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Only root may give a file away; anyone may keep a group of theirs.
        if (::fchown(m_fd, st.st_uid, st.st_gid) != 0 && ::fchown(m_fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // Neither: the new file stays the writer's.
        }
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(m_fd, bExists ? (st.st_mode & 07777) : nNewMode) != 0) {
        // The mode could not be set, so the temporary file is removed and the target stays
        // untouched.
        strError = Reason(strPath, errno);
        Abandon();
        return false;
    }
    return true;
}

bool CReplacingFile::Write(std::string_view data) {
    // After the first failure every further Write returns false without writing, and Commit
    // reports that failure.
    if (m_fd < 0 || m_bFailed) return false;
    if (!WriteAll(m_fd, data)) {
        m_bFailed = true;
        m_nErrno = errno ? errno : EIO;
    }
    return !m_bFailed;
}

bool CReplacingFile::Commit(std::string& strError) {
    if (m_fd < 0) {
        strError = Reason(m_strPath, EBADF);
        return false;
    }
    // A failed write skips the sync; the failure is carried to the end, where the temporary file
    // is removed.
    if (!m_bFailed && ::fsync(m_fd) != 0) {
        m_bFailed = true;
        m_nErrno = errno;
    }
    const int fd = m_fd;
    // The descriptor is cleared before close so Abandon never closes it again; an interrupted
    // close does not count as a failure.
    m_fd = -1;
    if (::close(fd) != 0 && !m_bFailed && errno != EINTR) {
        m_bFailed = true;
        m_nErrno = errno;
    }
    if (!m_bFailed && ::rename(m_strTemp.c_str(), m_strPath.c_str()) != 0) {
        m_bFailed = true;
        m_nErrno = errno;
    }
    if (m_bFailed) {
        strError = Reason(m_strPath, m_nErrno);
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
        return false;
    }
    m_strTemp.clear();
    std::string strDir, strName;
    SplitPath(m_strPath, strDir, strName);
    // The folder is synced so the rename itself is kept; failing to open or sync it does not
    // change the result.
    const int dfd = ::open(strDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void CReplacingFile::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A second call finds nothing left and does nothing.
    if (!m_strTemp.empty()) ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
}

bool ReplaceFileContent(const std::string& strPath, std::string_view data, std::string* pstrError, mode_t nNewMode) {
    std::string strError;
    CReplacingFile file;
    // Each step runs only after the one before succeeded; an unfinished file is removed by the
    // destructor.
    const bool bOk = file.Open(strPath, strError, nNewMode) && file.Write(data) && file.Commit(strError);
    // A failed Write leaves strError empty, so it is reported as EIO on the path.
    if (!bOk && pstrError) *pstrError = strError.empty() ? Reason(strPath, EIO) : strError;
    return bOk;
}

}  // namespace koldar
