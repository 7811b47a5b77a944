#include "config/reg_store.h"

#include "values/text_utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "common/replace_file.h"
#include "config/paths.h"

namespace koldar {
namespace {

// Serialises writers of this process; the file lock serialises processes.
std::mutex g_writeMutex;

// The machine-wide store when KOLDAR_CONFIG names none.
std::string g_strDefaultMachineStore = "/etc/koldar/koldar.conf";

// Where the first store that could not be written is reported.
StoreFailureFn g_onStoreFailure;
bool g_bStoreFailureReported = false;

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

bool RootKey(const _REG_KEY& key, HKEY_ROOT root) {
    const std::string strRoot = std::string(RegRootName(root)) + "\\";
    return key.strPath.size() > strRoot.size() && EqualNoCase(key.strPath.substr(0, strRoot.size()), strRoot);
}

_REG_DOCUMENT LoadFile(const std::string& path) {
    std::string text;
    if (path.empty() || !ReadWholeFile(path, text)) return {};
    return ParseStoreFile(text);
}

// Whether this process may write the file (or create it where it is
// missing: the nearest folder that exists must take it).
bool CanWriteStore(const std::string& path) {
    namespace fs = std::filesystem;
    if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
    fs::path dir = fs::path(path).parent_path();
    std::error_code ec;
    while (!dir.empty() && !fs::exists(dir, ec)) dir = dir.parent_path();
    if (dir.empty()) dir = ".";
    return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK) == 0;
}

// The machine-wide keys the user's own store keeps (a user who may not
// write the machine-wide file): each key found there wins over the
// machine-wide one.
void OverlayOwnKeys(_REG_DOCUMENT& doc) {
    if (!EnvText("KOLDAR_CONFIG").empty()) return;
    const std::string strOwn = RegFilePath(HKEY_CURRENT_USER);
    if (strOwn.empty() || strOwn == RegFilePath(HKEY_LOCAL_MACHINE)) return;
    for (_REG_KEY& key : LoadFile(strOwn).arrKeys)
        if (RootKey(key, HKEY_LOCAL_MACHINE)) FindOrAddRegKey(doc, key.strPath) = std::move(key);
}

_REG_DOCUMENT LoadDocument(HKEY_ROOT root) {
    if (root == HKEY_CURRENT_USER) return LoadFile(RegFilePath(root));
    _REG_DOCUMENT doc = LoadFile(RegFilePath(root));
    OverlayOwnKeys(doc);
    return doc;
}

void ReportStoreFailure(const std::string& path) {
    if (g_bStoreFailureReported) return;
    g_bStoreFailureReported = true;
    const std::string strText = "Настройки не сохранены: невозможно записать файл " + path;
    if (g_onStoreFailure) g_onStoreFailure(strText);
    else std::fprintf(stderr, "koldar: %s\n", strText.c_str());
}

}  // namespace

const char* RegRootName(HKEY_ROOT root) {
    return root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

void SetDefaultMachineStore(const std::string& path) { g_strDefaultMachineStore = path; }

void SetStoreFailureHandler(StoreFailureFn onFailure) {
    std::lock_guard<std::mutex> guard(g_writeMutex);
    g_onStoreFailure = std::move(onFailure);
    g_bStoreFailureReported = false;
}

std::string RegFilePath(HKEY_ROOT root) {
    if (root == HKEY_LOCAL_MACHINE) {
        std::string path = EnvText("KOLDAR_CONFIG");
        return path.empty() ? g_strDefaultMachineStore : path;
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

std::string RegWriteFilePath(HKEY_ROOT root) {
    const std::string strMachine = RegFilePath(HKEY_LOCAL_MACHINE);
    if (root == HKEY_CURRENT_USER || !EnvText("KOLDAR_CONFIG").empty()) return RegFilePath(root);
    if (CanWriteStore(WriteTarget(strMachine))) return strMachine;
    const std::string strOwn = RegFilePath(HKEY_CURRENT_USER);
    return strOwn.empty() ? strMachine : strOwn;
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

namespace {

// Locked read-modify-write of one store file.
// bUnstorable: the values hold a character the file's code page lacks (no
// fault of the file).
bool UpdateStoreFile(const std::string& strFile, HKEY_ROOT root, const std::function<bool(_REG_DOCUMENT&)>& edit,
                     bool& bUnstorable) {
    const std::string path = WriteTarget(strFile);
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
    // The user's own store takes the machine-wide keys over: its first
    // machine-wide key brings every other one along, so that the values a
    // write does not touch keep what the machine-wide store said.
    if (root == HKEY_LOCAL_MACHINE && strFile != RegFilePath(HKEY_LOCAL_MACHINE) &&
        std::none_of(doc.arrKeys.begin(), doc.arrKeys.end(),
                     [](const _REG_KEY& key) { return RootKey(key, HKEY_LOCAL_MACHINE); }))
        for (_REG_KEY& key : LoadFile(RegFilePath(HKEY_LOCAL_MACHINE)).arrKeys)
            if (RootKey(key, HKEY_LOCAL_MACHINE)) FindOrAddRegKey(doc, key.strPath) = std::move(key);
    if (!edit(doc)) return true;
    // A value with a character Windows-1251 lacks is not stored changed:
    // the write fails and the store stays as it was.
    std::string bytes;
    if (!FromUtf8Exact(FormatRegDocument(doc), CodePage::Win1251, bytes)) {
        bUnstorable = true;
        return false;
    }
    return ReplaceFileContent(path, bytes);
}

}  // namespace

bool UpdateRegFile(HKEY_ROOT root, const std::function<bool(_REG_DOCUMENT&)>& edit) {
    try {
        std::lock_guard<std::mutex> guard(g_writeMutex);
        const std::string path = RegWriteFilePath(root);
        if (path.empty()) return false;
        bool bUnstorable = false;
        if (UpdateStoreFile(path, root, edit, bUnstorable)) return true;
        if (!bUnstorable) ReportStoreFailure(path);
        return false;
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
