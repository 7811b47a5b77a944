/*
 * Allocates a statement handle on a connection into its owner, freeing whatever that owner held
 * first, and records the new handle with NoteStatement.
 */
#include "db/odbc_handles.h"

#include "db/diagnostics.h"

namespace koldar {

bool AllocStatement(SQLHDBC hdbc, CStmtHandle& hStmt, std::string& strError) {
    hStmt.Free();
    if (hdbc == SQL_NULL_HDBC) {
        strError.clear();
        return false;
    }
    SQLHANDLE h = SQL_NULL_HANDLE;
    if (!CheckSql(SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &h), SQL_HANDLE_DBC, hdbc, strError)) return false;
    hStmt = CStmtHandle(h);
    NoteStatement(h, hdbc);
    return true;
}

}  // namespace koldar
