// Rows into a PostgreSQL table by the server's own bulk path: COPY ... FROM
// STDIN over a libpq session of the program's own, opened beside the run's
// ODBC session to the same database with the same login. The PostgreSQL
// ODBC driver has no COPY; a multi-row INSERT over it is several times
// slower than the server's bulk path.
//
// The session is opened from the ODBC connection string and the entries of
// its DSN (server, port, database, login, password, SSL mode), in UTF-8,
// with the ODBC session's search path and time zone; it is used only where
// it is the same server, database and login as the ODBC session. A batch
// goes in one transaction of its own: COPY, then COMMIT, both within a
// stop's reach (the protocol's own cancel request, which a pooler routes to
// the right server session).
#pragma once

#include <sql.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/model.h"

struct pg_conn;

namespace koldar {

// The libpq settings (keyword, value) of an ODBC connection string to
// PostgreSQL: its own attributes first, then its DSN's entries in odbc.ini.
// False with why where the session could not be made like the ODBC one (a
// connection string that sets session statements of its own, a set of texts
// other than UTF-8).
bool PostgresLoginSettings(std::string_view strConnect, std::vector<std::pair<std::string, std::string>>& arrSettings,
                           std::string& strWhy);

// The text form of a value in a COPY row (text format): "\N" for NULL,
// backslash, tab, newline and carriage return escaped, a binary value as
// bytea's hex form. Appended to strOut; false for a value of a type the
// writer does not know (the batch then goes another way).
bool AppendCopyValue(std::string& strOut, const CDataValue& value);

class CPgBulkSession {
public:
    // Keeps the connection string (in memory only) until Open.
    explicit CPgBulkSession(std::string strConnect);
    ~CPgBulkSession();
    CPgBulkSession(const CPgBulkSession&) = delete;
    CPgBulkSession& operator=(const CPgBulkSession&) = delete;

    // Opens the session like the ODBC session hdbc. False with why (no
    // password in it) when it cannot be made or reaches another server,
    // database or login.
    bool Open(SQLHDBC hdbc, std::string& strWhy);
    bool IsOpen() const { return m_pConn != nullptr; }

    // Writes nRows rows of nColumns values (params, row after row) with
    // strCopySql ("copy t (a,b) from stdin") in one transaction and commits
    // it. False, with the server's message, when anything failed or a stop
    // came: nothing of the rows is then committed.
    bool CopyRows(const std::string& strCopySql, std::span<const _FLD_INFO> params, size_t nColumns, size_t nRows,
                  std::string& strError);

private:
    bool Run(const char* szSql, std::string& strError);
    void Close();

    std::string m_strConnect;
    pg_conn* m_pConn = nullptr;
};

}  // namespace koldar
