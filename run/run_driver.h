// The run driver: one run of one profile from the request to the summary.
// It reads the profile, fills in the parameters, connects to the source and
// the destination, prepares every job, lets the person confirm the values
// and choose the jobs (interactive runs), executes the chosen jobs in file
// order and closes everything. All it shows goes through the run interface
// of the context; all it writes goes to the context's protocol files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace koldar {

struct RunContext;
struct _APP_SETTINGS;
class CProtocolFiles;

// What the caller asks for.
struct RunRequest {
    std::string strPath;         // full path of the .ppl file
    std::string strTitle;        // caption of the start dialog and the summary boxes
    int32_t nKind = 0;           // 0 "Передача", 1 "Импорт", 2 "Экспорт"
    bool bInteractive = false;   // start dialog, early-stop box and summary shown
    std::string strAssignments;  // «code=value» pairs, may be empty
    // The file for the rows that fail (job, key, values, message per row);
    // empty: the one the start dialog chose, if any.
    std::string strRejects;
};

// How the run ended, for callers that report it themselves (the console).
struct RunOutcome {
    int nResult = 0;                        // the return value of RunProfile
    int32_t nWarnings = 0;                  // the run's counters; the errors include the
    int32_t nErrors = 0;                    // rejected job sections and the failed writes of the files
    int nJobs = 0;                          // jobs of the profile
    int nPrepareFailures = 0;               // jobs whose preparation failed (not run)
    int nExecuted = 0;                      // jobs whose execution was started
    bool bExecutionEntered = false;         // start dialog accepted or skipped
    bool bCancelled = false;                // the start dialog was cancelled
    bool bAborted = false;                  // the run abort flag was set when the job stage ended,
                                            // or the run was cut short (strError says why)
    std::string strError;                   // the message of an early stop or of a cut-short run
    std::string strProtocol;                // the protocol file the run wrote; empty when it could
                                            // not be opened or a write to it failed
    std::vector<std::string> arrDryRun;     // a dry run: per job what it would change
    std::string strDryRun;                  // the file of a dry run the start dialog chose, once
                                            // written whole
    std::string strRejects;                 // the file of the failed rows, once written whole
    int64_t nRejected = 0;                  // the rows written to it
    std::vector<std::string> arrJobCounts;  // a run: per job executed what it changed and its errors,
                                            // "<job>: добавлено 2, изменено 1, удалено 0, ошибок 0"
    std::vector<std::string> arrValueChanges;  // per job whose written values a conversion changed:
                                               // "<job>: округлено до масштаба столбца: price 120"
};

// Runs the profile. Returns 1 when the run reached the job stage (whatever
// happened to the jobs, also after a cancelled start dialog) and 0 when it
// stopped before: no path, unreadable file, parameter syntax, a connection
// that failed. The caller clears ctx.bRunAbort before the run.
//
// No exception leaves it: when memory runs out (or another exception comes
// up from below), the jobs and connections go, the protocol gets the reason
// and ">>> STOP KOLDAR", the outcome has bAborted set and the reason in
// strError, and the return value says whether the job stage was reached.
int RunProfile(RunContext& ctx, const RunRequest& request, RunOutcome* pOutcome = nullptr);

}  // namespace koldar
