// koldar-run as a user calls it: a settings file named by KOLDAR_CONFIG, a
// profile on real SQLite databases, the exit code and what reaches the
// terminal and the protocol file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::TestDatabase;

std::string ReadFile(const std::filesystem::path& p) { return test::ReadFile(p.string()); }

using test::FileText;

class KoldarRunTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{DbKind::SQLite};
    std::string strOut, strErr;

    void SetUp() override {
        ASSERT_TRUE(src.Ok() && dst.Ok());
        dir = std::filesystem::path(test::ProcessTempDir()) /
              ("app_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Config(dir.string() + "/", "run.log");
        ASSERT_TRUE(src.Exec("create table days (id integer not null, d varchar(20))"));
        ASSERT_TRUE(src.Exec("create unique index days_pk on days (id)"));
        ASSERT_TRUE(src.Exec("insert into days values (1, '01.02.2012')"));
        ASSERT_TRUE(dst.Exec("create table days (id integer not null, d date, note varchar(20))"));
        ASSERT_TRUE(dst.Exec("create unique index days_pk on days (id)"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The settings file: the protocol file is DirLog + FileLog.
    void Config(const std::string& strDirLog, const std::string& strFileLog) {
        std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
            "\"DirLog\"=\"" +
            strDirLog + "\"\n\"FileLog\"=\"" + strFileLog +
            "\"\n"
            "\"WriteOpr\"=dword:00000001\n\"ShowErr\"=dword:00000001\n\"DelFile\"=dword:00000000\n");
    }
    // One job "Даты" (with `strJobExtra` added to its section), then `strMore`.
    std::string Profile(const std::string& strSource, const std::string& strMap, const std::string& strJobExtra = "",
                        const std::string& strMore = "") {
        std::string path = (dir / "p.ppl").string();
        std::ofstream(path, std::ios::binary)
            << FileText("// p\nPARAMETERS{\nA note(Примечание)=нет\n}\nCONNECT{\nSource(" + strSource +
                        ")\nDestination(" + dst.ConnectString() +
                        ")\n}\nKOLDAR{\nName(Даты)\n"
                        "Source(select id, d from days order by id)\n"
                        "Destination(process=REPLACE owner= table=days columns(" +
                        strMap + "))\n" + strJobExtra + "}\n" + strMore);
        return path;
    }
    // Shell assignments put before the runner (HOME, XDG folders).
    std::string strEnv;
    // The shell command that starts the runner with the test's settings.
    std::string Command(const std::string& strArgs) {
        return "export LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "'; " + strEnv + "exec '" +
               KOLDAR_RUN_BINARY + "' " + strArgs + " >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() +
               "'";
    }
    int Run(const std::string& strArgs) {
        int rc = std::system(Command(strArgs).c_str());
        strOut = ReadFile(dir / "out");
        strErr = ReadFile(dir / "err");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::string DestRows() {
        std::string s;
        return dst.QueryText("select count(*) from days", s) ? s : "?";
    }
};

TEST_F(KoldarRunTest, SuccessfulRunExitsZeroWithTheParametersApplied) {
    std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note");
    EXPECT_EQ(Run("-f " + path + " -p [note=Готово]"), 0) << strErr;
    EXPECT_NE(strOut.find("Успешно завершено"), std::string::npos) << strOut;
    EXPECT_EQ(DestRows(), "1");
    std::string note;
    ASSERT_TRUE(dst.QueryText("select note from days where id = 1", note));
    EXPECT_EQ(note, "Готово");
    EXPECT_NE(ReadFile(dir / "run.log").find(">>> STOP KOLDAR\r\n"), std::string::npos);
    EXPECT_NE(strOut.find("Файл протокола: " + (dir / "run.log").string()), std::string::npos) << strOut;
}

// A protocol file that fills the disk (/dev/full opens, every write fails)
// is one error of the run, reported once with its path, and never named as
// the run's protocol; one that cannot be opened is not named either.
TEST_F(KoldarRunTest, ProtocolThatCannotBeWrittenIsAnErrorOfTheRun) {
    std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note");
    Config("/dev/", "full");
    EXPECT_EQ(Run("-f " + path), 1) << strErr;
    EXPECT_EQ(DestRows(), "1");
    const std::string strWrite = "Ошибка записи в файл:\n/dev/full";
    ASSERT_NE(strErr.find(strWrite), std::string::npos) << strErr;
    EXPECT_EQ(strErr.find(strWrite, strErr.find(strWrite) + 1), std::string::npos) << strErr;  // once
    EXPECT_NE(strOut.find("Ошибок: 1"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("Успешно завершено"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("Файл протокола"), std::string::npos) << strOut;

    // Silent, with a row error that the protocol could not take: both count.
    ASSERT_TRUE(src.Exec("insert into days values (2, 'no date')"));
    ASSERT_TRUE(dst.Exec("delete from days"));
    EXPECT_EQ(Run("-v -f " + path), 1);
    EXPECT_TRUE(strErr.empty()) << strErr;
    EXPECT_NE(strOut.find("Ошибок: 2"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("Файл протокола"), std::string::npos) << strOut;

    // A directory that does not exist: error 22, the run goes on, no name.
    ASSERT_TRUE(src.Exec("delete from days where id = 2"));
    Config((dir / "missing").string() + "/", "run.log");
    EXPECT_EQ(Run("-f " + path), 0) << strErr;
    EXPECT_NE(strErr.find("Невозможно открыть файл:\n" + (dir / "missing").string() + "/run.log"), std::string::npos)
        << strErr;
    EXPECT_EQ(strOut.find("Файл протокола"), std::string::npos) << strOut;
}

// A first start, from cron elsewhere: no folder nor protocol name set and a
// HOME with nothing in it. The protocol goes into the user's state folder,
// made for it; the list finds its profiles in the user's data folder.
TEST_F(KoldarRunTest, DefaultFoldersOfAFirstStart) {
    const std::filesystem::path home = dir / "home";
    const std::filesystem::path profiles = home / ".local/share/koldar/profiles";
    std::filesystem::create_directories(profiles);
    std::filesystem::rename(Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note"), profiles / "p.ppl");
    std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
        "\"ShowErr\"=dword:00000001\n\"DelFile\"=dword:00000000\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\pipeline]\n"
        "\"Count\"=dword:00000001\n\"PPL0\"=\"1,p.ppl,Daily\"\n");
    strEnv = "export HOME='" + home.string() + "'; unset XDG_STATE_HOME XDG_DATA_HOME; cd '" + dir.string() + "'; ";

    EXPECT_EQ(Run("--list"), 0) << strErr;
    EXPECT_EQ(strOut, "Daily\tИмпорт\t" + (profiles / "p.ppl").string() + "\n");
    EXPECT_EQ(Run("--import Daily"), 0) << strErr;
    EXPECT_EQ(DestRows(), "1");
    const std::filesystem::path log = home / ".local/state/koldar/koldar.log";
    EXPECT_NE(ReadFile(log).find(">>> STOP KOLDAR\r\n"), std::string::npos) << strErr;
    EXPECT_NE(strOut.find("Файл протокола: " + log.string()), std::string::npos) << strOut;
    EXPECT_EQ(strErr.find("Невозможно открыть файл"), std::string::npos) << strErr;

    // XDG_STATE_HOME names the state folder; made with its parents.
    strEnv = "export HOME='" + home.string() + "' XDG_STATE_HOME='" + (dir / "xdg/state").string() + "'; ";
    EXPECT_EQ(Run("-f '" + (profiles / "p.ppl").string() + "'"), 0) << strErr;
    EXPECT_NE(ReadFile(dir / "xdg/state/koldar/koldar.log").find(">>> STOP KOLDAR"), std::string::npos) << strErr;
}

// A job section the reader rejects is written to the protocol and counted;
// the other jobs still run.
TEST_F(KoldarRunTest, RejectedJobSectionIsWrittenAndCounted) {
    std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note", "",
                               "KOLDAR{\nName(Сломанный)\nSource(select 1)\n}\n");
    for (const char* szSwitch : {"", "-v "}) {
        SCOPED_TRACE(szSwitch);
        std::filesystem::remove(dir / "run.log");
        ASSERT_TRUE(dst.Exec("delete from days"));
        EXPECT_EQ(Run(std::string(szSwitch) + "-f " + path), 1) << strErr;
        EXPECT_EQ(DestRows(), "1");
        EXPECT_NE(strOut.find("Ошибок: 1"), std::string::npos) << strOut;
        EXPECT_NE(ReadFile(dir / "run.log").find(FileText("Ошибка в описании:\n<Destination>:\nName(Сломанный)\n")),
                  std::string::npos)
            << ToUtf8(ReadFile(dir / "run.log"));
        EXPECT_EQ(strErr.find("Сломанный") == std::string::npos, *szSwitch != 0) << strErr;
    }
}

// SIGTERM (kill, timeout, a service manager) and SIGHUP (a closed terminal)
// end a run like Ctrl+C: the row in hand finishes, the stop lines are
// written, exit code 2.
TEST_F(KoldarRunTest, TermAndHangUpStopTheRunAfterTheRowInHand) {
    for (int i = 2; i <= 40; ++i)
        ASSERT_TRUE(src.Exec("insert into days values (" + std::to_string(i) + ", '01.02.2012')"));
    ASSERT_TRUE(dst.Exec("create table slow (n integer)"));
    // Every inserted row takes a fraction of a second of counting.
    const std::string path = Profile(
        src.ConnectString(), "K:id=$id;d=$d;note=:note",
        "TabCommands(OnInsert(insert into slow select count(*) from (with recursive c(x) as "
        "(select 1 union all select x+1 from c where x<1000000) select x from c)))\n");
    for (int nSignal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(nSignal);
        std::filesystem::remove(dir / "run.log");
        ASSERT_TRUE(dst.Exec("delete from days"));
        ASSERT_TRUE(dst.Exec("delete from slow"));
        const std::string cmd = Command("-f " + path);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Wait until the first row is in, then ask the run to stop while a
        // later row is in hand.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string n;
        while (!(dst.QueryText("select count(*) from slow", n) && n != "0") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(kill(pid, nSignal), 0);
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "koldar-run did not stop";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 2);
        strOut = ReadFile(dir / "out");
        EXPECT_NE(strOut.find("Выполнение прервано"), std::string::npos) << strOut;
        const std::string strLog = ReadFile(dir / "run.log");
        const std::string strTail = FileText("Останов передачи данных\n>>> STOP KOLDAR\n");
        ASSERT_GE(strLog.size(), strTail.size());
        EXPECT_EQ(strLog.substr(strLog.size() - strTail.size()), strTail) << ToUtf8(strLog);
        // The row in hand was finished with its command; no row came after.
        std::string nRows, nCommands;
        ASSERT_TRUE(dst.QueryText("select count(*) from days", nRows));
        ASSERT_TRUE(dst.QueryText("select count(*) from slow", nCommands));
        EXPECT_EQ(nRows, nCommands);
        EXPECT_LT(std::stoi(nRows), 40);
    }
}

TEST_F(KoldarRunTest, RowErrorsExitOneAndGoToStandardErrorUnlessSilenced) {
    ASSERT_TRUE(src.Exec("insert into days values (2, 'no date')"));
    std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note");
    EXPECT_EQ(Run("-f " + path), 1) << strErr;
    EXPECT_NE(strOut.find("Ошибок: 1"), std::string::npos) << strOut << strErr;
    EXPECT_EQ(strOut.find("Успешно завершено"), std::string::npos);
    EXPECT_NE(strErr.find("Даты"), std::string::npos) << strErr;  // the box, answered "go on"
    EXPECT_EQ(DestRows(), "1");                                   // the good row is in, the bad one is not

    ASSERT_TRUE(dst.Exec("delete from days"));
    EXPECT_EQ(Run("-v -f " + path), 1);
    EXPECT_TRUE(strErr.empty()) << strErr;
    EXPECT_NE(strOut.find("Ошибок: 1"), std::string::npos);
}

TEST_F(KoldarRunTest, EarlyStopsExitTwoWithTheMessageAndNoPassword) {
    EXPECT_EQ(Run("-f " + (dir / "missing.ppl").string()), 2);
    EXPECT_NE(strErr.find("Ошибка чтения файла:"), std::string::npos) << strErr;

    EXPECT_EQ(Run("-f"), 2);
    EXPECT_NE(strErr.find("Не указан файл профиля"), std::string::npos) << strErr;

    std::string path = Profile("DSN=koldar_no_such_dsn;UID=boss;PWD=TopSecret9", "K:id=$id;d=$d");
    EXPECT_EQ(Run("-f " + path), 2);
    EXPECT_NE(strErr.find("Ошибка соединения с БД источника:"), std::string::npos) << strErr;
    EXPECT_NE(strErr.find("UID=boss"), std::string::npos) << strErr;
    EXPECT_EQ(strErr.find("TopSecret9"), std::string::npos) << strErr;
    EXPECT_EQ(strOut.find("TopSecret9"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "run.log").find("TopSecret9"), std::string::npos);
}

TEST_F(KoldarRunTest, MissingKeyFailsPreparationAndExitsOne) {
    ASSERT_TRUE(dst.Exec("drop index days_pk"));
    std::string path = Profile(src.ConnectString(), "id=$id;d=$d;note=:note");
    EXPECT_EQ(Run("-f " + path), 1);
    EXPECT_NE(strOut.find("Не подготовлено колдаров: 1"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("Успешно завершено"), std::string::npos);
    EXPECT_FALSE(strErr.empty());
    EXPECT_EQ(DestRows(), "0");
}

TEST_F(KoldarRunTest, HelpAndMissingSwitch) {
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_NE(strOut.find("Вызов:\n  koldar-run"), std::string::npos) << strOut;
    EXPECT_EQ(Run(""), 2);
    EXPECT_EQ(strErr.rfind("Вызов:\n  koldar-run", 0), 0u) << strErr;
    EXPECT_TRUE(strOut.empty()) << strOut;
}

// The CSV files of --dry-run and --rejects are checked before anything is
// connected: a new name, "-" (standard output) or a regular file the run
// may write that is none of its own files. A refused path stops the run with
// exit code 2 and leaves everything on disk as it was.
TEST_F(KoldarRunTest, OutputPathsAreCheckedBeforeTheFirstConnection) {
    namespace fs = std::filesystem;
    std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
        "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n\"DirLog\"=\"" + dir.string() +
        "/\"\n\"FileLog\"=\"run.log\"\n\"FileMsg\"=\"imp.txt\"\n\"ShowErr\"=dword:00000000\n");
    const std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note");
    const std::string strDst = dst.ConnectString().substr(dst.ConnectString().find("Database=") + 9);
    const fs::path scratch = dir / "scratch";
    fs::create_directories(scratch / "folder");
    fs::create_hard_link(strDst, scratch / "dst-link.db");
    fs::create_symlink(strDst, scratch / "dst-symlink.db");
    fs::create_symlink("/dev/null", scratch / "null-link.csv");
    ASSERT_EQ(::mkfifo((scratch / "fifo.csv").c_str(), 0644), 0);
    std::ofstream(scratch / "readonly.csv") << "keep";
    fs::permissions(scratch / "readonly.csv", fs::perms::owner_read | fs::perms::group_read);
    std::ofstream(dir / "05-03-2012_14-07-09_imp.txt") << "messages";
    const bool bDevice = ::geteuid() == 0 &&
                         ::mknod((scratch / "device.csv").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    struct Case {
        fs::path target;
        const char* szReason;
    } cases[] = {
        {path, "не может быть файлом профиля"},
        {dir / "koldar.conf", "не может быть файлом профиля"},
        {dir / "run.log", "не может быть файлом профиля"},  // the protocol, not made yet
        {dir / "05-03-2012_14-07-09_imp.txt", "не может быть файлом профиля"},
        {dir / "01-01-2020_00-00-00-2_imp.txt", "не может быть файлом профиля"},
        {strDst, "базы данных"},
        {strDst + "-journal", "базы данных"},
        {scratch / "dst-link.db", "базы данных"},
        {scratch / "dst-symlink.db", "базы данных"},
        {scratch / "folder", "должен быть новым или обычным файлом"},
        {scratch / "fifo.csv", "должен быть новым или обычным файлом"},
        {scratch / "null-link.csv", "должен быть новым или обычным файлом"},
        {scratch / "readonly.csv", "должен быть новым или обычным файлом"},
        {scratch / "device.csv", "должен быть новым или обычным файлом"},
        {scratch / "no" / "x.csv", "в несуществующей папке"},
    };
    const std::string strDb = ReadFile(strDst);
    for (const Case& c : cases) {
        if (c.target.filename() == "device.csv" && !bDevice) continue;
        for (const char* szSwitch : {"--dry-run", "--rejects"}) {
            SCOPED_TRACE(std::string(szSwitch) + " " + c.target.string());
            EXPECT_EQ(Run(std::string(szSwitch) + " '" + c.target.string() + "' -f " + path), 2) << strOut << strErr;
            EXPECT_NE(strErr.find(c.szReason), std::string::npos) << strErr;
            EXPECT_NE(strErr.find(c.target.string()), std::string::npos) << strErr;
        }
    }
    // Nothing connected, written or left behind.
    EXPECT_FALSE(fs::exists(dir / "run.log"));
    EXPECT_EQ(ReadFile(strDst), strDb);
    EXPECT_EQ(ReadFile(path).substr(0, 4), FileText("// p"));
    EXPECT_EQ(ReadFile(scratch / "readonly.csv"), "keep");
    EXPECT_EQ(ReadFile(dir / "05-03-2012_14-07-09_imp.txt"), "messages");
    EXPECT_TRUE(fs::is_symlink(scratch / "null-link.csv"));
    EXPECT_TRUE(fs::is_fifo(scratch / "fifo.csv"));
    if (bDevice) {
        EXPECT_TRUE(fs::is_character_file(scratch / "device.csv"));
    }
    for (const auto& entry : fs::directory_iterator(scratch))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // Both files on one name, however spelled.
    EXPECT_EQ(Run("--dry-run '" + (scratch / "x.csv").string() + "' --rejects '" +
                  (scratch / "folder/../x.csv").string() + "' -f " + path),
              2);
    EXPECT_NE(strErr.find("не может быть файлом проверки"), std::string::npos) << strErr;
    EXPECT_EQ(Run("--dry-run - --rejects - -f " + path), 2);

    // A new name and standard output are taken; the runner's own lines then
    // go to standard error.
    EXPECT_EQ(Run("--dry-run '" + (scratch / "new.csv").string() + "' -f " + path), 0) << strErr;
    EXPECT_TRUE(fs::is_regular_file(scratch / "new.csv"));
    EXPECT_EQ(Run("--dry-run - -f " + path), 0) << strErr;
    EXPECT_EQ(strOut.rfind("job,action,", 0), 0u) << strOut;
    EXPECT_NE(strOut.find("insert"), std::string::npos) << strOut;
    EXPECT_EQ(strOut.find("Файл проверки"), std::string::npos) << strOut;
    EXPECT_NE(strErr.find("Файл проверки: -"), std::string::npos) << strErr;
    EXPECT_EQ(DestRows(), "0");
}

// "-p" values are taken in the terminal's character set: bytes that are no
// text there stop the run before it connects.
TEST_F(KoldarRunTest, ParameterValuesMustBeTextOfTheTerminal) {
    std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note");
    EXPECT_EQ(Run("-f " + path + " -p \"[note=$(printf 'ab\\377')]\""), 2);
    EXPECT_NE(strErr.find("Значения параметров (-p) не текст в кодировке терминала UTF-8"), std::string::npos)
        << strErr;
    EXPECT_FALSE(std::filesystem::exists(dir / "run.log"));
    EXPECT_EQ(DestRows(), "0");
    EXPECT_EQ(Run("-f " + path + " -p \"[note=Готово]\""), 0) << strErr;
    std::string note;
    ASSERT_TRUE(dst.QueryText("select note from days where id = 1", note));
    EXPECT_EQ(note, "Готово");
}

}  // namespace
}  // namespace koldar
