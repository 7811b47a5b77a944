// A move-only owner of one ODBC statement handle. The job object keeps one
// per long-lived statement; it is allocated on first use and freed (closed,
// unbound, reset, dropped) when released or destroyed.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <utility>
#include <vector>

#include "db/binding.h"

namespace koldar {

class StmtHandle {
public:
    StmtHandle() = default;
    ~StmtHandle() { Release(); }
    StmtHandle(const StmtHandle&) = delete;
    StmtHandle& operator=(const StmtHandle&) = delete;
    StmtHandle(StmtHandle&& other) noexcept
        : h_(other.h_),
          strPrepared_(std::move(other.strPrepared_)),
          strBound_(std::move(other.strBound_)),
          bound_(std::move(other.bound_)) {
        other.h_ = SQL_NULL_HSTMT;
        other.ForgetColumns();
    }
    StmtHandle& operator=(StmtHandle&& other) noexcept {
        if (this != &other) {
            Release();
            h_ = other.h_;
            strPrepared_ = std::move(other.strPrepared_);
            strBound_ = std::move(other.strBound_);
            bound_ = std::move(other.bound_);
            other.h_ = SQL_NULL_HSTMT;
            other.ForgetColumns();
        }
        return *this;
    }

    SQLHSTMT get() const { return h_; }
    explicit operator bool() const { return h_ != SQL_NULL_HSTMT; }

    // Allocates the handle on `hdbc` when it does not exist yet.
    bool Allocate(SQLHDBC hdbc) {
        if (h_ != SQL_NULL_HSTMT) return true;
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h);
        if (!SQL_SUCCEEDED(rc)) return false;
        h_ = h;
        return true;
    }

    // Closes the cursor, unbinds the columns and resets the parameters; with
    // `bRelease` also frees the handle.
    void Reset(bool bRelease) {
        if (h_ == SQL_NULL_HSTMT) return;
        SQLFreeStmt(h_, SQL_CLOSE);
        SQLFreeStmt(h_, SQL_UNBIND);
        SQLFreeStmt(h_, SQL_RESET_PARAMS);
        ForgetColumns();
        if (bRelease) {
            SQLFreeHandle(SQL_HANDLE_STMT, h_);
            h_ = SQL_NULL_HSTMT;
            strPrepared_.clear();
        }
    }
    void Release() { Reset(true); }

    // The text last prepared on this handle (SQLPrepare), so that a statement
    // run row after row is prepared once.
    bool IsPrepared(const std::string& strText) const { return !strPrepared_.empty() && strPrepared_ == strText; }
    void SetPrepared(const std::string& strText) { strPrepared_ = strText; }

    // The result columns bound for the select `strText` (BindColumns with a
    // record), so that the select run again can keep them where they are.
    std::vector<ColumnBinding>& BoundColumns() { return bound_; }
    bool ColumnsBoundFor(const std::string& strText) const { return !strBound_.empty() && strBound_ == strText; }
    void SetColumnsBound(const std::string& strText) { strBound_ = strText; }
    void ForgetColumns() {
        strBound_.clear();
        bound_.clear();
    }

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
    std::string strPrepared_;
    std::string strBound_;
    std::vector<ColumnBinding> bound_;
};

}  // namespace koldar
