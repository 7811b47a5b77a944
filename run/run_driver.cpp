#include "run/run_driver.h"

#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "config/paths.h"
#include "config/reg_store.h"
#include "config/settings.h"
#include "db/bulk_session.h"
#include "db/connect_info.h"
#include "db/connection.h"
#include "db/diagnostics.h"
#include "db/stop_watch.h"
#include "engine/koldar.h"
#include "errors/errors.h"
#include "profile/model.h"
#include "profile/parameters.h"
#include "profile/reader.h"
#include "run/command_line.h"
#include "run/output_paths.h"
#include "run/start_values.h"
#include "runio/dry_run.h"
#include "runio/protocol.h"
#include "runio/rejects.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "values/codepage.h"

namespace koldar {
namespace {

// What a job changed and how many of its errors were counted:
// "<job>: добавлено 2, изменено 1, удалено 0, ошибок 1".
std::string CountsLine(const _KOLDAR_INFO& job, const DryRunCounts& counts, int32_t nFailed) {
    return job.strJobName + std::string(": добавлено ") + std::to_string(counts.nInserts) + std::string(", изменено ") +
           std::to_string(counts.nUpdates) + std::string(", удалено ") + std::to_string(counts.nDeletes) +
           std::string(", ошибок ") + std::to_string(nFailed);
}

// The line of a run the user stopped.
std::string AbortedText() { return "Выполнение прервано"; }

using Icon = IRunUi::Icon;
using Buttons = IRunUi::Buttons;
using Answer = IRunUi::Answer;

// One open connection of the run with its information record.
struct RunConnection {
    CDbConnection connection;
    _CONNECT_INFO info;
};

class CRunDriver {
public:
    CRunDriver(RunContext& ctx, const RunRequest& request, RunOutcome& outcome)
        : m_ctx(ctx), m_req(request), m_out(outcome), m_settings(*ctx.pSettings), m_files(*ctx.pFiles), m_ui(*ctx.pUi) {
    }

    // Runs the steps; an exception from below ends the run through
    // StopOnException instead of leaving the driver.
    int Run();

private:
    int RunSteps();
    bool ShowErr() const { return m_settings.ShowErr != 0; }
    bool WriteOpr() const { return m_settings.WriteOpr != 0; }

    // The status output of the run: the status window while the main window
    // is visible, the main window's title while it is minimised.
    void Show(const std::string& strText) {
        if (m_bMainVisible) m_ui.SetStatusText(strText);
        else m_ui.SetMainTitle(strText);
    }
    void Trace(const std::string& strText) {
        if (m_files.IsProtocolOpen() && WriteOpr()) m_files.WriteProgress(strText);
    }
    void Warn(const std::string& strCaption, const std::string& strText) {
        m_ui.MessageBox(Icon::Warning, strCaption, strText, Buttons::Ok, Answer::Ok);
    }

    void OpenMessageFile();
    bool OpenRejects();
    // A failure of the run: into the protocol, and in a box unless boxes are off.
    void Report(const std::string& strCaption, const std::string& strText);
    bool PrepareChosenJobs();
    void PrepareAgain(bool bCreateOnly);
    bool ReadAndParse();
    void ReportDryRun(const _KOLDAR_INFO& job, const DryRunCounts& counts);
    void StreamResults(RunConnection& conn, const std::string& strConnect, const std::string& strOther, bool bSource);
    bool Connect(RunConnection& conn, const std::string& strConnect, const char* szConnecting,
                 const char* szReadingInfo, int nErrorCode);
    bool ConnectBoth();
    // The destination's bulk session, where jobs may load rows by it.
    void OpenBulkSession();
    // True once a stop was asked for (it then holds for the run).
    bool StopAskedNow() {
        if (!m_ctx.bRunAbort && (m_ui.StopAsked() || StopSeen())) m_ctx.bRunAbort = true;
        return m_ctx.bRunAbort;
    }
    void PrepareJobs();
    void EndStatus();
    void ExecuteJobs();
    void EndJobStage();
    void Summary();
    int EarlyStop(int nCode, const std::string& strDetail);
    int StopOnException(bool bOutOfMemory, const std::string& strWhat);
    void ReleaseJobsAndConnections() noexcept;
    void CloseFiles();

    RunContext& m_ctx;
    const RunRequest& m_req;
    RunOutcome& m_out;
    const _APP_SETTINGS& m_settings;
    CProtocolFiles& m_files;
    IRunUi& m_ui;

    bool m_bMainVisible = true;
    bool m_bProtocolOpened = false;
    bool m_bStatusShown = false;
    // Errors of the run itself, apart from the jobs' counter (which starts
    // at 0 after the preparation): rejected job sections, and the failed
    // writes of the files counted from this mark on. CloseFiles adds them.
    int32_t m_nRunErrors = 0;
    int m_nWriteFailuresMark = 0;

    _PPL_DATA m_data;
    std::vector<_FLD_INFO> m_arrParams;
    // Declared before the jobs: the job objects borrow them and go first.
    RunConnection m_source;
    RunConnection m_dest;
    std::vector<std::unique_ptr<CKoldar>> m_arrKoldars;
    // The failed rows of the run, when it writes them.
    CRejectsFile m_rejects;
    CDryRunFile m_dryRun;  // a dry run the start dialog chose
};

int CRunDriver::Run() {
    bool bOutOfMemory = false;
    std::string strWhat;
    try {
        return RunSteps();
    } catch (const std::bad_alloc&) {
        bOutOfMemory = true;
    } catch (const std::exception& e) {
        strWhat = e.what();
    } catch (...) {
    }
    return StopOnException(bOutOfMemory, strWhat);
}

int CRunDriver::RunSteps() {
    // A stop asked for while the database works (connecting, preparing, the
    // jobs) cancels the statement in hand; a wait for SQLite's lock goes in
    // steps that a stop ends.
    const CStopWatch watch([this] { return m_ui.StopAsked(); });
    const CLockWait lockWait(m_settings.LockWait);
    m_nWriteFailuresMark = m_files.WriteFailures();
    // 1. The protocol file, and the start lines when operations are written.
    m_bProtocolOpened = m_files.OpenProtocol();
    if (m_files.IsProtocolOpen() && WriteOpr()) m_files.WriteRunStart();

    // 2. The message file of an import run.
    if (m_req.nKind == 1 && m_files.WantsMessageFile(m_req.nKind)) OpenMessageFile();

    // 3.
    m_bMainVisible = !m_ui.IsMainMinimised();

    // 4-6.
    if (m_req.strPath.empty()) return EarlyStop(kErrNoProfileFile, {});
    if (!ReadAndParse()) return 0;

    // 7-11. A stop asked for meanwhile ends the run as a stop once the
    // connection or query in hand returns: no job runs.
    if (ConnectBoth()) {
        StreamResults(m_source, m_data.strSource, m_data.strDestination, true);
        StreamResults(m_dest, m_data.strDestination, m_data.strSource, false);
        // A session that keeps a zone of the server's telling another time
        // runs: the protocol says once why its timestamp rows fail.
        for (const RunConnection* pConn : {&m_source, &m_dest})
            if (!pConn->info.strZoneRefusal.empty() && m_files.IsProtocolOpen())
                m_files.WriteMessage(pConn->info.strZoneRefusal);
        if (!StopAskedNow()) OpenBulkSession();
        if (!StopAskedNow()) PrepareJobs();
    } else if (!m_ctx.bRunAbort) {
        return 0;
    }
    EndStatus();
    m_out.nWarnings = 0;
    m_out.nErrors = 0;

    // 12. The start dialog of an interactive run.
    if (m_req.bInteractive && !m_ctx.bRunAbort) {
        NormaliseStartValues(m_arrParams);
        if (!m_ui.RunStartDialog(m_req.strTitle, m_data.arrJobs, m_arrParams)) {
            m_out.bCancelled = true;
            EndJobStage();
            m_out.nResult = 1;
            return 1;
        }
        m_ui.RepaintMain();
    }
    if (!PrepareChosenJobs() || !OpenRejects()) return 0;
    m_out.bExecutionEntered = true;

    // 13-15.
    ExecuteJobs();
    EndJobStage();
    if (m_req.bInteractive) Summary();
    m_out.nResult = 1;
    return 1;
}

void CRunDriver::OpenMessageFile() {
    const std::tm start = m_files.Now();
    if (m_files.OpenMessageFile(start)) return;
    const std::string strError = GetErrorText(kErrFileOpen, m_files.MessageFileName(start));
    Report(m_req.strTitle, strError);
}

// After the start dialog: a dry run chosen there has its file checked as
// koldar-run's "--dry-run" is and opened, and the jobs the dialog left
// checked are prepared again as a dry run (which creates no table and reads
// no snapshot); otherwise the checked CREATE jobs are prepared again, and
// now make their tables.
bool CRunDriver::PrepareChosenJobs() {
    if (!m_req.bInteractive || m_ctx.pDryRun || m_ctx.bRunAbort) return true;
    const std::string strPath = m_ui.StartDryRunFile();
    if (strPath.empty()) {
        PrepareAgain(true);
        return true;
    }
    std::string strError = OutputFileRefusal(
        strPath, "Файл проверки",
        OwnFilesOfRun(m_req.strPath, m_settings, m_files, {m_data.strSource, m_data.strDestination}), std::string());
    if (!strError.empty() || !m_dryRun.Open(strPath, strError, m_settings.Csv1251 != 0)) {
        EarlyStop(kErrFileOpen, strError);
        return false;
    }
    m_ctx.pDryRun = &m_dryRun;
    PrepareAgain(false);
    return true;
}

// The jobs the start dialog left checked prepared again (bCreateOnly: the
// CREATE jobs alone).
void CRunDriver::PrepareAgain(bool bCreateOnly) {
    for (size_t i = 0; i < m_data.arrJobs.size() && i < m_arrKoldars.size(); ++i) {
        _KOLDAR_INFO& job = m_data.arrJobs[i];
        if (!job.bPrepared || !job.bRun || (bCreateOnly && job.nProcess != PROCESS_CREATE)) continue;
        if (StopAskedNow()) {
            job.bRun = 0;
            continue;
        }
        // The job's statements go before the new ones are made.
        m_arrKoldars[i].reset();
        m_arrKoldars[i] = std::make_unique<CKoldar>(m_req.nKind, &m_source.info, &m_dest.info, &job, &m_arrParams,
                                                    &m_ctx);
        std::string strError;
        if (m_arrKoldars[i]->Prepare(strError)) continue;
        job.bPrepared = 0;
        job.bRun = 0;
        ++m_out.nPrepareFailures;
        Report(job.strJobName, strError);
    }
}

// The file of the failed rows, asked for by the request or chosen in the
// start dialog. A path that would overwrite a file of the run, or a file
// that cannot be made, stops the run before its first job.
bool CRunDriver::OpenRejects() {
    std::string strPath = m_req.strRejects;
    if (strPath.empty() && m_req.bInteractive) strPath = m_ui.StartRejectsFile();
    if (strPath.empty()) return true;
    std::string strError = OutputFileRefusal(
        strPath, "Файл отклоненных строк",
        OwnFilesOfRun(m_req.strPath, m_settings, m_files, {m_data.strSource, m_data.strDestination}),
        m_ctx.pDryRun ? m_ctx.pDryRun->Path() : std::string());
    if (!strError.empty()) {
        EarlyStop(kErrFileOpen, strError);
        return false;
    }
    if (!m_rejects.Open(strPath, strError, m_settings.Csv1251 != 0)) {
        EarlyStop(kErrFileOpen, strError);
        return false;
    }
    m_ctx.pRejects = &m_rejects;
    return true;
}

bool CRunDriver::ReadAndParse() {
    const std::string strReading = std::string("Чтение профиля");
    Trace(strReading);
    if (m_bMainVisible) {
        m_ui.BeginWaitCursor();
        m_ui.CreateStatus();
        m_bStatusShown = true;
        m_ui.SetStatusCaption(std::string("Инициализация профиля"));
        m_ui.SetStatusText(strReading);
    } else {
        Show(strReading);
    }
    std::vector<std::string> arrRejected;
    std::string strReadError;
    if (!ReadProfile(m_req.strPath, m_data, &arrRejected, &strReadError)) {
        // The reader's own reason names the file; otherwise the path does.
        EarlyStop(kErrFileRead, strReadError.empty() ? m_req.strPath : strReadError);
        return false;
    }
    // Job sections the reader rejected are not jobs. Each is an error of the
    // run: written and shown like a failed preparation, and counted.
    for (const std::string& strRejected : arrRejected) {
        ++m_nRunErrors;
        Report(m_req.strTitle, strRejected);
    }
    m_out.nJobs = static_cast<int>(m_data.arrJobs.size());

    const std::string strParams = std::string("Инициализация параметров");
    Trace(strParams);
    Show(strParams);
    if (!ParseParameters(m_data.strParameters, m_arrParams)) {
        EarlyStop(kErrParametersSyntax, {});
        return false;
    }
    ApplyParameterAssignments(m_arrParams, m_req.strAssignments);
    return true;
}

// A connection whose driver would hold every result whole in memory is
// opened again with the driver's option to read in steps, unless the user
// set that option. Should that second connection fail, the first stays.
void CRunDriver::StreamResults(RunConnection& conn, const std::string& strConnect, const std::string& strOther,
                               bool bSource) {
    std::vector<std::string> arrSelects;
    if (bSource)
        for (const _KOLDAR_INFO& job : m_data.arrJobs) {
            arrSelects.push_back(job.strSource);
            arrSelects.push_back(job.strSubSQL);
        }
    std::string strOptions = StreamingOptions(conn.info, strConnect, strOther, bSource, arrSelects);
    const std::string strLockWait = LockWaitOptions(conn.info, strConnect, m_settings.LockWait);
    if (!strLockWait.empty()) strOptions += (strOptions.empty() ? "" : ";") + strLockWait;
    if (strOptions.empty()) return;
    std::string strWith = strConnect;
    if (!strWith.empty() && strWith.back() != ';') strWith += ';';
    strWith += strOptions;
    RunConnection streaming;
    std::string strError;
    if (!streaming.connection.OpenConnection(strWith, strError)) return;
    CollectConnectionInfo(streaming.connection.Handle(), streaming.info);
    streaming.info.hdbc = streaming.connection.Handle();
    ApplyConnectionChoices(streaming.info, strConnect);
    if (!ApplySessionSettings(streaming.connection, streaming.info, strError)) return;
    ApplyLockWait(streaming.connection, streaming.info, m_settings.LockWait, strError);
    if (!ApplySessionZone(streaming.connection, streaming.info, strError)) return;
    conn.connection = std::move(streaming.connection);
    conn.info = std::move(streaming.info);
}

bool CRunDriver::ConnectBoth() {
    return Connect(m_source, m_data.strSource, "Соединение с БД источника", "Чтение информации об источнике",
                   kErrSourceConnect) &&
           !StopAskedNow() &&
           Connect(m_dest, m_data.strDestination, "Соединение с БД приемника", "Чтение информации о приемнике",
                   kErrDestConnect) &&
           !StopAskedNow();
}

bool CRunDriver::Connect(RunConnection& conn, const std::string& strConnect, const char* szConnecting,
                         const char* szReadingInfo, int nErrorCode) {
    const std::string strConnecting = std::string(szConnecting);
    Trace(strConnecting);
    if (m_bMainVisible) {
        if (nErrorCode == kErrSourceConnect) m_ui.SetStatusCaption(std::string("Установка соединения"));
        m_ui.SetStatusText(strConnecting);
    } else {
        Show(strConnecting);
    }
    std::string strError;
    if (!conn.connection.OpenConnection(strConnect, strError)) {
        if (!StopAskedNow()) EarlyStop(nErrorCode, HidePasswords(strError, strConnect));
        return false;
    }
    const std::string strReading = std::string(szReadingInfo);
    Trace(strReading);
    Show(strReading);
    CollectConnectionInfo(conn.connection.Handle(), conn.info);
    conn.info.hdbc = conn.connection.Handle();
    ApplyConnectionChoices(conn.info, strConnect);

    // A session statement that fails leaves the session unusable for the
    // profile's dates: the run ends like a failed connection.
    if (!ApplySessionSettings(conn.connection, conn.info, strError)) {
        if (!StopAskedNow())
            EarlyStop(nErrorCode, MaskPassword(strConnect) + "\n" + HidePasswords(strError, strConnect));
        return false;
    }
    // A server that cannot bound the wait (too old) waits as it always did.
    ApplyLockWait(conn.connection, conn.info, m_settings.LockWait, strError);
    // Timestamps with a time zone keep their instant between servers and
    // logins of different zones.
    if (!ApplySessionZone(conn.connection, conn.info, strError)) {
        if (!StopAskedNow())
            EarlyStop(nErrorCode, MaskPassword(strConnect) + "\n" + HidePasswords(strError, strConnect));
        return false;
    }
    return true;
}

void CRunDriver::OpenBulkSession() {
    // Only batches of inserts (CREATE, ADD) go by the bulk path.
    bool bInserts = false;
    for (const _KOLDAR_INFO& job : m_data.arrJobs)
        bInserts = bInserts || job.nProcess == PROCESS_CREATE || job.nProcess == PROCESS_ADD;
    // Not where MariaDB's timestamps are refused for the session's zone.
    if (!m_settings.BulkLoad || m_settings.BatchRows < 2 || m_ctx.pDryRun || !bInserts ||
        !m_dest.info.strZoneRefusal.empty())
        return;
    std::shared_ptr<CBulkSession> pBulk = MakeBulkSession(m_dest.info, m_data.strDestination);
    if (!pBulk) return;
    std::string strWhy;
    if (pBulk->Open(m_dest.info.hdbc, strWhy)) {
        m_dest.info.pBulk = std::move(pBulk);
        return;
    }
    // The rows go over ODBC, as they would without the option.
    if (m_files.IsProtocolOpen())
        m_files.WriteMessage(std::string("Загрузка через ") + pBulk->PathName() + " недоступна (" + strWhy +
                             "): строки пишутся через ODBC");
}

void CRunDriver::PrepareJobs() {
    const std::string strCaption = std::string("Инициализация колдара");
    if (m_bMainVisible) m_ui.SetStatusCaption(strCaption);
    else m_ui.SetMainTitle(strCaption);
    m_arrKoldars.reserve(m_data.arrJobs.size());
    for (_KOLDAR_INFO& job : m_data.arrJobs) {
        // After a stop no job is prepared (or runs); a preparation the stop
        // cut short is no failure of its job.
        if (StopAskedNow()) {
            job.bPrepared = 0;
            job.bRun = 0;
            continue;
        }
        Trace(strCaption + ": " + job.strJobName);
        if (m_bMainVisible) m_ui.SetStatusText(job.strJobName);
        m_arrKoldars.push_back(
            std::make_unique<CKoldar>(m_req.nKind, &m_source.info, &m_dest.info, &job, &m_arrParams, &m_ctx));
        CKoldar& koldar = *m_arrKoldars.back();
        // The window's run drops and creates no table before its start
        // dialog is confirmed: a run cancelled there, or the job unchecked,
        // leaves the table as it was.
        if (m_req.bInteractive && !m_ctx.pDryRun && job.nProcess == PROCESS_CREATE) koldar.CreateTableLater();
        std::string strError;
        const bool bPrepared = koldar.Prepare(strError);
        job.bPrepared = bPrepared ? 1 : 0;
        job.bRun = koldar.IsReady() ? 1 : 0;
        if (!bPrepared && StopAskedNow()) {
            job.bRun = 0;
        } else if (!bPrepared) {
            ++m_out.nPrepareFailures;
            Report(job.strJobName, strError);
        }
    }
}

void CRunDriver::EndStatus() {
    if (m_bMainVisible) {
        if (m_bStatusShown) {
            m_ui.DestroyStatus();
            m_ui.EndWaitCursor();
            m_bStatusShown = false;
        }
    } else {
        m_ui.SetMainTitle(std::string("Колдар"));
    }
}

void CRunDriver::ExecuteJobs() {
    for (size_t i = 0; i < m_data.arrJobs.size(); ++i) {
        // A stop asked for while no job was looking (the console's signals
        // during the preparation or between jobs) keeps the next job from
        // starting.
        if (m_ui.IsAborted()) m_ctx.bRunAbort = true;
        if (m_ctx.bRunAbort) break;
        _KOLDAR_INFO& job = m_data.arrJobs[i];
        if (!job.bPrepared || !job.bRun || i >= m_arrKoldars.size()) continue;
        Trace(std::string("Запуск колдара: ") + job.strJobName);
        ++m_out.nExecuted;
        std::string strError;
        const int32_t nErrorsBefore = m_out.nErrors;
        const bool bDone = m_arrKoldars[i]->Execute(strError, m_out.nWarnings, m_out.nErrors);
        if (m_ctx.pDryRun) {
            ReportDryRun(job, m_arrKoldars[i]->Counts());
        } else {
            // The job's own failure counts among its errors.
            const std::string strCounts = CountsLine(job, m_arrKoldars[i]->Counts(),
                                                     m_out.nErrors - nErrorsBefore + (bDone ? 0 : 1));
            m_out.arrJobCounts.push_back(strCounts);
            Trace(strCounts);
            // The values changed on their way, by rule and column (no error).
            if (const std::string strChanges = m_arrKoldars[i]->ValueChangesText(); !strChanges.empty()) {
                m_out.arrValueChanges.push_back(job.strJobName + ": " + strChanges);
                Trace(m_out.arrValueChanges.back());
            }
        }
        // Rows judged by the destination as it was at the job's start: a row
        // another program changed meanwhile was judged by what it held then.
        if (m_arrKoldars[i]->SnapshotUsed())
            Trace(job.strJobName + std::string(": сравнение со снимком приемника на начало задания"));
        if (const size_t nBulk = m_arrKoldars[i]->BulkBatches(); nBulk > 0)
            Trace(job.strJobName + ": пакетов загружено через " + m_arrKoldars[i]->BulkPathName() + ": " +
                  std::to_string(nBulk));
        if (const std::string& strWhy = m_arrKoldars[i]->BulkRefusal(); !strWhy.empty())
            Trace(job.strJobName + ": загрузка через " + m_arrKoldars[i]->BulkPathName() + " не приняла пакет (" +
                  strWhy + "): строки пишутся через ODBC");
        if (bDone) continue;
        ++m_out.nErrors;
        if (m_files.IsProtocolOpen()) m_files.WriteJobFailure(job.strJobName, strError);
        if (ShowErr()) {
            Warn(job.strJobName, job.strJobName + ":\n" + strError);
            m_ui.RepaintMain();
        }
    }
}

// What a job of a dry run would change, on the terminal (or the status
// window) and in the protocol.
void CRunDriver::ReportDryRun(const _KOLDAR_INFO& job, const DryRunCounts& counts) {
    const std::string strLine = job.strJobName + std::string(": без изменений в приемнике; добавить ") +
                                std::to_string(counts.nInserts) + std::string(", изменить ") +
                                std::to_string(counts.nUpdates) + std::string(", удалить ") +
                                std::to_string(counts.nDeletes);
    m_out.arrDryRun.push_back(strLine);
    Show(strLine);
    if (m_files.IsProtocolOpen()) m_files.WriteProgress(strLine);
}

void CRunDriver::EndJobStage() {
    m_out.bAborted = m_ctx.bRunAbort;
    ReleaseJobsAndConnections();
    // A stopped run says so before its last line, never looking like one
    // that did all it was asked.
    if (m_out.bAborted && m_files.IsProtocolOpen()) m_files.WriteProgress(AbortedText());
    if (m_files.IsProtocolOpen()) m_files.WriteRunEnd();
    CloseFiles();
}

void CRunDriver::ReleaseJobsAndConnections() noexcept {
    while (!m_arrKoldars.empty()) m_arrKoldars.pop_back();  // last first
    m_dest.connection.CloseConnection();
    m_source.connection.CloseConnection();
}

void CRunDriver::Report(const std::string& strCaption, const std::string& strText) {
    if (m_files.IsProtocolOpen()) m_files.WriteMessage(strText);
    if (ShowErr()) Warn(strCaption, strText);
}

void CRunDriver::CloseFiles() {
    if (m_rejects.IsOpen()) {
        m_ctx.pRejects = nullptr;
        m_out.nRejected = m_rejects.Rows();
        std::string strError;
        if (m_rejects.Close(strError)) {
            m_out.strRejects = m_rejects.Path();
        } else {
            // The failed rows are not to be had: that is an error of the run.
            ++m_nRunErrors;
            strError = GetErrorText(kErrFileWrite, strError);
            Report(m_req.strTitle, strError);
        }
    }
    if (m_dryRun.IsOpen()) {
        m_ctx.pDryRun = nullptr;
        std::string strError;
        if (m_dryRun.Close(strError)) {
            m_out.strDryRun = m_dryRun.Path();
        } else {
            ++m_nRunErrors;
            strError = GetErrorText(kErrFileWrite, strError);
            Report(m_req.strTitle, strError);
        }
    }
    const bool bHadProtocol = m_files.IsProtocolOpen();
    const std::string strProtocol = bHadProtocol ? m_files.ProtocolPath() : std::string();
    // The message file first: a failure to close it still reaches the protocol.
    if (m_files.IsMessageFileOpen()) m_files.CloseMessageFile();
    if (m_bProtocolOpened) m_files.CloseProtocol();
    m_bProtocolOpened = false;
    const int nWriteFailures = m_files.WriteFailures();
    m_out.nErrors += m_nRunErrors + (nWriteFailures - m_nWriteFailuresMark);
    m_nRunErrors = 0;
    m_nWriteFailuresMark = nWriteFailures;
    if (bHadProtocol && !m_files.ProtocolWriteFailed()) m_out.strProtocol = strProtocol;
}

void CRunDriver::Summary() {
    // What each job that ran did, a line per job, under the first line of the box.
    std::string strJobs;
    for (const std::string& strLine : m_out.arrJobCounts) strJobs += "\n" + strLine;
    for (const std::string& strLine : m_out.arrValueChanges) strJobs += "\n" + strLine;
    if (!m_out.strRejects.empty())
        strJobs += std::string("\nФайл отклоненных строк: ") + m_out.strRejects + std::string(" (строк: ") +
                   std::to_string(m_out.nRejected) + ")";
    if (!strJobs.empty()) strJobs = "\n" + strJobs;
    if (m_out.nWarnings > 0 || m_out.nErrors > 0) {
        if (!ShowErr()) return;  // counted failures are never reported as success
        const std::string strText = std::string(m_out.bAborted ? AbortedText() : "Завершено с ошибками!") + strJobs +
                                    "\n\n" + std::string("Предупреждений: ") + std::to_string(m_out.nWarnings) + "\n" +
                                    std::string("Ошибок: ") + std::to_string(m_out.nErrors) + "\n\n" +
                                    std::string("Показать файл протокола ошибок?");
        if (m_ui.MessageBox(Icon::Warning, m_req.strTitle, strText, Buttons::YesNo, Answer::Yes) == Answer::Yes)
            m_ui.OpenDocument(m_files.ProtocolPath());
    } else if (m_out.bAborted) {
        // A stop is no success, whatever the counters say.
        if (ShowErr() || m_bMainVisible)
            m_ui.MessageBox(Icon::Warning, m_req.strTitle, AbortedText() + strJobs, Buttons::Ok, Answer::Ok);
    } else if (m_out.bExecutionEntered && m_bMainVisible) {
        m_ui.MessageBox(Icon::Information, m_req.strTitle, std::string("Успешно завершено") + strJobs, Buttons::Ok,
                        Answer::Ok);
    }
}

int CRunDriver::EarlyStop(int nCode, const std::string& strDetail) {
    m_out.strError = GetErrorText(nCode, strDetail);
    ReleaseJobsAndConnections();
    if (m_files.IsProtocolOpen()) m_files.WriteRunStop(m_out.strError);
    CloseFiles();
    EndStatus();
    if (ShowErr() && m_req.bInteractive) Warn(m_req.strTitle, m_out.strError);
    m_out.nResult = 0;
    return 0;
}

// The end of a run cut short by an exception (memory ran out in the middle
// of a job, or something below broke its promise not to throw). The jobs
// and connections go first, which gives back what they held; then the
// reason and ">>> STOP KOLDAR" close the protocol like an early stop. The
// run counts as aborted, whether or not jobs had run.
int CRunDriver::StopOnException(bool bOutOfMemory, const std::string& strWhat) {
    ReleaseJobsAndConnections();
    const std::string strReason = ExceptionText(bOutOfMemory, strWhat);
    m_out.strError = strReason;
    m_out.bAborted = true;
    m_ctx.bRunAbort = true;
    if (m_files.IsProtocolOpen()) m_files.WriteRunStop(strReason);
    CloseFiles();
    EndStatus();
    if (ShowErr() && m_req.bInteractive) Warn(m_req.strTitle, strReason);
    m_out.nResult = m_out.bExecutionEntered ? 1 : 0;
    return m_out.nResult;
}

}  // namespace

int RunProfile(RunContext& ctx, const RunRequest& request, RunOutcome* pOutcome) {
    RunOutcome outcome;
    RunOutcome& out = pOutcome ? *pOutcome : outcome;
    out = RunOutcome{};
    if (!ctx.pSettings || !ctx.pFiles || !ctx.pUi) {
        out.strError = GetErrorText(kErrNotInitialized);
        return 0;
    }
    int nResult = 0;
    try {
        // A protocol file that cannot be opened, and a protocol or message
        // file that cannot be written, are shown in a warning box of this
        // run (the files decide whether ShowErr lets them through).
        IRunUi* pUi = ctx.pUi;
        const std::string strCaption = request.strTitle;
        ctx.pFiles->SetErrorCallback([pUi, strCaption](const std::string& strText) {
            pUi->MessageBox(Icon::Warning, strCaption, strText, Buttons::Ok, Answer::Ok);
        });
        CRunDriver driver(ctx, request, out);
        nResult = driver.Run();
    } catch (...) {
        // Memory ran out again while the run was being wound up: what was
        // done stays, the caller learns that the run was cut short.
        out.bAborted = true;
        nResult = out.nResult = out.bExecutionEntered ? 1 : 0;
    }
    ctx.pFiles->SetErrorCallback(nullptr);
    return nResult;
}

}  // namespace koldar
