#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <odbcinst.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/builders.h"
#include "db/catalog.h"
#include "db/connect_info.h"
#include "db/connection.h"
#include "db/diagnostics.h"
#include "db/stop_watch.h"
#include "db_fixture.h"
#include "tests/support/test_db.h"

namespace koldar {
namespace {

namespace fs = std::filesystem;

using Connection = DbTest;

TEST_P(Connection, CollectsTheDriverFacts) {
    const _CONNECT_INFO& i = m_info;
    EXPECT_EQ(i.hdbc, m_conn.Handle());
    EXPECT_EQ(i.strDbmsName, ByDriver<std::string>("SQLite", "PostgreSQL", "MariaDB"));
    EXPECT_EQ(i.strUserName, ByDriver<std::string>("", m_db->UserName(), m_db->UserName()));
    EXPECT_FALSE(i.strDbmsVer.empty());
    EXPECT_FALSE(i.strDriverName.empty());
    EXPECT_FALSE(i.strDriverOdbcVer.empty());
    // MariaDB commits at every statement that changes a table's definition.
    EXPECT_EQ(i.nTxnCapable, ByDriver(SQL_TC_ALL, SQL_TC_ALL, SQL_TC_DDL_COMMIT));
    EXPECT_GT(i.nMaxColumnNameLen, 0);
    EXPECT_TRUE(i.bDescribeParam);
    // Only PostgreSQL uses owners (schemas) in table definitions.
    EXPECT_EQ(i.bOwnerInTableDefinition, IsPg());
    EXPECT_EQ(i.bOwnerInDml, IsPg());
    EXPECT_EQ(i.bFdNext, !IsMaria());  // MariaDB's driver leaves the ODBC 2 fetch directions unanswered
    EXPECT_FALSE(i.arrTypes.empty());
    // MariaDB's driver qualifies tables by database: the catalog calls look
    // in the connection's own.
    EXPECT_EQ(i.traits.strCatalog, IsMaria() ? m_db->UserName() : "");
}

TEST_P(Connection, FailingStatementGivesDriverTextAndConnectionStaysUsable) {
    std::string strError;
    EXPECT_FALSE(m_conn.ExecuteStatement("select * from no_such_table", strError));
    EXPECT_NE(strError.find("no_such_table"), std::string::npos) << strError;
    strError.clear();
    EXPECT_TRUE(m_conn.ExecuteStatement("create table t (a integer)", strError)) << strError;
    EXPECT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (1)", strError)) << strError;
    EXPECT_EQ(Query("select count(*) from t"), "1");
}

TEST_P(Connection, ManualCommitRollsBackAndCommits) {
    std::string strError;
    ASSERT_TRUE(m_conn.ExecuteStatement("create table t (a integer)", strError)) << strError;
    ASSERT_TRUE(SetManualCommit(m_conn.Handle()));
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (1)", strError)) << strError;
    CommitOrRollback(m_conn.Handle(), false);
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (2)", strError)) << strError;
    CommitOrRollback(m_conn.Handle(), true);
    EXPECT_EQ(Query("select count(*) from t"), "1");
    EXPECT_EQ(Query("select a from t"), "2");
}

// The commit a stop can reach keeps the driver's manual commit in step: a
// transaction after a commit, after a commit that failed (PostgreSQL: a
// deferred key met twice) and after a stop is rolled back or committed as
// asked. Once a stop is seen nothing is committed.
TEST_P(Connection, CommitTransactionKeepsTheDriverInStep) {
    std::string strError;
    ASSERT_TRUE(m_conn.ExecuteStatement(IsPg() ? "create table t (a integer primary key deferrable initially deferred)"
                                               : "create table t (a integer)",
                                        strError))
        << strError;
    ASSERT_TRUE(SetManualCommit(m_conn.Handle()));
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (1)", strError)) << strError;
    ASSERT_TRUE(CommitTransaction(m_info, strError)) << strError;
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (2)", strError)) << strError;
    ASSERT_TRUE(CommitOrRollback(m_conn.Handle(), false));
    EXPECT_EQ(Query("select count(*) from t"), "1");
    if (IsPg()) {
        ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (1)", strError)) << strError;
        EXPECT_FALSE(CommitTransaction(m_info, strError));
        EXPECT_NE(strError.find("duplicate key"), std::string::npos) << strError;
        ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (3)", strError)) << strError;
        ASSERT_TRUE(CommitOrRollback(m_conn.Handle(), false));
    }
    {
        CStopWatch watch([] { return true; });
        const auto start = std::chrono::steady_clock::now();
        while (!StopSeen() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(StopSeen());
        ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (4)", strError) || !strError.empty());
        EXPECT_FALSE(CommitTransaction(m_info, strError));
        EXPECT_FALSE(CommitOrRollback(m_conn.Handle(), true));
    }
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (5)", strError)) << strError;
    ASSERT_TRUE(CommitTransaction(m_info, strError)) << strError;
    EXPECT_EQ(Query("select count(*) from t"), "2");
    EXPECT_EQ(Query("select max(a) from t"), "5");
}

// A commit that waits for another session (a deferred key that session
// holds uncommitted) is ended by a stop: within 30 s of it, and the row is
// not committed.
TEST_P(Connection, StopEndsACommitThatWaitsForAnotherSession) {
    if (!IsPg()) GTEST_SKIP() << "only PostgreSQL checks keys at the commit";
    std::string strError;
    Exec("create table t (a integer primary key deferrable initially deferred)");
    Exec("begin");
    Exec("insert into t (a) values (1)");
    ASSERT_TRUE(SetManualCommit(m_conn.Handle()));
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (1)", strError)) << strError;
    std::atomic<bool> bStop{false};
    std::chrono::steady_clock::time_point stopped;
    bool bCommitted = true;
    {
        CStopWatch watch([&] { return bStop.load(); });
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            stopped = std::chrono::steady_clock::now();
            bStop = true;
        });
        bCommitted = CommitTransaction(m_info, strError);
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_LT(ended - stopped, std::chrono::seconds(30));
        EXPECT_TRUE(StopSeen());
    }
    EXPECT_FALSE(bCommitted);
    Exec("rollback");
    EXPECT_EQ(Query("select count(*) from t"), "0");
    // The connection goes on: its next transaction commits.
    ASSERT_TRUE(m_conn.ExecuteStatement("insert into t (a) values (2)", strError)) << strError;
    ASSERT_TRUE(CommitTransaction(m_info, strError)) << strError;
    EXPECT_EQ(Query("select count(*) from t"), "1");
}

TEST_P(Connection, SessionSettingsSendNothingToTheseDrivers) {
    std::string strError;
    EXPECT_TRUE(ApplySessionSettings(m_conn, m_info, strError)) << strError;
    // A session statement that fails is reported with the driver's text.
    _CONNECT_INFO oracle = m_info;
    oracle.strDbmsName = "Oracle";
    EXPECT_FALSE(ApplySessionSettings(m_conn, oracle, strError));
    EXPECT_FALSE(strError.empty());
}

// The first value of a query on the connection under test, as text.
std::string SessionValue(SQLHDBC hdbc, std::string strSql) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h))) return "<no statement>";
    char szValue[256] = {};
    SQLLEN nInd = 0;
    const bool bOk = SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS)) &&
                     SQL_SUCCEEDED(SQLFetch(h)) &&
                     SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, szValue, sizeof szValue, &nInd));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return bOk ? std::string(szValue) : "<failed: " + strSql + ">";
}

// This process's zone for the length of a test.
struct ZoneForTheTest {
    std::string strOld;
    bool bHad = false;
    explicit ZoneForTheTest(const char* szZone) {
        if (const char* sz = std::getenv("TZ")) strOld = sz, bHad = true;
        setenv("TZ", szZone, 1);
        tzset();
    }
    ~ZoneForTheTest() {
        if (bHad) setenv("TZ", strOld.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    ZoneForTheTest(const ZoneForTheTest&) = delete;
    ZoneForTheTest& operator=(const ZoneForTheTest&) = delete;
};

// A server session's clock runs in this machine's zone: a timestamp with a
// zone (MariaDB's timestamp) reads as the instant it is.
TEST_P(Connection, SessionRunsInThisMachinesZone) {
    if (!IsPg() && !IsMaria()) GTEST_SKIP() << "SQLite keeps no zone";
    // A zone other than the server's (UTC) and without summer time: a
    // MariaDB server without its zone tables is given its offset.
    const ZoneForTheTest zone("Asia/Tokyo");
    std::string strError;
    ASSERT_TRUE(ApplySessionZone(m_conn, m_info, strError)) << strError;
    std::string strSql = IsPg() ? "select extract(timezone from now())::int"
                                : "select timestampdiff(second, utc_timestamp(), now())";
    SQLHSTMT h = SQL_NULL_HSTMT;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_conn.Handle(), &h)));
    char szOffset[32] = {};
    SQLLEN nInd = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS)) &&
                SQL_SUCCEEDED(SQLFetch(h)) &&
                SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, szOffset, sizeof szOffset, &nInd)));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    EXPECT_EQ(std::atol(szOffset), 9 * 3600) << LocalZoneName();
}

// Where nothing names this machine's zone (TZ the path of a copied zone
// file), the session takes this machine's offset of now, not the zone that
// /etc/localtime names.
TEST_P(Connection, SessionWithoutAZoneNameTakesTheOffset) {
    if (!IsPg() && !IsMaria()) GTEST_SKIP() << "SQLite keeps no zone";
    const fs::path copy = fs::path(test::ProcessTempDir()) / "tokyo_copy";
    fs::remove(copy);
    fs::copy_file("/usr/share/zoneinfo/Asia/Tokyo", copy);
    const std::string strTz = ":" + copy.string();
    const ZoneForTheTest zone(strTz.c_str());
    ASSERT_EQ(LocalZoneName(), "");
    std::string strError;
    ASSERT_TRUE(ApplySessionZone(m_conn, m_info, strError)) << strError;
    EXPECT_EQ(std::atol(SessionValue(m_conn.Handle(), IsPg() ? "select extract(timezone from now())::int"
                                                             : "select timestampdiff(second, utc_timestamp(), now())")
                            .c_str()),
              9 * 3600);
}

// A MariaDB server without zone tables cannot take a zone with summer time;
// where its own zone (the suite's server runs in UTC) tells another time,
// the connection stays and keeps the server's zone, and only values of its
// timestamp columns (not datetime) are refused, read or written.
TEST_P(Connection, MariaDbInAnotherZoneWithoutZoneTablesRefusesTimestampsOnly) {
    if (!IsMaria()) GTEST_SKIP() << "MariaDB's zones";
    const ZoneForTheTest zone("Europe/Berlin");
    std::string strError;
    if (m_conn.ExecuteStatement("set time_zone = 'Europe/Berlin'", strError))
        GTEST_SKIP() << "this server has its zone tables";
    ASSERT_TRUE(ApplySessionZone(m_conn, m_info, strError)) << strError;
    EXPECT_NE(m_info.strZoneRefusal.find("не знает часового пояса Europe/Berlin"), std::string::npos)
        << m_info.strZoneRefusal;
    EXPECT_EQ(SessionValue(m_conn.Handle(), "select @@session.time_zone"), "SYSTEM");

    Exec("create table stamps (id integer primary key, ts timestamp null, dt datetime)");
    std::vector<_FLD_INFO> arrQuery, arrTable;
    ASSERT_TRUE(DescribeQuery(m_info, "select id, ts, dt, ts as ts2 from stamps", {}, arrQuery, strError)) << strError;
    std::string strTable = "stamps";
    ASSERT_TRUE(DescribeTable(m_info, SCHEMA_COPY, "", strTable, {}, arrTable, strError)) << strError;
    std::vector<_FLD_INFO> arrInsert;
    std::string strSql;
    ASSERT_TRUE(BuildInsert("stamps", arrTable, false, strSql, arrInsert, strError)) << strError;
    for (const std::vector<_FLD_INFO>* pList : {&arrQuery, &arrTable, &arrInsert}) {
        ASSERT_EQ(pList->size(), pList == &arrQuery ? 4u : 3u);
        for (const _FLD_INFO& c : *pList) {
            SCOPED_TRACE(c.strColumn);
            strError.clear();
            const bool bTimestamp = c.strColumn == "ts" || c.strColumn == "ts2";
            EXPECT_EQ(ZoneRefusal(m_info, c, strError), bTimestamp);
            EXPECT_EQ(strError.empty(), !bTimestamp) << strError;
        }
    }
    // A session in this machine's zone refuses nothing.
    const ZoneForTheTest fixed("UTC");
    ASSERT_TRUE(ApplySessionZone(m_conn, m_info, strError)) << strError;
    EXPECT_TRUE(m_info.strZoneRefusal.empty());
    EXPECT_FALSE(ZoneRefusal(m_info, arrQuery[1], strError));
}

// LockWait 0 leaves the wait the login or the server sets; a number of
// seconds replaces it for the session.
TEST_P(Connection, LockWaitZeroKeepsTheSessionsOwnWait) {
    if (!IsPg() && !IsMaria()) GTEST_SKIP() << "SQLite's wait is an option of its connection string";
    std::string strError;
    const std::string strShow = IsPg() ? "show lock_timeout" : "select @@session.innodb_lock_wait_timeout";
    if (IsPg()) {
        // The login's own setting, which a new session takes.
        Exec("alter role " + m_db->UserName() + " set lock_timeout = '1234ms'");
        m_conn.CloseConnection();
        ASSERT_TRUE(m_conn.OpenConnection(m_db->ConnectString(), strError)) << strError;
        m_info.hdbc = m_conn.Handle();
    } else {
        ASSERT_TRUE(m_conn.ExecuteStatement("set session innodb_lock_wait_timeout = 17", strError)) << strError;
    }
    const std::string strOwn = IsPg() ? "1234ms" : "17";
    ASSERT_EQ(SessionValue(m_conn.Handle(), strShow), strOwn);
    EXPECT_TRUE(LockWaitStatements(m_info.strDbmsName, 0).empty());
    ASSERT_TRUE(ApplyLockWait(m_conn, m_info, 0, strError)) << strError;
    EXPECT_EQ(SessionValue(m_conn.Handle(), strShow), strOwn);
    ASSERT_TRUE(ApplyLockWait(m_conn, m_info, 5, strError)) << strError;
    EXPECT_EQ(SessionValue(m_conn.Handle(), strShow), IsPg() ? "5s" : "5");
}

TEST_P(Connection, CloseIsIdempotentAndReopenWorks) {
    m_conn.CloseConnection();
    EXPECT_FALSE(m_conn.IsOpen());
    EXPECT_EQ(m_conn.Handle(), nullptr);
    m_conn.CloseConnection();
    std::string strError;
    EXPECT_FALSE(m_conn.ExecuteStatement("select 1", strError));
    ASSERT_TRUE(m_conn.OpenConnection(m_db->ConnectString(), strError)) << strError;
    EXPECT_TRUE(m_conn.ExecuteStatement("select 1", strError)) << strError;
}

KOLDAR_ON_ALL_DRIVERS(Connection);

// A SQLite source reads in steps whether the profile names its file or a
// data source name (whose file odbc.ini gives), unless it is the
// destination's own file or the user set the option.
TEST(StreamingOptions, SqliteSourceByFileOrDataSourceName) {
    test::UseTestOdbcIni();
    const std::string strSource = test::ProcessTempDir() + "/stream_source.db";
    const std::string strDest = test::ProcessTempDir() + "/stream_dest.db";
    ASSERT_TRUE(SQLWritePrivateProfileString("koldar_sqlite_named", "Driver", "SQLite3", "odbc.ini"));
    ASSERT_TRUE(SQLWritePrivateProfileString("koldar_sqlite_named", "Database", strSource.c_str(), "odbc.ini"));
    _CONNECT_INFO info;
    info.strDbmsName = "SQLite";
    info.traits.kind = DbmsKind::SQLite;
    const std::string strFile = "DRIVER=SQLite3;Database=" + strSource, strOther = "DRIVER=SQLite3;Database=" + strDest;
    struct Case {
        std::string strConnect, strOther, strExpected;
    } cases[] = {
        {strFile, strOther, "StepAPI=1"},
        {"DSN=koldar_sqlite_named", strOther, "StepAPI=1"},
        {"DSN=koldar_sqlite_named;UID=;PWD=", "DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Database=koldar",
         "StepAPI=1"},
        {"DSN=koldar_sqlite_named", strFile, ""},             // the destination's own file
        {strFile, "DSN=koldar_sqlite_named", ""},             // the same, named the other way round
        {"DSN=koldar_sqlite_named;StepAPI=0", strOther, ""},  // the user's choice
        {"DSN=koldar_no_such_source", strOther, ""},          // no file known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strConnect + " / " + c.strOther);
        EXPECT_EQ(StreamingOptions(info, c.strConnect, c.strOther, true), c.strExpected);
    }
}

TEST(SessionStatement, OnlyExactDbmsNamesGetOne) {
    EXPECT_EQ(SessionStatementFor("Oracle"), "alter session set nls_date_format='dd.mm.yyyy'");
    EXPECT_EQ(SessionStatementFor("MS SQL"), "set dateformat dmy");
    EXPECT_EQ(SessionStatementFor("ORACLE"), "");
    EXPECT_EQ(SessionStatementFor("ms sql"), "");
    // Amounts of money in the C locale's form, read as exact decimals.
    EXPECT_EQ(SessionStatementFor("PostgreSQL"), "set lc_monetary = 'C'");
    EXPECT_EQ(SessionStatementFor("SQLite"), "");
}

TEST(MaskPassword, HidesEveryPasswordValue) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"DSN=a;UID=u;PWD=secret", "DSN=a;UID=u;PWD=*****"},
        {"DSN=a;pwd=secret;UID=u", "DSN=a;pwd=*****;UID=u"},
        {"PWD={se;cr}}et};DSN=a", "PWD=*****;DSN=a"},
        {"PWD={se;cr}et};DSN=a", "PWD=*****;DSN=a"},
        {"DSN=a; Password = s3 ;UID=u", "DSN=a; Password = *****;UID=u"},
        {"DSN=a;UID=u", "DSN=a;UID=u"},
        {"DSN=a;UID=u;PWD=", "DSN=a;UID=u;PWD=*****"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskPassword(c.in), c.out) << c.in;
    EXPECT_EQ(HidePasswords("login failed for secret", "DSN=a;PWD=secret"), "login failed for *****");
}

// Connection failures come at once with the driver's text and never show
// the password.
class ConnectionFailure : public ::testing::Test {
protected:
    void SetUp() override { test::UseTestOdbcIni(); }

    std::string FailToOpen(const std::string& strConnect) {
        CDbConnection conn;
        std::string strError;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(conn.OpenConnection(strConnect, strError));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        EXPECT_FALSE(conn.IsOpen());
        return strError;
    }
};

TEST_F(ConnectionFailure, UnknownDataSource) {
    std::string strError = FailToOpen("DSN=koldar_no_such_dsn;UID=u;PWD=topsecret");
    EXPECT_EQ(strError.rfind("DSN=koldar_no_such_dsn;UID=u;PWD=*****\n", 0), 0u) << strError;
    EXPECT_GT(strError.size(), std::string("DSN=koldar_no_such_dsn;UID=u;PWD=*****\n").size());
    EXPECT_EQ(strError.find("topsecret"), std::string::npos);
}

TEST_F(ConnectionFailure, ServerDown) {
    std::string strError = FailToOpen("DSN=koldar_pg_down;UID=u;PWD=topsecret");
    EXPECT_EQ(strError.find("topsecret"), std::string::npos);
    EXPECT_NE(strError.find("DSN=koldar_pg_down;UID=u;PWD=*****\n"), std::string::npos) << strError;
    EXPECT_NE(strError.find("onnect"), std::string::npos) << strError;  // the driver's own words
}

TEST_F(ConnectionFailure, RefusedLogin) {
    test::TestDatabase db(test::DbKind::PostgreSQL);
    ASSERT_TRUE(db.Ok()) << db.Problem();
    const std::string strWrong = "wrong" + db.Password();
    std::string strError = FailToOpen("DSN=koldar_pg;UID=" + db.UserName() + ";PWD=" + strWrong);
    EXPECT_EQ(strError.find(strWrong), std::string::npos) << strError;
    EXPECT_NE(strError.find("password authentication failed"), std::string::npos) << strError;
}

// The card writes "UID=;PWD=" when the user typed none: the data source's
// own login then holds (the driver took the empty user as "no user").
TEST_F(ConnectionFailure, EmptyUserAndPasswordLeaveTheDataSourcesOwn) {
    CDbConnection conn;
    std::string strError;
    EXPECT_TRUE(conn.OpenConnection("DSN=koldar_pg_login;UID=;PWD=", strError)) << strError;
    EXPECT_TRUE(conn.OpenConnection("DSN=koldar_pg_login;PWD=;UID=", strError)) << strError;
    EXPECT_FALSE(conn.OpenConnection("DSN=koldar_pg_login;UID=nobody_here;PWD=", strError));
}

TEST_F(ConnectionFailure, DataSourceNeedingMoreLoginInformationDoesNotPrompt) {
    // No user name and no password: the driver must fail, not ask.
    std::string strError = FailToOpen("DSN=koldar_pg");
    EXPECT_FALSE(strError.empty());
}

// A set named with TextCharset is the PostgreSQL session's own: the server
// converts between it and the database's, whatever the case or spelling of
// the name.
TEST(PostgresTextCharset, NamedSetBecomesTheSessionsClientEncoding) {
    test::TestDatabase db(test::DbKind::PostgreSQL);
    ASSERT_TRUE(db.Ok()) << db.Problem();
    const struct {
        const char* szName;
        const char* szEncoding;
    } cases[] = {{"WINDOWS-1251", "WIN1251"}, {"cp1251", "WIN1251"}, {"cp866", "WIN866"}, {"ALT", "WIN866"},
                 {"latin1", "WIN1252"},       {"LATIN1", "WIN1252"}, {"utf-8", "UTF8"},   {"KOI8-R", "KOI8R"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        CDbConnection conn;
        std::string strError;
        ASSERT_TRUE(conn.OpenConnection(db.ConnectString() + ";TextCharset=" + c.szName, strError)) << strError;
        EXPECT_EQ(SessionValue(conn.Handle(), "show client_encoding"), c.szEncoding);
    }
    // A text goes in and comes out through the named set whole.
    CDbConnection conn;
    std::string strError;
    ASSERT_TRUE(conn.OpenConnection(db.ConnectString() + ";TextCharset=windows-1251", strError)) << strError;
    ASSERT_TRUE(conn.ExecuteStatement("create table names (n varchar(20))", strError)) << strError;
    ASSERT_TRUE(conn.ExecuteStatement("insert into names values ('Молоко №1')", strError)) << strError;
    std::string strOut;
    ASSERT_TRUE(db.Exec("set client_encoding to 'UTF8'", &strError)) << strError;
    ASSERT_TRUE(db.QueryText("select n from names", strOut, &strError)) << strError;
    EXPECT_EQ(strOut, "Молоко №1");
    EXPECT_FALSE(conn.OpenConnection(db.ConnectString() + ";TextCharset=win'1251", strError));
}

// A database in SQL_ASCII converts nothing: it is opened only with the set of
// its texts named.
TEST(PostgresTextCharset, SqlAsciiDatabaseNeedsTheSetNamed) {
    test::TestDatabase db(test::DbKind::PostgreSQL);
    ASSERT_TRUE(db.Ok()) << db.Problem();
    CDbConnection admin;
    std::string strError;
    ASSERT_TRUE(admin.OpenConnection("DSN=koldar_pg_login", strError)) << strError;
    const std::string strDatabase = "ascii_" + db.UserName();
    admin.ExecuteStatement("drop database if exists " + strDatabase, strError);
    ASSERT_TRUE(admin.ExecuteStatement("create database " + strDatabase +
                                           " encoding 'SQL_ASCII' lc_collate 'C' lc_ctype 'C' template template0",
                                       strError))
        << strError;
    const std::string strConnect = db.ConnectString() + ";Database=" + strDatabase;
    CDbConnection conn;
    EXPECT_FALSE(conn.OpenConnection(strConnect, strError));
    EXPECT_NE(strError.find("SQL_ASCII"), std::string::npos) << strError;
    EXPECT_NE(strError.find("TextCharset="), std::string::npos) << strError;
    EXPECT_EQ(strError.find(db.Password()), std::string::npos) << strError;
    EXPECT_TRUE(conn.OpenConnection(strConnect + ";TextCharset=CP866", strError)) << strError;
    conn.CloseConnection();
    admin.ExecuteStatement("drop database " + strDatabase, strError);
}

// A PostgreSQL source reads in the driver's steps unless the user chose, or
// a select of the profile changes data (no cursor can be declared for it).
TEST(StreamingOptions, PostgresSourceStepsUnlessASelectChangesData) {
    _CONNECT_INFO info;
    info.traits.kind = DbmsKind::PostgreSQL;
    const std::string strSteps = "UseDeclareFetch=1;Fetch=1000";
    const std::string strChanging = "with d as (delete from q returning *) select * from d";
    EXPECT_EQ(StreamingOptions(info, "DSN=pg", "DSN=other", true, {"select * from goods", ""}), strSteps);
    EXPECT_EQ(StreamingOptions(info, "DSN=pg", "DSN=other", true, {"select * from goods", strChanging}), "");
    EXPECT_EQ(StreamingOptions(info, "DSN=pg;UseDeclareFetch=0", "DSN=other", true, {}), "");
    EXPECT_EQ(StreamingOptions(info, "DSN=pg", "DSN=other", false, {}), "");
}

// A SQLite source reads in steps only when it is not the destination's own
// file: a stepping read would hold a lock that the destination's writes
// wait for. One file under two names is one file.
TEST(StreamingOptions, SqliteSourceThatIsTheDestinationsFileUnderAnotherName) {
    const fs::path dir = fs::path(test::ProcessTempDir()) / "same_file";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    const std::string strFile = (dir / "a.db").string();
    std::ofstream(strFile) << "x";
    std::ofstream((dir / "other.db").string()) << "x";
    fs::create_hard_link(strFile, dir / "hard.db");
    fs::create_symlink(strFile, dir / "sym.db");
    _CONNECT_INFO info;
    info.strDbmsName = "SQLite";
    info.traits.kind = DbmsKind::SQLite;
    auto source = [&](const std::string& strOther) {
        return StreamingOptions(info, "DRIVER=SQLite3;Database=" + strFile, "DRIVER=SQLite3;Database=" + strOther,
                                true);
    };
    struct Case {
        std::string strOther;
        bool bSame;
    } cases[] = {
        {strFile, true},
        {(dir / "sub" / ".." / "a.db").string(), true},
        {(dir / "hard.db").string(), true},
        {(dir / "sym.db").string(), true},
        {(dir / "other.db").string(), false},
        {(dir / "missing.db").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strOther);
        EXPECT_EQ(SameDatabaseFile(strFile, c.strOther), c.bSame);
        EXPECT_EQ(source(c.strOther), c.bSame ? "" : "StepAPI=1");
    }
    // A file not made yet is known by its path.
    EXPECT_TRUE(SameDatabaseFile((dir / "new.db").string(), (dir / "sub" / ".." / "new.db").string()));
    fs::remove_all(dir);
}

// A server that takes the connection and never says a word (a stalled
// endpoint, a port that is not the database's): the connect gives up within
// a few seconds of the login time-out, on MariaDB's driver too, which keeps
// no time-out of its own while it waits for the greeting.
TEST(ConnectionBound, SilentServerEndsTheConnect) {
    test::UseTestOdbcIni();
    const int nListen = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(nListen, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(nListen, 16), 0);
    socklen_t nLen = sizeof addr;
    ASSERT_EQ(getsockname(nListen, reinterpret_cast<sockaddr*>(&addr), &nLen), 0);
    const std::string strPort = std::to_string(ntohs(addr.sin_port));
    // Connections are taken (the backlog) and never answered.
    for (const std::string& strConnect :
         {"DRIVER=MariaDB Unicode;SERVER=127.0.0.1;PORT=" + strPort + ";DATABASE=k;UID=u;PWD=p",
          "DRIVER=PostgreSQL ANSI;Servername=127.0.0.1;Port=" + strPort + ";Database=k;UID=u;PWD=p"}) {
        SCOPED_TRACE(strConnect);
        CDbConnection conn;
        std::string strError;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(conn.OpenConnection(strConnect, strError));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(kLoginTimeoutSeconds + kConnectGraceSeconds + 5));
        EXPECT_FALSE(conn.IsOpen());
        EXPECT_EQ(strError.find("PWD=p"), std::string::npos) << strError;
    }
    close(nListen);
}

// Sessions are set to the zone of this machine, named as the servers know
// zones: from TZ in its forms, else /etc/timezone, else the link
// /etc/localtime; where nothing names it (a copied zone file), no name at
// all, never the name of another zone. The system's files are those of a
// folder of the test.
TEST(LocalZoneName, FromTzTimezoneFileOrLink) {
    const char* szOld = std::getenv("TZ");
    const std::string strOld = szOld ? szOld : "";
    const fs::path root = fs::path(test::ProcessTempDir()) / "zone_root";
    const struct {
        const char* szTz;         // nullptr: no TZ
        const char* szTimezone;   // the first line of /etc/timezone; nullptr: no file
        const char* szLocaltime;  // "link:<target>", "copy" or nullptr (no file)
        const char* szZone;
    } cases[] = {
        {"Europe/Moscow", "Asia/Tokyo", nullptr, "Europe/Moscow"},
        {":Asia/Tokyo", nullptr, nullptr, "Asia/Tokyo"},
        {":/usr/share/zoneinfo/America/New_York", "Asia/Tokyo", nullptr, "America/New_York"},
        {":/etc/localtime", "Asia/Tokyo", "copy", ""},
        {nullptr, " Europe/Berlin \n", "link:/usr/share/zoneinfo/Asia/Tokyo", "Europe/Berlin"},
        {nullptr, "", "link:../usr/share/zoneinfo/posix/Asia/Tokyo", "Asia/Tokyo"},
        {nullptr, nullptr, "link:/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {nullptr, nullptr, "copy", ""},
        {nullptr, "not a zone!", nullptr, ""},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szTz ? c.szTz : "-") + " | " + (c.szTimezone ? c.szTimezone : "-") + " | " +
                     (c.szLocaltime ? c.szLocaltime : "-"));
        fs::remove_all(root);
        fs::create_directories(root / "etc");
        if (c.szTimezone) std::ofstream(root / "etc" / "timezone") << c.szTimezone;
        const std::string strLocaltime = c.szLocaltime ? c.szLocaltime : "";
        if (strLocaltime.starts_with("link:")) fs::create_symlink(strLocaltime.substr(5), root / "etc" / "localtime");
        if (strLocaltime == "copy") fs::copy_file("/usr/share/zoneinfo/Asia/Tokyo", root / "etc" / "localtime");
        if (c.szTz) setenv("TZ", c.szTz, 1);
        else unsetenv("TZ");
        EXPECT_EQ(LocalZoneName(root.string()), c.szZone);
    }
    if (szOld) setenv("TZ", strOld.c_str(), 1);
    else unsetenv("TZ");
    fs::remove_all(root);
}

}  // namespace
}  // namespace koldar
