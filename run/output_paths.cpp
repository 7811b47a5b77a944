/*
 * Decides whether a path may take an output file of a run. OwnFilesOfRun gathers the files the run
 * itself uses: the profile, the settings stores with their lock files, the protocol and the SQLite
 * files of each connection. It also records the log and message folders and the message file name.
 * OutputFileRefusal checks a path against that set and against the other output file. It returns a
 * message, or an empty string when the path is accepted.
 */
#include "run/output_paths.h"

#include <odbcinst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "config/reg_store.h"
#include "config/settings.h"
#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "runio/protocol.h"

namespace koldar {
namespace {

// A plain byte search with ASCII case folding. An empty part is found in any text.
bool ContainsNoCase(std::string_view strText, std::string_view strPart) {
    for (size_t i = 0; i + strPart.size() <= strText.size(); ++i) {
        size_t j = 0;
        while (j < strPart.size() && std::tolower(static_cast<unsigned char>(strText[i + j])) ==
                                         std::tolower(static_cast<unsigned char>(strPart[j])))
            ++j;
        if (j == strPart.size()) return true;
    }
    return false;
}

// A value of a data source in odbc.ini (the user's and the system's).
std::string DataSourceValue(const std::string& strDsn, const char* szKey) {
    // A value longer than the buffer comes back truncated, and a missing key gives the empty
    // default.
    char szValue[4096] = {};
    const int n = SQLGetPrivateProfileString(strDsn.c_str(), szKey, "", szValue, sizeof szValue, "odbc.ini");
    return n > 0 ? std::string(szValue) : std::string();
}

// The folder of a path and its last name.
void SplitPath(const std::string& strPath, std::string& strDir, std::string& strName) {
    const std::filesystem::path path(strPath);
    strDir = path.parent_path().string();
    if (strDir.empty()) strDir = ".";
    strName = path.filename().string();
}

bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Folders are compared by device and inode, so two spellings of one folder, such as «.» and
    // its absolute path, match. A folder that cannot be examined matches nothing.
    if (::stat(a.empty() ? "." : a.c_str(), &sa) != 0 || ::stat(b.empty() ? "." : b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::vector<std::string> SqliteFilesOf(std::string_view strConnect) {
    std::string strDriver = ConnectionAttribute(strConnect, "Driver").value_or("");
    std::string strDatabase = ConnectionAttribute(strConnect, "Database").value_or("");
    const std::string strDsn = ConnectionAttribute(strConnect, "DSN").value_or("");
    // An attribute given in the connection text wins, and the data source fills in only what is
    // absent.
    if (!strDsn.empty()) {
        if (strDriver.empty()) strDriver = DataSourceValue(strDsn, "Driver");
        if (strDatabase.empty()) strDatabase = DataSourceValue(strDsn, "Database");
    }
    // The driver name need only contain «sqlite» in any letter case, as «SQLite3» does. The
    // database file is then listed with its journal, write-ahead log and shared-memory companions.
    if (strDatabase.empty() || !ContainsNoCase(strDriver, "sqlite")) return {};
    return {strDatabase, strDatabase + "-journal", strDatabase + "-wal", strDatabase + "-shm"};
}

RunOwnFiles OwnFilesOfRun(const std::string& strProfile, const _APP_SETTINGS& settings, const CProtocolFiles& files,
                          const std::vector<std::string>& arrConnect) {
    RunOwnFiles own;
    if (!strProfile.empty()) own.arrPaths.push_back(strProfile);
    for (HKEY_ROOT root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::string strStore = RegFilePath(root);
        if (strStore.empty()) continue;
        // Each settings store is listed with its «.lock» file, and a root without a store file is
        // skipped.
        own.arrPaths.push_back(strStore);
        own.arrPaths.push_back(strStore + ".lock");
    }
    own.arrPaths.push_back(files.ProtocolPath());
    for (const std::string& strConnect : arrConnect)
        for (std::string& strFile : SqliteFilesOf(strConnect)) own.arrPaths.push_back(std::move(strFile));
    own.arrMessageDirs = {LogDir(settings), MessageDir(settings)};
    own.strFileMsg = settings.FileMsg;
    return own;
}

bool IsMessageFileName(std::string_view strName, std::string_view strFileMsg) {
    static const char kPattern[] = "00-00-0000_00-00-00";  // "%d-%m-%Y_%H-%M-%S"
    const size_t nStamp = sizeof kPattern - 1;
    // The length test ensures that the 19 stamp characters and the character after them can be
    // read. It counts the stamp, a separator and the message file name.
    if (strName.size() < nStamp + 1 + strFileMsg.size()) return false;
    // Each '0' of the pattern requires a digit, and every other character must match. Example with
    // the message file «m.txt»: «11-22-3333_44-55-66_m.txt» and «11-22-3333_44-55-66-2_m.txt»
    // pass, but «11-22-3333_44-55-66-_m.txt» does not.
    for (size_t i = 0; i < nStamp; ++i)
        if (kPattern[i] == '0' ? !std::isdigit(static_cast<unsigned char>(strName[i])) : strName[i] != kPattern[i])
            return false;
    size_t nPos = nStamp;
    if (strName[nPos] == '-') {  // the number of a second file of the same second
        ++nPos;
        const size_t nDigits = nPos;
        while (nPos < strName.size() && std::isdigit(static_cast<unsigned char>(strName[nPos]))) ++nPos;
        if (nPos == nDigits) return false;
    }
    return nPos < strName.size() && strName[nPos] == '_' && strName.substr(nPos + 1) == strFileMsg;
}

std::string OutputFileRefusal(const std::string& strPath, const std::string& strWhat, const RunOwnFiles& own,
                              const std::string& strOther) {
    const std::string strOwn = strWhat +
                               std::string(
                                   " не может быть файлом профиля, настроек, протокола, "
                                   "сообщений или базы данных: ") +
                               strPath;
    const std::string strKind = strWhat + std::string(" должен быть новым или обычным файлом, доступным для записи: ") +
                                strPath;
    // «-» skips every file check; only both outputs being «-» is refused.
    if (strPath == "-") {
        if (strOther == "-") return strWhat + std::string(" не может быть файлом проверки: -");
        return {};
    }
    if (!strOther.empty() && strOther != "-" && SameDatabaseFile(strPath, strOther))
        return strWhat + std::string(" не может быть файлом проверки: ") + strPath;
    // What lies there: nothing, or a regular file this process may write (a
    // link is judged by what it points at; a link to nothing is refused,
    // since the name is neither new nor a file).
    struct stat st {};
    if (::lstat(strPath.c_str(), &st) == 0) {
        if (::stat(strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return strKind;
        // Root may write any file: the mode bits still say read-only.
        if ((st.st_mode & 0222) == 0 || ::access(strPath.c_str(), W_OK) != 0) return strKind;
    } else {
        std::string strDir, strName;
        SplitPath(strPath, strDir, strName);
        struct stat dir {};
        if (::stat(strDir.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            return strWhat + std::string(" в несуществующей папке: ") + strPath;
    }
    // Own files are compared only after the kind checks, so an own file that cannot be written
    // gets the kind message instead.
    for (const std::string& strFile : own.arrPaths)
        if (!strFile.empty() && SameDatabaseFile(strPath, strFile)) return strOwn;
    std::string strDir, strName;
    SplitPath(strPath, strDir, strName);
    // A name shaped like a message file is refused only in the log or message folder. An empty
    // folder setting stands for the current folder.
    if (!own.strFileMsg.empty() && IsMessageFileName(strName, own.strFileMsg))
        for (const std::string& strMsgDir : own.arrMessageDirs)
            if (SameDirectory(strDir, strMsgDir.empty() ? "." : strMsgDir)) return strOwn;
    return {};
}

}  // namespace koldar
