/*
 * Loads rows into PostgreSQL with COPY FROM STDIN over a libpq session of its own.
 * PostgresLoginSettings turns the ODBC connection string into libpq keywords. Open connects with
 * them, copies the ODBC session's search path and zone, and keeps the session only if server start
 * time, database, login, search path and zone then match the ODBC session. WriteRows runs begin,
 * the COPY, rows as tab-separated text from AppendCopyValue, and commit, waiting on each answer
 * through WaitForAnswer so a stop can cancel or drop the session; a failure rolls back.
 */
#include "db/pg_copy.h"

#include <libpq-fe.h>
#include <sqlext.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "db/builders.h"
#include "db/diagnostics.h"
#include "db/odbc_handles.h"
#include "db/stop_watch.h"
#include "db/text_edge.h"
#include "profile/text.h"
#include "values/data_value.h"
#include "values/date_text.h"
#include "values/number_text.h"
#include "values/text_utf8.h"

namespace koldar {
namespace {

// A COPY's rows go to the server in pieces of about this many bytes.
constexpr size_t kCopyPiece = 1 << 20;
// How long after a stop a statement may go on waiting for its answer.
constexpr auto kStopGrace = std::chrono::seconds(2);

// A message of libpq without its line end.
std::string Trimmed(const char* sz) { return std::string(TrimRight(sz ? sz : "")); }

// The COPY text format ends fields at tabs and rows at line ends. So backslash, tab, LF and CR
// become backslash sequences: a value "a<tab>b" is written as "a\tb". Every other byte passes
// unchanged.
void AppendEscapedText(std::string& strOut, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const char c = p[i];
        switch (c) {
            case '\\': strOut += "\\\\"; break;
            case '\t': strOut += "\\t"; break;
            case '\n': strOut += "\\n"; break;
            case '\r': strOut += "\\r"; break;
            default: strOut += c;
        }
    }
}

// A float in the shortest text that reads back as the same number;
// PostgreSQL's words for the values that are no number.
template <typename T>
void AppendReal(std::string& strOut, T value) {
    // std::to_chars would write "nan" or "inf"; PostgreSQL's spellings are written here instead.
    if (std::isnan(value)) {
        strOut += "NaN";
    } else if (std::isinf(value)) {
        strOut += value < 0 ? "-Infinity" : "Infinity";
    } else {
        char sz[64];
        // With no precision given, to_chars writes the shortest form that reads back as the same
        // value. result.ptr marks its end, and no terminator is written.
        const auto result = std::to_chars(sz, sz + sizeof sz, value);
        strOut.append(sz, result.ptr);
    }
}

// What tells two sessions apart: the server (by its start), the database
// and the login; then the settings the native session takes over.
constexpr const char* kIdentitySql =
    "select pg_postmaster_start_time()::text, current_database(), current_user, "
    "current_setting('search_path'), current_setting('TimeZone')";

}  // namespace

bool PostgresLoginSettings(std::string_view strConnect, std::vector<std::pair<std::string, std::string>>& arrSettings,
                           std::string& strWhy) {
    // Cleared first, so a refusal returns no settings.
    arrSettings.clear();
    // A login with its own session statement under either name, or one whose text is not UTF-8, is
    // refused with strWhy set by the check that failed.
    if (!LoginHasNoSessionStatement(strConnect, "ConnSettings", strWhy) ||
        !LoginHasNoSessionStatement(strConnect, "pqopt", strWhy) || !LoginSpeaksUtf8(strConnect, strWhy))
        return false;
    // Each libpq keyword takes the first of its ODBC names that LoginValue finds. An absent or
    // empty value adds nothing, leaving libpq's own default for that keyword.
    auto add = [&](const char* szKeyword, std::initializer_list<const char*> arrNames) {
        if (auto value = LoginValue(strConnect, arrNames); value && !value->empty())
            arrSettings.emplace_back(szKeyword, *value);
    };
    add("host", {"Servername", "Server"});
    add("port", {"Port"});
    add("dbname", {"Database"});
    add("user", {"UID", "Username", "User"});
    add("password", {"PWD", "Password"});
    add("sslmode", {"SSLmode", "SSLMode", "sslmode"});
    // Fixed settings: a 5-second connect time-out, UTF8 texts and the program's application name.
    arrSettings.emplace_back("connect_timeout", "5");
    arrSettings.emplace_back("client_encoding", "UTF8");
    arrSettings.emplace_back("application_name", "koldar");
    return true;
}

// False means the value cannot go into COPY: an unknown C type, or a date or timestamp whose year
// is 0 or less. The text is still appended, and the caller then abandons the COPY.
bool AppendCopyValue(std::string& strOut, const CDataValue& value) {
    if (value.isNull) {
        // "\N" is NULL in COPY text; an empty field would be an empty string.
        strOut += "\\N";
        return true;
    }
    switch (value.type) {
        case SQL_C_CHAR: {
            const char* p = value.GetText();
            // Text is read only up to its first zero byte within length.
            if (p) AppendEscapedText(strOut, p, strnlen(p, value.length));
            return true;
        }
        case SQL_C_SLONG: AppendInteger(strOut, value.longValue); return true;
        case SQL_C_SBIGINT: AppendInteger(strOut, value.bigintValue); return true;
        case SQL_C_SSHORT: AppendInteger(strOut, value.shortValue); return true;
        case SQL_C_BIT: strOut += value.bitValue != 0 ? '1' : '0'; return true;
        case SQL_C_FLOAT: AppendReal(strOut, value.floatValue); return true;
        case SQL_C_DOUBLE: AppendReal(strOut, value.doubleValue); return true;
        case SQL_C_DATE: {
            char sz[32];
            std::snprintf(sz, sizeof sz, "%04d-%02u-%02u", value.date.year, value.date.month, value.date.day);
            strOut += sz;
            return value.date.year > 0;
        }
        case SQL_C_TIME:
            AppendTimeText(strOut, value.time.hour, value.time.minute);
            AppendSecondsText(strOut, value.time.second, value.timeFraction);
            return true;
        case SQL_C_TIMESTAMP: {
            const TIMESTAMP_STRUCT& ts = value.timestamp;
            char sz[32];
            std::snprintf(sz, sizeof sz, "%04d-%02u-%02u ", ts.year, ts.month, ts.day);
            strOut += sz;
            AppendTimeText(strOut, ts.hour, ts.minute);
            AppendSecondsText(strOut, ts.second, ts.fraction);
            return ts.year > 0;
        }
        case SQL_C_BINARY: {
            static const char kHex[] = "0123456789abcdef";
            const auto* p = static_cast<const unsigned char*>(value.buffer);
            // In COPY text "\\x" unescapes to the "\x" of bytea hex input, so bytes 0A FF are
            // written as "\\x0aff".
            strOut += "\\\\x";
            for (std::uint32_t i = 0; p && i < value.length; ++i) {
                strOut += kHex[p[i] >> 4];
                strOut += kHex[p[i] & 0x0F];
            }
            return true;
        }
        case SQL_C_GUID: strOut += GuidText(value.guidValue); return true;
        default: return false;
    }
}

CPgBulkSession::CPgBulkSession(std::string strConnect) : m_strConnect(std::move(strConnect)) {}

CPgBulkSession::~CPgBulkSession() { Close(); }

void CPgBulkSession::Close() {
    // Safe to call again: m_pConn is null after the first call.
    if (m_pConn) PQfinish(m_pConn);
    m_pConn = nullptr;
}

bool CPgBulkSession::Open(SQLHDBC hdbc, std::string& strWhy) {
    // Any earlier session is closed before a new one is made.
    Close();
    std::vector<std::pair<std::string, std::string>> arrSettings;
    if (!PostgresLoginSettings(m_strConnect, arrSettings, strWhy)) return false;
    // The five columns of kIdentitySql as the ODBC session sees them; the last two are then
    // carried over to the new session.
    std::vector<std::string> arrOdbc(5);
    if (!OdbcFirstRow(hdbc, kIdentitySql, arrOdbc)) {
        strWhy = "сеанс ODBC не сообщил свои настройки";
        return false;
    }
    std::vector<const char*> arrKeys, arrValues;
    for (const auto& [strKey, strValue] : arrSettings) {
        arrKeys.push_back(strKey.c_str());
        arrValues.push_back(strValue.c_str());
    }
    // PQconnectdbParams needs both arrays ended by a null pointer. The strings are owned by
    // arrSettings, which outlives the connect.
    arrKeys.push_back(nullptr);
    arrValues.push_back(nullptr);
    {
        // The connect happens within a stop's reach: a stop cannot cut
        // libpq's connect short, but its time-out (5 s) bounds it.
        m_pConn = PQconnectdbParams(arrKeys.data(), arrValues.data(), 0);
    }
    if (!m_pConn || PQstatus(m_pConn) != CONNECTION_OK) {
        // The libpq message may quote the connection, so passwords are hidden from it.
        strWhy = m_pConn ? HidePasswords(Trimmed(PQerrorMessage(m_pConn)), m_strConnect) : "libpq";
        Close();
        return false;
    }
    // The ODBC session's search path and zone, then the check that both
    // sessions are one server, database and login.
    const char* arrParams[2] = {arrOdbc[3].c_str(), arrOdbc[4].c_str()};
    // The values travel as parameters, not inside the SQL text. A false third argument makes each
    // setting last for the session, not just one transaction. DateStyle "ISO, YMD" has the server
    // read dates year first, as AppendCopyValue writes them.
    PGresult* pSet = PQexecParams(m_pConn,
                                  "select set_config('search_path', $1, false), set_config('TimeZone', $2, false), "
                                  "set_config('DateStyle', 'ISO, YMD', false)",
                                  2, nullptr, arrParams, nullptr, nullptr, 0);
    const bool bSet = PQresultStatus(pSet) == PGRES_TUPLES_OK;
    PQclear(pSet);
    PGresult* pIdentity = bSet ? PQexec(m_pConn, kIdentitySql) : nullptr;
    bool bSame = pIdentity && PQresultStatus(pIdentity) == PGRES_TUPLES_OK && PQntuples(pIdentity) == 1;
    // All five are compared as text. A different start time means another server even behind the
    // same address.
    for (int i = 0; bSame && i < 5; ++i) bSame = arrOdbc[static_cast<size_t>(i)] == PQgetvalue(pIdentity, 0, i);
    PQclear(pIdentity);
    if (!bSame) {
        strWhy = "сеанс libpq ведет не к тому серверу, базе или пользователю, что сеанс ODBC";
        Close();
        return false;
    }
    m_strConnect.clear();  // no longer needed: the password goes
    return true;
}

// Polls the socket in 100 ms steps while libpq is busy. True means an answer, or the connection's
// failure, is ready to read. False comes from a poll error, or from a session closed after a stop
// outlasted kStopGrace; in that case m_pConn is null for the caller.
bool CPgBulkSession::WaitForAnswer() {
    std::optional<std::chrono::steady_clock::time_point> stopped;
    while (m_pConn && PQisBusy(m_pConn)) {
        if (StopSeen()) {
            const auto now = std::chrono::steady_clock::now();
            if (!stopped) stopped = now;
            // The cancel request has not reached the statement (it waits in
            // a pooler's queue): the session goes, and the server rolls its
            // transaction back.
            if (now - *stopped > kStopGrace) {
                Close();
                return false;
            }
        }
        pollfd socket{PQsocket(m_pConn), POLLIN, 0};
        // A poll cut short by a signal (EINTR) is simply tried again.
        if (poll(&socket, 1, 100) < 0 && errno != EINTR) return false;
        if (!PQconsumeInput(m_pConn)) return true;  // the failure is the answer
    }
    return m_pConn != nullptr;
}

// Null when there is no session, the query could not be sent or the wait failed. PQresultStatus
// reports a null result as a fatal error, so callers treat it as a failure.
PGresult* CPgBulkSession::Exec(const char* szSql) {
    if (!m_pConn || !PQsendQuery(m_pConn, szSql) || !WaitForAnswer()) return nullptr;
    PGresult* pFirst = PQgetResult(m_pConn);
    // A COPY's first result comes back at once, so the caller can send rows. Other results are
    // drained so the connection is free for the next query.
    if (PQresultStatus(pFirst) == PGRES_COPY_IN) return pFirst;
    while (WaitForAnswer())
        if (PGresult* pMore = PQgetResult(m_pConn)) PQclear(pMore);
        else break;
    return pFirst;
}

bool CPgBulkSession::Run(const char* szSql, std::string& strError) {
    PGresult* pResult = Exec(szSql);
    // A commit of a transaction that failed answers "ROLLBACK".
    const bool bOk = PQresultStatus(pResult) == PGRES_COMMAND_OK &&
                     (std::string_view(szSql) != "commit" || std::string_view(PQcmdStatus(pResult)) == "COMMIT");
    if (!bOk) strError = Trimmed(PQresultErrorMessage(pResult));
    // With no result message, the connection's message is used, or the stop text when the session
    // was dropped.
    if (!bOk && strError.empty()) strError = m_pConn ? Trimmed(PQerrorMessage(m_pConn)) : "Выполнение прервано";
    PQclear(pResult);
    return bOk;
}

std::string CPgBulkSession::StatementFor(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                                         const DataSourceTraits* pTraits) const {
    return BuildCopyIn(strTable, arrColumns, pTraits);
}

bool CPgBulkSession::WriteRows(const std::string& strCopySql, std::span<const _FLD_INFO> params, size_t nColumns,
                               size_t nRows, std::string& strError) {
    strError.clear();
    if (!m_pConn || PQstatus(m_pConn) != CONNECTION_OK) {
        strError = "нет соединения libpq";
        return false;
    }
    // A stop cancels what the session runs by the protocol's own request.
    std::shared_ptr<PGcancel> pCancel(PQgetCancel(m_pConn), PQfreeCancel);
    // The lambda holds its own share of the cancel object, and PQcancel is called only when libpq
    // could make one.
    const CRunningWork running([pCancel] {
        char szError[256];
        if (pCancel) PQcancel(pCancel.get(), szError, sizeof szError);
    });
    // Keeps the first error recorded. It rolls back only while the session is alive and inside a
    // transaction.
    auto fail = [&](std::string strWhy) {
        if (strError.empty()) strError = std::move(strWhy);
        if (m_pConn && PQtransactionStatus(m_pConn) != PQTRANS_IDLE) PQclear(Exec("rollback"));
        return false;
    };
    if (StopSeen()) return fail("Выполнение прервано");
    // An empty reason keeps the message Run has already set.
    if (!Run("begin", strError)) return fail({});
    PGresult* pStart = Exec(strCopySql.c_str());
    const bool bCopying = PQresultStatus(pStart) == PGRES_COPY_IN;
    // The COPY's own error is taken before the session checks, so a server refusal is reported
    // rather than the connection's message.
    if (!bCopying) strError = Trimmed(PQresultErrorMessage(pStart));
    PQclear(pStart);
    if (!m_pConn) return fail("Выполнение прервано");
    if (!bCopying) return fail(Trimmed(PQerrorMessage(m_pConn)));

    std::string strPiece;
    // The extra room covers the row that carries a piece past kCopyPiece before it is sent.
    strPiece.reserve(kCopyPiece + 4096);
    bool bSent = true;
    const char* szAbandon = nullptr;
    // params holds the rows one after another: with 3 columns, row 2 column 1 is params[7]. A
    // failed send ends the loop.
    for (size_t r = 0; r < nRows && bSent; ++r) {
        for (size_t k = 0; k < nColumns; ++k) {
            if (k) strPiece += '\t';
            if (!AppendCopyValue(strPiece, params[r * nColumns + k].value)) szAbandon = "unknown value type";
        }
        strPiece += '\n';
        // An unsupported value or a stop ends the loop after the current row's text is built,
        // before it is sent.
        if (szAbandon || StopSeen()) {
            if (!szAbandon) szAbandon = "stopped";
            break;
        }
        if (strPiece.size() >= kCopyPiece) {
            // A piece goes out once it reaches 1 MiB; PQputCopyData returns 1 only when the data
            // was queued.
            bSent = PQputCopyData(m_pConn, strPiece.data(), static_cast<int>(strPiece.size())) == 1;
            strPiece.clear();
        }
    }
    // The last partial piece is sent only when nothing has failed.
    if (bSent && !szAbandon && !strPiece.empty())
        bSent = PQputCopyData(m_pConn, strPiece.data(), static_cast<int>(strPiece.size())) == 1;
    // Abandoned, the COPY fails on the server and takes nothing.
    if (PQputCopyEnd(m_pConn, bSent && !szAbandon ? nullptr : (szAbandon ? szAbandon : "failed")) != 1)
        return fail(Trimmed(PQerrorMessage(m_pConn)));
    bool bCopied = true;
    // Every result after the COPY end must be a completed command; the first error message is
    // kept.
    while (WaitForAnswer()) {
        PGresult* pResult = PQgetResult(m_pConn);
        if (!pResult) break;
        if (PQresultStatus(pResult) != PGRES_COMMAND_OK) {
            bCopied = false;
            if (strError.empty()) strError = Trimmed(PQresultErrorMessage(pResult));
        }
        PQclear(pResult);
    }
    // The session was dropped while waiting after a stop, so there is nothing to roll back.
    if (!m_pConn) return fail("Выполнение прервано");
    if (!bCopied || szAbandon || !bSent) return fail(szAbandon ? szAbandon : Trimmed(PQerrorMessage(m_pConn)));
    // After a stop nothing more is committed.
    if (StopSeen()) return fail("Выполнение прервано");
    // A failed commit keeps Run's message, including the "ROLLBACK" case Run checks for.
    if (!Run("commit", strError)) return fail({});
    return true;
}

}  // namespace koldar
