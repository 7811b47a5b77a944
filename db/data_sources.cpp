#include "db/data_sources.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include "db/odbc_handles.h"

namespace koldar {

std::vector<std::string> ListDataSources() {
    std::vector<std::string> arrNames;
    SQLHENV h = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) return arrNames;
    CEnvHandle henv(h);
    // The connections of the program use ODBC 2 environments; the list does too.
    SQLSetEnvAttr(henv.Get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);

    SQLCHAR szName[kMaxDsnName + 1];
    SQLCHAR szDescription[512];
    for (;;) {
        SQLSMALLINT nName = 0, nDescription = 0;
        const SQLRETURN rc = SQLDataSources(henv.Get(), SQL_FETCH_NEXT, szName, sizeof(szName), &nName, szDescription,
                                            sizeof(szDescription), &nDescription);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        // A name longer than the buffer comes back cut, its length the full one.
        const size_t nLength = std::min<size_t>(nName < 0 ? 0 : static_cast<size_t>(nName), kMaxDsnName);
        arrNames.emplace_back(reinterpret_cast<const char*>(szName), nLength);
    }
    return arrNames;
}

}  // namespace koldar
