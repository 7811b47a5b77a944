// Owners of the ODBC handles. Every HENV, HDBC and HSTMT of the program has
// exactly one owner of these types; the owner frees the handle in its
// destructor, on every path. The types are move-only.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>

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
        : m_h(std::exchange(other.m_h, nullptr)),
          m_bConnected(std::exchange(other.m_bConnected, false)) {}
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
using CStmtHandle = COdbcHandle<SQL_HANDLE_STMT>;

// Allocates a statement on an open connection. On failure hStmt stays empty
// and strError holds the driver's message (may be empty).
bool AllocStatement(SQLHDBC hdbc, CStmtHandle& hStmt, std::string& strError);

}  // namespace koldar
