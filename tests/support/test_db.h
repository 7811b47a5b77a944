// Real databases for the tests: the suite's own ODBC driver and DSN files,
// a fresh SQLite database file per test, a fresh PostgreSQL login with a
// schema of its own name per test on the suite's throwaway server
// (tests/support/pg_server.sh, started by the CTest fixture "pg_server"),
// and a fresh MariaDB login with a database of its own name per test on the
// suite's throwaway MariaDB server (tests/support/maria_server.sh, fixture
// "maria_server").
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <ostream>
#include <string>
#include <string_view>

namespace koldar::test {

enum class DbKind { SQLite, PostgreSQL, MariaDB };

// "SQLite" / "PostgreSQL" / "MariaDB": the suffix of the parameterised test names.
std::string KindName(DbKind kind);
inline std::ostream& operator<<(std::ostream& os, DbKind kind) { return os << KindName(kind); }

// Writes odbcinst.ini and odbc.ini into a folder of this process and points
// unixODBC at them (ODBCSYSINI, ODBCINI). Call before the first SQLAllocEnv;
// later calls do nothing. DSNs: "koldar_pg" (the test server) and
// "koldar_pg_down" (a loopback port where no server listens), "koldar_pg_login"
// (the test server with its login in the DSN), "koldar_pg1251" (its
// Windows-1251 database), "koldar_maria" (the MariaDB test server).
void UseTestOdbcIni();

// A value of the suite's PostgreSQL server ("host", "port", "database"),
// as its fixture wrote it; empty when there is none.
std::string PgServerValue(const char* szKey);

// The folder of this process's own files (ini files, SQLite databases).
const std::string& ProcessTempDir();

// A fresh, empty database for one test, dropped again by the destructor.
class TestDatabase {
public:
    explicit TestDatabase(DbKind kind);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool Ok() const { return m_strProblem.empty(); }
    const std::string& Problem() const { return m_strProblem; }
    DbKind Kind() const { return m_kind; }

    // What a profile would hold: "DRIVER=SQLite3;Database=...",
    // "DSN=koldar_pg;UID=...;PWD=..." or "DSN=koldar_maria;UID=...;PWD=...;DATABASE=...".
    const std::string& ConnectString() const { return m_strConnect; }
    // The PostgreSQL login (also its schema), or the MariaDB login (also its
    // database); empty for SQLite.
    const std::string& UserName() const { return m_strUser; }
    const std::string& Password() const { return m_strPassword; }

    // Runs SQL on a connection of the test's own (set-up and checks of the
    // tests, apart from the code under test). False with the driver's text.
    bool Exec(std::string_view strSql, std::string* pError = nullptr);
    // The first column of the first row as text; "<NULL>" for NULL.
    bool QueryText(std::string_view strSql, std::string& strOut, std::string* pError = nullptr);

private:
    bool Connect(const std::string& strConnect, SQLHDBC& hdbc);
    bool AdminExec(std::string_view strSql);

    DbKind m_kind;
    std::string m_strProblem;
    std::string m_strConnect;
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strFile;
    SQLHENV m_henv = SQL_NULL_HENV;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;       // the test's own connection
    SQLHDBC m_hdbcAdmin = SQL_NULL_HDBC;  // the server's administrative login
};

// Whole content of a file, empty when it cannot be read.
std::string ReadFile(const std::string& strPath);
// Windows-1251 text of UTF-8 with every "\n" as CR LF, as the program's files hold it.
std::string FileText(const std::string& strUtf8);
// The lowercase hex digits of n bytes that take every byte value, zeros
// included: binary test data that SQL literals can carry.
std::string HexBytes(size_t n);

}  // namespace koldar::test
