#include "db/connection.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "db/diagnostics.h"
#include "db/stop_watch.h"
#include "values/text_utf8.h"

namespace koldar {

namespace {

// The SQLite driver loads the ODBC installer library to read the settings of
// a data source named by DSN and unloads it after the connection, which
// throws its settings cache away each time (and loses that memory). Loaded
// here once for good, the library and its cache stay.
void KeepInstallerLoaded() {
    static const bool bLoaded = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE) != nullptr;
    (void)bLoaded;
}

}  // namespace

bool CDbConnection::OpenConnection(std::string_view strConnect, std::string& strError) {
    KeepInstallerLoaded();
    CloseConnection();
    std::string strDriverError;
    auto fail = [&]() {
        strError = MaskPassword(strConnect);
        strError += "\n";
        strError += HidePasswords(strDriverError, strConnect);
        m_dbc.Free();
        m_env.Free();
        return false;
    };

    // The program's own attribute never reaches the driver.
    const std::optional<std::string> strCharsetName = ConnectionAttribute(strConnect, kTextCharsetAttribute);
    std::string strIn = strCharsetName ? WithoutAttribute(strConnect, kTextCharsetAttribute) : std::string(strConnect);
    CCharset charset;
    if (strCharsetName && !charset.Open(*strCharsetName, strDriverError)) return fail();
    // An empty user or password (the profile card writes "UID=;PWD=" when
    // none is typed) leaves the data source's own: some drivers take the
    // empty one instead.
    for (const char* szKey : {"UID", "PWD"}) {
        const std::optional<std::string> strValue = ConnectionAttribute(strIn, szKey);
        if (strValue && strValue->empty()) strIn = WithoutAttribute(strIn, szKey);
    }
    if (!Connect(strIn, strDriverError)) return fail();
    char szDbms[128] = {};
    SQLSMALLINT nLen = 0;
    SQLGetInfo(m_dbc.Get(), SQL_DBMS_NAME, szDbms, sizeof szDbms, &nLen);
    const std::string strDbms = szDbms;
    // Servers that can speak UTF-8 are asked for it, whatever the data
    // source or a session setting of the user chose: the server converts
    // from and to each database's own set and refuses, as a row error, what
    // that cannot hold. A set named in the connection string is the user's
    // word and is taken as it stands.
    if (strCharsetName && strDbms == "PostgreSQL") {
        // The session speaks the named set itself: the server converts
        // between it and the database's.
        const std::string strEncoding = PostgresEncodingName(*strCharsetName);
        if (strEncoding.empty()) {
            strDriverError = "Неизвестная кодировка: " + *strCharsetName;
            return fail();
        }
        if (!ExecuteStatement("set client_encoding to '" + strEncoding + "'", strDriverError)) return fail();
    }
    if (!strCharsetName) {
        // A database in SQL_ASCII keeps whatever bytes it was given and
        // converts nothing: only the user can say what set its texts are in.
        if (strDbms == "PostgreSQL" && QueryFirstValue("show server_encoding") == "SQL_ASCII") {
            strDriverError =
                "База данных в кодировке SQL_ASCII: укажите набор символов ее текстов в строке "
                "соединения (TextCharset=...)";
            return fail();
        }
        if (strDbms == "PostgreSQL" && !ExecuteStatement("set client_encoding to 'UTF8'", strDriverError))
            return fail();
        // MariaDB's driver refuses "set names": its session's set is an
        // option of the connection, which then opens again with it.
        const std::optional<std::string> strMySqlSet = ConnectionAttribute(strIn, "CHARSET");
        if ((strDbms == "MySQL" || strDbms == "MariaDB") && !(strMySqlSet && EqualNoCase(*strMySqlSet, "utf8mb4"))) {
            strIn = WithoutAttribute(strIn, "CHARSET");
            if (!strIn.empty() && strIn.back() != ';') strIn += ';';
            strIn += "CHARSET=utf8mb4";
            CloseConnection();
            if (!Connect(strIn, strDriverError)) return fail();
        }
    }
    SetConnectionCharset(m_dbc.Get(), charset);
    RegisterCancelOnServer(strDbms, strIn);
    strError.clear();
    return true;
}

std::string CDbConnection::QueryFirstValue(const char* szSql) {
    CStmtHandle hStmt;
    std::string strError;
    if (!AllocStatement(Handle(), hStmt, strError)) return {};
    std::string strSql = szSql;
    if (!SQL_SUCCEEDED(SQLExecDirect(hStmt.Get(), reinterpret_cast<SQLCHAR*>(strSql.data()),
                                     static_cast<SQLINTEGER>(strSql.size()))) ||
        !SQL_SUCCEEDED(SQLFetch(hStmt.Get())))
        return {};
    char szValue[64] = {};
    SQLLEN nInd = 0;
    if (!SQL_SUCCEEDED(SQLGetData(hStmt.Get(), 1, SQL_C_CHAR, szValue, sizeof szValue, &nInd)) || nInd <= 0) return {};
    return szValue;
}

void CDbConnection::RegisterCancelOnServer(const std::string& strDbms, const std::string& strIn) {
    // A statement that sends its values at execution is out of SQLCancel's
    // reach in PostgreSQL's driver: a stop asks the server instead, from a
    // session of its own, to cancel it. The session that runs it is found by
    // the mark in its text, at the moment of the cancel: behind a pooler
    // that hands server sessions from client to client, a session's number
    // learnt once may belong to another application's work by then.
    const bool bPostgres = strDbms == "PostgreSQL";
    const bool bMaria = strDbms == "MariaDB";
    if (!bPostgres && !bMaria && strDbms != "MySQL") return;
    const std::string strMark = NewStopMark();
    SetConnectionMark(m_dbc.Get(), strMark);
    if (bPostgres) {
        // Found and cancelled in one statement: a session that has ended
        // the statement by then is no longer found.
        RegisterServerCancel(m_dbc.Get(), strIn,
                             "select pg_cancel_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() and "
                             "state = 'active' and strpos(query, '" +
                                 strMark + "') > 0",
                             {});
        return;
    }
    // MariaDB cancels one statement by its number, which no later statement
    // has; MySQL knows only the session's.
    RegisterServerCancel(m_dbc.Get(), strIn, FindMarkedOnMariaSql(strMark, bMaria),
                         bMaria ? "kill query id " : "kill query ");
}

namespace {

// One connect under way on a thread of its own: the handles stay here until
// the caller takes them, or for good when the caller gave up waiting.
struct PendingConnect {
    std::mutex mutex;
    std::condition_variable done;
    bool bDone = false;       // under mutex
    bool bAbandoned = false;  // under mutex
    bool bConnected = false;
    std::string strIn, strDriverError;
    CEnvHandle env;
    CDbcHandle dbc;
};

void ConnectOnItsThread(const std::shared_ptr<PendingConnect>& pending) {
    PendingConnect& p = *pending;
    SQLHDBC hdbc = p.dbc.Get();
    std::vector<SQLCHAR> out(1024);
    SQLSMALLINT nOutLen = 0;
    SQLRETURN nRet = SQLDriverConnect(hdbc, nullptr, reinterpret_cast<SQLCHAR*>(p.strIn.data()),
                                      static_cast<SQLSMALLINT>(p.strIn.size()), out.data(),
                                      static_cast<SQLSMALLINT>(out.size()), &nOutLen, SQL_DRIVER_NOPROMPT);
    std::string strError;
    const bool bConnected = CheckSql(nRet, SQL_HANDLE_DBC, hdbc, strError);
    std::lock_guard<std::mutex> lock(p.mutex);
    p.bConnected = bConnected;
    p.dbc.SetConnected(bConnected);  // an abandoned connection disconnects as it is freed
    p.strDriverError = std::move(strError);
    p.bDone = true;
    p.done.notify_all();
}

}  // namespace

bool CDbConnection::Connect(std::string& strIn, std::string& strDriverError) {
    auto pending = std::make_shared<PendingConnect>();
    SQLHENV henv = SQL_NULL_HENV;
    // An ODBC 2 environment: drivers report date and time types as 9, 10, 11.
    if (SQLAllocEnv(&henv) != SQL_SUCCESS) {
        strDriverError = "SQLAllocEnv";
        return false;
    }
    pending->env = CEnvHandle(henv);

    SQLHDBC hdbc = SQL_NULL_HDBC;
    if (!CheckSql(SQLAllocHandle(SQL_HANDLE_DBC, henv, &hdbc), SQL_HANDLE_ENV, henv, strDriverError)) return false;
    pending->dbc = CDbcHandle(hdbc);

    SQLSetConnectAttr(hdbc, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kLoginTimeoutSeconds)), SQL_IS_UINTEGER);
    SQLSetConnectAttr(hdbc, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_DRIVER), SQL_IS_UINTEGER);

    // Not every driver keeps its login time-out: MariaDB's waits for the
    // greeting of a server that took the connection without end (its
    // socket's read has no time-out of its own). The connect runs on a
    // thread of its own; a server that has not answered when the time-out
    // and a grace are over, or a stop, leaves that thread behind with the
    // handles, which it frees if the driver ever returns.
    pending->strIn = strIn;
    std::thread(ConnectOnItsThread, pending).detach();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::seconds(kLoginTimeoutSeconds + kConnectGraceSeconds);
    std::unique_lock<std::mutex> lock(pending->mutex);
    while (!pending->bDone) {
        if (StopSeen() || std::chrono::steady_clock::now() >= deadline) {
            pending->bAbandoned = true;
            strDriverError = "Сервер не ответил за " + std::to_string(kLoginTimeoutSeconds + kConnectGraceSeconds) +
                             " с";
            return false;
        }
        pending->done.wait_for(lock, std::chrono::milliseconds(50));
    }
    m_env = std::move(pending->env);
    m_dbc = std::move(pending->dbc);
    if (!pending->bConnected) {
        strDriverError = pending->strDriverError;
        return false;
    }
    return true;
}

void CDbConnection::CloseConnection() noexcept {
    ForgetConnectionCharset(m_dbc.Get());
    ForgetServerCancel(m_dbc.Get());
    m_dbc.Free();
    m_env.Free();
}

bool CDbConnection::ExecuteStatement(std::string_view strSql, std::string& strError) {
    CStmtHandle hStmt;
    if (!AllocStatement(Handle(), hStmt, strError)) return false;
    std::string strText(strSql);
    if (!SqlForDriver(hStmt.Get(), strText, strError)) return false;
    const CRunningStatement running(hStmt.Get());
    SQLRETURN nRet = RetryWhileLocked(SQL_HANDLE_STMT, hStmt.Get(), [&] {
        return SQLExecDirect(hStmt.Get(), reinterpret_cast<SQLCHAR*>(strText.data()),
                             static_cast<SQLINTEGER>(strText.size()));
    });
    // A statement that changes no row answers SQL_NO_DATA: that is no failure.
    if (nRet == SQL_NO_DATA) return true;
    return CheckSql(nRet, SQL_HANDLE_STMT, hStmt.Get(), strError);
}

}  // namespace koldar
