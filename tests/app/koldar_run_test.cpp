// koldar-run as a user calls it: a settings file named by KOLDAR_CONFIG, a
// profile on real SQLite databases, the exit code and what reaches the
// terminal and the protocol file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
        std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n"
            "\"DirLog\"=\"" + dir.string() + "/\"\n\"FileLog\"=\"run.log\"\n"
            "\"WriteOpr\"=dword:00000001\n\"ShowErr\"=dword:00000001\n");
        ASSERT_TRUE(src.Exec("create table days (id integer not null, d varchar(20))"));
        ASSERT_TRUE(src.Exec("create unique index days_pk on days (id)"));
        ASSERT_TRUE(src.Exec("insert into days values (1, '01.02.2012')"));
        ASSERT_TRUE(dst.Exec("create table days (id integer not null, d date, note varchar(20))"));
        ASSERT_TRUE(dst.Exec("create unique index days_pk on days (id)"));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Profile(const std::string& strSource, const std::string& strMap) {
        std::string path = (dir / "p.ppl").string();
        std::ofstream(path, std::ios::binary) << FileText(
            "// p\nPARAMETERS{\nA note(Примечание)=нет\n}\nCONNECT{\nSource(" + strSource +
            ")\nDestination(" + dst.ConnectString() + ")\n}\nKOLDAR{\nName(Даты)\n"
            "Source(select id, d from days order by id)\n"
            "Destination(process=REPLACE owner= table=days columns(" + strMap + "))\n}\n");
        return path;
    }
    int Run(const std::string& strArgs) {
        const std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "' '" +
                                KOLDAR_RUN_BINARY + "' " + strArgs + " >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
        int rc = std::system(cmd.c_str());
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
    EXPECT_EQ(ToUtf8(note), "Готово");
    EXPECT_NE(ReadFile(dir / "run.log").find(">>> STOP KOLDAR\r\n"), std::string::npos);
}

TEST_F(KoldarRunTest, RowErrorsExitOneAndGoToStandardErrorUnlessSilenced) {
    ASSERT_TRUE(src.Exec("insert into days values (2, 'no date')"));
    std::string path = Profile(src.ConnectString(), "K:id=$id;d=$d;note=:note");
    EXPECT_EQ(Run("-f " + path), 1) << strErr;
    EXPECT_NE(strOut.find("Ошибок: 1"), std::string::npos) << strOut << strErr;
    EXPECT_EQ(strOut.find("Успешно завершено"), std::string::npos);
    EXPECT_NE(strErr.find("Даты"), std::string::npos) << strErr;   // the box, answered "go on"
    EXPECT_EQ(DestRows(), "1");   // the good row is in, the bad one is not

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
    EXPECT_NE(strOut.find("Usage: koldar-run"), std::string::npos);
    EXPECT_EQ(Run(""), 2);
    EXPECT_NE(strErr.find("Usage: koldar-run"), std::string::npos);
}

}  // namespace
}  // namespace koldar
