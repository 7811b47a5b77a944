// koldar-run --rejects: every row the destination refused is one CSV line
// (job, key, values, message), once, whether the rows went one by one or in
// batches taken apart around the failing rows; the run repeated after the
// rows were fixed has none left. The file never takes the place of a file
// of the run.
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

const std::string kBom = "\xEF\xBB\xBF";

// Into a SQLite or a MariaDB destination.
class RejectsTest : public ::testing::TestWithParam<DbKind> {
protected:
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{GetParam()};
    fs::path dir;
    std::string strOut, strErr;

    void SetUp() override {
        ASSERT_TRUE(src.Ok()) << src.Problem();
        ASSERT_TRUE(dst.Ok()) << dst.Problem();
        dir = fs::path(test::ProcessTempDir()) / ("rejects_" + test::KindName(GetParam()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    static void Exec(TestDatabase& db, const std::string& sql) {
        std::string err;
        ASSERT_TRUE(db.Exec(sql, &err)) << sql << ": " << err;
    }
    // 40 source rows, three of which the destination refuses: a name its
    // CHECK refuses, a negative quantity (CHECK) and a name another row has
    // (UNIQUE).
    void Tables() {
        Exec(src, "drop table if exists goods");
        Exec(dst, "drop table if exists goods");
        Exec(src, "create table goods (id integer not null, name varchar(20), qty integer)");
        Exec(src, "create unique index goods_pk on goods (id)");
        for (int i = 1; i <= 40; ++i)
            Exec(src, "insert into goods values (" + std::to_string(i) + ", " +
                          (i == 12   ? std::string("'bad'")
                           : i == 27 ? std::string("'taken'")
                                     : "'item " + std::to_string(i) + "'") +
                          ", " + (i == 19 ? "-1" : std::to_string(i)) + ")");
        Exec(dst,
             "create table goods (id integer not null primary key, name varchar(20) not null unique check (name <> "
             "'bad'), qty integer check (qty >= 0))");
        Exec(dst, "insert into goods values (100, 'taken', 1)");
    }
    void Settings(int nBatchRows, int nBulkLoad = 1) {
        char szBatch[80];
        std::snprintf(szBatch, sizeof szBatch, "\"BatchRows\"=dword:%08x\n\"BulkLoad\"=dword:%08x\n", nBatchRows,
                      nBulkLoad);
        std::ofstream(dir / "koldar.conf", std::ios::binary) << FileText(
            "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n\"DirLog\"=\"" + dir.string() +
            "/\"\n\"FileLog\"=\"run.log\"\n\"WriteOpr\"=dword:00000001\n\"ShowErr\"=dword:00000000\n" + szBatch);
    }
    std::string Profile(const char* szProcess = "REPLACE", const std::string& strDestExtra = {}) {
        const fs::path path = dir / "goods.ppl";
        std::ofstream(path, std::ios::binary)
            << FileText("// goods\nPARAMETERS{\n}\nCONNECT{\nSource(" + src.ConnectString() + ")\nDestination(" +
                        dst.ConnectString() + strDestExtra +
                        ")\n}\nKOLDAR{\nName(Товары)\nSource(select id, name, qty from goods order by id)\n"
                        "Destination(process=" +
                        std::string(szProcess) + " owner= table=goods columns(K:id=$id;name=$name;qty=$qty))\n}\n");
        return path.string();
    }
    int Run(const std::string& strArgs) {
        const std::string cmd = "LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() + "' '" +
                                KOLDAR_RUN_BINARY + "' " + strArgs + " >'" + (dir / "out").string() + "' 2>'" +
                                (dir / "err").string() + "'";
        const int rc = std::system(cmd.c_str());
        strOut = test::ReadFile((dir / "out").string());
        strErr = test::ReadFile((dir / "err").string());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // The file's lines (CR LF ends; a quoted message may hold line breaks of
    // its own, so a line is a CSV record here only where none is quoted).
    // The file is UTF-8 with a byte order mark.
    static std::vector<std::string> Records(const std::string& strBytes) {
        EXPECT_EQ(strBytes.rfind(kBom, 0), 0u) << "no byte order mark";
        const std::string strFile = strBytes.substr(strBytes.rfind(kBom, 0) == 0 ? kBom.size() : 0);
        std::vector<std::string> records;
        std::string strRecord;
        bool bQuoted = false;
        for (size_t i = 0; i < strFile.size(); ++i) {
            if (strFile[i] == '"') bQuoted = !bQuoted;
            if (!bQuoted && strFile.compare(i, 2, "\r\n") == 0) {
                records.push_back(strRecord);
                strRecord.clear();
                ++i;
                continue;
            }
            strRecord += strFile[i];
        }
        EXPECT_TRUE(strRecord.empty()) << "the last line has no CR LF";
        return records;
    }
    std::string Count() {
        std::string s, err;
        EXPECT_TRUE(dst.QueryText("select count(*) from goods", s, &err)) << err;
        return s;
    }
};

TEST_P(RejectsTest, EachFailedRowOnceAndARepeatedRunConverges) {
    const bool bMaria = GetParam() == DbKind::MariaDB;
    for (int nBatchRows : {1, 5000}) {
        SCOPED_TRACE(nBatchRows);
        Tables();
        Settings(nBatchRows);
        const std::string path = Profile();
        const fs::path csv = dir / "rejects.csv";
        ASSERT_EQ(Run("--rejects '" + csv.string() + "' -f '" + path + "'"), 1) << strOut << strErr;
        EXPECT_EQ(Count(), "38");  // 37 rows of the source and the one already there
        const std::vector<std::string> records = Records(test::ReadFile(csv.string()));
        ASSERT_EQ(records.size(), 4u) << test::ReadFile(csv.string());
        EXPECT_EQ(records[0], "job,key,values,message,id,name,qty");
        struct Expected {
            const char* szStart;
            const char* szCause;
            const char* szEnd;  // the row's values, one field each, after the message
        };
        const Expected expected[] = {
            {"Товары,id=12,id=12 name='bad' qty=12,\"", bMaria ? "CONSTRAINT" : "CHECK", "\",12,bad,12"},
            {"Товары,id=19,id=19 name='item 19' qty=-1,\"", bMaria ? "CONSTRAINT" : "CHECK", "\",19,item 19,-1"},
            {"Товары,id=27,id=27 name='taken' qty=27,\"", bMaria ? "Duplicate entry" : "UNIQUE", "\",27,taken,27"},
        };
        for (size_t i = 0; i < std::size(expected); ++i) {
            const std::string& r = records[i + 1];
            EXPECT_EQ(r.rfind(expected[i].szStart, 0), 0u) << r;
            EXPECT_NE(r.find(expected[i].szCause), std::string::npos) << r;
            const std::string strEnd = expected[i].szEnd;
            EXPECT_EQ(r.substr(r.size() - std::min(r.size(), strEnd.size())), strEnd) << r;
        }
        EXPECT_NE(strOut.find("Файл отклоненных строк: " + csv.string() + " (строк: 3)"), std::string::npos) << strOut;

        // The rows fixed at the source: the same run has nothing left to refuse.
        Exec(src, "update goods set name = 'item 12' where id = 12");
        Exec(src, "update goods set qty = 19 where id = 19");
        Exec(src, "update goods set name = 'item 27' where id = 27");
        ASSERT_EQ(Run("--rejects '" + csv.string() + "' -f '" + path + "'"), 0) << strOut << strErr;
        EXPECT_EQ(test::ReadFile(csv.string()), kBom + "job,key,values,message\r\n");
        EXPECT_EQ(Count(), "41");
    }
}

// A destination row FULL could not delete is named by the destination's
// key, batched or not.
TEST_P(RejectsTest, RowsThatCouldNotBeDeleted) {
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "the trigger that refuses a deletion is SQLite's";
    for (int nBatchRows : {1, 5000}) {
        SCOPED_TRACE(nBatchRows);
        Tables();
        Exec(src, "update goods set name = 'item 12' where id = 12");
        Exec(src, "update goods set qty = 19 where id = 19");
        Exec(src, "update goods set name = 'item 27' where id = 27");
        Exec(dst, "insert into goods values (101, 'gone', 5), (102, 'kept, \"old\"', 7)");
        Exec(dst,
             "create trigger keep_102 before delete on goods when old.id = 102 begin select raise(abort, 'row 102 "
             "stays'); end");
        Settings(nBatchRows);
        const fs::path csv = dir / "rejects.csv";
        ASSERT_EQ(Run("--rejects '" + csv.string() + "' -f '" + Profile("FULL") + "'"), 1) << strOut << strErr;
        EXPECT_EQ(Count(), "41") << strOut;  // 40 rows of the source and the one that stays
        const std::vector<std::string> records = Records(test::ReadFile(csv.string()));
        ASSERT_EQ(records.size(), 2u) << test::ReadFile(csv.string());
        // The deletion keeps of a destination row what its delete needs.
        EXPECT_EQ(records[0], "job,key,values,message,id");
        EXPECT_EQ(records[1].rfind("Товары,id=102,id=102,\"", 0), 0u) << records[1];
        EXPECT_EQ(records[1].substr(records[1].size() - 5), "\",102") << records[1];
        EXPECT_NE(records[1].find("row 102 stays"), std::string::npos) << records[1];
    }
}

// The file of the failed rows never overwrites the profile, the settings,
// the protocol or the check file; a file that cannot be made stops the run
// before its jobs.
TEST_P(RejectsTest, RefusedPaths) {
    if (GetParam() != DbKind::SQLite) GTEST_SKIP() << "the paths are the same whatever the database";
    Tables();
    Settings(5000);
    const std::string path = Profile();
    ASSERT_EQ(Run("-f '" + path + "'"), 1);  // the protocol file exists from here on
    Exec(src, "update goods set name = 'item 12' where id = 12");
    const std::string strProfile = test::ReadFile(path);
    const std::string strSettings = test::ReadFile((dir / "koldar.conf").string());
    const std::string strProtocol = test::ReadFile((dir / "run.log").string());
    for (const fs::path& own : {fs::path(path), dir / "koldar.conf", dir / "run.log", dir / "." / "goods.ppl"}) {
        SCOPED_TRACE(own.string());
        EXPECT_EQ(Run("--rejects '" + own.string() + "' -f '" + path + "'"), 2) << strOut << strErr;
        EXPECT_NE(strErr.find("не может быть файлом профиля"), std::string::npos) << strErr;
    }
    EXPECT_EQ(test::ReadFile(path), strProfile);
    EXPECT_EQ(test::ReadFile((dir / "koldar.conf").string()), strSettings);
    // The refused runs wrote their stops into the protocol, after all it held.
    EXPECT_EQ(test::ReadFile((dir / "run.log").string()).rfind(strProtocol, 0), 0u);
    EXPECT_EQ(Count(), "38");  // no job ran again: the row fixed is not there

    EXPECT_EQ(Run("--dry-run '" + (dir / "x.csv").string() + "' --rejects='" + (dir / "x.csv").string() + "' -f '" +
                  path + "'"),
              2);
    EXPECT_NE(strErr.find("не может быть файлом проверки"), std::string::npos) << strErr;
    EXPECT_EQ(Run("--rejects '" + (dir / "missing" / "r.csv").string() + "' -f '" + path + "'"), 2);
    EXPECT_NE(strErr.find("r.csv"), std::string::npos) << strErr;
    // No file of either name was left behind.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().find(".csv"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Destinations, RejectsTest, ::testing::Values(DbKind::SQLite, DbKind::MariaDB),
                         [](const auto& paramInfo) { return test::KindName(paramInfo.param); });

// ADD into PostgreSQL, whose batches of inserts go by COPY: a batch that
// COPY refuses is written again over ODBC, so each refused row is one CSV
// line with the server's message, and the table is the one the ODBC writer
// alone (BulkLoad 0) leaves. A destination whose COPY session cannot be
// made like its ODBC one (session statements of its own) is written over
// ODBC, and the protocol says so in one line.
class BulkRejects : public RejectsTest {};

TEST_P(BulkRejects, RefusedRowsOfACopyBatchAreEachOneLine) {
    struct Case {
        int nBulkLoad;
        const char* szDestExtra;
        bool bCopy;
    } cases[] = {{1, "", true}, {0, "", false}, {1, ";ConnSettings=set statement_timeout to 0", false}};
    std::vector<std::string> arrTables;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("BulkLoad ") + std::to_string(c.nBulkLoad) + c.szDestExtra);
        Tables();
        // Batches of 10: the first and the last go whole, the two between
        // hold the refused rows.
        Settings(10, c.nBulkLoad);
        fs::remove(dir / "run.log");
        const fs::path csv = dir / "rejects.csv";
        ASSERT_EQ(Run("--rejects '" + csv.string() + "' -f '" + Profile("ADD", c.szDestExtra) + "'"), 1)
            << strOut << strErr;
        EXPECT_EQ(Count(), "38");
        const std::vector<std::string> records = Records(test::ReadFile(csv.string()));
        ASSERT_EQ(records.size(), 4u) << test::ReadFile(csv.string());
        const char* arrStarts[] = {"Товары,id=12,", "Товары,id=19,", "Товары,id=27,"};
        const char* arrCauses[] = {"check constraint", "check constraint", "duplicate key"};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(records[i + 1].rfind(arrStarts[i], 0), 0u) << records[i + 1];
            EXPECT_NE(records[i + 1].find(arrCauses[i]), std::string::npos) << records[i + 1];
        }
        const std::string strLog = ToUtf8(test::ReadFile((dir / "run.log").string()));
        EXPECT_EQ(strLog.find("пакетов загружено через COPY") != std::string::npos, c.bCopy) << strLog;
        const bool bRefusedSession = *c.szDestExtra != '\0';
        EXPECT_EQ(strLog.find("Загрузка через COPY недоступна (соединение задает свои настройки сеанса "
                              "(ConnSettings)): строки пишутся через ODBC") != std::string::npos,
                  bRefusedSession)
            << strLog;
        std::string strRows, err;
        EXPECT_TRUE(dst.QueryText("select string_agg(id || ':' || name || ':' || qty, ',' order by id) from goods",
                                  strRows, &err))
            << err;
        arrTables.push_back(strRows);
    }
    EXPECT_EQ(arrTables[0], arrTables[1]);
    EXPECT_EQ(arrTables[0], arrTables[2]);
}

INSTANTIATE_TEST_SUITE_P(Destinations, BulkRejects, ::testing::Values(DbKind::PostgreSQL),
                         [](const auto& paramInfo) { return test::KindName(paramInfo.param); });

}  // namespace
}  // namespace koldar
