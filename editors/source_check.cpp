/*
 * Checks a job's source page against a live data source and lists the tables of a destination.
 * CheckSourcePage runs the name and query checks in order and sends each query through
 * CheckSourceQuery, which applies the main-table rule, then the reference check, then a prepare
 * over a CCheckConnection. The connection opens when first needed, and Info collects its facts
 * once per opening. Checks that fail or carry a message are gathered for the page to show, and
 * AllPassed decides whether the page may be left.
 */
#include "editors/source_check.h"

#include "db/catalog.h"
#include "db/prepare_check.h"
#include "errors/errors.h"
#include "profile/sql_text.h"
#include "profile/text.h"

namespace koldar {

bool CCheckConnection::Open(std::string& strError) {
    strError.clear();
    if (m_connection.IsOpen()) return true;
    // A new opening drops the facts collected for any earlier one, so Info gathers them again.
    m_bInfo = false;
    return m_connection.OpenConnection(m_strConnect, strError);
}

const _CONNECT_INFO& CCheckConnection::Info() {
    // While the connection is closed, Info returns the facts it last collected, or the empty ones,
    // unchanged.
    if (!m_bInfo && m_connection.IsOpen()) {
        m_info = _CONNECT_INFO();
        CollectConnectionInfo(m_connection.Handle(), m_info);
        m_info.hdbc = m_connection.Handle();
        m_bInfo = true;
    }
    return m_info;
}

bool HasMainTableSelect(std::string_view strLowerQuery) {
    const size_t nSelect = strLowerQuery.find("select");
    // A query without "select" is not held to the rule.
    if (nSelect == std::string_view::npos) return true;
    std::string strToken;
    // Reading starts just past the six letters of "select". For "select t.* from a" the token is
    // "t", the dot moves on to "*", and the next token "from" passes. "select *, x" fails on the
    // ",".
    std::ptrdiff_t nPos = ReadToken(strLowerQuery, static_cast<std::ptrdiff_t>(nSelect + 6), strToken);
    if (nPos >= 0 && static_cast<size_t>(nPos) < strLowerQuery.size() &&
        strLowerQuery[static_cast<size_t>(nPos)] == '.')
        nPos = ReadToken(strLowerQuery, nPos + 1, strToken);
    if (nPos < 0 || strToken != "*") return false;
    ReadToken(strLowerQuery, nPos, strToken);
    return strToken != ",";
}

_CHECK_RESULT CheckSourceQuery(std::string_view strQuery, int nSchema, CCheckConnection& source) {
    // Only COPY and COMPLEX jobs need the main table's select list to begin with "*".
    if ((nSchema == SCHEMA_COPY || nSchema == SCHEMA_COMPLEX) && !HasMainTableSelect(ToLowerText(strQuery)))
        return CheckFailed(kErrNoMainTable);

    _CHECK_RESULT shown;  // a message to show, the page may still be left
    std::string strError;
    // The driver sees the query as the run will send it (a database that
    // tells capitals apart finds its tables only so), its references
    // made "?".
    std::string strSql(strQuery);
    if (!CheckSqlText(strSql, strError)) {
        shown.strText = strError;
        return shown;
    }
    // Reference or connection trouble is shown to the user but does not keep them on the page.
    if (!source.Open(strError)) {
        shown.nError = kErrSourceConnect;
        shown.strText = GetErrorText(kErrSourceConnect, strError);
        return shown;
    }
    switch (PrepareCheck(source.Connection(), strSql, strError)) {
        case PrepareOutcome::Prepared: return CheckPassed();
        case PrepareOutcome::NoStatement:
            shown.nError = kErrStatementHandle;
            shown.strText = GetErrorText(kErrStatementHandle);
            return shown;
        case PrepareOutcome::Refused: break;
    }
    _CHECK_RESULT refused;
    refused.bPassed = false;
    refused.strText = strError;
    return refused;
}

std::vector<_CHECK_RESULT> CheckSourcePage(const _KOLDAR_INFO& job, CCheckConnection& source) {
    std::vector<_CHECK_RESULT> arrShown;
    // Keeps failures and passed checks that carry a message. The returned flag lets the caller
    // stop after the source query.
    auto add = [&arrShown](_CHECK_RESULT result) {
        const bool bPassed = result.bPassed;
        if (!bPassed || result.HasMessage()) arrShown.push_back(std::move(result));
        return bPassed;
    };
    if (job.strJobName.empty()) return {CheckFailed(kErrEnterTitle)};
    if (job.strSource.empty()) return {CheckFailed(kErrEnterSourceQuery)};
    // What the driver says of a query it refused names that query first.
    auto named = [](_CHECK_RESULT result, const char* szQuery) {
        // Only the driver's own text (code 0) gets the query's label; a coded error keeps its
        // table message.
        if (!result.bPassed && result.nError == 0) result.strText = std::string(szQuery) + "\n" + result.strText;
        return result;
    };
    if (!add(named(CheckSourceQuery(job.strSource, job.nSchema, source), "SQL запрос таблицы источника:")))
        return arrShown;
    if (job.nSchema == SCHEMA_COMPLEX) {
        // The sub-query's outcome is the last one, so its flag is not needed.
        if (job.strSubSQL.empty()) add(CheckFailed(kErrEnterSubSourceQuery));
        else add(named(CheckSourceQuery(job.strSubSQL, job.nSchema, source), "SQL запрос субтаблицы:"));
    } else if (!job.strSubSQL.empty()) {
        add(CheckFailed(kErrSubQueryNotAllowed));
    }
    return arrShown;
}

bool AllPassed(const std::vector<_CHECK_RESULT>& arrResults) {
    // An empty list counts as passed.
    for (const _CHECK_RESULT& result : arrResults)
        if (!result.bPassed) return false;
    return true;
}

bool ListDestinationTables(CCheckConnection& destination, std::string_view strOwner,
                           std::vector<std::string>& arrTables, std::string& strError) {
    // Emptied first, so a failed call leaves no tables from an earlier one.
    arrTables.clear();
    std::string strInner;
    if (!destination.Open(strInner)) {
        strError = GetErrorText(kErrDestConnect, strInner);
        return false;
    }
    return ListTables(destination.Info(), strOwner, arrTables, strError);
}

}  // namespace koldar
