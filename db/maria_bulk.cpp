/*
 * Writes batches of rows into MariaDB through Connector/C, beside an ODBC connection that must
 * reach the same server, database and user. Open takes the login from the ODBC connection string,
 * opens its own session, copies the ODBC session's time zone and sql_mode into it, compares both
 * sessions' identity and only then turns autocommit off. WriteRows prepares the insert once per
 * distinct text with the session's mark in it, turns the row-major parameters into one array per
 * column, and sends all rows in one array execute. A stop during that execute runs CancelMarked,
 * which finds the statement by its mark from a second session and kills it. Any failure rolls the
 * batch back and returns false.
 */
#include "db/maria_bulk.h"

#include <mysql.h>
#include <sqlext.h>

#include <cstring>
#include <initializer_list>
#include <mutex>
#include <optional>

#include "db/builders.h"
#include "db/diagnostics.h"
#include "db/odbc_handles.h"
#include "db/stop_watch.h"
#include "db/text_edge.h"
#include "values/data_value.h"

namespace koldar {
namespace {

// The value of the first pair whose key is szKey; empty when there is none.
std::string Setting(const std::vector<std::pair<std::string, std::string>>& arr, const char* szKey) {
    for (const auto& [k, v] : arr)
        if (k == szKey) return v;
    return {};
}

// An empty setting becomes null, so Connector/C uses its own default for that argument rather than
// an empty text.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// A Connector/C session with the settings; null with why.
MYSQL* ConnectWith(const std::vector<std::pair<std::string, std::string>>& arr, std::string& strWhy) {
    // mysql_library_init runs once per process, before the first mysql_init, even when several
    // sessions open at the same time.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
    MYSQL* p = mysql_init(nullptr);
    if (!p) {
        strWhy = "mysql_init";
        return nullptr;
    }
    unsigned int nTimeout = 5;
    mysql_options(p, MYSQL_OPT_CONNECT_TIMEOUT, &nTimeout);
    // Texts are bound as MYSQL_TYPE_STRING, so the session must read them as utf8mb4.
    mysql_options(p, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string strKey = Setting(arr, "ssl_key"), strCert = Setting(arr, "ssl_cert"),
                      strCa = Setting(arr, "ssl_ca");
    // SSL is set up only when a key, certificate or CA is given; the parts not given go as null.
    if (!strKey.empty() || !strCert.empty() || !strCa.empty())
        mysql_ssl_set(p, OrNull(strKey), OrNull(strCert), OrNull(strCa), nullptr, nullptr);
    // Any value but empty or "0" turns verification on, so "1" and "yes" both do.
    if (const std::string strVerify = Setting(arr, "ssl_verify"); !strVerify.empty() && strVerify != "0") {
        my_bool bVerify = 1;
        mysql_options(p, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &bVerify);
    }
    const std::string strHost = Setting(arr, "host"), strUser = Setting(arr, "user"),
                      strPassword = Setting(arr, "password"), strDatabase = Setting(arr, "database"),
                      strSocket = Setting(arr, "socket"), strPort = Setting(arr, "port");
    // Reading stops at the first non-digit, and no digit is added once the value has passed 65535:
    // "3306x" gives 3306. An empty port gives 0, Connector/C's default port.
    unsigned int nPort = 0;
    for (char c : strPort) {
        if (c < '0' || c > '9' || nPort > 65535) break;
        nPort = nPort * 10 + static_cast<unsigned int>(c - '0');
    }
    if (!mysql_real_connect(p, OrNull(strHost), OrNull(strUser), strPassword.c_str(), OrNull(strDatabase), nPort,
                            OrNull(strSocket), 0)) {
        // The error is read before mysql_close frees the session.
        strWhy = mysql_error(p);
        mysql_close(p);
        return nullptr;
    }
    return p;
}

// The first row of a query, its columns as texts (NULL as empty).
bool MariaRow(MYSQL* p, const char* szSql, std::vector<std::string>& arrValues) {
    // False on a failed query, on no result set, on no row, or when the column count is not
    // arrValues.size(); arrValues must be sized first (7 for kIdentitySql) and is left as it was
    // on false.
    if (mysql_query(p, szSql) != 0) return false;
    MYSQL_RES* pResult = mysql_store_result(p);
    if (!pResult) return false;
    MYSQL_ROW row = mysql_fetch_row(pResult);
    const bool bOk = row && mysql_num_fields(pResult) == arrValues.size();
    for (size_t i = 0; bOk && i < arrValues.size(); ++i) arrValues[i] = row[i] ? row[i] : "";
    mysql_free_result(pResult);
    return bOk;
}

// What tells two sessions apart (server, database, login), then the
// settings the bulk session takes over from the ODBC one.
constexpr const char* kIdentitySql =
    "select @@hostname, @@port, @@datadir, database(), current_user(), @@session.time_zone, @@session.sql_mode";

// Escaping can double each byte, plus a terminator, hence 2n+1; the buffer is then cut to the
// escaped length, so O'Brien gives 'O\'Brien'. It escapes for the session's character set.
std::string Quoted(MYSQL* p, const std::string& s) {
    std::string strOut(s.size() * 2 + 1, '\0');
    strOut.resize(mysql_real_escape_string(p, strOut.data(), s.c_str(), static_cast<unsigned long>(s.size())));
    return "'" + strOut + "'";
}

// One parameter's values of a batch, column-wise, as Connector/C reads
// them: numbers one after another; texts, binaries, dates and times by
// pointer (and length); every row's indicator.
struct ColumnArray {
    enum_field_types nType = MYSQL_TYPE_NULL;
    // Numbers back to back, FixedSize bytes a row; empty for a column carried by pointer.
    std::vector<char> fixed;
    // One pointer a row, into texts, times or the value's own buffer, all of which must live until
    // the execute.
    std::vector<char*> pointers;
    std::vector<unsigned long> lengths;
    std::vector<char> indicators;
    // Reserved for nRows before it is filled, so emplace_back never moves a text that pointers
    // already points into.
    std::vector<std::string> texts;  // texts made for the batch (UUIDs)
    std::vector<MYSQL_TIME> times;   // dates and times, one a row
};

// Zero for every type carried by pointer; WriteRows relies on that zero to choose between fixed
// and pointers.
size_t FixedSize(enum_field_types nType) {
    switch (nType) {
        case MYSQL_TYPE_TINY: return 1;
        case MYSQL_TYPE_SHORT: return sizeof(short);
        case MYSQL_TYPE_LONG: return sizeof(int);
        case MYSQL_TYPE_LONGLONG: return sizeof(long long);
        case MYSQL_TYPE_FLOAT: return sizeof(float);
        case MYSQL_TYPE_DOUBLE: return sizeof(double);
        default: return 0;
    }
}

// MYSQL_TYPE_NULL for any other C type, and that fails the batch; a GUID goes as its text.
enum_field_types FieldTypeOf(int nCType) {
    switch (nCType) {
        case SQL_C_BIT: return MYSQL_TYPE_TINY;
        case SQL_C_SSHORT: return MYSQL_TYPE_SHORT;
        case SQL_C_SLONG: return MYSQL_TYPE_LONG;
        case SQL_C_SBIGINT: return MYSQL_TYPE_LONGLONG;
        case SQL_C_FLOAT: return MYSQL_TYPE_FLOAT;
        case SQL_C_DOUBLE: return MYSQL_TYPE_DOUBLE;
        case SQL_C_DATE: return MYSQL_TYPE_DATE;
        case SQL_C_TIME: return MYSQL_TYPE_TIME;
        case SQL_C_TIMESTAMP: return MYSQL_TYPE_DATETIME;
        case SQL_C_CHAR:
        case SQL_C_GUID: return MYSQL_TYPE_STRING;
        case SQL_C_BINARY: return MYSQL_TYPE_BLOB;
        default: return MYSQL_TYPE_NULL;
    }
}

// Row r's value into the column's arrays; false for a value the writer
// does not carry exactly (the batch then goes over ODBC).
bool PutValue(ColumnArray& c, size_t r, const CDataValue& v) {
    // A null needs only its indicator, so it never clashes with the column's type.
    if (v.isNull) {
        c.indicators[r] = STMT_INDICATOR_NULL;
        return true;
    }
    // The value's type must be the column's, taken from its first non-null value: an SQL_C_SLONG
    // in a column of SQL_C_SBIGINT fails.
    if (FieldTypeOf(v.type) != c.nType) return false;
    c.indicators[r] = STMT_INDICATOR_NONE;
    // Row r's slot starts at r times the size: with a 4-byte int, row 3 of a LONG column starts at
    // byte 12.
    char* pFixed = c.fixed.empty() ? nullptr : c.fixed.data() + r * FixedSize(c.nType);
    // Fills times[r] and points the row at it; times holds nRows entries and never grows, so the
    // address holds. The fraction is in nanoseconds: 123456000 keeps 123456 microseconds,
    // 123456789 is refused.
    auto time = [&](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s, std::uint32_t nFraction,
                    enum_mysql_timestamp_type kind) {
        // Microseconds are what the server keeps; a finer fraction is not
        // carried here.
        if (nFraction % 1000 != 0) return false;
        MYSQL_TIME& t = c.times[r];
        t = MYSQL_TIME{};
        t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
        t.second_part = nFraction / 1000;
        t.time_type = kind;
        c.pointers[r] = reinterpret_cast<char*>(&t);
        c.lengths[r] = sizeof t;
        return true;
    };
    switch (v.type) {
        case SQL_C_BIT: *pFixed = static_cast<char>(v.bitValue != 0); return true;
        case SQL_C_SSHORT: std::memcpy(pFixed, &v.shortValue, sizeof v.shortValue); return true;
        case SQL_C_SLONG: std::memcpy(pFixed, &v.longValue, sizeof v.longValue); return true;
        case SQL_C_SBIGINT: std::memcpy(pFixed, &v.bigintValue, sizeof v.bigintValue); return true;
        case SQL_C_FLOAT: std::memcpy(pFixed, &v.floatValue, sizeof v.floatValue); return true;
        case SQL_C_DOUBLE: std::memcpy(pFixed, &v.doubleValue, sizeof v.doubleValue); return true;
        case SQL_C_DATE:
            // A year of 0 or less is refused before the lambda runs.
            return v.date.year > 0 &&
                   time(static_cast<unsigned>(v.date.year), v.date.month, v.date.day, 0, 0, 0, 0, MYSQL_TIMESTAMP_DATE);
        case SQL_C_TIME:
            return time(0, 0, 0, v.time.hour, v.time.minute, v.time.second, v.timeFraction, MYSQL_TIMESTAMP_TIME);
        case SQL_C_TIMESTAMP: {
            const TIMESTAMP_STRUCT& ts = v.timestamp;
            return ts.year > 0 && time(static_cast<unsigned>(ts.year), ts.month, ts.day, ts.hour, ts.minute, ts.second,
                                       ts.fraction, MYSQL_TIMESTAMP_DATETIME);
        }
        case SQL_C_GUID: {
            std::string& s = c.texts.emplace_back(GuidText(v.guidValue));
            c.pointers[r] = s.data();
            c.lengths[r] = static_cast<unsigned long>(s.size());
            return true;
        }
        case SQL_C_CHAR: {
            // A null text goes as an empty one, not as NULL; a text ends at its first NUL or at
            // v.length, whichever comes first.
            const char* p = v.GetText();
            c.pointers[r] = const_cast<char*>(p ? p : "");
            c.lengths[r] = p ? static_cast<unsigned long>(strnlen(p, v.length)) : 0;
            return true;
        }
        case SQL_C_BINARY:
            // The value's own buffer is bound, so it must outlive the execute.
            c.pointers[r] = static_cast<char*>(v.buffer);
            c.lengths[r] = v.length;
            return true;
        default: return false;
    }
}

}  // namespace

// A connection string with a session statement (INITSTMT) is refused, as the bulk session would
// not run it. Empty values are not added, so Setting gives empty for them as for absent ones.
bool MariaLoginSettings(std::string_view strConnect, std::vector<std::pair<std::string, std::string>>& arrSettings,
                        std::string& strWhy) {
    arrSettings.clear();
    if (!LoginHasNoSessionStatement(strConnect, "INITSTMT", strWhy) || !LoginSpeaksUtf8(strConnect, strWhy))
        return false;
    auto add = [&](const char* szKey, std::initializer_list<const char*> arrNames) {
        if (auto value = LoginValue(strConnect, arrNames); value && !value->empty())
            arrSettings.emplace_back(szKey, *value);
    };
    add("host", {"SERVER", "Server"});
    add("port", {"PORT", "Port"});
    add("socket", {"SOCKET", "Socket"});
    add("database", {"DATABASE", "Database", "DB"});
    add("user", {"UID", "USER", "User"});
    add("password", {"PWD", "PASSWORD", "Password"});
    add("ssl_key", {"SSLKEY"});
    add("ssl_cert", {"SSLCERT"});
    add("ssl_ca", {"SSLCA"});
    add("ssl_verify", {"SSLVERIFY"});
    return true;
}

// The mark is made once per session; every prepared insert carries it, and CancelMarked finds the
// running statement by it.
CMariaBulkSession::CMariaBulkSession(std::string strConnect)
    : m_strConnect(std::move(strConnect)), m_strMark(NewStopMark()) {}

CMariaBulkSession::~CMariaBulkSession() { Close(); }

// Can run twice: each handle is nulled after its close, and the statement is closed before its
// connection.
void CMariaBulkSession::Close() {
    if (m_pStmt) mysql_stmt_close(m_pStmt);
    m_pStmt = nullptr;
    m_strPrepared.clear();
    if (m_pConn) mysql_close(m_pConn);
    m_pConn = nullptr;
}

// The steps run in this order: the ODBC identity is read first, then the own session is opened,
// given the ODBC time zone and sql_mode, and all seven values are compared, so a different server,
// database, user, zone or mode fails.
bool CMariaBulkSession::Open(SQLHDBC hdbc, std::string& strWhy) {
    Close();
    if (!MariaLoginSettings(m_strConnect, m_arrSettings, strWhy)) return false;
    std::vector<std::string> arrOdbc(7), arrOwn(7);
    if (!OdbcFirstRow(hdbc, kIdentitySql, arrOdbc)) {
        strWhy = "сеанс ODBC не сообщил свои настройки";
        return false;
    }
    m_pConn = ConnectWith(m_arrSettings, strWhy);
    if (!m_pConn) {
        // A Connector/C error may quote the login, so passwords from the connection string are
        // hidden.
        strWhy = HidePasswords(strWhy, m_strConnect);
        return false;
    }
    const std::string strSet = "set time_zone = " + Quoted(m_pConn, arrOdbc[5]) +
                               ", sql_mode = " + Quoted(m_pConn, arrOdbc[6]);
    if (mysql_query(m_pConn, strSet.c_str()) != 0 || !MariaRow(m_pConn, kIdentitySql, arrOwn) || arrOwn != arrOdbc) {
        strWhy = "сеанс MariaDB ведет не к тому серверу, базе или пользователю, что сеанс ODBC";
        Close();
        return false;
    }
    // With autocommit off, each batch of WriteRows is committed or rolled back whole.
    mysql_autocommit(m_pConn, 0);
    // The string is cleared only after success, so a failed Open can be tried again.
    m_strConnect.clear();
    return true;
}

// Empty when BuildInsert fails; the parameter list it builds is dropped.
std::string CMariaBulkSession::StatementFor(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                                            const DataSourceTraits* pTraits) const {
    std::string strSql;
    std::vector<_FLD_INFO> arrParams;
    std::string strError;
    if (!BuildInsert(strTable, arrColumns, false, strSql, arrParams, strError, pTraits)) return {};
    return strSql;
}

// Runs from a session of its own, since the writing one waits in its execute. Only all-digit ids
// go into the kill text, every matching query is killed, and each failure is ignored.
void CMariaBulkSession::CancelMarked() const {
    std::string strWhy;
    MYSQL* p = ConnectWith(m_arrSettings, strWhy);
    if (!p) return;
    const std::string strFind = FindMarkedOnMariaSql(m_strMark, true);
    std::vector<std::string> arrIds;
    if (mysql_query(p, strFind.c_str()) == 0) {
        if (MYSQL_RES* pResult = mysql_store_result(p)) {
            while (MYSQL_ROW row = mysql_fetch_row(pResult))
                if (row[0] && std::strspn(row[0], "0123456789") == std::strlen(row[0])) arrIds.emplace_back(row[0]);
            mysql_free_result(pResult);
        }
    }
    for (const std::string& strId : arrIds) mysql_query(p, ("kill query id " + strId).c_str());
    mysql_close(p);
}

// params are row-major: row r, column k is at r*nColumns+k, so with 3 columns row 2, column 1 is
// at 7; params must hold nRows*nColumns entries.
bool CMariaBulkSession::WriteRows(const std::string& strInsert, std::span<const _FLD_INFO> params, size_t nColumns,
                                  size_t nRows, std::string& strError) {
    strError.clear();
    if (!m_pConn) {
        strError = "нет соединения MariaDB";
        return false;
    }
    // The first error is kept, and every failure rolls back what the session has not committed.
    auto fail = [&](std::string strWhy) {
        if (strError.empty()) strError = std::move(strWhy);
        mysql_rollback(m_pConn);
        return false;
    };
    if (StopSeen()) return fail("Выполнение прервано");
    if (nRows == 0) return true;
    // A different text closes the old statement and prepares anew; m_strPrepared is cleared first
    // so a failed prepare is retried on the next call.
    if (strInsert != m_strPrepared) {
        if (m_pStmt) mysql_stmt_close(m_pStmt);
        m_strPrepared.clear();
        m_pStmt = mysql_stmt_init(m_pConn);
        const std::string strMarked = WithMark(strInsert, m_strMark);
        if (!m_pStmt || mysql_stmt_prepare(m_pStmt, strMarked.c_str(), strMarked.size()) != 0)
            return fail(m_pStmt ? mysql_stmt_error(m_pStmt) : mysql_error(m_pConn));
        m_strPrepared = strInsert;
    }
    // Each column's type is its first value's; a column whose values are
    // of several types goes over ODBC.
    std::vector<ColumnArray> arrColumns(nColumns);
    for (size_t k = 0; k < nColumns; ++k) {
        ColumnArray& c = arrColumns[k];
        // A column whose every value is null binds as text with every indicator NULL.
        c.nType = MYSQL_TYPE_STRING;
        for (size_t r = 0; r < nRows; ++r) {
            const CDataValue& v = params[r * nColumns + k].value;
            if (!v.isNull) {
                c.nType = FieldTypeOf(v.type);
                break;
            }
        }
        if (c.nType == MYSQL_TYPE_NULL) return fail("unknown value type");
        if (const size_t nSize = FixedSize(c.nType)) {
            c.fixed.assign(nRows * nSize, '\0');
        } else {
            c.pointers.assign(nRows, nullptr);
            c.lengths.assign(nRows, 0);
            if (c.nType == MYSQL_TYPE_DATE || c.nType == MYSQL_TYPE_TIME || c.nType == MYSQL_TYPE_DATETIME)
                c.times.assign(nRows, MYSQL_TIME{});
        }
        c.indicators.assign(nRows, STMT_INDICATOR_NONE);
        // The reserve is what keeps the GUID texts' pointers valid (see texts).
        c.texts.reserve(nRows);
        for (size_t r = 0; r < nRows; ++r)
            if (!PutValue(c, r, params[r * nColumns + k].value)) return fail("unknown value type");
    }
    std::vector<MYSQL_BIND> arrBinds(nColumns);
    for (size_t k = 0; k < nColumns; ++k) {
        ColumnArray& c = arrColumns[k];
        MYSQL_BIND& b = arrBinds[k];
        // Zeroing leaves every field not set here empty.
        std::memset(&b, 0, sizeof b);
        b.buffer_type = c.nType;
        // A pointer column binds its pointer and length arrays; a fixed column binds its values
        // back to back.
        if (c.fixed.empty()) {
            b.buffer = c.pointers.data();
            b.length = c.lengths.data();
        } else {
            b.buffer = c.fixed.data();
        }
        b.u.indicator = c.indicators.data();
    }
    // One execute sends all nRows rows, each bind reading its arrays column-wise.
    unsigned int nArray = static_cast<unsigned int>(nRows);
    if (mysql_stmt_attr_set(m_pStmt, STMT_ATTR_ARRAY_SIZE, &nArray) != 0 ||
        mysql_stmt_bind_param(m_pStmt, arrBinds.data()) != 0)
        return fail(mysql_stmt_error(m_pStmt));
    // CRunningWork lives only while the execute runs, so a stop then calls CancelMarked.
    bool bExecuted = false;
    {
        // A stop cancels the statement from a session of its own.
        const CRunningWork running([this] { CancelMarked(); });
        bExecuted = mysql_stmt_execute(m_pStmt) == 0;
    }
    if (!bExecuted) return fail(mysql_stmt_error(m_pStmt));
    // A value the server changed on its way in (a session without strict
    // mode cuts a text with a warning) is no row written whole: the batch
    // goes over ODBC, whose rows report each warning.
    if (mysql_warning_count(m_pConn) > 0) return fail("предупреждения сервера");
    // After a stop nothing more is committed.
    if (StopSeen()) return fail("Выполнение прервано");
    // Reached only with no warning and no stop seen.
    if (mysql_commit(m_pConn) != 0) return fail(mysql_error(m_pConn));
    return true;
}

}  // namespace koldar
