// koldar-run in scripts and cron jobs: arguments as the shell passes them
// (paths with blanks), entries of the profile list run by name as Import or
// Export, the list itself, and command lines that are refused before
// anything is read or connected. On SQLite and PostgreSQL destinations.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::FileText;
using test::TestDatabase;

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) { return test::ReadFile(p.string()); }

// The name against a pattern in which "d" stands for any digit.
bool MatchesPattern(const std::string& strName, const std::string& strPattern) {
    if (strName.size() != strPattern.size()) return false;
    for (size_t i = 0; i < strName.size(); ++i) {
        const bool bDigit = strName[i] >= '0' && strName[i] <= '9';
        if (strPattern[i] == 'd' ? !bDigit : strName[i] != strPattern[i]) return false;
    }
    return true;
}

// One argument for /bin/sh, whatever it holds.
std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The files of a run in a folder whose names hold blanks, as on a server
// where profiles live in "/srv/My Profiles".
class BatchRun {
public:
    fs::path dir;       // the test's folder
    fs::path profiles;  // "My Profiles": DirPpl
    fs::path logs;      // "Log Files": DirLog
    fs::path messages;  // "Message Files": DirMsg
    std::string strOut, strErr;

    void Make(const std::string& strName) {
        dir = fs::path(test::ProcessTempDir()) / strName;
        fs::remove_all(dir);
        profiles = dir / "My Profiles";
        logs = dir / "Log Files";
        messages = dir / "Message Files";
        for (const fs::path& p : {profiles, logs, messages}) fs::create_directories(p);
    }
    void Remove() const { fs::remove_all(dir); }

    // The settings: directories, WriteMsg on, and the profile list given as
    // its stored texts ("type,file,name", UTF-8 here).
    void Config(const std::vector<std::string>& arrList, const std::string& strExtra = "") const {
        std::string s =
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
            "\"DirPpl\"=\"" +
            profiles.string() + "/\"\n\"DirLog\"=\"" + logs.string() + "/\"\n\"DirMsg\"=\"" + messages.string() +
            "/\"\n\"FileLog\"=\"run.log\"\n\"FileMsg\"=\"imp.txt\"\n"
            "\"WriteOpr\"=dword:00000001\n\"WriteMsg\"=dword:00000001\n\"ShowErr\"=dword:00000001\n" +
            strExtra + "\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\pipeline]\n\"Count\"=dword:0000000" +
            std::to_string(arrList.size()) + "\n";
        for (size_t i = 0; i < arrList.size(); ++i) s += "\"PPL" + std::to_string(i) + "\"=\"" + arrList[i] + "\"\n";
        std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(s);
    }

    int Run(const std::vector<std::string>& args) {
        std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG=" + ShellQuote((dir / "koldar.conf").string()) + " " +
                          ShellQuote(KOLDAR_RUN_BINARY);
        for (const std::string& a : args) cmd += " " + ShellQuote(a);
        cmd += " >" + ShellQuote((dir / "out").string()) + " 2>" + ShellQuote((dir / "err").string());
        const int rc = std::system(cmd.c_str());
        strOut = ReadFile(dir / "out");
        strErr = ReadFile(dir / "err");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }

    // The message files in a folder (name, content).
    std::vector<std::pair<std::string, std::string>> MessageFiles(const fs::path& folder) const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& e : fs::directory_iterator(folder)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 8 && name.substr(name.size() - 8) == "_imp.txt") files.emplace_back(name, ReadFile(e));
        }
        return files;
    }
};

class BatchRunTest : public ::testing::TestWithParam<DbKind> {
protected:
    BatchRun run;
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{GetParam()};

    void SetUp() override {
        ASSERT_TRUE(src.Ok()) << src.Problem();
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        run.Make("batch_" + test::KindName(GetParam()));
        // The test's own connection writes and reads UTF-8, as the program's does.
        if (GetParam() == DbKind::PostgreSQL) Exec(dst, "set client_encoding to 'UTF8'");
        Exec(src, "create table goods (id integer not null, name varchar(20))");
        Exec(src, "insert into goods values (1, 'apple')");
        Exec(src, "insert into goods values (2, 'pear')");
        Exec(dst, "create table goods (id integer not null, name varchar(20), note varchar(20))");
        Exec(dst, "create unique index goods_pk on goods (id)");
        Exec(dst, "insert into goods values (2, 'old pear', 'x')");
        // One job: row 1 is inserted, row 2 updated.
        std::ofstream(run.profiles / "daily goods.ppl", std::ios::binary)
            << FileText("// Товары\nPARAMETERS{\nA note(Примечание)=нет\n}\nCONNECT{\nSource(" + src.ConnectString() +
                        ")\nDestination(" + dst.ConnectString() +
                        ")\n}\nKOLDAR{\nName(Товары)\n"
                        "Source(select id, name from goods order by id)\nMessage(Товар $id)\n"
                        "Destination(process=REPLACE owner= table=goods columns(K:id=$id;name=$name;note=:note))\n}\n");
        run.Config({"0,daily goods.ppl,Ежедневно", "1,daily goods.ppl,Загрузка товаров",
                    "2,daily goods.ppl,Выгрузка товаров"});
    }
    void TearDown() override { run.Remove(); }

    static void Exec(TestDatabase& db, const std::string& sql) {
        std::string err;
        ASSERT_TRUE(db.Exec(sql, &err)) << sql << ": " << err;
    }
    std::string Rows() {
        std::string s, err;
        EXPECT_TRUE(dst.QueryText(
            dst.Kind() == DbKind::MariaDB
                ? "select concat_ws(':', count(*), min(name), max(name), min(note), max(note)) from goods"
                : "select count(*) || ':' || min(name) || ':' || max(name) || ':' || min(note) || ':' || max(note) "
                  "from goods",
            s, &err))
            << err;
        return s;
    }
};

// A path with blanks comes through whole; the bracket of "-p" may be one
// argument or spread over several, as the shell splits it.
TEST_P(BatchRunTest, ProfileInAFolderWithBlanks) {
    const std::string path = (run.profiles / "daily goods.ppl").string();
    struct Case {
        std::vector<std::string> args;
        const char* szRows;
    } cases[] = {
        {{"-f", path}, "2:apple:pear:нет:нет"},
        {{"-f", path, "-p", "[note=Готово, other=1]"}, "2:apple:pear:Готово:Готово"},
        {{"-v", "-p", "[other=2,", "NOTE=в", "пути]", "-f", path}, "2:apple:pear:в:в"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Exec(dst, "delete from goods");
        ASSERT_EQ(run.Run(c.args), 0) << run.strOut << run.strErr;
        EXPECT_NE(run.strOut.find("Успешно завершено"), std::string::npos) << run.strOut;
        EXPECT_EQ(Rows(), c.szRows);
    }
    // A run of the file is kind 0: no message file.
    EXPECT_TRUE(run.MessageFiles(run.logs).empty());
}

// "--import NAME" runs the list entry as the menu's Import does: its file in
// DirPpl, kind 1, so the message file gets one line per row and is copied
// to DirMsg. The export entry of the same file writes none.
TEST_P(BatchRunTest, ImportOfAListEntryWritesTheMessageFile) {
    ASSERT_EQ(run.Run({"--import", "загрузка ТОВАРОВ"}), 0) << run.strOut << run.strErr;
    EXPECT_EQ(Rows(), "2:apple:pear:нет:нет");
    const auto written = run.MessageFiles(run.logs);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(MatchesPattern(written[0].first, "dd-dd-dddd_dd-dd-dd_imp.txt")) << written[0].first;
    EXPECT_EQ(written[0].second, FileText("Добавлен: Товар 1\nИзменен: Товар 2\n")) << ToUtf8(written[0].second);
    EXPECT_EQ(run.MessageFiles(run.messages), written);  // the copy in DirMsg
    // The protocol has the run.
    EXPECT_NE(ReadFile(run.logs / "run.log").find(">>> STOP KOLDAR\r\n"), std::string::npos);
    // It judged the rows by the destination as it was at its start (the
    // batches' view), and the protocol of operations says so; with the
    // option off it does not take the view.
    const std::string strViewLine = FileText("Товары: сравнение со снимком приемника на начало задания\n");
    EXPECT_NE(ReadFile(run.logs / "run.log").find(strViewLine), std::string::npos);
    run.Config(
        {"0,daily goods.ppl,Ежедневно", "1,daily goods.ppl,Загрузка товаров", "2,daily goods.ppl,Выгрузка товаров"},
        "\"Snapshot\"=dword:00000000\n");
    Exec(dst, "update goods set name = 'old pear' where id = 2");
    fs::remove(run.logs / "run.log");
    ASSERT_EQ(run.Run({"--import", "загрузка ТОВАРОВ"}), 0) << run.strOut << run.strErr;
    EXPECT_EQ(Rows(), "2:apple:pear:нет:нет");
    EXPECT_EQ(ReadFile(run.logs / "run.log").find(strViewLine), std::string::npos);
    EXPECT_NE(ReadFile(run.logs / "run.log").find(">>> STOP KOLDAR\r\n"), std::string::npos);

    // By the file name as well, with parameters; the export writes no file.
    fs::remove_all(run.logs);
    fs::remove_all(run.messages);
    fs::create_directories(run.logs);
    fs::create_directories(run.messages);
    Exec(dst, "delete from goods");
    ASSERT_EQ(run.Run({"--export=DAILY goods.ppl", "-p", "[note=выгружено]"}), 0) << run.strOut << run.strErr;
    EXPECT_EQ(Rows(), "2:apple:pear:выгружено:выгружено");
    EXPECT_TRUE(run.MessageFiles(run.logs).empty());
    EXPECT_TRUE(run.MessageFiles(run.messages).empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, BatchRunTest, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const auto& paramInfo) { return test::KindName(paramInfo.param); });

// Command lines that stop before anything happens. The profile's source is
// an SQLite file that does not exist yet: a connection would create it.
class BatchRefusalTest : public ::testing::Test {
protected:
    BatchRun run;
    TestDatabase dst{DbKind::SQLite};
    fs::path probe;
    std::string path;

    void SetUp() override {
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        run.Make("batch_refusal");
        probe = run.dir / "probe.db";
        path = (run.profiles / "probe.ppl").string();
        std::ofstream(path, std::ios::binary)
            << FileText("PARAMETERS{\n}\nCONNECT{\nSource(DRIVER=SQLite3;Database=" + probe.string() +
                        ")\nDestination(" + dst.ConnectString() +
                        ")\n}\nKOLDAR{\nName(Проба)\nSource(select 1 as n)\n"
                        "Destination(process=CREATE owner= table=probe)\n}\n");
        run.Config({"1,probe.ppl,Проба", "0,other.ppl,Другой, с запятой", "2,probe.ppl,Выгрузка"},
                   "\"DelFile\"=dword:00000001\n");
    }
    void TearDown() override { run.Remove(); }
};

TEST_F(BatchRefusalTest, UnknownSwitchesStopBeforeAnythingIsReadOrConnected) {
    const std::string strOldLog = "an earlier run\r\n";
    struct Case {
        std::vector<std::string> args;
        const char* szReason;
    } cases[] = {
        {{"--dry-runs", (run.dir / "changes.csv").string(), "-f", path}, "Неизвестный ключ: --dry-runs"},
        {{"-f", path, "--dry-run"}, "Не указан файл после ключа --dry-run"},
        {{"--import", "Проба", "--dryrun"}, "Неизвестный ключ: --dryrun"},
        {{"-f", path, "-x"}, "Неизвестный ключ: -x"},
        {{"-f", path, "leftover"}, "Лишний аргумент: leftover"},
        {{"-f", path, "-p", "[a=1"}, "Не закрыта скобка параметров: [a=1"},
        {{"-f", path, "-p", "a=1"}, "После ключа -p ожидаются"},
        {{"-f", path, "--import", "Проба"}, "Ключи -f, --import, --export и --list не сочетаются"},
        {{"--import"}, "Не указано имя профиля после ключа --import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szReason);
        std::ofstream(run.logs / "run.log", std::ios::binary) << strOldLog;
        EXPECT_EQ(run.Run(c.args), 2);
        EXPECT_EQ(run.strErr.rfind(c.szReason, 0), 0u) << run.strErr;
        EXPECT_NE(run.strErr.find("koldar-run --list"), std::string::npos) << run.strErr;  // the usage text
        EXPECT_TRUE(run.strOut.empty()) << run.strOut;
        EXPECT_FALSE(fs::exists(probe));
        EXPECT_EQ(ReadFile(run.logs / "run.log"), strOldLog);  // not even DelFile acted
    }
    // The same profile with a sound command line does connect.
    EXPECT_NE(run.Run({"-f", path}), 2) << run.strErr;
    EXPECT_TRUE(fs::exists(probe));
}

TEST_F(BatchRefusalTest, UnknownNamesAndTheList) {
    struct Case {
        std::vector<std::string> args;
        const char* szReason;
    } cases[] = {
        {{"--import", "Нет такого"}, "Профиль «Нет такого» не найден в списке профилей"},
        {{"--export", "Проба"}, "Профиль «Проба» в списке профилей имеет тип \"Импорт\", а не \"Экспорт\""},
        {{"--import", "other.ppl"}, "Профиль «other.ppl» в списке профилей имеет тип \"Передача\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szReason);
        EXPECT_EQ(run.Run(c.args), 2);
        EXPECT_EQ(run.strErr.rfind(c.szReason, 0), 0u) << run.strErr;
        EXPECT_FALSE(fs::exists(probe));
        EXPECT_FALSE(fs::exists(run.logs / "run.log"));
    }

    ASSERT_EQ(run.Run({"--list"}), 0) << run.strErr;
    const std::string strDir = run.profiles.string() + "/";
    EXPECT_EQ(run.strOut, "Проба\tИмпорт\t" + strDir + "probe.ppl\nДругой, с запятой\tПередача\t" + strDir +
                              "other.ppl\nВыгрузка\tЭкспорт\t" + strDir + "probe.ppl\n");
    EXPECT_FALSE(fs::exists(probe));

    ASSERT_EQ(run.Run({"--help"}), 0);
    for (const char* sz : {"-f <", "--import <", "--export <", "--list", "-p [", "-v ", "--help"})
        EXPECT_NE(run.strOut.find(sz), std::string::npos) << sz;
    EXPECT_NE(run.strOut.find("--dry-run"), std::string::npos);
}

}  // namespace
}  // namespace koldar
