// The checks of the job sheet that talk to a data source: the leave check
// of the source page (the job's name and queries, each query prepared
// against the source) and the table list of a table page. The connection of
// a page is opened on its first use and kept open until the page goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connect_info.h"
#include "db/connection.h"
#include "editors/grid_checks.h"
#include "profile/model.h"

namespace koldar {

// A page's own connection to a data source, opened lazily (login time-out
// 5 seconds, never a driver prompt) and closed with the object.
class CCheckConnection {
public:
    explicit CCheckConnection(std::string strConnect) : m_strConnect(std::move(strConnect)) {}

    // Opens the connection when it is not open. Failure: strError is the
    // connection string with its password hidden, "\n" and the driver's text.
    bool Open(std::string& strError);
    bool IsOpen() const { return m_connection.IsOpen(); }
    const CDbConnection& Connection() const { return m_connection; }
    // The facts of the open connection (collected once, after opening).
    const _CONNECT_INFO& Info();
    const std::string& ConnectString() const { return m_strConnect; }

private:
    std::string m_strConnect;
    CDbConnection m_connection;
    _CONNECT_INFO m_info;
    bool m_bInfo = false;
};

// The rule of a COPY or COMPLEX job's query (lower case): when it holds
// "select", the select list must begin with "*" (alone or after an alias and
// a dot) and not go on with ","; otherwise error 38.
bool HasMainTableSelect(std::string_view strLowerQuery);

// The check of one query of the source page: the main-table rule (38, the
// check fails); the references (a failure shows its message and the check
// passes without preparing); the prepare on the source: a connection that
// cannot be opened (24) or a statement that cannot be allocated (39) is
// shown and passes; a text the driver refuses fails with the driver's text.
_CHECK_RESULT CheckSourceQuery(std::string_view strQuery, int nSchema, CCheckConnection& source);

// The leave check of the source page: a name (9), a source query (14) that
// passes the query check; for COMPLEX a sub-query (15) that passes it too;
// for the other schemas no sub-query (16). Returns the outcomes to show, in
// order (a query check may pass with a message); the page may be left when
// every one passed. Empty: passed without a word.
std::vector<_CHECK_RESULT> CheckSourcePage(const _KOLDAR_INFO& job, CCheckConnection& source);

// True when every outcome passed.
bool AllPassed(const std::vector<_CHECK_RESULT>& arrResults);

// The tables of the destination for the table drop-down, with the owner
// (the connection's user name when empty). Failure: strError is error 25
// (connection), 39 (statement) or 119 (catalog call).
bool ListDestinationTables(CCheckConnection& destination, std::string_view strOwner,
                           std::vector<std::string>& arrTables, std::string& strError);

}  // namespace koldar
