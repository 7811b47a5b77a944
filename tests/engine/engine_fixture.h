// The job engine on real databases: a source and a destination database per
// test (tests/support), connected through the drivers under test, a run
// context with protocol and message files in a folder of the test, and a
// scripted run interface that records every box it is asked to show and
// answers Yes to those its script leaves open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "db/connect_info.h"
#include "db/connection.h"
#include "engine/koldar.h"
#include "profile/model.h"
#include "runio/protocol.h"
#include "runio/run_context.h"
#include "runio/run_ui.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {

// One side of a job: a fresh database and the connection the engine uses.
struct EngineSide {
    std::unique_ptr<test::TestDatabase> db;
    CDbConnection conn;
    _CONNECT_INFO info;

    bool Open(test::DbKind kind, std::string& strProblem) {
        db = std::make_unique<test::TestDatabase>(kind);
        if (!db->Ok()) {
            strProblem = db->Problem();
            return false;
        }
        // The test's own connection writes and reads UTF-8, as the program's does.
        if (kind == test::DbKind::PostgreSQL && !db->Exec("set client_encoding to 'UTF8'", &strProblem)) return false;
        if (!conn.OpenConnection(db->ConnectString(), strProblem)) return false;
        CollectConnectionInfo(conn.Handle(), info);
        info.hdbc = conn.Handle();
        return ApplySessionSettings(conn, info, strProblem);
    }
    void Close() {
        conn.CloseConnection();
        db.reset();
    }
    bool IsPg() const { return db && db->Kind() == test::DbKind::PostgreSQL; }
    bool IsMaria() const { return db && db->Kind() == test::DbKind::MariaDB; }
    // The engine commits this destination's rows by hand (MariaDB commits at
    // every change of a table's definition): a failed row's statements and
    // commands are rolled back, and no reverse operation runs.
    bool CommitsByHand() const { return info.nTxnCapable == SQL_TC_DDL_COMMIT; }
    // Set-up SQL on the test's own connection.
    void Exec(const std::string& sql) {
        std::string err;
        ASSERT_TRUE(db->Exec(sql, &err)) << sql << ": " << err;
    }
    // A log table whose rows keep the order they were written in.
    void MakeLog() {
        Exec(IsPg()      ? "create table log (n serial primary key, ev varchar(20), id integer)"
             : IsMaria() ? "create table log (n integer primary key auto_increment, ev varchar(20), id integer)"
                         : "create table log (n integer primary key autoincrement, ev varchar(20), id integer)");
    }
    // The rows of a query, columns joined by "|", on the engine's connection
    // (so that it sees what the engine wrote).
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> out;
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, info.hdbc, &h);
        std::string s = sql;
        if (!SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS)))
            ADD_FAILURE() << "query failed: " << sql;
        SQLSMALLINT nCols = 0;
        SQLNumResultCols(h, &nCols);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            std::string row;
            for (SQLSMALLINT c = 1; c <= nCols; ++c) {
                char buf[512] = {};
                SQLLEN ind = 0;
                SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                if (c > 1) row += "|";
                row += ind == SQL_NULL_DATA ? "NULL" : buf;
            }
            out.push_back(row);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        // Where the engine left the connection committing by hand, the read
        // opened a transaction: it ends here, so that it holds no lock on
        // the tables the test changes next.
        SQLEndTran(SQL_HANDLE_DBC, info.hdbc, SQL_COMMIT);
        return out;
    }
    std::string One(const std::string& sql) {
        auto rows = Rows(sql);
        return rows.empty() ? std::string("<none>") : rows[0];
    }
};

struct DriverPair {
    test::DbKind source, dest;
};
inline void PrintTo(const DriverPair& pair, std::ostream* os) {
    *os << test::KindName(pair.source) << " -> " << test::KindName(pair.dest);
}
inline std::string DriverPairName(const ::testing::TestParamInfo<DriverPair>& info) {
    return test::KindName(info.param.source) + "_to_" + test::KindName(info.param.dest);
}

using Rows = std::vector<std::string>;

class EngineTest : public ::testing::TestWithParam<DriverPair> {
protected:
    std::filesystem::path dir;
    EngineSide src, dst;
    ScriptedRunUi ui;
    _APP_SETTINGS settings;
    std::unique_ptr<CProtocolFiles> files;
    RunContext ctx;
    std::vector<_FLD_INFO> params;
    int32_t nWarnings = 0, nErrors = 0;

    EngineTest() { ui.answerFallback = IRunUi::Answer::Yes; }

    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = std::filesystem::path(test::ProcessTempDir()) / ("engine_" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string problem;
        ASSERT_TRUE(src.Open(GetParam().source, problem)) << problem;
        ASSERT_TRUE(dst.Open(GetParam().dest, problem)) << problem;
        settings.ShowErr = 0;
        settings.DefType = 1;
        settings.DirLog = dir.string() + "/";
        settings.DirMsg = settings.DirLog;
        settings.FileLog = "protocol.log";
        settings.FileMsg = "messages.txt";
        files = std::make_unique<CProtocolFiles>(settings);
        ctx.pSettings = &settings;
        ctx.pUi = &ui;
        ctx.pFiles = files.get();
        src.Exec("create table goods (id integer not null, name varchar(20), qty integer)");
        src.Exec("create unique index goods_pk on goods (id)");
        src.Exec("insert into goods values (1, 'apple', 10)");
        src.Exec("insert into goods values (2, 'pear', 20)");
        src.Exec("insert into goods values (3, 'plum', 30)");
    }
    void TearDown() override {
        files.reset();
        src.Close();
        dst.Close();
        std::filesystem::remove_all(dir);
    }

    _KOLDAR_INFO Job(int nProcess, int nSchema, const std::string& columns) {
        _KOLDAR_INFO job;
        job.strJobName = "goods";
        job.nProcess = nProcess;
        job.nSchema = nSchema;
        job.strSource = "select id, name, qty from goods order by id";
        job.strTable = "goods";
        job.strColumns = columns;
        return job;
    }
    // Prepares and executes; false when either fails (message in strError).
    bool Run(_KOLDAR_INFO& job, std::string& strError) {
        CKoldar k(0, &src.info, &dst.info, &job, &params, &ctx);
        if (!k.Prepare(strError)) return false;
        return k.Execute(strError, nWarnings, nErrors);
    }
    void MakeDest() {
        dst.Exec("create table goods (id integer not null, name varchar(20), qty integer)");
        dst.Exec("create unique index goods_pk on goods (id)");
    }
    // A profile parameter as the parameter list parser makes it.
    void AddParameter(const std::string& code, int nType, const std::string& value) {
        _FLD_INFO p;
        p.strCode = code;
        p.strColumn = code;
        p.nType = nType;
        p.strValue = value;
        params.push_back(p);
    }

    void OpenProtocol() { ASSERT_TRUE(files->OpenProtocol()); }
    // The protocol file (Windows-1251 on disk) as UTF-8 with its CR LF line
    // ends turned into "\n".
    std::string Protocol() {
        files->CloseProtocol();
        return ReadText(files->ProtocolPath());
    }
    void OpenMessageFile() {
        std::tm start{};
        start.tm_year = 112;
        start.tm_mon = 2;
        start.tm_mday = 5;
        ASSERT_TRUE(files->OpenMessageFile(start));
    }
    std::string MessageFile() {
        std::string name = files->MessageFileName();
        files->CloseMessageFile();
        return ReadText(settings.DirLog + name);
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string s = ss.str(), out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
            out += s[i];
        }
        return ToUtf8(out);
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    }
};

}  // namespace koldar

// The pairs of source and destination of the engine's suites: SQLite and
// PostgreSQL; with MariaDB as source and as destination too.
#define KOLDAR_ENGINE_ON_DRIVERS(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(                                                                              \
        Drivers, Suite,                                                                                    \
        ::testing::Values(                                                                                 \
            ::koldar::DriverPair{::koldar::test::DbKind::SQLite, ::koldar::test::DbKind::SQLite},          \
            ::koldar::DriverPair{::koldar::test::DbKind::SQLite, ::koldar::test::DbKind::PostgreSQL},      \
            ::koldar::DriverPair{::koldar::test::DbKind::PostgreSQL, ::koldar::test::DbKind::PostgreSQL}), \
        ::koldar::DriverPairName)
#define KOLDAR_ENGINE_ON_ALL_DRIVERS(Suite)                                                               \
    INSTANTIATE_TEST_SUITE_P(                                                                             \
        Drivers, Suite,                                                                                   \
        ::testing::Values(                                                                                \
            ::koldar::DriverPair{::koldar::test::DbKind::SQLite, ::koldar::test::DbKind::SQLite},         \
            ::koldar::DriverPair{::koldar::test::DbKind::SQLite, ::koldar::test::DbKind::PostgreSQL},     \
            ::koldar::DriverPair{::koldar::test::DbKind::PostgreSQL, ::koldar::test::DbKind::PostgreSQL}, \
            ::koldar::DriverPair{::koldar::test::DbKind::SQLite, ::koldar::test::DbKind::MariaDB},        \
            ::koldar::DriverPair{::koldar::test::DbKind::MariaDB, ::koldar::test::DbKind::MariaDB},       \
            ::koldar::DriverPair{::koldar::test::DbKind::MariaDB, ::koldar::test::DbKind::PostgreSQL},    \
            ::koldar::DriverPair{::koldar::test::DbKind::MariaDB, ::koldar::test::DbKind::SQLite}),       \
        ::koldar::DriverPairName)
