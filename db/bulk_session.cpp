/*
 * Helpers that decide whether a bulk session can be made like a run's ODBC login, plus the factory
 * that picks the bulk writer for a destination. LoginValue looks a key up first in the connection
 * string, then in the DSN's odbc.ini entries. LoginSpeaksUtf8 and LoginHasNoSessionStatement build
 * on it and give a reason when a bulk session cannot match the login. OdbcFirstRow reads one row
 * as texts. MakeBulkSession returns the PostgreSQL COPY writer, the MariaDB writer, or null.
 */
#include "db/bulk_session.h"

#include <odbcinst.h>
#include <sqlext.h>

#include "db/connect_info.h"
#include "db/diagnostics.h"
#include "db/maria_bulk.h"
#include "db/odbc_handles.h"
#include "db/pg_copy.h"
#include "db/text_edge.h"

namespace koldar {

// Every name is tried in the connection string before any is looked up under the DSN, so a
// connection-string value wins over an odbc.ini one.
std::optional<std::string> LoginValue(std::string_view strConnect, std::initializer_list<const char*> arrNames) {
    for (const char* szName : arrNames)
        if (auto value = ConnectionAttribute(strConnect, szName)) return value;
    const auto dsn = ConnectionAttribute(strConnect, "DSN");
    if (!dsn || dsn->empty()) return std::nullopt;
    for (const char* szName : arrNames) {
        // A default no entry has tells a missing entry from an empty one.
        char szValue[4096] = {};
        const int n = SQLGetPrivateProfileString(dsn->c_str(), szName, "\x01", szValue, sizeof szValue, "odbc.ini");
        if (n >= 0 && std::string_view(szValue) != "\x01") return std::string(szValue);
    }
    return std::nullopt;
}

bool LoginSpeaksUtf8(std::string_view strConnect, std::string& strWhy) {
    const auto charset = ConnectionAttribute(strConnect, kTextCharsetAttribute);
    // With no TextCharset attribute the texts count as UTF-8; a charset that cannot be opened
    // counts as not UTF-8.
    if (!charset) return true;
    CCharset set;
    std::string strIgnored;
    if (set.Open(*charset, strIgnored) && set.IsUtf8()) return true;
    strWhy = "тексты соединения не в UTF-8 (TextCharset)";
    return false;
}

bool LoginHasNoSessionStatement(std::string_view strConnect, const char* szKey, std::string& strWhy) {
    const auto value = LoginValue(strConnect, {szKey});
    // A key that is absent or empty means the login sets no session statement.
    if (!value || value->empty()) return true;
    strWhy = std::string("соединение задает свои настройки сеанса (") + szKey + ")";
    return false;
}

bool OdbcFirstRow(SQLHDBC hdbc, const char* szSql, std::vector<std::string>& arrValues) {
    CStmtHandle h;
    if (!h.Allocate(hdbc) ||
        !SQL_SUCCEEDED(SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(szSql)), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLFetch(h.Get())))
        return false;
    // The size of arrValues on entry sets how many columns are read; later columns are ignored.
    for (size_t i = 0; i < arrValues.size(); ++i) {
        char szValue[2048] = {};
        SQLLEN nInd = 0;
        if (!SQL_SUCCEEDED(
                SQLGetData(h.Get(), static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, szValue, sizeof szValue, &nInd)) ||
            nInd >= static_cast<SQLLEN>(sizeof szValue))
            return false;
        arrValues[i] = nInd == SQL_NULL_DATA ? std::string() : std::string(szValue);
    }
    return true;
}

std::shared_ptr<CBulkSession> MakeBulkSession(const _CONNECT_INFO& info, std::string strConnect) {
    if (info.traits.kind == DbmsKind::PostgreSQL) return std::make_shared<CPgBulkSession>(std::move(strConnect));
    // MariaDB's bulk execution; MySQL's servers have none.
    if (info.traits.kind == DbmsKind::MySQL &&
        (info.strDbmsName == "MariaDB" || info.strDbmsVer.find("MariaDB") != std::string::npos))
        return std::make_shared<CMariaBulkSession>(std::move(strConnect));
    return nullptr;
}

}  // namespace koldar
