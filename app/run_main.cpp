// koldar-run: runs one profile from the command line, the way the program
// does when it is started with "-f", or an entry of the profile list the way
// the menu commands Import and Export run it, and reports on the terminal.
//
//   koldar-run [-v] -f <profile.ppl> [-p [code=value, ...]]
//   koldar-run [-v] --import NAME | --export NAME [-p [...]]
//   koldar-run --list | --help
//
// Exit code: 0 the jobs ran without errors, 1 errors were counted (or a job
// could not be prepared), 2 the run stopped before the jobs or was aborted
// (Ctrl+C, SIGTERM, SIGHUP, memory that ran out), the command line was
// refused or named no entry of the list.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "app/console_ui.h"
#include "config/paths.h"
#include "config/profile_list.h"
#include "config/reg_store.h"
#include "config/settings.h"
#include "errors/errors.h"
#include "profile/reader.h"
#include "run/command_line.h"
#include "run/list_entry.h"
#include "run/output_paths.h"
#include "run/run_driver.h"
#include "runio/dry_run.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "values/codepage.h"

namespace {

const char* const kUsage =
    "Вызов:\n"
    "  koldar-run [-v] -f <профиль.ppl> [-p [код=значение, ...]]\n"
    "  koldar-run [-v] --import <имя> [-p [код=значение, ...]]\n"
    "  koldar-run [-v] --export <имя> [-p [код=значение, ...]]\n"
    "  koldar-run [-v] --dry-run <файл.csv> -f <профиль.ppl> | --import <имя> ...\n"
    "  koldar-run [-v] --rejects <файл.csv> -f <профиль.ppl> | --import <имя> ...\n"
    "  koldar-run --list\n"
    "\n"
    "Выполняет задания одного профиля без вопросов и окон.\n"
    "  -f <путь>       файл профиля; путь с пробелами берется в кавычки.\n"
    "                  Заголовок \"Koldar\", тип \"Передача\"\n"
    "  --import <имя>  профиль из списка профилей с этим именем (или именем\n"
    "                  файла) как команда \"Импорт\": при включенном WriteMsg\n"
    "                  пишется файл сообщений\n"
    "  --export <имя>  то же для профиля типа \"Экспорт\"\n"
    "  --list          список профилей: имя, тип, файл (через табуляцию)\n"
    "  -p [...]        значения параметров одним аргументом или несколькими,\n"
    "                  например -p \"[shop=12, day=02.03.2012]\"\n"
    "  --dry-run <файл> проверка без изменений: строки читаются, ищутся и\n"
    "                  сравниваются как при выполнении, но приемник не меняется\n"
    "                  (ни таблиц, ни вставок, изменений, удалений, ни команд);\n"
    "                  каждая строка, которую запуск изменил бы, пишется в файл\n"
    "                  CSV: задание, действие (insert, update, delete), ключ и\n"
    "                  для update измененные поля со старым и новым значением\n"
    "  --rejects <файл> строки, которые не удалось передать: каждая строкой CSV\n"
    "                  (задание, ключ, значения строки, сообщение), чтобы\n"
    "                  исправить их и повторить запуск\n"
    "  -v              без сообщений на терминале (ShowErr выключен на этот запуск)\n"
    "  --strict-values строка со значением, которое преобразование изменило бы\n"
    "                  (округление, усечение, пустое значение вместо NULL), не передается\n"
    "                  (StrictValues на этот запуск)\n"
    "  -m, -t          ключи настольной программы, здесь без действия\n"
    "  --help          этот текст\n"
    "\n"
    "Любой другой ключ - ошибка: запуск останавливается до соединения с БД.\n"
    "Настройки и список профилей берутся из файла KOLDAR_CONFIG\n"
    "(по умолчанию /etc/koldar/koldar.conf). Ctrl+C, SIGTERM и SIGHUP\n"
    "останавливают запуск после текущей строки.\n"
    "Код выхода: 0 без ошибок, 1 были ошибки, 2 остановлено до заданий, прервано\n"
    "или неверная командная строка.";

// How far main got: an exception that reaches main decides by it where
// its stop line can go.
enum class Stage { Start, SettingsLoaded, RunDone };
Stage g_nStage = Stage::Start;

// The usage text after the reason of a refusal, on standard error.
int Refuse(const koldar::ConsoleRunUi& ui, const std::string& strReason) {
    ui.PrintError(strReason);
    ui.PrintError("");
    ui.PrintError(std::string(kUsage));
    return 2;
}

// "--list": one line per entry of the profile list, in list order.
void PrintProfileList(const koldar::ConsoleRunUi& ui) {
    using namespace koldar;
    for (const _PPL& entry : ProfileList)
        ui.PrintOut(entry.strPplName + "\t" + PplTypeName(entry.nPplType) + "\t" +
                    PathInDir(ProfileDir(AppSettings), entry.strPplFile));
}

int RunMain(int argc, char** argv) {
    using namespace koldar;
    ConsoleRunUi ui;
    RunCommandLine cl = ParseRunCommandLine(CommandLineArguments(argc, argv));
    if (cl.bHelp) {
        ui.PrintOut(std::string(kUsage));
        return 0;
    }
    // A refused command line stops before the settings are read: nothing is
    // deleted, opened or connected.
    if (cl.nError != CommandLineError::None)
        return Refuse(ui, CommandLineErrorText(cl.nError, ui.FromTerminal(cl.strErrorArgument)));
    if (!cl.bRunFile && !cl.bList && cl.nEntryType < 0) {
        ui.PrintError(std::string(kUsage));
        return 2;
    }

    // Parameter values are taken in the terminal's character set: bytes
    // that are no text there stop the run before anything is read.
    std::string strAssignments, strBadText;
    if (!ui.TakeFromTerminal(cl.strParameters, strAssignments, strBadText)) {
        ui.PrintError(std::string("Значения параметров (-p) не текст в кодировке терминала ") + ui.TerminalCharset() +
                      ": " + strBadText);
        return 2;
    }

    LoadSettings();
    if (cl.bList) {
        PrintProfileList(ui);
        return 0;
    }

    RunRequest req;
    if (cl.nEntryType >= 0) {
        // Names typed on the terminal become the program's code page.
        std::string strError;
        const _PPL* pEntry = FindListEntry(ProfileList, ui.FromTerminal(cl.strEntryName), cl.nEntryType, strError);
        if (!pEntry) {
            ui.PrintError(strError);
            return 2;
        }
        req = ListEntryRequest(AppSettings, *pEntry, false);
    } else {
        // The path stays as the file system spells it.
        req.strPath = cl.strPath;
        req.strTitle = "Koldar";
        req.nKind = 0;
        req.bInteractive = false;
    }
    req.strAssignments = strAssignments;

    g_nStage = Stage::SettingsLoaded;
    CProtocolFiles& files = RunFiles();
    if (cl.bNoMessages) AppSettings.ShowErr = 0;         // this run only, never stored
    if (cl.bStrictValues) AppSettings.StrictValues = 1;  // this run only, never stored

    if (cl.bRunFile && req.strPath.empty() && AppSettings.ShowErr)
        ui.MessageBox(IRunUi::Icon::Warning, std::string("Колдар"), std::string("Не указан файл профиля"),
                      IRunUi::Buttons::Ok, IRunUi::Answer::Ok);

    RunContext ctx;
    ctx.pSettings = &AppSettings;
    ctx.pFiles = &files;
    ctx.pUi = &ui;
    // The CSV files are checked before anything is connected: each a new
    // name, "-" or a regular file the run may write that is none of its own
    // files (profile, settings, protocol, message files, the SQLite files
    // its connections name, the other CSV file).
    if (!cl.strDryRun.empty() || !cl.strRejects.empty()) {
        _PPL_DATA data;
        std::vector<std::string> arrConnect;
        if (!req.strPath.empty() && ReadProfile(req.strPath, data)) arrConnect = {data.strSource, data.strDestination};
        const RunOwnFiles own = OwnFilesOfRun(req.strPath, AppSettings, files, arrConnect);
        for (const auto& [strPath, strWhat, strOther] :
             {std::tuple(cl.strDryRun, "Файл проверки", std::string()),
              std::tuple(cl.strRejects, "Файл отклоненных строк", cl.strDryRun)}) {
            const std::string strRefusal = strPath.empty() ? std::string()
                                                           : OutputFileRefusal(strPath, strWhat, own, strOther);
            if (!strRefusal.empty()) {
                ui.PrintError(strRefusal);
                return 2;
            }
        }
        // A CSV file on standard output keeps it for itself: the runner's
        // own lines go to standard error.
        if (cl.strDryRun == "-" || cl.strRejects == "-") ui.SetOutputToError(true);
    }
    if (AppSettings.DelFile) files.DeleteProtocolFile();
    req.strRejects = cl.strRejects;
    CDryRunFile dryRun;
    if (!cl.strDryRun.empty()) {
        std::string strError;
        if (!dryRun.Open(cl.strDryRun, strError, koldar::AppSettings.Csv1251 != 0)) {
            ui.PrintError(GetErrorText(kErrFileOpen, ui.FromTerminal(strError)));
            return 2;
        }
        ctx.pDryRun = &dryRun;
    }
    RunOutcome out;
    RunProfile(ctx, req, &out);
    g_nStage = Stage::RunDone;
    if (!cl.bNoMessages)
        for (const std::string& strLine : out.arrJobCounts) ui.PrintOut(strLine);
    if (!cl.bNoMessages)
        for (const std::string& strLine : out.arrValueChanges) ui.PrintOut(strLine);
    if (ctx.pDryRun) {
        for (const std::string& strLine : out.arrDryRun) ui.PrintOut(strLine);
        std::string strError;
        if (!dryRun.Close(strError)) {
            ui.PrintError(GetErrorText(kErrFileWrite, ui.FromTerminal(strError)));
            ++out.nErrors;
        } else {
            ui.PrintOut(std::string("Файл проверки: ") + ui.FromTerminal(cl.strDryRun));
        }
    }

    if (out.nResult == 0) {
        ui.PrintError(out.strError);
        return 2;
    }
    if (!out.strError.empty()) ui.PrintError(out.strError);  // why the run was cut short
    if (out.nPrepareFailures > 0)
        ui.PrintOut(std::string("Не подготовлено колдаров: ") + std::to_string(out.nPrepareFailures));
    if (out.bAborted) ui.PrintOut(std::string("Выполнение прервано"));
    if (out.nWarnings > 0 || out.nErrors > 0) {
        ui.PrintOut(std::string("Предупреждений: ") + std::to_string(out.nWarnings));
        ui.PrintOut(std::string("Ошибок: ") + std::to_string(out.nErrors));
    } else if (out.nPrepareFailures == 0 && !out.bAborted) {
        ui.PrintOut(std::string("Успешно завершено"));
    }
    if (!out.strRejects.empty())
        ui.PrintOut(std::string("Файл отклоненных строк: ") + ui.FromTerminal(out.strRejects) +
                    std::string(" (строк: ") + std::to_string(out.nRejected) + ")");
    // Only a protocol file that this run could open and write is named.
    if (!out.strProtocol.empty()) ui.PrintOut(std::string("Файл протокола: ") + out.strProtocol);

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
        std::fprintf(stderr, "%s\n", strReason.c_str());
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
