// The run driver end to end on real SQLite databases (and one PostgreSQL
// login failure): profile files on disk, the protocol file with a fixed
// clock, the scripted run interface in place of the windows.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "config/settings.h"
#include "errors/errors.h"
#include "run/run_driver.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::TestDatabase;
using Answer = IRunUi::Answer;
using Icon = IRunUi::Icon;

std::tm FixedClock() {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
}
const std::string kTs = "05.03.2012 14:07:09: ";

using test::FileText;

class RunDriverTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    ScriptedRunUi ui;
    RunContext ctx;
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{DbKind::SQLite};
    RunOutcome out;

    void SetUp() override {
        ASSERT_TRUE(src.Ok()) << src.Problem();
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        dir = std::filesystem::path(test::ProcessTempDir()) /
              ("run_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        settings.DirLog = dir.string() + "/";
        settings.FileLog = "koldar.log";
        settings.ShowErr = 1;
        settings.WriteOpr = 1;
        settings.DefType = 1;
        files = std::make_unique<CProtocolFiles>(settings);
        files->SetClock(FixedClock);
        ctx.pSettings = &settings;
        ctx.pFiles = files.get();
        ctx.pUi = &ui;
        ASSERT_TRUE(src.Exec("create table goods (id integer not null, name varchar(40), price numeric(10,2))"));
        ASSERT_TRUE(src.Exec("create unique index goods_pk on goods (id)"));
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(src.Exec("insert into goods values (" + std::to_string(i) + ", 'Товар " + std::to_string(i) +
                                 "', " + std::to_string(i * 10) + ")"));
        }
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A profile file with one job section per entry of `jobs` (UTF-8 bodies).
    std::string Profile(const std::string& strParams, const std::string& strSource, const std::string& strDest,
                        const std::vector<std::string>& jobs, const char* szName = "test.ppl") {
        std::string text = "// Test\nPARAMETERS{\n" + strParams + "\n}\nCONNECT{\nSource(" + strSource +
                           ")\nDestination(" + strDest + ")\n}\n";
        for (const std::string& j : jobs) text += "KOLDAR{\n" + j + "\n}\n";
        std::string path = (dir / szName).string();
        std::ofstream(path, std::ios::binary) << FileText(text);
        return path;
    }
    std::string Profile(const std::vector<std::string>& jobs, const std::string& strParams = "") {
        return Profile(strParams, src.ConnectString(), dst.ConnectString(), jobs);
    }
    static std::string CopyJob(const std::string& strName, const std::string& strTable) {
        return "Name(" + strName +
               ")\nSchema(COPY)\nSource(select id, name, price from goods order by id)\n"
               "Destination(process=CREATE owner= table=" +
               strTable + ")";
    }
    std::string Protocol() {
        std::ifstream f(dir / "koldar.log", std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    int Run(const std::string& strPath, bool bInteractive, const std::string& strAssign = "", int nKind = 0) {
        RunRequest req;
        req.strPath = strPath;
        req.strTitle = "Проба";
        req.nKind = nKind;
        req.bInteractive = bInteractive;
        req.strAssignments = strAssign;
        return RunProfile(ctx, req, &out);
    }
    std::string DestCount(const std::string& strTable) {
        std::string s;
        return dst.QueryText("select count(*) from " + strTable, s) ? s : "none";
    }
};

TEST_F(RunDriverTest, SilentRunCopiesAndWritesTheProtocolLines) {
    std::string path = Profile({CopyJob("Копия", "goods_copy")});
    EXPECT_EQ(Run(path, false), 1);
    EXPECT_EQ(out.nErrors, 0);
    EXPECT_EQ(out.nWarnings, 0);
    EXPECT_EQ(out.nExecuted, 1);
    EXPECT_EQ(DestCount("goods_copy"), "3");
    std::string name;
    ASSERT_TRUE(dst.QueryText("select name from goods_copy where id = 2", name));
    EXPECT_EQ(name, "Товар 2");

    const std::string expected = FileText(
        "\n>>> START KOLDAR\n" + kTs + "Старт передачи данных\n" + kTs + "Чтение профиля\n" + kTs +
        "Инициализация параметров\n" + kTs + "Соединение с БД источника\n" + kTs + "Чтение информации об источнике\n" +
        kTs + "Соединение с БД приемника\n" + kTs + "Чтение информации о приемнике\n" + kTs +
        "Инициализация колдара: Копия\n" + kTs + "Запуск колдара: Копия\n" + kTs +
        "Копия: добавлено 3, изменено 0, удалено 0, ошибок 0\n" + kTs + "Останов передачи данных\n>>> STOP KOLDAR\n");
    EXPECT_EQ(ToUtf8(Protocol()), ToUtf8(expected));
    // A silent run shows no start dialog, no summary, and closes its files.
    EXPECT_EQ(ui.nStartDialogs, 0);
    EXPECT_TRUE(ui.arrBoxes.empty());
    EXPECT_FALSE(files->IsProtocolOpen());
    EXPECT_EQ(ui.Count("CreateStatus"), 1);
    EXPECT_EQ(ui.Count("DestroyStatus"), 1);
}

TEST_F(RunDriverTest, WithoutWriteOprOnlyTheClosingLinesAreWritten) {
    settings.WriteOpr = 0;
    ASSERT_EQ(Run(Profile({CopyJob("Копия", "goods_copy")}), false), 1);
    EXPECT_EQ(Protocol(), FileText(kTs + "Останов передачи данных\n>>> STOP KOLDAR\n"));
}

struct EarlyStopCase {
    const char* szName;
    int nWhat;  // 0 empty path, 1 missing file, 2 parameter syntax, 3 unknown DSN, 4 destination, 5 UTF-8 file
    const char* szMessageStart;
};

class RunDriverEarlyStop : public RunDriverTest, public ::testing::WithParamInterface<EarlyStopCase> {};

TEST_P(RunDriverEarlyStop, StopsWithTheMessageClosesEverythingAndReturnsZero) {
    const EarlyStopCase& c = GetParam();
    std::string path;
    switch (c.nWhat) {
        case 0: break;
        case 1: path = (dir / "missing.ppl").string(); break;
        case 2: path = Profile({CopyJob("Копия", "t")}, "I cnt(Число)=1, broken"); break;
        case 3:
            path = Profile("", "DSN=koldar_no_such_dsn;UID=boss;PWD=Secret42", dst.ConnectString(),
                           {CopyJob("Копия", "t")});
            break;
        case 4:
            path = Profile("", src.ConnectString(), "DSN=koldar_no_such_dsn;PWD=Secret42", {CopyJob("Копия", "t")});
            break;
        case 5:
            // Saved as UTF-8 by another editor: refused rather than misread.
            path = (dir / "utf8.ppl").string();
            std::ofstream(path, std::ios::binary) << "// Test\r\nCONNECT{\r\nSource(" + src.ConnectString() +
                                                         ")\r\nDestination(" + dst.ConnectString() +
                                                         ")\r\n}\r\nKOLDAR{\r\n" + CopyJob("Копия", "t") + "\r\n}\r\n";
            break;
    }
    for (bool bInteractive : {false, true}) {
        SCOPED_TRACE(bInteractive ? "interactive" : "silent");
        std::filesystem::remove(dir / "koldar.log");
        ui.arrBoxes.clear();
        EXPECT_EQ(Run(path, bInteractive), 0);
        const std::string& strMessage = out.strError;
        EXPECT_EQ(strMessage.rfind(c.szMessageStart, 0), 0u) << strMessage;
        EXPECT_EQ(strMessage.find("Secret42"), std::string::npos) << strMessage;
        if (c.nWhat == 1) {
            EXPECT_NE(strMessage.find("missing.ppl"), std::string::npos);
        }
        if (c.nWhat == 5) {
            EXPECT_EQ(strMessage, "Ошибка чтения файла:\nФайл профиля " + path +
                                      " записан в кодировке UTF-8; профили хранятся в кодировке Windows-1251");
        }
        if (c.nWhat == 3 || c.nWhat == 4) {
            EXPECT_NE(strMessage.find("PWD="), std::string::npos) << strMessage;
        }

        const std::string strProtocol = ToUtf8(Protocol());
        const std::string strTail = ToUtf8(FileText(out.strError + "\n>>> STOP KOLDAR\n"));
        ASSERT_GE(strProtocol.size(), strTail.size());
        EXPECT_EQ(strProtocol.substr(strProtocol.size() - strTail.size()), strTail);
        EXPECT_EQ(strProtocol.find("Останов передачи данных"), std::string::npos);
        EXPECT_EQ(strProtocol.find("Инициализация колдара"), std::string::npos);  // nothing prepared
        EXPECT_EQ(strProtocol.find("Secret42"), std::string::npos);
        EXPECT_FALSE(files->IsProtocolOpen());
        EXPECT_EQ(ui.Count("CreateStatus"), ui.Count("DestroyStatus"));
        // Only an interactive run shows the early stop.
        ASSERT_EQ(ui.arrBoxes.size(), bInteractive ? 1u : 0u);
        if (bInteractive) {
            EXPECT_EQ(ui.arrBoxes[0].strText, out.strError);
            EXPECT_EQ(ui.arrBoxes[0].icon, Icon::Warning);
        }
    }
    EXPECT_EQ(DestCount("t"), "none");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunDriverEarlyStop,
    ::testing::Values(EarlyStopCase{"EmptyPath", 0, "Не указан файл профиля"},
                      EarlyStopCase{"UnreadableFile", 1, "Ошибка чтения файла:\n"},
                      EarlyStopCase{"ParameterSyntax", 2, "Ошибка синтаксиса параметров"},
                      EarlyStopCase{"UnknownSourceDsn", 3, "Ошибка соединения с БД источника:\n"},
                      EarlyStopCase{"UnknownDestinationDsn", 4, "Ошибка соединения с БД приемника:\n"},
                      EarlyStopCase{"Utf8File", 5, "Ошибка чтения файла:\n"}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.szName); });

TEST_F(RunDriverTest, StartDialogGetsNormalisedValuesAndCancelRunsNothing) {
    // The CREATE job's table of an earlier run: a run cancelled in the start
    // dialog leaves it as it was (no table is dropped before the start).
    ASSERT_TRUE(dst.Exec("create table goods_copy (id integer, name varchar(40), price numeric(10,2))"));
    ASSERT_TRUE(dst.Exec("insert into goods_copy values (7, 'прежняя', 1)"));
    std::string path = Profile({CopyJob("Копия", "goods_copy")},
                               "N sum(Сумма)=1 25x, I cnt(Кол)=5, D day(Дата)=never, A who(Кто)");
    ui.startScript = ScriptedRunUi::StartScript{};
    ui.startScript->bOk = false;
    EXPECT_EQ(Run(path, true, "CNT=77 who=Петров"), 1);
    EXPECT_TRUE(out.bCancelled);
    ASSERT_EQ(ui.nStartDialogs, 1);
    const auto& values = ui.lastStartState.arrValues;
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0], "125");
    EXPECT_EQ(values[1], "77");
    EXPECT_EQ(values[2].size(), 10u);  // today's date, dd.mm.yyyy
    EXPECT_EQ(values[3], "Петров");
    EXPECT_EQ(ui.lastStartState.arrChecked, std::vector<int>{1});
    // Nothing ran, the closing lines are there, no summary box.
    EXPECT_EQ(out.nExecuted, 0);
    EXPECT_EQ(DestCount("goods_copy"), "1");
    EXPECT_NE(ToUtf8(Protocol()).find("Останов передачи данных\r\n>>> STOP KOLDAR\r\n"), std::string::npos);
    EXPECT_TRUE(ui.arrBoxes.empty());
}

// A CREATE job unchecked in the start dialog leaves its table as it was;
// the checked one makes its table once the dialog is confirmed.
TEST_F(RunDriverTest, OnlyTheCheckedCreateJobsMakeTheirTables) {
    ASSERT_TRUE(dst.Exec("create table kept (id integer, name varchar(40), price numeric(10,2))"));
    ASSERT_TRUE(dst.Exec("insert into kept values (7, 'прежняя', 1)"));
    std::string path = Profile({CopyJob("Оставить", "kept"), CopyJob("Копия", "goods_copy")});
    ui.startScript = ScriptedRunUi::StartScript{};
    ui.startScript->bCheckAll = true;
    ui.startScript->arrChecks = {{0, false}};
    EXPECT_EQ(Run(path, true), 1);
    EXPECT_EQ(out.nExecuted, 1);
    EXPECT_EQ(DestCount("kept"), "1");
    EXPECT_EQ(DestCount("goods_copy"), "3");

    // A dry run chosen in the start dialog drops and creates no table.
    struct DryRunUi : ScriptedRunUi {
        std::string strFile;
        std::string StartDryRunFile() override { return strFile; }
    } dryUi;
    dryUi.strFile = (dir / "dry.csv").string();
    ctx.pUi = &dryUi;
    EXPECT_EQ(Run(Profile({CopyJob("Оставить", "kept")}), true), 1);
    EXPECT_EQ(DestCount("kept"), "1");
    EXPECT_NE(test::ReadFile(dryUi.strFile).find("insert"), std::string::npos);
}

TEST_F(RunDriverTest, FailedPreparationIsListedDisabledAndNotCounted) {
    // REPLACE into a table without a unique index cannot find its key.
    ASSERT_TRUE(dst.Exec("create table loose (id integer, name varchar(40), price numeric(10,2))"));
    std::string path = Profile(
        {"Name(Без ключа)\nSchema(COPY)\nSource(select id, name, price from goods)\n"
         "Destination(process=REPLACE owner= table=loose)",
         CopyJob("Копия", "goods_copy")});
    ui.startScript = ScriptedRunUi::StartScript{};
    ui.startScript->bCheckAll = true;
    EXPECT_EQ(Run(path, true), 1);
    EXPECT_EQ(out.nPrepareFailures, 1);
    EXPECT_EQ(out.nErrors, 0);
    EXPECT_EQ(out.nExecuted, 1);
    EXPECT_EQ(ui.lastStartState.arrEnabled, (std::vector<int>{0, 1}));
    EXPECT_EQ(ui.lastStartState.arrChecked, (std::vector<int>{0, 1}));
    EXPECT_EQ(DestCount("loose"), "0");
    EXPECT_EQ(DestCount("goods_copy"), "3");
    // The preparation box (caption: the job), then the success box.
    ASSERT_EQ(ui.arrBoxes.size(), 2u);
    EXPECT_EQ(ui.arrBoxes[0].strCaption, "Без ключа");
    EXPECT_NE(Protocol().find(FileText(ui.arrBoxes[0].strText + "\n")), std::string::npos);
    EXPECT_EQ(ui.arrBoxes[1].strText, "Успешно завершено\n\nКопия: добавлено 3, изменено 0, удалено 0, ошибок 0");
    EXPECT_EQ(ui.arrBoxes[1].icon, Icon::Information);
}

TEST_F(RunDriverTest, RowErrorsLeadToTheSummaryAndItsProtocolOffer) {
    // The destination's name column is too narrow for SQLite? No: a value
    // that does not convert into an integer column fails its row.
    ASSERT_TRUE(dst.Exec("create table nums (id integer not null, d date)"));
    ASSERT_TRUE(dst.Exec("create unique index nums_pk on nums (id)"));
    ASSERT_TRUE(src.Exec("create table days (id integer not null, d varchar(20))"));
    ASSERT_TRUE(src.Exec("insert into days values (1, '01.02.2012')"));
    ASSERT_TRUE(src.Exec("insert into days values (2, 'not a date')"));
    std::string path = Profile(
        {"Name(Даты)\nSource(select id, d from days order by id)\n"
         "Destination(process=ADD owner= table=nums columns(K:id=$id;d=$d))"});
    ui.arrAnswers = {Answer::Yes /* go on after the row error */, Answer::Yes /* open protocol */};
    EXPECT_EQ(Run(path, true), 1);
    EXPECT_EQ(out.nErrors, 1);
    EXPECT_EQ(DestCount("nums"), "1");
    ASSERT_EQ(ui.arrBoxes.size(), 2u);
    const std::string& strSummary = ui.arrBoxes[1].strText;
    // What the job did, then the counters of the run.
    EXPECT_EQ(
        strSummary,
        "Завершено с ошибками!\n\nДаты: добавлено 1, изменено 0, удалено 0, ошибок 1\n\nПредупреждений: 0\nОшибок: "
        "1\n\nПоказать файл протокола ошибок?");
    EXPECT_EQ(ui.arrBoxes[1].buttons, IRunUi::Buttons::YesNo);
    ASSERT_EQ(ui.arrOpened.size(), 1u);
    EXPECT_EQ(ui.arrOpened[0], (dir / "koldar.log").string());

    // With messages off nothing is shown, and counted errors are never
    // reported as "Успешно завершено".
    settings.ShowErr = 0;
    ui.arrBoxes.clear();
    ASSERT_TRUE(dst.Exec("delete from nums"));
    EXPECT_EQ(Run(path, true), 1);
    EXPECT_EQ(out.nErrors, 1);
    EXPECT_TRUE(ui.arrBoxes.empty());
}

TEST_F(RunDriverTest, FailedExecutionIsCountedAndTheNextJobRuns) {
    // Source and destination are one database here: the first job's OnStart
    // drops its own source table after the preparation, so its source query
    // cannot be opened and the execution fails.
    ASSERT_TRUE(src.Exec("create table doomed (id integer not null, name varchar(40))"));
    ASSERT_TRUE(src.Exec("create unique index doomed_pk on doomed (id)"));
    ASSERT_TRUE(src.Exec("insert into doomed values (1, 'x')"));
    std::string path = Profile("", src.ConnectString(), src.ConnectString(),
                               {"Name(Сбой)\nSchema(COPY)\nSource(select id, name from doomed)\n"
                                "Destination(process=CREATE owner= table=first_copy)\n"
                                "TabCommands(OnStart(drop table doomed))",
                                CopyJob("Копия", "goods_copy")});
    EXPECT_EQ(Run(path, false), 1);
    EXPECT_EQ(out.nErrors, 1);
    EXPECT_EQ(out.nExecuted, 2);
    std::string n;
    ASSERT_TRUE(src.QueryText("select count(*) from goods_copy", n));
    EXPECT_EQ(n, "3");
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_EQ(ui.arrBoxes[0].strCaption, "Сбой");
    EXPECT_EQ(ui.arrBoxes[0].strText.rfind("Сбой:\n", 0), 0u);
    // The failure line carries the time stamp and the job name.
    const std::string strDetail = ui.arrBoxes[0].strText.substr(std::string("Сбой:\n").size());
    EXPECT_NE(Protocol().find(FileText(kTs + "Сбой:\n") + FileText(strDetail + "\n")), std::string::npos);
}

TEST_F(RunDriverTest, MinimisedRunReportsInTheTitleAndShowsNoSuccessBox) {
    ui.bMinimised = true;
    EXPECT_EQ(Run(Profile({CopyJob("Копия", "goods_copy")}), true), 1);
    EXPECT_EQ(DestCount("goods_copy"), "3");
    EXPECT_EQ(ui.Count("CreateStatus"), 0);
    EXPECT_GT(ui.Count("SetMainTitle Чтение профиля"), 0);
    EXPECT_EQ(ui.strMainTitle, "Колдар");
    EXPECT_TRUE(ui.arrBoxes.empty());
}

TEST_F(RunDriverTest, AbortFlagSetBeforehandSkipsTheDialogAndEveryJob) {
    ctx.bRunAbort = true;
    EXPECT_EQ(Run(Profile({CopyJob("Копия", "goods_copy")}), true), 1);
    EXPECT_TRUE(out.bAborted);
    EXPECT_EQ(ui.nStartDialogs, 0);
    EXPECT_EQ(out.nExecuted, 0);
    EXPECT_EQ(DestCount("goods_copy"), "none");  // not even prepared
}

// A stop asked for while the run connects or prepares (a signal to the
// console runner, the close box of the window) ends the run as a stop once
// the call in hand has returned: no further job is prepared, none runs.
TEST_F(RunDriverTest, StopDuringConnectingOrPreparingRunsNothing) {
    struct StopAtStatus : ScriptedRunUi {
        std::string strStopAt;
        bool bStop = false;
        void SetStatusText(const std::string& strText) override {
            ScriptedRunUi::SetStatusText(strText);
            if (strText == strStopAt) bStop = true;
        }
        bool StopAsked() override { return bStop; }
    };
    struct Case {
        const char* szStopAt;
        const char* szFirstTable;  // its count after the run ("none": never created)
    } cases[] = {{"Соединение с БД приемника", "none"},
                 // The window's run makes its tables once the start is confirmed.
                 {"Первая", "none"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szStopAt);
        std::filesystem::remove(dir / "koldar.log");
        ASSERT_TRUE(dst.Exec("drop table if exists copy1") && dst.Exec("drop table if exists copy2"));
        StopAtStatus stopUi;
        stopUi.strStopAt = c.szStopAt;
        ctx.pUi = &stopUi;
        ctx.bRunAbort = false;
        EXPECT_EQ(Run(Profile({CopyJob("Первая", "copy1"), CopyJob("Вторая", "copy2")}), true), 1);
        EXPECT_TRUE(out.bAborted);
        EXPECT_EQ(out.nErrors, 0);
        EXPECT_EQ(out.nPrepareFailures, 0);
        EXPECT_EQ(out.nExecuted, 0);
        EXPECT_EQ(stopUi.nStartDialogs, 0);
        EXPECT_EQ(stopUi.Count("CreateProgress"), 0);
        EXPECT_EQ(DestCount("copy1"), c.szFirstTable);
        EXPECT_EQ(DestCount("copy2"), "none");
        ASSERT_FALSE(stopUi.arrBoxes.empty());
        EXPECT_EQ(stopUi.arrBoxes.back().strText, "Выполнение прервано");
        const std::string strProtocol = Protocol();
        EXPECT_NE(
            strProtocol.find(FileText("Выполнение прервано\n" + kTs + "Останов передачи данных\n>>> STOP KOLDAR")),
            std::string::npos)
            << ToUtf8(strProtocol);
    }
    ctx.pUi = &ui;
}

// A run stopped in the middle of its job is no success: the summary box and
// the protocol say it was stopped, with the rows done before the stop kept.
TEST_F(RunDriverTest, StoppedRunSaysSoInTheBoxAndTheProtocol) {
    ui.nAbortAfterPumps = 2;
    EXPECT_EQ(Run(Profile({CopyJob("Копия", "goods_copy")}), true), 1);
    EXPECT_TRUE(out.bAborted);
    EXPECT_EQ(out.nErrors, 0);
    ASSERT_FALSE(ui.arrBoxes.empty());
    EXPECT_EQ(ui.arrBoxes.back().strText, "Выполнение прервано\n\nКопия: добавлено 1, изменено 0, удалено 0, ошибок 0");
    EXPECT_EQ(ui.arrBoxes.back().icon, Icon::Warning);
    for (const auto& box : ui.arrBoxes) EXPECT_EQ(box.strText.find("Успешно"), std::string::npos) << box.strText;
    const std::string strProtocol = Protocol();
    EXPECT_NE(strProtocol.find(FileText("Выполнение прервано\n" + kTs + "Останов передачи данных\n")),
              std::string::npos)
        << ToUtf8(strProtocol);
}

// A message file that fills the disk (the file size limit, which the
// databases and the protocol stay under) is reported once with its path, in
// a box and in the protocol, and counts as one error.
TEST_F(RunDriverTest, MessageFileThatCannotBeWrittenIsOneErrorOfTheRun) {
    settings.WriteMsg = 1;
    settings.FileMsg = "imp.txt";
    settings.DirMsg = settings.DirLog;
    const std::filesystem::path msg = dir / "05-03-2012_14-07-09_imp.txt";
    std::string path = Profile(
        {"Name(Копия)\nSchema(COPY)\nSource(select id, name, price from goods order by id)\n"
         "Message(Товар $id " +
         std::string(200000, 'x') + ")\nDestination(process=CREATE owner= table=goods_copy)"});
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 300000;  // the first row's line fits, the second's does not
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int nResult = Run(path, false, "", 1);
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(nResult, 1);
    EXPECT_EQ(DestCount("goods_copy"), "3");
    EXPECT_EQ(out.nErrors, 1);
    const std::string strError = GetErrorText(23, msg.string());
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_EQ(ui.arrBoxes[0].strText, strError);
    const std::string strProtocol = Protocol();
    const std::string strLine = FileText(strError + "\n");
    ASSERT_NE(strProtocol.find(strLine), std::string::npos) << ToUtf8(strProtocol);
    EXPECT_EQ(strProtocol.find(strLine, strProtocol.find(strLine) + 1), std::string::npos);
    EXPECT_EQ(out.strProtocol, (dir / "koldar.log").string());  // the protocol itself is whole
}

// An exception from below (memory that ran out) never leaves the driver: the
// jobs and connections go, the protocol gets the reason and the stop line,
// and the run counts as aborted.
TEST_F(RunDriverTest, ExceptionEndsTheRunWithAStopLine) {
    struct Case {
        const char* szThrowAt;  // the recorded call that throws
        bool bOutOfMemory;
        bool bInteractive;
        const char* szReason;
    };
    // Throws at the chosen call of the run interface, as an allocation would.
    class ThrowingRunUi : public ScriptedRunUi {
    public:
        Case c{};
        void Check(const std::string& strCall) {
            if (strCall != c.szThrowAt) return;
            if (c.bOutOfMemory) throw std::bad_alloc();
            throw std::runtime_error("boom");
        }
        bool RunStartDialog(const std::string& strTitle, std::vector<_KOLDAR_INFO>& jobs,
                            std::vector<_FLD_INFO>& params) override {
            Check("RunStartDialog");
            return ScriptedRunUi::RunStartDialog(strTitle, jobs, params);
        }
        void SetStatusText(const std::string& s) override {
            Check("SetStatusText " + s);
            ScriptedRunUi::SetStatusText(s);
        }
    };
    const std::string path = Profile({CopyJob("Копия", "goods_copy")});
    for (const Case& c : {Case{"RunStartDialog", true, true, "Недостаточно памяти"},
                          Case{"SetStatusText Копия", false, false, "Внутренняя ошибка программы:\nboom"}}) {
        SCOPED_TRACE(c.szThrowAt);
        std::filesystem::remove(dir / "koldar.log");
        ThrowingRunUi throwing;
        throwing.c = c;
        ctx.pUi = &throwing;
        ctx.bRunAbort = false;
        EXPECT_EQ(Run(path, c.bInteractive), 0);
        EXPECT_TRUE(out.bAborted);
        EXPECT_EQ(out.strError, c.szReason);
        EXPECT_EQ(out.nExecuted, 0);
        const std::string strProtocol = ToUtf8(Protocol());
        const std::string strTail = ToUtf8(FileText(std::string(c.szReason) + "\n>>> STOP KOLDAR\n"));
        ASSERT_GE(strProtocol.size(), strTail.size());
        EXPECT_EQ(strProtocol.substr(strProtocol.size() - strTail.size()), strTail);
        EXPECT_FALSE(files->IsProtocolOpen());
        EXPECT_EQ(throwing.Count("CreateStatus"), throwing.Count("DestroyStatus"));
        // Only an interactive run shows the reason.
        ASSERT_EQ(throwing.arrBoxes.size(), c.bInteractive ? 1u : 0u);
        if (c.bInteractive) {
            EXPECT_EQ(throwing.arrBoxes[0].strText, out.strError);
        }
    }
    ctx.pUi = &ui;
}

// A wrong password on a real server: the message names the connection but
// never the password, on screen and in the protocol file.
TEST(RunDriverPostgres, WrongPasswordIsHidden) {
    TestDatabase pg(DbKind::PostgreSQL);
    if (!pg.Ok()) GTEST_SKIP() << pg.Problem();
    TestDatabase dst(DbKind::SQLite);
    ASSERT_TRUE(dst.Ok());
    std::filesystem::path dir = std::filesystem::path(test::ProcessTempDir()) / "run_pg";
    std::filesystem::create_directories(dir);
    const std::string strWrong = "Wr0ngPass" + std::to_string(getpid());
    const std::string strConnect = "DSN=koldar_pg;UID=" + pg.UserName() + ";PWD=" + strWrong;
    std::ofstream(dir / "pg.ppl", std::ios::binary)
        << "// pg\r\nPARAMETERS{\r\n}\r\nCONNECT{\r\nSource(" << strConnect << ")\r\nDestination("
        << dst.ConnectString() << ")\r\n}\r\nKOLDAR{\r\nName(j)\r\nSource(select 1)\r\n"
        << "Destination(process=CREATE owner= table=t)\r\n}\r\n";
    _APP_SETTINGS settings;
    settings.DirLog = dir.string() + "/";
    settings.FileLog = "pg.log";
    settings.ShowErr = 1;
    settings.WriteOpr = 1;
    CProtocolFiles files(settings);
    ScriptedRunUi ui;
    RunContext ctx;
    ctx.pSettings = &settings;
    ctx.pFiles = &files;
    ctx.pUi = &ui;
    RunRequest req;
    req.strPath = (dir / "pg.ppl").string();
    req.bInteractive = true;
    RunOutcome out;
    EXPECT_EQ(RunProfile(ctx, req, &out), 0);
    EXPECT_EQ(out.strError.rfind("Ошибка соединения с БД источника:\n", 0), 0u);
    EXPECT_NE(out.strError.find("UID=" + pg.UserName()), std::string::npos) << out.strError;
    EXPECT_EQ(out.strError.find(strWrong), std::string::npos) << out.strError;
    ASSERT_EQ(ui.arrBoxes.size(), 1u);
    EXPECT_EQ(ui.arrBoxes[0].strText.find(strWrong), std::string::npos);
    std::ifstream f(dir / "pg.log", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_NE(ss.str().find(">>> STOP KOLDAR"), std::string::npos);
    EXPECT_EQ(ss.str().find(strWrong), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koldar

namespace koldar {
namespace {

// A MariaDB server without zone tables, in another zone than this machine's
// zone with summer time: the run connects and runs its jobs, and the protocol
// says once why rows with timestamp values fail.
TEST(RunDriverMaria, ServerThatKeepsItsOwnZoneIsOneWarning) {
    TestDatabase maria(DbKind::MariaDB);
    if (!maria.Ok()) GTEST_SKIP() << maria.Problem();
    if (maria.Exec("set time_zone = 'Europe/Berlin'")) GTEST_SKIP() << "this server has its zone tables";
    ASSERT_TRUE(maria.Exec("create table t (id integer primary key, name varchar(10))"));
    ASSERT_TRUE(maria.Exec("insert into t values (1, 'a'), (2, 'b')"));
    TestDatabase dst(DbKind::SQLite);
    ASSERT_TRUE(dst.Ok());
    const std::string strOldTz = std::getenv("TZ") ? std::getenv("TZ") : "";
    const bool bHadTz = std::getenv("TZ") != nullptr;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::filesystem::path dir = std::filesystem::path(test::ProcessTempDir()) / "run_maria_zone";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "m.ppl", std::ios::binary)
        << "// m\r\nPARAMETERS{\r\n}\r\nCONNECT{\r\nSource(" << maria.ConnectString() << ")\r\nDestination("
        << dst.ConnectString() << ")\r\n}\r\nKOLDAR{\r\nName(j)\r\nSchema(COPY)\r\nSource(select id, name from t)\r\n"
        << "Destination(process=CREATE owner= table=t)\r\n}\r\n";
    _APP_SETTINGS settings;
    settings.DirLog = dir.string() + "/";
    settings.FileLog = "m.log";
    settings.WriteOpr = 1;
    CProtocolFiles files(settings);
    ScriptedRunUi ui;
    RunContext ctx;
    ctx.pSettings = &settings;
    ctx.pFiles = &files;
    ctx.pUi = &ui;
    RunRequest req;
    req.strPath = (dir / "m.ppl").string();
    RunOutcome out;
    const int nResult = RunProfile(ctx, req, &out);
    if (bHadTz) setenv("TZ", strOldTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_EQ(nResult, 1) << out.strError;
    std::string strRows;
    EXPECT_TRUE(dst.QueryText("select count(*) from t", strRows));
    EXPECT_EQ(strRows, "2") << ToUtf8(test::ReadFile((dir / "m.log").string()));
    std::ifstream f(dir / "m.log", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string strProtocol = ss.str();
    const std::string strWarning = FileText("не знает часового пояса Europe/Berlin");
    const size_t nAt = strProtocol.find(strWarning);
    EXPECT_NE(nAt, std::string::npos) << strProtocol;
    if (nAt != std::string::npos) {
        EXPECT_EQ(strProtocol.find(strWarning, nAt + 1), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace koldar
