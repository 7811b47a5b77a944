// The protocol file (one log per installation, appended by every run) and the
// message file (one per import run, one line per processed row). Both are
// Windows-1251 text (UTF-8 with the option LogUtf8): a character the code
// page lacks is written "<U+00E9>"; every "\n" written goes to the file as
// CR LF.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "config/settings.h"

namespace koldar {

// Local time now, broken down; the default clock.
std::tm SystemLocalTime();
// strftime-style formatting of a time ("%d", "%m", "%Y", "%H", "%M", "%S").
std::string FormatTime(const std::tm& time, const char* pszFormat);
// Every "\n" not already preceded by "\r" becomes CR LF.
std::string ToCrLf(std::string_view text);

inline constexpr const char* kProtocolTimeFormat = "%d.%m.%Y %H:%M:%S: ";
inline constexpr const char* kMessageFileTimeFormat = "%d-%m-%Y_%H-%M-%S_";

// The clock the files take their time stamps from (tests fix it).
using LocalClock = std::function<std::tm()>;
// Where a problem to be shown to the user goes: the message text, Windows-1251.
using RunErrorFn = std::function<void(const std::string& strText)>;

// Statements a trace line may announce.
enum class StatementKind { Select, Insert, Update, Delete, Command };
// What happened to a row, for its message-file line.
enum class RowEvent { Inserted, Updated, Deleted, Posted, Deferred };

class CProtocolFiles {
public:
    // The files take their directories, names and switches from `settings`
    // at the moment of each operation.
    explicit CProtocolFiles(const _APP_SETTINGS& settings);
    ~CProtocolFiles();
    CProtocolFiles(const CProtocolFiles&) = delete;
    CProtocolFiles& operator=(const CProtocolFiles&) = delete;

    void SetClock(LocalClock clock);
    // Receives, when ShowErr is on, error 22 when the protocol file cannot be
    // opened and error 23 when writing the protocol file or the message file
    // fails (once per file and opening).
    void SetErrorCallback(RunErrorFn onError);

    // --- protocol file ---
    // DirLog + FileLog (see PathInDir).
    std::string ProtocolPath() const;
    // False and nothing done when already open. Otherwise opens the file for
    // appending (created when missing, never truncated). On failure reports
    // error 22 with the full path when ShowErr is on and returns false; every
    // later write is then skipped.
    bool OpenProtocol();
    // Closes the file; returns whether it was open. A failed close counts as
    // a failed write.
    bool CloseProtocol();
    bool IsProtocolOpen() const { return m_fdProtocol >= 0; }
    // Writes the text unchanged (apart from CR LF) when the file is open. The
    // first write that fails (a full disk) reports error 23 with the path;
    // every later write to that opening of the file is skipped, so the file
    // ends whole at the last line that went in.
    void WriteProtocol(std::string_view strText);
    // Whether writing the protocol file failed since it was last opened.
    bool ProtocolWriteFailed() const { return m_bProtocolFailed; }
    // The current time of the clock, broken down.
    std::tm Now() const { return m_clock(); }
    // The current time of the clock in a format.
    std::string TimeStamp(const char* pszFormat = kProtocolTimeFormat) const;
    // Deletes the protocol file (start-up with DelFile on); true when deleted.
    // Only a plain file is deleted, never a device or a directory.
    bool DeleteProtocolFile() const;

    // The line kinds of the protocol file. They only write; whether a line is
    // due (WriteOpr, the trace switches) is the caller's decision.
    void WriteRunStart();  // "\n>>> START KOLDAR\n" TS "Старт передачи данных\n"
    void WriteProgress(std::string_view strText);                             // TS text "\n"
    void WriteMessage(std::string_view strText);                              // text "\n"
    void WriteJobFailure(std::string_view strJob, std::string_view strText);  // TS job ":\n" text "\n"
    void WriteStatementTrace(StatementKind nKind, std::string_view strSql);   // TS "SQL X:\n" sql "\n\n"
    void WriteRunEnd();  // TS "Останов передачи данных\n>>> STOP KOLDAR\n"
    void WriteRunStop(std::string_view strText);  // text "\n>>> STOP KOLDAR\n"
    // Whether a statement of this kind is traced: its switch and WriteOpr on.
    bool TraceEnabled(StatementKind nKind) const;

    // --- message file ---
    // Whether a run of a profile of this type writes a message file: only
    // import profiles, and only with WriteMsg on.
    bool WantsMessageFile(int nPplType) const;
    // Start time as "%d-%m-%Y_%H-%M-%S_" followed by FileMsg.
    std::string MessageFileName(const std::tm& start) const;
    // Creates the message file in DirLog, exclusively: where the name is
    // taken (another run of the same second), "%d-%m-%Y_%H-%M-%S-2_" +
    // FileMsg, then -3 and so on. False when it is already open or cannot be
    // created (the caller reports error 22 with MessageFileName()).
    bool OpenMessageFile(const std::tm& start);
    bool IsMessageFileOpen() const { return m_fdMessage >= 0; }
    // Name of the message file last opened (without directory), with its
    // number where the plain name was taken.
    const std::string& MessageFileName() const { return m_strMessageName; }
    // Writes the text when the message file is open. The first failure
    // reports error 23 with the file's full path (also into the protocol
    // file); later lines of that file are skipped.
    void WriteMessageLine(std::string_view strText);
    // "Добавлен: %1\n" and the other row lines.
    void WriteRowMessage(RowEvent nEvent, std::string_view strLine);
    // Closes the message file and, when DirMsg names another directory than
    // DirLog, copies it there under the same name (a failed copy is silent;
    // a file whose writing failed is not copied). Returns whether it was
    // open. A failed close counts as a failed write.
    bool CloseMessageFile();

    // Failed writes reported so far (each file at most once per opening); a
    // run adds those of its own time to its error counter.
    int WriteFailures() const { return m_nWriteFailures; }

private:
    // A text of the program as the files take it (code page, CR LF).
    std::string FileText(std::string_view strText) const;

    const _APP_SETTINGS& m_settings;
    LocalClock m_clock;
    RunErrorFn m_onError;
    // Reports error 23 for one file unless already done for this opening.
    void ReportWriteFailure(bool& bFailed, const std::string& strPath, bool bIntoProtocol);

    int m_fdProtocol = -1;
    std::string m_strProtocolPath;
    bool m_bProtocolFailed = false;
    int m_fdMessage = -1;
    bool m_bMessageFailed = false;
    int m_nWriteFailures = 0;
    std::string m_strMessageName;
    std::string m_strMessageDir;  // DirLog at the time the message file was opened
};

// The application-wide files, bound to AppSettings.
CProtocolFiles& RunFiles();

}  // namespace koldar
