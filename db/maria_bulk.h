// Rows into a MariaDB table by the server's bulk execution: one prepared
// INSERT executed once for a whole batch with array binding (MariaDB
// Connector/C), over a session of the program's own beside the run's ODBC
// session to the same database with the same login. MariaDB's ODBC driver
// sends a parameter array row by row.
//
// The session is opened from the ODBC connection string and the entries of
// its DSN (server, port, socket, database, login, password, TLS files), in
// utf8mb4, with the ODBC session's zone and SQL mode; it is used only where
// it is the same server, database and login as the ODBC session. A batch
// goes in one transaction of its own. A stop cancels the statement from a
// session of its own, which finds it by the mark in its text ("kill query
// id"): never by a session's number, which a proxy may hand to another
// client.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "db/bulk_session.h"

struct st_mysql;
struct st_mysql_stmt;

namespace koldar {

// The Connector/C settings of an ODBC connection string to MariaDB: its own
// attributes first, then its DSN's entries in odbc.ini ("host", "port",
// "socket", "database", "user", "password", "ssl_key", "ssl_cert", "ssl_ca",
// "ssl_verify"). False with why where the session could not be made like
// the ODBC one (an initial statement of its own, a set of texts other than
// UTF-8).
bool MariaLoginSettings(std::string_view strConnect, std::vector<std::pair<std::string, std::string>>& arrSettings,
                        std::string& strWhy);

class CMariaBulkSession : public CBulkSession {
public:
    // Keeps the connection string (in memory only).
    explicit CMariaBulkSession(std::string strConnect);
    ~CMariaBulkSession() override;
    CMariaBulkSession(const CMariaBulkSession&) = delete;
    CMariaBulkSession& operator=(const CMariaBulkSession&) = delete;

    bool Open(SQLHDBC hdbc, std::string& strWhy) override;
    bool IsOpen() const override { return m_pConn != nullptr; }
    const char* PathName() const override { return "массовую вставку MariaDB"; }
    // "insert into t (a,b) values (?,?)"
    std::string StatementFor(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                             const DataSourceTraits* pTraits) const override;
    bool WriteRows(const std::string& strInsert, std::span<const _FLD_INFO> params, size_t nColumns, size_t nRows,
                   std::string& strError) override;

private:
    void Close();
    // Cancels the marked statement from a session of its own (a stop).
    void CancelMarked() const;

    std::vector<std::pair<std::string, std::string>> m_arrSettings;  // in memory only
    std::string m_strConnect;
    std::string m_strMark;  // the comment the statements carry
    st_mysql* m_pConn = nullptr;
    st_mysql_stmt* m_pStmt = nullptr;
    std::string m_strPrepared;
};

}  // namespace koldar
