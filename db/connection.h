// The connection object: one ODBC connection of a run (the source or the
// destination), with its own ODBC 2 environment. Opened with
// SQLDriverConnect and SQL_DRIVER_NOPROMPT: the driver never shows a dialog.
#pragma once

#include <string>
#include <string_view>

#include "db/odbc_handles.h"
#include "db/stop_watch.h"

namespace koldar {

class CDbConnection {
public:
    CDbConnection() = default;
    ~CDbConnection() {  // the handles disconnect and free themselves
        ForgetConnectionCharset(m_dbc.Get());
        ForgetServerCancel(m_dbc.Get());
    }
    CDbConnection(CDbConnection&&) noexcept = default;
    CDbConnection& operator=(CDbConnection&&) noexcept = default;
    CDbConnection(const CDbConnection&) = delete;
    CDbConnection& operator=(const CDbConnection&) = delete;

    // Opens the connection (login time-out 5 seconds, auto-commit). On
    // failure strError is the connection string with its password hidden,
    // "\n" and the driver's message, and the object stays closed.
    bool OpenConnection(std::string_view strConnect, std::string& strError);

    // Disconnects and frees the handles; nothing when closed.
    void CloseConnection() noexcept;

    // Runs one SQL text with SQLExecDirect on a statement of its own.
    // Failure: strError is the driver's message.
    bool ExecuteStatement(std::string_view strSql, std::string& strError);

    bool IsOpen() const noexcept { return m_dbc.IsConnected(); }
    SQLHDBC Handle() const noexcept { return IsOpen() ? m_dbc.Get() : SQL_NULL_HDBC; }

private:
    // Allocates the handles and connects with strIn; false with the
    // driver's message.
    bool Connect(std::string& strIn, std::string& strDriverError);
    // How a stop reaches this session's statements on its server (the
    // connection's mark and RegisterServerCancel), for the data sources
    // (DBMS name strDbms) that have a way; strIn opens a session like this
    // one.
    void RegisterCancelOnServer(const std::string& strDbms, const std::string& strIn);
    // The first column of the first row of a query as text; empty when it
    // fails.
    std::string QueryFirstValue(const char* szSql);

    CEnvHandle m_env;
    CDbcHandle m_dbc;  // declared after m_env: freed first
};

// Login time-out of OpenConnection, in seconds.
constexpr SQLUINTEGER kLoginTimeoutSeconds = 5;
// How much longer OpenConnection waits for a driver that does not keep the
// login time-out before it gives the connection up.
constexpr SQLUINTEGER kConnectGraceSeconds = 3;

}  // namespace koldar
