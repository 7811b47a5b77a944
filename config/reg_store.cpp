#include "config/reg_store.h"

#include "values/text_utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "config/paths.h"

namespace koldar {
namespace {

// Serialises writers of this process; the file lock serialises processes.
std::mutex g_writeMutex;

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Whole content of a file; false when it cannot be read, with `bMissing`
// telling a file that does not exist from one that cannot be read.
bool ReadWholeFile(const std::string& path, std::string& text, bool* pMissing = nullptr) {
    if (pMissing) *pMissing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (pMissing) *pMissing = errno == ENOENT;
        return false;
    }
    text.clear();
    char buf[8192];
    bool bOk = true;
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) bOk = false;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bOk;
}

// Holds an exclusive lock on "<file>.lock" for its lifetime. The lock lives on
// a file of its own because the store file itself is replaced by every write.
class CFileLock {
public:
    explicit CFileLock(const std::string& path) {
        std::string lockPath = path + ".lock";
        m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) m_fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) return;
        int rc;
        do rc = ::flock(m_fd, LOCK_EX);
        while (rc < 0 && errno == EINTR);
        m_bLocked = rc == 0;
    }
    ~CFileLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    bool IsLocked() const { return m_bLocked; }

private:
    int m_fd = -1;
    bool m_bLocked = false;
};

// Writes `text` to a temporary file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, std::string_view text) {
    namespace fs = std::filesystem;
    fs::path target(path);
    std::string dir = target.parent_path().string();
    if (dir.empty()) dir = ".";
    std::string tmpl = dir + "/." + target.filename().string() + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // Keep the mode of the old file; a new store is readable by every user.
    struct stat st {};
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool bOk = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    bOk = (::close(fd) == 0) && bOk;
    if (bOk) bOk = ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!bOk) {
        ::unlink(tmpl.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// The file a write goes to: a store path that is a symbolic link is written
// through to its target (which need not exist yet), so the link stays.
std::string WriteTarget(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    for (int hops = 0; hops < 16 && fs::is_symlink(target, ec); ++hops) {
        fs::path link = fs::read_symlink(target, ec);
        if (ec) break;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return target.string();
}

// The store file is Windows-1251, as the settings a user copies from another
// machine are; a file someone saved as UTF-8 is taken as it is.
_REG_DOCUMENT ParseStoreFile(const std::string& bytes) {
    return ParseRegDocument(LooksLikeUtf8(bytes) ? bytes : ToUtf8(bytes, CodePage::Win1251));
}

_REG_DOCUMENT LoadDocument(HKEY_ROOT root) {
    std::string text;
    if (!ReadWholeFile(RegFilePath(root), text)) return {};
    return ParseStoreFile(text);
}

}  // namespace

const char* RegRootName(HKEY_ROOT root) {
    return root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string RegFilePath(HKEY_ROOT root) {
    if (root == HKEY_LOCAL_MACHINE) {
        std::string path = EnvText("KOLDAR_CONFIG");
        return path.empty() ? std::string("/etc/koldar/koldar.conf") : path;
    }
    std::string path = EnvText("KOLDAR_USER_CONFIG");
    if (!path.empty()) return path;
    std::string base = EnvText("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = EnvText("HOME");
        if (home.empty()) return {};
        base = home + "/.config";
    }
    return base + "/koldar/koldar.conf";
}

std::string RegKeyPath(HKEY_ROOT root, std::string_view strKey) {
    std::string path = RegRootName(root);
    path += '\\';
    path += strKey;
    return NormalizeRegPath(path);
}

bool ReadKeyString(const _REG_KEY* pKey, std::string_view strName, std::string& strOut,
                   const std::optional<std::string>& strDefault) {
    const _REG_VALUE* pValue = pKey ? FindRegValue(*pKey, strName) : nullptr;
    if (pValue && pValue->nKind == RegKind::String && pValue->strText.size() <= kRegMaxText) {
        // The stored text counts up to its first zero byte.
        strOut = pValue->strText.substr(0, pValue->strText.find('\0'));
        return true;
    }
    if (strDefault) strOut = *strDefault;
    return false;
}

bool ReadKeyDword(const _REG_KEY* pKey, std::string_view strName, uint32_t& nOut, uint32_t nDefault) {
    const _REG_VALUE* pValue = pKey ? FindRegValue(*pKey, strName) : nullptr;
    if (pValue && pValue->nKind == RegKind::Dword) {
        nOut = pValue->nDword;
        return true;
    }
    nOut = nDefault;
    return false;
}

bool CRegKey::Open(HKEY_ROOT root, std::string_view strKey) {
    m_bOpen = false;
    m_key = {};
    try {
        _REG_DOCUMENT doc = LoadDocument(root);
        if (const _REG_KEY* pKey = FindRegKey(doc, RegKeyPath(root, strKey))) {
            m_key = *pKey;
            m_bOpen = true;
        }
    } catch (const std::exception&) {
        m_bOpen = false;
    }
    return m_bOpen;
}

bool CRegKey::ReadString(std::string_view strName, std::string& strOut,
                         const std::optional<std::string>& strDefault) const {
    return ReadKeyString(m_bOpen ? &m_key : nullptr, strName, strOut, strDefault);
}

bool CRegKey::ReadDword(std::string_view strName, uint32_t& nOut, uint32_t nDefault) const {
    return ReadKeyDword(m_bOpen ? &m_key : nullptr, strName, nOut, nDefault);
}

bool CRegKey::ReadDword(std::string_view strName, int32_t& nOut, int32_t nDefault) const {
    uint32_t n = 0;
    bool bOk = ReadDword(strName, n, static_cast<uint32_t>(nDefault));
    nOut = static_cast<int32_t>(n);
    return bOk;
}

bool ReadRegString(HKEY_ROOT root, std::string_view strKey, std::string_view strName, std::string& strOut,
                   const std::optional<std::string>& strDefault) {
    CRegKey key;
    key.Open(root, strKey);
    return key.ReadString(strName, strOut, strDefault);
}

bool ReadRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, uint32_t& nOut,
                  uint32_t nDefault) {
    CRegKey key;
    key.Open(root, strKey);
    return key.ReadDword(strName, nOut, nDefault);
}

bool ReadRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, int32_t& nOut, int32_t nDefault) {
    CRegKey key;
    key.Open(root, strKey);
    return key.ReadDword(strName, nOut, nDefault);
}

bool UpdateRegFile(HKEY_ROOT root, const std::function<bool(_REG_DOCUMENT&)>& edit) {
    try {
        std::lock_guard<std::mutex> guard(g_writeMutex);
        std::string path = RegFilePath(root);
        if (path.empty()) return false;
        path = WriteTarget(path);
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::path(path).parent_path();
        if (!dir.empty()) std::filesystem::create_directories(dir, ec);

        CFileLock lock(path);
        if (!lock.IsLocked()) return false;
        std::string text;
        bool bMissing = false;
        _REG_DOCUMENT doc;
        if (ReadWholeFile(path, text, &bMissing)) doc = ParseStoreFile(text);
        else if (!bMissing) return false;  // a store we cannot read is never replaced by a new one
        if (!edit(doc)) return true;
        // A value with a character Windows-1251 lacks is not stored changed:
        // the write fails and the store stays as it was.
        std::string bytes;
        if (!FromUtf8Exact(FormatRegDocument(doc), CodePage::Win1251, bytes)) return false;
        return ReplaceFile(path, bytes);
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteRegBatch(HKEY_ROOT root, const std::vector<_REG_WRITE>& arrChanges) {
    return UpdateRegFile(root, [&](_REG_DOCUMENT& doc) {
        for (const auto& change : arrChanges) {
            std::string path = RegKeyPath(root, change.strKey);
            if (change.nOp == _REG_WRITE::DeleteKey) {
                DeleteRegKeyTree(doc, path);
                continue;
            }
            _REG_VALUE value;
            value.strName = change.strName;
            if (change.nOp == _REG_WRITE::SetString) {
                value.nKind = RegKind::String;
                value.strText = change.strText;
            } else {
                value.nKind = RegKind::Dword;
                value.nDword = change.nDword;
            }
            SetRegValue(FindOrAddRegKey(doc, path), value);
        }
        return true;
    });
}

bool WriteRegString(HKEY_ROOT root, std::string_view strKey, std::string_view strName, std::string_view strText) {
    _REG_WRITE change;
    change.nOp = _REG_WRITE::SetString;
    change.strKey = strKey;
    change.strName = strName;
    change.strText = strText;
    return WriteRegBatch(root, {change});
}

bool WriteRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, uint32_t nValue) {
    _REG_WRITE change;
    change.nOp = _REG_WRITE::SetDword;
    change.strKey = strKey;
    change.strName = strName;
    change.nDword = nValue;
    return WriteRegBatch(root, {change});
}

bool WriteRegDword(HKEY_ROOT root, std::string_view strKey, std::string_view strName, int32_t nValue) {
    return WriteRegDword(root, strKey, strName, static_cast<uint32_t>(nValue));
}

bool DeleteRegKey(HKEY_ROOT root, std::string_view strKey) {
    std::string path = RegKeyPath(root, strKey);
    return UpdateRegFile(root, [&](_REG_DOCUMENT& doc) { return DeleteRegKeyTree(doc, path); });
}

}  // namespace koldar
