/*
 * Gives the tests real, throwaway ODBC databases. A per-process temporary folder holds the
 * generated odbcinst.ini and odbc.ini, whose DSN values come from the state files the server
 * fixtures wrote; those files are read once and cached. UseTestOdbcIni must run before any
 * environment handle is allocated, so the TestDatabase constructor calls it first. The constructor
 * then either names a SQLite file or, over an admin connection, creates a login with its own
 * schema or database; the destructor drops them and frees the handles. The first failure text is
 * kept in m_strProblem, which Ok() and Problem() report.
 */
#include "tests/support/test_db.h"

#include "values/codepage.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

namespace koldar::test {
namespace {

// Each byte comes from std::random_device and is written as two lowercase hex digits, so nBytes 3
// gives six characters.
std::string RandomHex(size_t nBytes) {
    std::random_device rd;
    std::ostringstream os;
    for (size_t i = 0; i < nBytes; ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(rd() & 0xff));
        os << buf;
    }
    return os.str();
}

// Only the first diagnostic record is read; when the driver has none, or the call fails, the fixed
// placeholder text is returned instead.
std::string DiagText(SQLSMALLINT nType, SQLHANDLE h) {
    SQLCHAR state[6] = {}, msg[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    if (SQL_SUCCEEDED(SQLGetDiagRec(nType, h, 1, state, &native, msg, sizeof msg, &len)))
        return reinterpret_cast<const char*>(msg);
    return "(no diagnostic)";
}

// Connection details of a test server, from the state file its fixture
// wrote (the environment variable names another); empty map when missing.
std::map<std::string, std::string> ReadState(const char* szEnv, const char* szDefault) {
    // Lines without '=' are skipped, and everything after the first '=' is the value, so values
    // may hold '='. A later duplicate key overwrites an earlier one.
    std::map<std::string, std::string> values;
    const char* env = std::getenv(szEnv);
    // An unset or empty variable falls back to the default path; a file that cannot be opened
    // yields no lines and so an empty map.
    std::ifstream in(env && *env ? env : szDefault);
    std::string line;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

const std::map<std::string, std::string>& PgState() {
    // A function-local static, so the file is read once per process on first use; later changes to
    // it are not seen.
    static const std::map<std::string, std::string> state = ReadState("KOLDAR_PG_STATE", KOLDAR_PG_STATE_FILE);
    return state;
}

const std::map<std::string, std::string>& MariaState() {
    static const std::map<std::string, std::string> state = ReadState("KOLDAR_MARIA_STATE", KOLDAR_MARIA_STATE_FILE);
    return state;
}

// A missing key yields an empty string, so the ini files get blank entries instead of failing.
std::string StateValue(const std::map<std::string, std::string>& state, const char* szKey) {
    auto it = state.find(szKey);
    return it == state.end() ? std::string() : it->second;
}

// Shared by every TestDatabase in the process, so each one gets a distinct number for its file or
// login name.
std::atomic<int> g_nCounter{0};

}  // namespace

std::string KindName(DbKind kind) {
    switch (kind) {
        case DbKind::SQLite: return "SQLite";
        case DbKind::PostgreSQL: return "PostgreSQL";
        case DbKind::MariaDB: return "MariaDB";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

std::string PgServerValue(const char* szKey) { return StateValue(PgState(), szKey); }

const std::string& ProcessTempDir() {
    static const std::string dir = [] {
        // In memory where the machine has a tmpfs: the test databases' syncs
        // then cost nothing (they were half the suite's time on a disk).
        char shm[] = "/dev/shm/koldar-test-XXXXXX";
        char tmpl[] = "/tmp/koldar-test-XXXXXX";
        // /dev/shm is used only when it is writable and mkdtemp succeeds there; otherwise a folder
        // under /tmp is tried.
        const char* p = access("/dev/shm", W_OK) == 0 ? mkdtemp(shm) : nullptr;
        if (!p) p = mkdtemp(tmpl);
        // If both mkdtemp calls fail, plain /tmp is used and nothing is registered for removal.
        std::string d = p ? p : "/tmp";
        if (p) {
            // The atexit callback cannot capture, so the path goes into a static it can read.
            static std::string s_dir;
            s_dir = d;
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(s_dir, ec);
            });
        }
        return d;
    }();
    return dir;
}

void UseTestOdbcIni() {
    static std::once_flag once;
    // call_once turns every later call into a no-op, from any thread.
    std::call_once(once, [] {
        const std::string& dir = ProcessTempDir();
        {
            std::ofstream inst(dir + "/odbcinst.ini");
            inst << "[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=" << KOLDAR_SQLITE_ODBC_DRIVER
                 << "\nUsageCount=1\n\n"
                 << "[PostgreSQL ANSI]\nDescription=PostgreSQL ODBC driver (ANSI)\nDriver=" << KOLDAR_PG_ODBC_DRIVER
                 << "\nUsageCount=1\n\n"
                 << "[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC\nDriver=" << KOLDAR_MARIA_ODBC_DRIVER
                 << "\nUsageCount=1\n";
        }
        {
            // A missing state value leaves that DSN field blank.
            auto get = [](const char* key) { return StateValue(PgState(), key); };
            auto maria = [](const char* key) { return StateValue(MariaState(), key); };
            std::ofstream ini(dir + "/odbc.ini");
            ini << "[koldar_pg]\nDriver=PostgreSQL ANSI\nServername=" << get("host") << "\nPort=" << get("port")
                << "\nDatabase=" << get("database") << "\n\n"
                << "[koldar_pg_login]\nDriver=PostgreSQL ANSI\nServername=" << get("host") << "\nPort=" << get("port")
                << "\nDatabase=" << get("database") << "\nUsername=" << get("user") << "\nPassword=" << get("password")
                << "\n\n"
                << "[koldar_pg1251]\nDriver=PostgreSQL ANSI\nServername=" << get("host") << "\nPort=" << get("port")
                << "\nDatabase=" << get("database1251") << "\n\n"
                << "[koldar_pg_down]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=1\nDatabase=koldar\n\n"
                << "[koldar_maria]\nDriver=MariaDB Unicode\nServer=" << maria("host") << "\nPort=" << maria("port")
                << "\nDatabase=" << maria("database") << "\n";
        }
        // Set only after both files are written, with overwrite on, so values inherited from the
        // environment are replaced.
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    });
}

TestDatabase::TestDatabase(DbKind kind) : m_kind(kind) {
    // Must come before SQLAllocHandle(ENV), which is when unixODBC reads these files.
    UseTestOdbcIni();
    if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_henv) != SQL_SUCCESS) {
        m_strProblem = "SQLAllocHandle(ENV) failed";
        return;
    }
    // ODBC 3 behaviour is requested before any connection handle is allocated.
    SQLSetEnvAttr(m_henv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Pre-increment, so the first database is number 1, e.g. "db1.sqlite".
    const int n = ++g_nCounter;

    if (kind == DbKind::SQLite) {
        m_strFile = ProcessTempDir() + "/db" + std::to_string(n) + ".sqlite";
        // A leftover file of the same name from an earlier process is removed, so the database
        // starts empty.
        std::remove(m_strFile.c_str());
        m_strConnect = "DRIVER=SQLite3;Database=" + m_strFile;
        // Connect has already set m_strProblem; only a prefix is added.
        if (!Connect(m_strConnect, m_hdbc)) m_strProblem = "SQLite: " + m_strProblem;
        return;
    }

    if (kind == DbKind::MariaDB) {
        const auto& maria = MariaState();
        // No "password" entry is taken to mean the fixture did not run, e.g. when the state file
        // is missing.
        if (maria.find("password") == maria.end()) {
            m_strProblem =
                "MariaDB test server not running: run the tests with ctest (fixture maria_server), or start "
                "tests/support/maria_server.sh start " KOLDAR_MARIA_STATE_FILE;
            return;
        }
        if (!Connect("DSN=koldar_maria;UID=" + maria.at("user") + ";PWD=" + maria.at("password"), m_hdbcAdmin)) return;
        // For example "kt4242_1_0a1b2c": process id, counter and six hex digits. It is the login
        // name and also the database name.
        m_strUser = "kt" + std::to_string(getpid()) + "_" + std::to_string(n) + "_" + RandomHex(3);
        m_strPassword = RandomHex(8);
        // Short-circuit: the first failing statement stops the rest and keeps its text. m_strUser
        // is already set, so the destructor still drops whatever was created.
        if (!AdminExec("create database " + m_strUser + " character set utf8mb4") ||
            !AdminExec("create user '" + m_strUser + "'@'127.0.0.1' identified by '" + m_strPassword + "'") ||
            !AdminExec("grant all on " + m_strUser + ".* to '" + m_strUser + "'@'127.0.0.1'"))
            return;
        m_strConnect = "DSN=koldar_maria;UID=" + m_strUser + ";PWD=" + m_strPassword + ";DATABASE=" + m_strUser;
        // The result is not checked here, but Connect sets m_strProblem on failure, so Ok() turns
        // false.
        Connect(m_strConnect, m_hdbc);
        return;
    }

    const auto& pg = PgState();
    if (pg.find("password") == pg.end()) {
        m_strProblem =
            "PostgreSQL test server not running: run the tests with ctest (fixture pg_server), or start "
            "tests/support/pg_server.sh start " KOLDAR_PG_STATE_FILE;
        return;
    }
    if (!Connect("DSN=koldar_pg;UID=" + pg.at("user") + ";PWD=" + pg.at("password"), m_hdbcAdmin)) return;
    m_strUser = "kt" + std::to_string(getpid()) + "_" + std::to_string(n) + "_" + RandomHex(3);
    m_strPassword = RandomHex(8);
    // A schema with the role's name, owned by that role, which PostgreSQL's default search_path
    // ("$user") makes the place for unqualified tables.
    if (!AdminExec("create role " + m_strUser + " login password '" + m_strPassword + "'") ||
        !AdminExec("create schema " + m_strUser + " authorization " + m_strUser))
        return;
    m_strConnect = "DSN=koldar_pg;UID=" + m_strUser + ";PWD=" + m_strPassword;
    Connect(m_strConnect, m_hdbc);
}

TestDatabase::~TestDatabase() {
    // The test's own connection is closed before the admin drops its login and schema or database.
    if (m_hdbc != SQL_NULL_HDBC) {
        SQLDisconnect(m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
    }
    if (m_hdbcAdmin != SQL_NULL_HDBC) {
        // m_strUser is empty when setup stopped before naming a login; then nothing is dropped.
        // "if exists" lets the drops pass after a partial creation.
        if (!m_strUser.empty() && m_kind == DbKind::MariaDB) {
            AdminExec("drop database if exists " + m_strUser);
            AdminExec("drop user if exists '" + m_strUser + "'@'127.0.0.1'");
        } else if (!m_strUser.empty()) {
            AdminExec("drop schema if exists " + m_strUser + " cascade");
            AdminExec("drop role if exists " + m_strUser);
        }
        SQLDisconnect(m_hdbcAdmin);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbcAdmin);
    }
    if (m_henv != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, m_henv);
    // Empty for the server kinds, so only SQLite removes a file.
    if (!m_strFile.empty()) std::remove(m_strFile.c_str());
}

bool TestDatabase::Connect(const std::string& strConnect, SQLHDBC& hdbc) {
    // On any failure hdbc is reset to SQL_NULL_HDBC, so the destructor neither disconnects nor
    // frees it.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_henv, &hdbc))) {
        m_strProblem = "SQLAllocHandle(DBC) failed";
        hdbc = SQL_NULL_HDBC;
        return false;
    }
    // Five seconds, so an unreachable server fails the test quickly instead of hanging.
    SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    // SQLDriverConnect takes a non-const SQLCHAR*, hence the copy.
    std::string s = strConnect;
    SQLRETURN rc = SQLDriverConnect(hdbc, nullptr, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        m_strProblem = "connect failed: " + DiagText(SQL_HANDLE_DBC, hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, hdbc);
        hdbc = SQL_NULL_HDBC;
        return false;
    }
    return true;
}

bool TestDatabase::AdminExec(std::string_view strSql) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbcAdmin, &h))) return false;
    std::string s(strSql);
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
    // SQL_NO_DATA counts as success. Only the first problem is kept, so failing drops in the
    // destructor do not hide the cause from setup.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA && m_strProblem.empty())
        m_strProblem = "admin: " + s + ": " + DiagText(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
}

bool TestDatabase::Exec(std::string_view strSql, std::string* pError) {
    SQLHSTMT h = SQL_NULL_HSTMT;
    // A missing connection and a failed statement allocation both report "no connection".
    if (m_hdbc == SQL_NULL_HDBC || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h))) {
        if (pError) *pError = "no connection";
        return false;
    }
    std::string s(strSql);
    SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
    const bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (!ok && pError) *pError = DiagText(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return ok;
}

bool TestDatabase::QueryText(std::string_view strSql, std::string& strOut, std::string* pError) {
    strOut.clear();
    SQLHSTMT h = SQL_NULL_HSTMT;
    if (m_hdbc == SQL_NULL_HDBC || !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_hdbc, &h))) {
        if (pError) *pError = "no connection";
        return false;
    }
    std::string s(strSql);
    // A query that returns no row fails here, because SQLFetch then gives SQL_NO_DATA.
    bool ok = SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS)) &&
              SQL_SUCCEEDED(SQLFetch(h));
    if (ok) {
        std::vector<char> buf(1 << 16);
        std::string value;
        SQLLEN ind = 0;
        for (;;) {
            // Column 1 is read in 64 KiB chunks. SQL_SUCCESS_WITH_INFO marks a cut-off part, so it
            // is appended and the loop continues; SQL_SUCCESS marks the last part. A
            // 100000-character value arrives as 65535 then 34465 characters, one byte per chunk
            // going to the terminator.
            SQLRETURN rc = SQLGetData(h, 1, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) {
                ok = false;
                break;
            }
            if (ind == SQL_NULL_DATA) {
                value = "<NULL>";
                break;
            }
            value += buf.data();
            if (rc == SQL_SUCCESS) break;
        }
        strOut = value;
    }
    if (!ok && pError) *pError = DiagText(SQL_HANDLE_STMT, h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return ok;
}

std::string ReadFile(const std::string& strPath) {
    std::ifstream f(strPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string FileText(const std::string& strUtf8) {
    std::string out;
    // Converted first, then a CR is put before each LF, so "a\nb" becomes "a\r\nb".
    for (char c : W1251(strUtf8)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string HexBytes(size_t n) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // Because 7 is odd, any 256 consecutive indices give every byte value once. i=0 gives 3
        // ("03"), i=1 gives 10 ("0a"), i=36 gives 255 and i=37 gives 262&0xff=6.
        const unsigned b = static_cast<unsigned>((i * 7 + 3) & 0xff);
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s;
}

}  // namespace koldar::test
