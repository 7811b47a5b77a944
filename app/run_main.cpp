// koldar-run: runs one profile from the command line, the way the program
// does when it is started with "-f", and reports on the terminal.
//
//   koldar-run [-v] -f <profile.ppl> [-p [code=value, ...]]
//
// Exit code: 0 the jobs ran without errors, 1 errors were counted (or a job
// could not be prepared), 2 the run stopped before the jobs or was aborted
// (Ctrl+C, SIGTERM, SIGHUP, memory that ran out).
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "app/console_ui.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "run/command_line.h"
#include "run/run_driver.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "values/codepage.h"

namespace {

const char* const kUsage =
    "Usage: koldar-run [-v] -f <profile.ppl> [-p [code=value, ...]]\n"
    "\n"
    "Runs the jobs of one profile (title \"Koldar\", kind 0, not interactive).\n"
    "  -f <path>   the profile file; the path ends at the first blank\n"
    "  -p [...]    parameter values, e.g. -p [date=01.03.2012, shop=12]\n"
    "  -v          no messages on the terminal for this run (ShowErr off)\n"
    "  --help      this text\n"
    "\n"
    "Options come from the settings file named by KOLDAR_CONFIG\n"
    "(default /etc/koldar/koldar.conf). Ctrl+C, SIGTERM and SIGHUP stop\n"
    "the run after the row in hand.\n"
    "Exit code: 0 done without errors, 1 errors counted, 2 stopped early.\n";

// How far main got: an exception that reaches main decides by it where
// its stop line can go.
enum class Stage { Start, SettingsLoaded, RunDone };
Stage g_nStage = Stage::Start;

int RunMain(int argc, char** argv) {
    using namespace koldar;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    RunCommandLine cl = ParseRunCommandLine(JoinCommandLine(argc, argv));
    if (!cl.bRunFile) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    LoadSettings();
    g_nStage = Stage::SettingsLoaded;
    ConsoleRunUi ui;
    // Values typed on the terminal become the program's code page; the path
    // stays as the file system spells it.
    cl.strParameters = ui.FromTerminal(cl.strParameters);
    CProtocolFiles& files = RunFiles();
    if (AppSettings.DelFile) files.DeleteProtocolFile();
    if (cl.bNoMessages) AppSettings.ShowErr = 0;  // this run only, never stored

    if (cl.strPath.empty() && AppSettings.ShowErr)
        ui.MessageBox(IRunUi::Icon::Warning, W1251("Колдар"), W1251("Не указан файл профиля"), IRunUi::Buttons::Ok,
                      IRunUi::Answer::Ok);

    RunContext ctx;
    ctx.pSettings = &AppSettings;
    ctx.pFiles = &files;
    ctx.pUi = &ui;
    RunRequest req;
    req.strPath = cl.strPath;
    req.strTitle = "Koldar";
    req.nKind = 0;
    req.bInteractive = false;
    req.strAssignments = cl.strParameters;
    RunOutcome out;
    RunProfile(ctx, req, &out);
    g_nStage = Stage::RunDone;

    if (out.nResult == 0) {
        ui.PrintError(out.strError);
        return 2;
    }
    if (!out.strError.empty()) ui.PrintError(out.strError);  // why the run was cut short
    if (out.nPrepareFailures > 0)
        ui.PrintOut(W1251("Не подготовлено колдаров: ") + std::to_string(out.nPrepareFailures));
    if (out.bAborted) ui.PrintOut(W1251("Выполнение прервано"));
    if (out.nWarnings > 0 || out.nErrors > 0) {
        ui.PrintOut(W1251("Предупреждений: ") + std::to_string(out.nWarnings));
        ui.PrintOut(W1251("Ошибок: ") + std::to_string(out.nErrors));
    } else if (out.nPrepareFailures == 0 && !out.bAborted) {
        ui.PrintOut(W1251("Успешно завершено"));
    }
    // Only a protocol file that this run could open and write is named.
    if (!out.strProtocol.empty()) ui.PrintOut(W1251("Файл протокола: ") + out.strProtocol);

    if (out.bAborted) return 2;
    if (out.nErrors > 0 || out.nPrepareFailures > 0) return 1;
    return 0;
}

// The last boundary: the run driver keeps its own exceptions, so what comes
// here broke out around it (settings, the terminal, memory). The reason goes
// to standard error and, unless the run already wrote its end, as a stop
// line into the protocol file.
int StopOnException(bool bOutOfMemory, const char* szWhat) {
    using namespace koldar;
    try {
        const std::string strReason = ExceptionText(bOutOfMemory, szWhat ? szWhat : "");
        CProtocolFiles& files = RunFiles();
        if (g_nStage == Stage::SettingsLoaded && (files.IsProtocolOpen() || files.OpenProtocol())) {
            files.WriteRunStop(strReason);
            files.CloseProtocol();
        }
        std::fprintf(stderr, "%s\n", ToUtf8(strReason).c_str());
    } catch (...) {
        std::fputs("koldar-run: out of memory\n", stderr);
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return RunMain(argc, argv);
    } catch (const std::bad_alloc&) {
        return StopOnException(true, nullptr);
    } catch (const std::exception& e) {
        return StopOnException(false, e.what());
    } catch (...) {
        return StopOnException(false, nullptr);
    }
}
