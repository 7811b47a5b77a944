// A session of a server's own bulk path beside a run's ODBC session to the
// same database and login: the batches of inserts of CREATE and ADD go
// there (PostgreSQL's COPY, MariaDB's bulk execution). One interface for
// every such writer; the engine knows no database's bulk path.
#pragma once

#include <sql.h>

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

struct _CONNECT_INFO;
struct DataSourceTraits;

class CBulkSession {
public:
    virtual ~CBulkSession() = default;

    // Opens the session like the ODBC session hdbc. False with why (no
    // password in it) when it cannot be made or reaches another server,
    // database or login.
    virtual bool Open(SQLHDBC hdbc, std::string& strWhy) = 0;
    virtual bool IsOpen() const = 0;
    // How the protocol names the path ("COPY").
    virtual const char* PathName() const = 0;
    // The statement WriteRows takes for these columns of a table (the
    // columns and order of the row-by-row insert).
    virtual std::string StatementFor(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                                     const DataSourceTraits* pTraits) const = 0;
    // Writes nRows rows of nColumns values (params, row after row) in one
    // transaction of the session and commits it. False, with the server's
    // message, when anything failed or a stop came: nothing of the rows is
    // then committed. Called on one thread at a time.
    virtual bool WriteRows(const std::string& strStatement, std::span<const _FLD_INFO> params, size_t nColumns,
                           size_t nRows, std::string& strError) = 0;
};

// The first of the names a key goes by in a connection string, then in the
// entries of its DSN in odbc.ini (the user's and the system's).
std::optional<std::string> LoginValue(std::string_view strConnect, std::initializer_list<const char*> arrNames);
// False with why where the connection string names a set of texts other
// than UTF-8 (TextCharset): a bulk session speaks UTF-8.
bool LoginSpeaksUtf8(std::string_view strConnect, std::string& strWhy);
// False with why where the connection string or its DSN gives the session
// a statement of its own (the driver's key szKey): a bulk session could not
// be made like it.
bool LoginHasNoSessionStatement(std::string_view strConnect, const char* szKey, std::string& strWhy);
// The first row of a query on an ODBC session, its columns as texts (NULL
// as empty); false when it fails or a value is longer than 2 KB.
bool OdbcFirstRow(SQLHDBC hdbc, const char* szSql, std::vector<std::string>& arrValues);

// The bulk session for a destination's connection (not yet open), or null
// where its database has none the program speaks. strConnect stays in
// memory only.
std::shared_ptr<CBulkSession> MakeBulkSession(const _CONNECT_INFO& info, std::string strConnect);

}  // namespace koldar
