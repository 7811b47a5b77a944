// Owners of the ODBC handles. Every HENV, HDBC and HSTMT of the program has
// exactly one owner of these types; the owner frees the handle in its
// destructor, on every path. The types are move-only.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>
#include <vector>

#include "db/text_edge.h"

namespace koldar {

// One ODBC handle of the kind nHandleType, freed with SQLFreeHandle (a
// statement is closed by the driver when it is freed). A connection handle
// is disconnected first when it was marked connected.
template <SQLSMALLINT nHandleType>
class COdbcHandle {
public:
    COdbcHandle() noexcept = default;
    explicit COdbcHandle(SQLHANDLE h) noexcept : m_h(h) {}
    ~COdbcHandle() { Free(); }

    COdbcHandle(const COdbcHandle&) = delete;
    COdbcHandle& operator=(const COdbcHandle&) = delete;
    COdbcHandle(COdbcHandle&& other) noexcept
        : m_h(std::exchange(other.m_h, nullptr)), m_bConnected(std::exchange(other.m_bConnected, false)) {}
    COdbcHandle& operator=(COdbcHandle&& other) noexcept {
        if (this != &other) {
            Free();
            m_h = std::exchange(other.m_h, nullptr);
            m_bConnected = std::exchange(other.m_bConnected, false);
        }
        return *this;
    }

    SQLHANDLE Get() const noexcept { return m_h; }
    explicit operator bool() const noexcept { return m_h != SQL_NULL_HANDLE; }

    // Connection handles only: whether SQLDisconnect is due before freeing.
    void SetConnected(bool bConnected) noexcept { m_bConnected = bConnected; }
    bool IsConnected() const noexcept { return m_bConnected; }

    void Free() noexcept {
        if (m_h == SQL_NULL_HANDLE) return;
        if (nHandleType == SQL_HANDLE_DBC && m_bConnected && !SQL_SUCCEEDED(SQLDisconnect(m_h))) {
            // A transaction still open (25000) refuses the disconnect, and
            // the connection would stay behind: roll it back and try again.
            SQLEndTran(SQL_HANDLE_DBC, m_h, SQL_ROLLBACK);
            SQLDisconnect(m_h);
        }
        SQLFreeHandle(nHandleType, m_h);
        m_h = SQL_NULL_HANDLE;
        m_bConnected = false;
    }

private:
    SQLHANDLE m_h = nullptr;
    bool m_bConnected = false;
};

using CEnvHandle = COdbcHandle<SQL_HANDLE_ENV>;
using CDbcHandle = COdbcHandle<SQL_HANDLE_DBC>;

// One result column as BindColumns bound it; a column read with SQLGetData
// has no buffer.
struct ColumnBinding {
    SQLPOINTER pBuffer = nullptr;
    SQLSMALLINT nCType = 0;
    SQLLEN nLength = 0;
    SQLLEN* pIndicator = nullptr;
};

// The owner of one statement handle, the only one of the program. Besides
// the handle it remembers the text last prepared on it (a statement run row
// after row is prepared once) and the result columns bound for a select (a
// lookup run again keeps them while they stay where they are). Freeing
// closes the cursor, unbinds, resets the parameters and drops the handle.
class CStmtHandle {
public:
    CStmtHandle() noexcept = default;
    explicit CStmtHandle(SQLHSTMT h) noexcept : m_h(h) {}
    ~CStmtHandle() { Free(); }
    CStmtHandle(const CStmtHandle&) = delete;
    CStmtHandle& operator=(const CStmtHandle&) = delete;
    CStmtHandle(CStmtHandle&& other) noexcept { *this = std::move(other); }
    CStmtHandle& operator=(CStmtHandle&& other) noexcept {
        if (this != &other) {
            Free();
            m_h = std::exchange(other.m_h, nullptr);
            m_strPrepared = std::move(other.m_strPrepared);
            m_strBound = std::move(other.m_strBound);
            m_bound = std::move(other.m_bound);
            other.m_strPrepared.clear();
            other.ForgetColumns();
        }
        return *this;
    }

    SQLHSTMT Get() const noexcept { return m_h; }
    explicit operator bool() const noexcept { return m_h != SQL_NULL_HSTMT; }

    // Allocates the handle on `hdbc` when there is none yet.
    bool Allocate(SQLHDBC hdbc) noexcept {
        if (m_h != SQL_NULL_HSTMT) return true;
        SQLHSTMT h = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h))) return false;
        m_h = h;
        NoteStatement(h, hdbc);
        return true;
    }

    // Closes the cursor, unbinds the columns and resets the parameters; with
    // bRelease the handle is freed too.
    void Reset(bool bRelease) noexcept {
        if (m_h == SQL_NULL_HSTMT) return;
        SQLFreeStmt(m_h, SQL_CLOSE);
        SQLFreeStmt(m_h, SQL_UNBIND);
        SQLFreeStmt(m_h, SQL_RESET_PARAMS);
        ForgetColumns();
        if (bRelease) {
            ForgetStatement(m_h);
            SQLFreeHandle(SQL_HANDLE_STMT, m_h);
            m_h = SQL_NULL_HSTMT;
            m_strPrepared.clear();
        }
    }
    void Free() noexcept { Reset(true); }

    bool IsPrepared(const std::string& strText) const { return !m_strPrepared.empty() && m_strPrepared == strText; }
    void SetPrepared(const std::string& strText) { m_strPrepared = strText; }

    std::vector<ColumnBinding>& BoundColumns() { return m_bound; }
    bool ColumnsBoundFor(const std::string& strText) const { return !m_strBound.empty() && m_strBound == strText; }
    void SetColumnsBound(const std::string& strText) { m_strBound = strText; }
    void ForgetColumns() noexcept {
        m_strBound.clear();
        m_bound.clear();
    }

private:
    SQLHSTMT m_h = SQL_NULL_HSTMT;
    std::string m_strPrepared;
    std::string m_strBound;
    std::vector<ColumnBinding> m_bound;
};

// Allocates a statement on an open connection. On failure hStmt stays empty
// and strError holds the driver's message (may be empty).
bool AllocStatement(SQLHDBC hdbc, CStmtHandle& hStmt, std::string& strError);

}  // namespace koldar
