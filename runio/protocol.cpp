#include "runio/protocol.h"

#include "values/text_utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/replace_file.h"
#include "config/nocase.h"
#include "config/paths.h"
#include "errors/errors.h"
#include "values/codepage.h"

namespace koldar {
namespace {

// Closes the descriptor; false when the close reports an error (a write
// the system had deferred and could not complete).
bool CloseFd(int& fd) {
    if (fd < 0) return true;
    const int nResult = ::close(fd);
    fd = -1;
    return nResult == 0 || errno == EINTR;
}

// True when both texts name one existing directory.
bool SameDirectory(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.empty() ? "." : a.c_str(), &sa) != 0) return false;
    if (::stat(b.empty() ? "." : b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Copies `from` to `to`, replacing it; the copy is written beside `to` and
// renamed over it, so a reader never sees half a file.
bool CopyReplacing(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string strError;
    CReplacingFile out;
    bool bOk = out.Open(to, strError);
    char buf[16384];
    while (bOk) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) bOk = false;
        if (n <= 0) break;
        bOk = out.Write(std::string_view(buf, static_cast<size_t>(n)));
    }
    ::close(in);
    return bOk && out.Commit(strError);
}

}  // namespace

std::tm SystemLocalTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    return tm;
}

std::string FormatTime(const std::tm& time, const char* pszFormat) {
    char buf[128];
    size_t n = std::strftime(buf, sizeof buf, pszFormat, &time);
    return std::string(buf, n);
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

CProtocolFiles::CProtocolFiles(const _APP_SETTINGS& settings) : m_settings(settings), m_clock(SystemLocalTime) {}

CProtocolFiles::~CProtocolFiles() {
    CloseFd(m_fdProtocol);
    CloseFd(m_fdMessage);
}

void CProtocolFiles::SetClock(LocalClock clock) { m_clock = clock ? std::move(clock) : LocalClock(SystemLocalTime); }

void CProtocolFiles::SetErrorCallback(RunErrorFn onError) { m_onError = std::move(onError); }

std::string CProtocolFiles::ProtocolPath() const {
    if (IsProtocolOpen()) return m_strProtocolPath;
    return PathInDir(LogDir(m_settings), LogFileName(m_settings));
}

bool CProtocolFiles::OpenProtocol() {
    if (IsProtocolOpen()) return false;
    std::string path = PathInDir(LogDir(m_settings), LogFileName(m_settings));
    // The user's state folder is made on the first run that writes into it;
    // a DirLog that is set is taken as it is.
    if (m_settings.DirLog.empty()) MakeDirs(LogDir(m_settings));
    // O_APPEND: every write lands at the end, also when another run appends
    // to the same file at the same time.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (m_settings.ShowErr && m_onError) m_onError(GetErrorText(kErrFileOpen, path));
        return false;
    }
    m_fdProtocol = fd;
    m_strProtocolPath = std::move(path);
    m_bProtocolFailed = false;
    return true;
}

bool CProtocolFiles::CloseProtocol() {
    if (!IsProtocolOpen()) return false;
    if (!CloseFd(m_fdProtocol)) ReportWriteFailure(m_bProtocolFailed, m_strProtocolPath, false);
    return true;
}

std::string CProtocolFiles::FileText(std::string_view strText) const {
    return m_settings.LogUtf8 != 0 ? ToCrLf(strText) : FromUtf8Escaped(ToCrLf(strText), CodePage::Win1251);
}

void CProtocolFiles::WriteProtocol(std::string_view strText) {
    if (!IsProtocolOpen() || m_bProtocolFailed) return;
    // One write per call keeps a line whole beside another run's lines.
    if (!WriteAll(m_fdProtocol, FileText(strText))) ReportWriteFailure(m_bProtocolFailed, m_strProtocolPath, false);
}

void CProtocolFiles::ReportWriteFailure(bool& bFailed, const std::string& strPath, bool bIntoProtocol) {
    if (bFailed) return;
    bFailed = true;
    ++m_nWriteFailures;
    const std::string strText = GetErrorText(kErrFileWrite, strPath);
    if (bIntoProtocol) WriteMessage(strText);
    if (m_settings.ShowErr && m_onError) m_onError(strText);
}

std::string CProtocolFiles::TimeStamp(const char* pszFormat) const { return FormatTime(m_clock(), pszFormat); }

bool CProtocolFiles::DeleteProtocolFile() const {
    const std::string path = PathInDir(LogDir(m_settings), LogFileName(m_settings));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::unlink(path.c_str()) == 0;
}

void CProtocolFiles::WriteRunStart() {
    WriteProtocol("\n>>> START KOLDAR\n" + TimeStamp() + std::string("Старт передачи данных") + "\n");
}

void CProtocolFiles::WriteProgress(std::string_view strText) {
    WriteProtocol(TimeStamp() + std::string(strText) + "\n");
}

void CProtocolFiles::WriteMessage(std::string_view strText) { WriteProtocol(std::string(strText) + "\n"); }

void CProtocolFiles::WriteJobFailure(std::string_view strJob, std::string_view strText) {
    WriteProtocol(TimeStamp() + std::string(strJob) + ":\n" + std::string(strText) + "\n");
}

void CProtocolFiles::WriteStatementTrace(StatementKind nKind, std::string_view strSql) {
    const char* pszHeader = "SQL COMMAND:\n";
    switch (nKind) {
        case StatementKind::Select: pszHeader = "SQL SELECT:\n"; break;
        case StatementKind::Insert: pszHeader = "SQL INSERT:\n"; break;
        case StatementKind::Update: pszHeader = "SQL UPDATE:\n"; break;
        case StatementKind::Delete: pszHeader = "SQL DELETE:\n"; break;
        case StatementKind::Command: break;
    }
    WriteProtocol(TimeStamp() + pszHeader + std::string(strSql) + "\n\n");
}

void CProtocolFiles::WriteRunEnd() {
    WriteProtocol(TimeStamp() + std::string("Останов передачи данных") + "\n>>> STOP KOLDAR\n");
}

void CProtocolFiles::WriteRunStop(std::string_view strText) {
    WriteProtocol(std::string(strText) + "\n>>> STOP KOLDAR\n");
}

bool CProtocolFiles::TraceEnabled(StatementKind nKind) const {
    if (!m_settings.WriteOpr) return false;
    switch (nKind) {
        case StatementKind::Select: return m_settings.TraceSel != 0;
        case StatementKind::Command: return m_settings.TraceCmd != 0;
        default: return m_settings.TraceOpr != 0;
    }
}

bool CProtocolFiles::WantsMessageFile(int nPplType) const { return nPplType == 1 && m_settings.WriteMsg != 0; }

std::string CProtocolFiles::MessageFileName(const std::tm& start) const {
    return FormatTime(start, kMessageFileTimeFormat) + m_settings.FileMsg;
}

bool CProtocolFiles::OpenMessageFile(const std::tm& start) {
    if (IsMessageFileOpen()) return false;
    m_strMessageName = MessageFileName(start);
    m_strMessageDir = LogDir(m_settings);
    if (m_settings.DirLog.empty()) MakeDirs(m_strMessageDir);
    m_bMessageFailed = false;
    // Created, never opened: two runs of the same second (or a name someone
    // put there) never share a file; the second takes "-2", the next "-3".
    const std::string strStamp = FormatTime(start, kMessageFileTimeFormat);
    for (int nNumber = 1; nNumber <= 1000; ++nNumber) {
        if (nNumber > 1)
            m_strMessageName = strStamp.substr(0, strStamp.size() - 1) + "-" + std::to_string(nNumber) + "_" +
                               m_settings.FileMsg;
        m_fdMessage = CreateExclusive(PathInDir(m_strMessageDir, m_strMessageName), 0644);
        if (m_fdMessage >= 0 || errno != EEXIST) break;
    }
    if (m_fdMessage < 0) m_strMessageName = MessageFileName(start);
    return m_fdMessage >= 0;
}

void CProtocolFiles::WriteMessageLine(std::string_view strText) {
    if (!IsMessageFileOpen() || m_bMessageFailed) return;
    if (!WriteAll(m_fdMessage, FileText(strText)))
        ReportWriteFailure(m_bMessageFailed, PathInDir(m_strMessageDir, m_strMessageName), true);
}

void CProtocolFiles::WriteRowMessage(RowEvent nEvent, std::string_view strLine) {
    const char* pszPrefix = "Добавлен: ";
    switch (nEvent) {
        case RowEvent::Inserted: break;
        case RowEvent::Updated: pszPrefix = "Изменен: "; break;
        case RowEvent::Deleted: pszPrefix = "Удален: "; break;
        case RowEvent::Posted: pszPrefix = "Проведен: "; break;
        case RowEvent::Deferred: pszPrefix = "Отложен: "; break;
    }
    WriteMessageLine(std::string(pszPrefix) + std::string(strLine) + "\n");
}

bool CProtocolFiles::CloseMessageFile() {
    if (!IsMessageFileOpen()) return false;
    if (!CloseFd(m_fdMessage)) ReportWriteFailure(m_bMessageFailed, PathInDir(m_strMessageDir, m_strMessageName), true);
    // A file cut off by a failed write stays where it is: in DirMsg it would
    // pass for a complete list of the run's rows.
    if (m_bMessageFailed) return true;
    const std::string dirMsg = MessageDir(m_settings);
    // Directories compare as texts without regard to case (with or without
    // their trailing "/"); the same directory under another spelling is also
    // left alone, since copying a file onto itself would empty it.
    if (EqualNoCase(WithTrailingSlash(m_strMessageDir), WithTrailingSlash(dirMsg))) return true;
    if (SameDirectory(m_strMessageDir, dirMsg)) return true;
    if (m_settings.DirMsg.empty()) MakeDirs(dirMsg);
    CopyReplacing(PathInDir(m_strMessageDir, m_strMessageName), PathInDir(dirMsg, m_strMessageName));
    return true;
}

CProtocolFiles& RunFiles() {
    static CProtocolFiles files(AppSettings);
    return files;
}

}  // namespace koldar
