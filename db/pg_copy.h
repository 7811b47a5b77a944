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

#include "db/bulk_session.h"
#include "profile/model.h"

struct pg_conn;
struct pg_result;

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

class CPgBulkSession : public CBulkSession {
public:
    // Keeps the connection string (in memory only) until Open.
    explicit CPgBulkSession(std::string strConnect);
    ~CPgBulkSession() override;
    CPgBulkSession(const CPgBulkSession&) = delete;
    CPgBulkSession& operator=(const CPgBulkSession&) = delete;

    bool Open(SQLHDBC hdbc, std::string& strWhy) override;
    bool IsOpen() const override { return m_pConn != nullptr; }
    const char* PathName() const override { return "COPY"; }
    // "copy t (a,b) from stdin"
    std::string StatementFor(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                             const DataSourceTraits* pTraits) const override;
    bool WriteRows(const std::string& strCopySql, std::span<const _FLD_INFO> params, size_t nColumns, size_t nRows,
                   std::string& strError) override;

private:
    // Sends a statement and waits for its first answer (a COPY's state, or
    // its result, the rest read); null when the session went meanwhile.
    pg_result* Exec(const char* szSql);
    // Waits until an answer can be read, within a stop's reach: a while
    // after a stop that has not reached the statement the session is
    // closed. False then (or when the socket fails).
    bool WaitForAnswer();
    bool Run(const char* szSql, std::string& strError);
    void Close();

    std::string m_strConnect;
    pg_conn* m_pConn = nullptr;
};

}  // namespace koldar
