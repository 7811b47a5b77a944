// koldar-run against a destination table that another session holds locked:
// a stop (SIGTERM) cancels the statement that waits and ends the run at
// once as a stop; the option LockWait bounds the wait and fails what waited
// too long. On SQLite (a transaction holding the file), PostgreSQL (a
// session holding "lock table ... in access exclusive mode") and MariaDB
// ("lock tables ... write").
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/test_db.h"
#include "values/codepage.h"

namespace koldar {
namespace {

using test::DbKind;
using test::FileText;
using test::TestDatabase;
using Clock = std::chrono::steady_clock;

namespace fs = std::filesystem;

constexpr int kRows = 300;

class LockWaitRun : public ::testing::TestWithParam<DbKind> {
protected:
    fs::path dir;
    TestDatabase src{DbKind::SQLite};
    TestDatabase dst{GetParam()};
    std::unique_ptr<TestDatabase> locker;  // the other session
    bool bLong = false;                    // the table has a long text column

    void SetUp() override {
        ASSERT_TRUE(src.Ok() && dst.Ok()) << src.Problem() << dst.Problem();
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::path(test::ProcessTempDir()) / ("lock_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(src.Exec("create table s (id integer not null, name varchar(20))"));
        ASSERT_TRUE(src.Exec("with recursive c(x) as (select 1 union all select x+1 from c where x<" +
                             std::to_string(kRows) + ") insert into s select x, 'n' || x from c"));
        // A long text column as well: its values are sent at execution, so
        // the statement that waits for the lock is the one that receives
        // them. On SQLite it is tried again whole; PostgreSQL's driver
        // cannot cancel it, so its server is asked to.
        bLong = true;
        ASSERT_TRUE(dst.Exec(std::string("create table t (id integer not null, name varchar(20)") +
                             (bLong ? ", note text)" : ")")));
        ASSERT_TRUE(dst.Exec("create unique index t_pk on t (id)"));
    }
    void TearDown() override { fs::remove_all(dir); }

    // Another session takes the destination table and keeps it until Release.
    void Lock() {
        std::string err;
        if (GetParam() == DbKind::PostgreSQL) {
            ASSERT_TRUE(dst.Exec("begin", &err)) << err;
            ASSERT_TRUE(dst.Exec("lock table t in access exclusive mode", &err)) << err;
        } else if (GetParam() == DbKind::MariaDB) {
            ASSERT_TRUE(dst.Exec("lock tables t write", &err)) << err;
        } else {
            // A writer of its own: readers go on, writers wait.
            ASSERT_TRUE(dst.Exec("begin immediate", &err)) << err;
        }
    }
    void Release() {
        std::string err;
        EXPECT_TRUE(dst.Exec(GetParam() == DbKind::MariaDB ? "unlock tables" : "rollback", &err)) << err;
    }

    // The source and destination are the test's databases unless given.
    std::string Profile(const char* szProcess, uint32_t nBatchRows, uint32_t nLockWait, std::string strSource = {},
                        std::string strDestination = {}, std::string strSelect = "select id, name from s order by id") {
        if (strSource.empty()) strSource = src.ConnectString();
        if (strDestination.empty()) strDestination = dst.ConnectString();
        char szOptions[200];
        std::snprintf(szOptions, sizeof szOptions,
                      "\"BatchRows\"=dword:%08x\n\"LockWait\"=dword:%08x\n\"ShowErr\"=dword:00000001\n", nBatchRows,
                      nLockWait);
        std::ofstream(dir / "koldar.conf", std::ios::binary)
            << FileText("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Koldar\\3.3\\Config\\options]\n\"DirLog\"=\"" +
                        dir.string() + "/\"\n\"FileLog\"=\"run.log\"\n\"WriteOpr\"=dword:00000001\n" + szOptions);
        const std::string path = (dir / "p.ppl").string();
        std::ofstream(path, std::ios::binary) << FileText(
            "// p\nCONNECT{\nSource(" + strSource + ")\nDestination(" + strDestination +
            ")\n}\nKOLDAR{\nName(Строки)\nSource(" + strSelect +
            ")\n"
            "Destination(process=" +
            szProcess + " owner= table=t columns(K:id=$id;name=$name" + (bLong ? ";note=$name" : "") + "))\n}\n");
        return path;
    }

    // Starts koldar-run; with nSignalAfterMs >= 0 sends SIGTERM that long
    // after the start. The exit code (-1: killed after a minute) and the
    // time the run took.
    int Run(const std::string& strPath, int nSignalAfterMs, std::chrono::milliseconds& took) {
        const std::string cmd = "export LC_ALL=C.UTF-8 KOLDAR_CONFIG='" + (dir / "koldar.conf").string() +
                                "'; exec '" KOLDAR_RUN_BINARY "' -f '" + strPath + "' >'" + (dir / "out").string() +
                                "' 2>'" + (dir / "err").string() + "'";
        const auto start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return -1;
        bool bSignalled = nSignalAfterMs < 0;
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 && Clock::now() - start < std::chrono::seconds(60)) {
            if (!bSignalled && Clock::now() - start >= std::chrono::milliseconds(nSignalAfterMs)) {
                kill(pid, SIGTERM);
                bSignalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() { return ToUtf8(test::ReadFile((dir / "run.log").string())); }
    // The run ended as a stop: exit 2, the stop lines last, no error.
    void ExpectEndedByStop(int rc) {
        EXPECT_EQ(rc, 2) << Log();
        const std::string strLog = test::ReadFile((dir / "run.log").string());
        const std::string strTail = FileText("Останов передачи данных\n>>> STOP KOLDAR\n");
        ASSERT_GE(strLog.size(), strTail.size());
        EXPECT_EQ(strLog.substr(strLog.size() - strTail.size()), strTail) << ToUtf8(strLog);
        EXPECT_NE(ToUtf8(strLog).find("Выполнение прервано"), std::string::npos) << ToUtf8(strLog);
        EXPECT_EQ(ToUtf8(strLog).find("Ошибка"), std::string::npos) << ToUtf8(strLog);
    }
    std::string DestCount() {
        std::string s;
        return dst.QueryText("select count(*) from t", s) ? s : "?";
    }
};

// A stop sent while the run waits for the lock ends it as a stop: exit 2,
// the stop lines, nothing of the rolled-back rows left behind; row by row and
// in batches. The wait would last for ever (LockWait 0): PostgreSQL's is
// cancelled at once, SQLite's is waited in short steps that the stop ends.
TEST_P(LockWaitRun, StopIsHeardWhileTheDestinationIsLocked) {
    struct Case {
        const char* szProcess;
        uint32_t nBatchRows;
    } cases[] = {{"ADD", 5000}, {"REPLACE", 5000}, {"REPLACE", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szProcess) + " BatchRows " + std::to_string(c.nBatchRows));
        fs::remove(dir / "run.log");
        const std::string path = Profile(c.szProcess, c.nBatchRows, 0);
        Lock();
        std::chrono::milliseconds took{};
        const int rc = Run(path, 1000, took);
        Release();
        ExpectEndedByStop(rc);
        EXPECT_LT(took.count(), 6000);
        // Whatever was committed is whole rows of the source; here nothing
        // could be written before the stop.
        EXPECT_EQ(DestCount(), "0");
    }
}

// PostgreSQL checks a deferred key at the commit, which then waits for
// another session that holds the same key uncommitted. A stop ends that
// wait: the run ends as a stop within 30 s of it, the row that waited is
// not committed, and no batch after it is (row by row, in batches, and a
// batch of inserts written on its own thread while the next is read).
TEST_P(LockWaitRun, StopEndsACommitThatWaitsForAnotherSession) {
    if (GetParam() != DbKind::PostgreSQL) GTEST_SKIP() << "only PostgreSQL checks keys at the commit";
    ASSERT_TRUE(dst.Exec("drop table t"));
    ASSERT_TRUE(
        dst.Exec("create table t (id integer primary key deferrable initially deferred, name varchar(20), "
                 "note text)"));
    struct Case {
        const char* szProcess;
        uint32_t nBatchRows;
    } cases[] = {{"ADD", 1}, {"ADD", 100}, {"REPLACE", 100}, {"REPLACE", 1}};
    constexpr int kStopAfterMs = 1500;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.szProcess) + " BatchRows " + std::to_string(c.nBatchRows));
        fs::remove(dir / "run.log");
        const std::string path = Profile(c.szProcess, c.nBatchRows, 0);
        std::string err;
        ASSERT_TRUE(dst.Exec("begin", &err)) << err;
        ASSERT_TRUE(dst.Exec("insert into t (id, name) values (1, 'other')", &err)) << err;
        std::chrono::milliseconds took{};
        const int rc = Run(path, kStopAfterMs, took);
        Release();
        ExpectEndedByStop(rc);
        EXPECT_LT(took.count(), kStopAfterMs + 30000);
        EXPECT_EQ(DestCount(), "0");
    }
}

// Another application's session of a pooler in transaction mode (pgbouncer):
// a plain ODBC connection that runs one statement.
class PoolerClient {
public:
    explicit PoolerClient(const std::string& strConnect) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv);
        SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_henv, &m_hdbc);
        std::string strIn = strConnect;
        SQLCHAR szOut[1024];
        SQLSMALLINT nOut = 0;
        m_bConnected = SQL_SUCCEEDED(SQLDriverConnect(m_hdbc, nullptr, reinterpret_cast<SQLCHAR*>(strIn.data()),
                                                      static_cast<SQLSMALLINT>(strIn.size()), szOut, sizeof szOut,
                                                      &nOut, SQL_DRIVER_NOPROMPT));
    }
    ~PoolerClient() {
        if (m_bConnected) SQLDisconnect(m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_henv);
    }
    PoolerClient(const PoolerClient&) = delete;
    PoolerClient& operator=(const PoolerClient&) = delete;

    bool Connected() const { return m_bConnected; }
    // Runs the statement: empty when it succeeded, else the driver's text.
    std::string Exec(std::string strSql) {
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h);
        std::string strError;
        if (!SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS))) {
            SQLCHAR szState[6] = {}, szText[512] = {};
            SQLINTEGER nNative = 0;
            SQLSMALLINT nLength = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, szState, &nNative, szText, sizeof szText, &nLength);
            strError = std::string("failed: ") + reinterpret_cast<const char*>(szText);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return strError;
    }

private:
    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    bool m_bConnected = false;
};

// Behind a pooler in transaction mode a few server sessions serve the run
// and another application by turns. The run's destination session of its first
// statements is taken by the other application's long query while the run
// reads its slow source; the run's insert then waits for the lock on the
// other server session. A stop ends the run and cancels only the run's own
// statement: the other application's query runs to its end.
TEST_P(LockWaitRun, StopBehindAPoolerCancelsOnlyTheRunsOwnStatement) {
    if (GetParam() != DbKind::PostgreSQL) GTEST_SKIP() << "pgbouncer pools PostgreSQL sessions";
    char szBouncerDir[] = "/tmp/koldar-bouncer.XXXXXX";
    ASSERT_NE(mkdtemp(szBouncerDir), nullptr);
    const std::string strBouncerDir = szBouncerDir;
    const std::string strScript = KOLDAR_SUPPORT_DIR "/pgbouncer.sh";
    std::string strPort;
    {
        const std::string cmd = "bash '" + strScript + "' start '" + strBouncerDir + "' " +
                                test::PgServerValue("port") + " " + dst.UserName() + " " + dst.Password();
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char szLine[64] = {};
        if (fgets(szLine, sizeof szLine, p)) strPort = szLine;
        ASSERT_EQ(pclose(p), 0) << "pgbouncer did not start";
        while (!strPort.empty() && (strPort.back() == '\n')) strPort.pop_back();
    }
    struct StopBouncer {
        std::string cmd;
        ~StopBouncer() { std::system(cmd.c_str()); }
    } stopBouncer{"bash '" + strScript + "' stop '" + strBouncerDir + "'"};
    const std::string strPooled = "DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=" + strPort +
                                  ";Database=koldar;UID=" + dst.UserName() + ";PWD=" + dst.Password();

    // The source, read directly from the server, gives its first row after 2 s.
    ASSERT_TRUE(dst.Exec("create table s (id integer not null, name varchar(20))"));
    ASSERT_TRUE(dst.Exec("insert into s select x, 'n' || x from generate_series(1, 10) x"));
    const std::string strSelect = "select s.id, s.name from (select pg_sleep(2)) z, s order by s.id";

    PoolerClient other(strPooled);
    ASSERT_TRUE(other.Connected());
    for (uint32_t nBatchRows : {1u, 5000u}) {
        SCOPED_TRACE("BatchRows " + std::to_string(nBatchRows));
        fs::remove(dir / "run.log");
        const std::string path = Profile("ADD", nBatchRows, 0, dst.ConnectString(), strPooled, strSelect);
        Lock();
        std::string strOther = "not run";
        std::thread otherThread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            strOther = other.Exec("select pg_sleep(7)");
        });
        std::chrono::milliseconds took{};
        const int rc = Run(path, 4000, took);
        Release();
        otherThread.join();
        ExpectEndedByStop(rc);
        EXPECT_LT(took.count(), 8000);
        EXPECT_EQ(strOther, "") << "the other application's query was cancelled";
        EXPECT_EQ(DestCount(), "0");
    }
}

// LockWait bounds the wait: every row that waited too long fails, saying so
// in the program's words before the driver's message, and the run exits 1;
// without a lock the same profile carries every row.
TEST_P(LockWaitRun, WaitThatRunsOutFailsLoudly) {
    ASSERT_TRUE(src.Exec("delete from s where id > 3"));
    const std::string path = Profile("REPLACE", 1, 1);
    Lock();
    std::chrono::milliseconds took{};
    int rc = Run(path, -1, took);
    Release();
    EXPECT_EQ(rc, 1) << Log();
    EXPECT_GE(took.count(), 3000);  // each of the three rows waited its second
    EXPECT_LT(took.count(), 20000);
    const std::string strLog = Log();
    const std::string strOut = test::ReadFile((dir / "out").string());
    EXPECT_NE(strOut.find("Ошибок: 3"), std::string::npos) << strOut;
    const std::string strDriver = GetParam() == DbKind::PostgreSQL ? "lock timeout"
                                  : GetParam() == DbKind::MariaDB  ? "Lock wait timeout exceeded"
                                                                   : "database is locked";
    const size_t nOurs = strLog.find("Истекло время ожидания блокировки (1 с)");
    ASSERT_NE(nOurs, std::string::npos) << strLog;
    EXPECT_NE(strLog.find(strDriver, nOurs), std::string::npos) << strLog;
    EXPECT_EQ(DestCount(), "0");

    rc = Run(path, -1, took);
    EXPECT_EQ(rc, 0) << Log();
    EXPECT_EQ(DestCount(), "3");
}

INSTANTIATE_TEST_SUITE_P(Drivers, LockWaitRun, ::testing::Values(DbKind::SQLite, DbKind::PostgreSQL, DbKind::MariaDB),
                         [](const ::testing::TestParamInfo<DbKind>& param) { return test::KindName(param.param); });

}  // namespace
}  // namespace koldar
