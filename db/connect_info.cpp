#include "db/connect_info.h"

#include <odbcinst.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>

#include "db/diagnostics.h"
#include "db/identifiers.h"
#include "db/keyed_steps.h"
#include "db/odbc_handles.h"
#include "db/stop_watch.h"
#include "profile/text.h"
#include "values/text_utf8.h"

namespace koldar {
namespace {

// The largest message the data source takes (see DataSourceTraits).
size_t MessageLimitOf(SQLHDBC hdbc, DbmsKind kind);

// Splits a 32-bit mask into one flag per listed bit, in the listed order.
void SplitBits(int32_t nMask, std::initializer_list<std::pair<int32_t, bool*>> bits) {
    for (const auto& [nBit, pFlag] : bits) *pFlag = (nMask & nBit) != 0;
}

bool FunctionSupported(SQLHDBC hdbc, SQLUSMALLINT nFunction) {
    SQLUSMALLINT bSupported = SQL_FALSE;
    if (!SQL_SUCCEEDED(SQLGetFunctions(hdbc, nFunction, &bSupported))) return false;
    return bSupported == SQL_TRUE;
}

}  // namespace

std::string GetInfoText(SQLHDBC hdbc, SQLUSMALLINT nInfoType) {
    char szValue[256] = {};
    SQLSMALLINT nLen = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, nInfoType, szValue, 255, &nLen))) return {};
    szValue[255] = '\0';
    return szValue;
}

int16_t GetInfoShort(SQLHDBC hdbc, SQLUSMALLINT nInfoType) {
    SQLUSMALLINT nValue = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, nInfoType, &nValue, sizeof nValue, nullptr))) return 0;
    return static_cast<int16_t>(nValue);
}

int32_t GetInfoLong(SQLHDBC hdbc, SQLUSMALLINT nInfoType) {
    SQLUINTEGER nValue = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, nInfoType, &nValue, sizeof nValue, nullptr))) return 0;
    return static_cast<int32_t>(nValue);
}

bool GetInfoFlag(SQLHDBC hdbc, SQLUSMALLINT nInfoType) { return GetInfoText(hdbc, nInfoType) == "Y"; }

void CollectConnectionInfo(SQLHDBC hdbc, _CONNECT_INFO& i) {
    const SQLHDBC h = hdbc;
    i.strUserName = GetInfoText(h, SQL_USER_NAME);
    i.strDbmsName = GetInfoText(h, SQL_DBMS_NAME);
    i.charset = ConnectionCharset(h);
    i.strDbmsVer = GetInfoText(h, SQL_DBMS_VER);
    i.strDriverName = GetInfoText(h, SQL_DRIVER_NAME);
    i.strDriverVer = GetInfoText(h, SQL_DRIVER_VER);
    i.strOdbcVer = GetInfoText(h, SQL_ODBC_VER);
    i.strDriverOdbcVer = GetInfoText(h, SQL_DRIVER_ODBC_VER);

    i.nOdbcApiConformance = GetInfoShort(h, SQL_ODBC_API_CONFORMANCE);
    i.nOdbcSqlConformance = GetInfoShort(h, SQL_ODBC_SQL_CONFORMANCE);
    i.bOdbcSqlOptIef = GetInfoFlag(h, SQL_ODBC_SQL_OPT_IEF);
    i.nOdbcSagCliConformance = GetInfoShort(h, SQL_ODBC_SAG_CLI_CONFORMANCE);
    i.nActiveConnections = GetInfoShort(h, SQL_ACTIVE_CONNECTIONS);
    i.nActiveStatements = GetInfoShort(h, SQL_ACTIVE_STATEMENTS);
    i.nFileUsage = GetInfoShort(h, SQL_FILE_USAGE);
    i.bMultResultSets = GetInfoFlag(h, SQL_MULT_RESULT_SETS);
    i.bDataSourceReadOnly = GetInfoFlag(h, SQL_DATA_SOURCE_READ_ONLY);
    i.bAccessibleProcedures = GetInfoFlag(h, SQL_ACCESSIBLE_PROCEDURES);
    i.bAccessibleTables = GetInfoFlag(h, SQL_ACCESSIBLE_TABLES);
    i.nMaxBinaryLiteralLen = GetInfoLong(h, SQL_MAX_BINARY_LITERAL_LEN);
    i.nMaxCharLiteralLen = GetInfoLong(h, SQL_MAX_CHAR_LITERAL_LEN);
    i.nMaxColumnNameLen = GetInfoShort(h, SQL_MAX_COLUMN_NAME_LEN);
    i.nMaxColumnsInGroupBy = GetInfoShort(h, SQL_MAX_COLUMNS_IN_GROUP_BY);
    i.nMaxColumnsInIndex = GetInfoShort(h, SQL_MAX_COLUMNS_IN_INDEX);
    i.nMaxColumnsInOrderBy = GetInfoShort(h, SQL_MAX_COLUMNS_IN_ORDER_BY);
    i.nMaxColumnsInSelect = GetInfoShort(h, SQL_MAX_COLUMNS_IN_SELECT);
    i.nMaxColumnsInTable = GetInfoShort(h, SQL_MAX_COLUMNS_IN_TABLE);
    i.nMaxCursorNameLen = GetInfoShort(h, SQL_MAX_CURSOR_NAME_LEN);
    i.nMaxIndexSize = GetInfoLong(h, SQL_MAX_INDEX_SIZE);
    i.nMaxOwnerNameLen = GetInfoShort(h, SQL_MAX_OWNER_NAME_LEN);
    i.nMaxProcedureNameLen = GetInfoShort(h, SQL_MAX_PROCEDURE_NAME_LEN);
    i.nMaxQualifierNameLen = GetInfoShort(h, SQL_MAX_QUALIFIER_NAME_LEN);
    i.nMaxRowSize = GetInfoLong(h, SQL_MAX_ROW_SIZE);
    i.bMaxRowSizeIncludesLong = GetInfoFlag(h, SQL_MAX_ROW_SIZE_INCLUDES_LONG);
    i.nMaxStatementLen = GetInfoLong(h, SQL_MAX_STATEMENT_LEN);
    i.nMaxTableNameLen = GetInfoShort(h, SQL_MAX_TABLE_NAME_LEN);
    i.nMaxTablesInSelect = GetInfoShort(h, SQL_MAX_TABLES_IN_SELECT);
    i.nMaxUserNameLen = GetInfoShort(h, SQL_MAX_USER_NAME_LEN);
    SplitBits(GetInfoLong(h, SQL_ALTER_TABLE),
              {{SQL_AT_ADD_COLUMN, &i.bAlterTableAddColumn}, {SQL_AT_DROP_COLUMN, &i.bAlterTableDropColumn}});
    i.bColumnAlias = GetInfoFlag(h, SQL_COLUMN_ALIAS);
    i.nCorrelationName = GetInfoShort(h, SQL_CORRELATION_NAME);
    i.bDescribeParam = FunctionSupported(h, SQL_API_SQLDESCRIBEPARAM);
    i.bProcedureColumns = FunctionSupported(h, SQL_API_SQLPROCEDURECOLUMNS);
    i.bExpressionsInOrderBy = GetInfoFlag(h, SQL_EXPRESSIONS_IN_ORDERBY);
    i.nGroupBy = GetInfoShort(h, SQL_GROUP_BY);
    i.bLikeEscapeClause = GetInfoFlag(h, SQL_LIKE_ESCAPE_CLAUSE);
    i.bOrderByColumnsInSelect = GetInfoFlag(h, SQL_ORDER_BY_COLUMNS_IN_SELECT);
    i.strOuterJoins = GetInfoText(h, SQL_OUTER_JOINS);
    SplitBits(GetInfoLong(h, SQL_POSITIONED_STATEMENTS),
              {{1, &i.bPosDelete}, {2, &i.bPosUpdate}, {4, &i.bPosSelectForUpdate}});
    SplitBits(GetInfoLong(h, SQL_SUBQUERIES), {{16, &i.bSubqCorrelated},
                                               {1, &i.bSubqComparison},
                                               {2, &i.bSubqExists},
                                               {4, &i.bSubqIn},
                                               {8, &i.bSubqQuantified}});
    SplitBits(GetInfoLong(h, SQL_UNION), {{1, &i.bUnion}, {2, &i.bUnionAll}});
    i.nTxnCapable = GetInfoShort(h, SQL_TXN_CAPABLE);
    i.nCursorCommitBehavior = GetInfoShort(h, SQL_CURSOR_COMMIT_BEHAVIOR);
    i.nCursorRollbackBehavior = GetInfoShort(h, SQL_CURSOR_ROLLBACK_BEHAVIOR);
    SplitBits(
        GetInfoLong(h, SQL_TXN_ISOLATION_OPTION),
        {{2, &i.bTxnReadCommitted}, {1, &i.bTxnReadUncommitted}, {4, &i.bTxnRepeatableRead}, {8, &i.bTxnSerializable}});
    i.nDefaultTxnIsolation = GetInfoLong(h, SQL_DEFAULT_TXN_ISOLATION);
    i.bMultipleActiveTxn = GetInfoFlag(h, SQL_MULTIPLE_ACTIVE_TXN);
    SplitBits(GetInfoLong(h, SQL_BOOKMARK_PERSISTENCE), {{1, &i.bBpClose},
                                                         {2, &i.bBpDelete},
                                                         {4, &i.bBpDrop},
                                                         {64, &i.bBpScroll},
                                                         {8, &i.bBpTransaction},
                                                         {16, &i.bBpUpdate},
                                                         {32, &i.bBpOtherHstmt}});
    SplitBits(GetInfoLong(h, SQL_LOCK_TYPES), {{1, &i.bLckNoChange}, {2, &i.bLckExclusive}, {4, &i.bLckUnlock}});
    SplitBits(GetInfoLong(h, SQL_STATIC_SENSITIVITY), {{1, &i.bSsAdditions}, {2, &i.bSsDeletions}, {4, &i.bSsUpdates}});
    i.bNeedLongDataLen = GetInfoFlag(h, SQL_NEED_LONG_DATA_LEN);
    i.nNonNullableColumns = GetInfoShort(h, SQL_NON_NULLABLE_COLUMNS);
    i.nConcatNullBehavior = GetInfoShort(h, SQL_CONCAT_NULL_BEHAVIOR);
    i.nNullCollation = GetInfoShort(h, SQL_NULL_COLLATION);
    i.bProcedures = GetInfoFlag(h, SQL_PROCEDURES);
    i.bRowUpdates = GetInfoFlag(h, SQL_ROW_UPDATES);
    SplitBits(GetInfoLong(h, SQL_FETCH_DIRECTION), {{1, &i.bFdNext},
                                                    {2, &i.bFdFirst},
                                                    {4, &i.bFdLast},
                                                    {8, &i.bFdPrior},
                                                    {16, &i.bFdAbsolute},
                                                    {32, &i.bFdRelative},
                                                    {128, &i.bFdBookmark}});
    SplitBits(GetInfoLong(h, SQL_GETDATA_EXTENSIONS),
              {{1, &i.bGdAnyColumn}, {2, &i.bGdAnyOrder}, {4, &i.bGdBlock}, {8, &i.bGdBound}});
    SplitBits(
        GetInfoLong(h, SQL_POS_OPERATIONS),
        {{1, &i.bPosPosition}, {2, &i.bPosRefresh}, {4, &i.bPosOpUpdate}, {8, &i.bPosOpDelete}, {16, &i.bPosAdd}});
    SplitBits(GetInfoLong(h, SQL_SCROLL_CONCURRENCY),
              {{1, &i.bScReadOnly}, {2, &i.bScLock}, {4, &i.bScRowVer}, {8, &i.bScValues}});
    SplitBits(
        GetInfoLong(h, SQL_SCROLL_OPTIONS),
        {{1, &i.bSoForwardOnly}, {16, &i.bSoStatic}, {2, &i.bSoKeysetDriven}, {4, &i.bSoDynamic}, {8, &i.bSoMixed}});
    SplitBits(GetInfoLong(h, SQL_OWNER_USAGE), {{1, &i.bOwnerInDml},
                                                {2, &i.bOwnerInProcedureCall},
                                                {4, &i.bOwnerInTableDefinition},
                                                {8, &i.bOwnerInIndexDefinition},
                                                {16, &i.bOwnerInPrivilegeDefinition}});
    SplitBits(GetInfoLong(h, SQL_QUALIFIER_USAGE), {{1, &i.bQualifierInDml},
                                                    {2, &i.bQualifierInProcedureCall},
                                                    {4, &i.bQualifierInTableDefinition},
                                                    {8, &i.bQualifierInIndexDefinition},
                                                    {16, &i.bQualifierInPrivilegeDefinition}});

    LoadTypeInfo(h, i.arrTypes);
    i.traits = TraitsFor(h, i.strDbmsName, i.bQualifierInTableDefinition);
}

DataSourceTraits TraitsFor(SQLHDBC hdbc, std::string_view strDbmsName, bool bQualifiedTables) {
    DataSourceTraits t;
    if (strDbmsName == "SQLite") {
        t.kind = DbmsKind::SQLite;
        t.bLooseTypes = true;
        t.bValuesJoinLookup = true;
        t.bWriteAhead = false;
        t.bInProcess = true;
        t.bKeepsNameCase = true;
    } else if (strDbmsName == "PostgreSQL") {
        t.kind = DbmsKind::PostgreSQL;
        t.bStrictTypes = true;
        t.bServerCursorScan = true;
        t.bParallelWorkers = true;
    } else if (strDbmsName == "MariaDB" || strDbmsName == "MySQL") {
        t.kind = DbmsKind::MySQL;
        t.bStrictTypes = true;
        t.strFractionSuffix = "(6)";
        t.bHoldsWholeResult = true;
        t.bKeepsNameCase = true;
        // Without strict mode a value out of a column's range is clipped
        // (70000 into a smallint becomes 32767) and a long text cut, with a
        // warning at most; a non-transactional table even in the default mode.
        t.strStrictSession = "set session sql_mode = concat_ws(',', @@session.sql_mode, 'STRICT_ALL_TABLES')";
    }
    t.strQuote = GetInfoText(hdbc, SQL_IDENTIFIER_QUOTE_CHAR);
    {
        std::vector<char> keywords(32000);
        SQLSMALLINT nLength = 0;
        if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, SQL_KEYWORDS, keywords.data(),
                                      static_cast<SQLSMALLINT>(keywords.size() - 1), &nLength)))
            keywords[0] = 0;
        t.arrReserved = ReservedWords(keywords.data());
    }
    if (bQualifiedTables && t.kind != DbmsKind::Other) {
        // The driver names the connection's database as its current catalog.
        SQLCHAR szCatalog[256] = {};
        SQLINTEGER nLength = 0;
        if (SQL_SUCCEEDED(
                SQLGetConnectAttr(hdbc, SQL_ATTR_CURRENT_CATALOG, szCatalog, sizeof szCatalog - 1, &nLength)) &&
            nLength > 0 && static_cast<size_t>(nLength) < sizeof szCatalog)
            t.strCatalog.assign(reinterpret_cast<const char*>(szCatalog), static_cast<size_t>(nLength));
    }
    t.nMessageLimit = MessageLimitOf(hdbc, t.kind);
    return t;
}

void LoadTypeInfo(SQLHDBC hdbc, TypeInfoList& arrTypes) {
    arrTypes.clear();
    if (!FunctionSupported(hdbc, SQL_API_SQLGETTYPEINFO)) return;
    CStmtHandle hStmt;
    std::string strError;
    if (!AllocStatement(hdbc, hStmt, strError)) return;
    SQLHSTMT h = hStmt.Get();
    if (!SQL_SUCCEEDED(SQLGetTypeInfo(h, SQL_ALL_TYPES))) return;

    char szTypeName[101], szLocalName[101], szCreateParams[101], szPrefix[11], szSuffix[11];
    SQLINTEGER nColumnSize = 0;
    SQLSMALLINT nDataType = 0, nNullable = 0, nCaseSensitive = 0, nSearchable = 0, nUnsigned = 0, nFixedPrecScale = 0,
                nAutoUnique = 0, nMinScale = 0, nMaxScale = 0;
    SQLLEN ind[16] = {};
    SQLBindCol(h, 1, SQL_C_CHAR, szTypeName, 100, &ind[1]);
    SQLBindCol(h, 2, SQL_C_SSHORT, &nDataType, 0, &ind[2]);
    SQLBindCol(h, 3, SQL_C_SLONG, &nColumnSize, 0, &ind[3]);
    SQLBindCol(h, 4, SQL_C_CHAR, szPrefix, 10, &ind[4]);
    SQLBindCol(h, 5, SQL_C_CHAR, szSuffix, 10, &ind[5]);
    SQLBindCol(h, 6, SQL_C_CHAR, szCreateParams, 100, &ind[6]);
    SQLBindCol(h, 7, SQL_C_SSHORT, &nNullable, 0, &ind[7]);
    SQLBindCol(h, 8, SQL_C_SSHORT, &nCaseSensitive, 0, &ind[8]);
    SQLBindCol(h, 9, SQL_C_SSHORT, &nSearchable, 0, &ind[9]);
    SQLBindCol(h, 10, SQL_C_SSHORT, &nUnsigned, 0, &ind[10]);
    SQLBindCol(h, 11, SQL_C_SSHORT, &nFixedPrecScale, 0, &ind[11]);
    SQLBindCol(h, 12, SQL_C_SSHORT, &nAutoUnique, 0, &ind[12]);
    SQLBindCol(h, 13, SQL_C_CHAR, szLocalName, 100, &ind[13]);
    SQLBindCol(h, 14, SQL_C_SSHORT, &nMinScale, 0, &ind[14]);
    SQLBindCol(h, 15, SQL_C_SSHORT, &nMaxScale, 0, &ind[15]);

    // A column that is NULL in a row leaves its buffer alone: clear them all first.
    auto clear = [&]() {
        szTypeName[0] = szLocalName[0] = szCreateParams[0] = szPrefix[0] = szSuffix[0] = '\0';
        nColumnSize = 0;
        nDataType = nNullable = nCaseSensitive = nSearchable = nUnsigned = nFixedPrecScale = nAutoUnique = nMinScale =
            nMaxScale = 0;
    };
    clear();
    while (SQLFetch(h) == SQL_SUCCESS) {
        _TYPE_INFO t;
        t.strTypeName = szTypeName;
        t.strLocalTypeName = szLocalName;
        t.strLiteralPrefix = szPrefix;
        t.strLiteralSuffix = szSuffix;
        t.strCreateParams = szCreateParams;
        t.nSearchable = nSearchable;
        t.nDataType = static_cast<SQLSMALLINT>(NarrowTextType(nDataType));
        t.nMinScale = nMinScale;
        t.nMaxScale = nMaxScale;
        t.nColumnSize = nColumnSize;
        t.bNullable = nNullable == 1;
        t.bCaseSensitive = nCaseSensitive == 1;
        t.bUnsigned = nUnsigned == 1;
        t.bFixedPrecScale = nFixedPrecScale == 1;
        t.bAutoIncrement = nAutoUnique == 1;
        arrTypes.push_back(std::move(t));
        clear();
    }
    SQLFreeStmt(h, SQL_UNBIND);
}

std::string SessionStatementFor(std::string_view strDbmsName) {
    if (strDbmsName == "Oracle") return "alter session set nls_date_format='dd.mm.yyyy'";
    if (strDbmsName == "MS SQL") return "set dateformat dmy";
    // Amounts of money are read as their text: in the C locale's form
    // whatever the server's own locale.
    if (strDbmsName == "PostgreSQL") return "set lc_monetary = 'C'";
    return {};
}

bool ApplySessionSettings(CDbConnection& connection, const _CONNECT_INFO& info, std::string& strError) {
    if (!info.traits.strStrictSession.empty() && !connection.ExecuteStatement(info.traits.strStrictSession, strError))
        return false;
    std::string strSql = SessionStatementFor(info.strDbmsName);
    if (strSql.empty()) return true;
    return connection.ExecuteStatement(strSql, strError);
}

namespace {

std::string ResolvedPath(const std::string& strPath) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(strPath, ec);
    return ec ? strPath : p.string();
}

// The database a connection string names: its "Database", or that of the
// data source it names (odbc.ini, the user's and the system's).
std::optional<std::string> DatabaseOf(std::string_view strConnect) {
    auto db = ConnectionAttribute(strConnect, "Database");
    if (db && !db->empty()) return db;
    const auto dsn = ConnectionAttribute(strConnect, "DSN");
    if (!dsn || dsn->empty()) return std::nullopt;
    char szDatabase[4096] = {};
    const int n = SQLGetPrivateProfileString(dsn->c_str(), "Database", "", szDatabase, sizeof szDatabase, "odbc.ini");
    if (n <= 0 || szDatabase[0] == '\0') return std::nullopt;
    return std::string(szDatabase);
}

}  // namespace

bool SameDatabaseFile(const std::string& strPath, const std::string& strOther) {
    // One file under two names (a hard link, a symbolic link, another
    // spelling of the path) is one file by its identity; a file that does
    // not exist yet is known by its resolved path only.
    struct stat a {};
    struct stat b {};
    if (stat(strPath.c_str(), &a) == 0 && stat(strOther.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return ResolvedPath(strPath) == ResolvedPath(strOther);
}

namespace {}  // namespace

std::string StreamingOptions(const _CONNECT_INFO& info, std::string_view strConnect, std::string_view strOther,
                             bool bSource, const std::vector<std::string>& arrSelects) {
    // The destination's large select, the scan of FULL, reads a cursor of
    // its own: its lookups stay fast. The driver's steps are a cursor too,
    // which a select that changes data cannot be read through.
    if (info.traits.kind == DbmsKind::PostgreSQL) {
        if (!bSource || ConnectionAttribute(strConnect, "UseDeclareFetch")) return {};
        for (const std::string& strSelect : arrSelects)
            if (SelectChangesData(strSelect)) return {};
        return "UseDeclareFetch=1;Fetch=1000";
    }
    if (info.traits.kind != DbmsKind::SQLite || ConnectionAttribute(strConnect, "StepAPI")) return {};
    if (!bSource) return "StepAPI=1";
    // Named by a file or by a data source name: the file either way.
    const auto db = DatabaseOf(strConnect);
    if (!db) return {};
    const auto other = DatabaseOf(strOther);
    if (!other) return {};
    return SameDatabaseFile(*db, *other) ? std::string() : "StepAPI=1";
}

void ApplyConnectionChoices(_CONNECT_INFO& info, std::string_view strConnect) {
    if (info.traits.kind != DbmsKind::PostgreSQL) return;
    const auto declare = ConnectionAttribute(strConnect, "UseDeclareFetch");
    if (declare && *declare == "0") info.traits.bServerCursorScan = false;
}

// The SQLite driver's own wait for a lock while the program tries the
// statement again itself (the driver waits about twice as long).
constexpr uint64_t kSqliteBusyStepMs = 100;

std::string LockWaitOptions(const _CONNECT_INFO& info, std::string_view strConnect, uint32_t nSeconds) {
    if (info.traits.kind != DbmsKind::SQLite || ConnectionAttribute(strConnect, "Timeout")) return {};
    // The driver's own busy handler does not hear SQLCancel: it waits only
    // a short step, and the program tries the statement again in such steps
    // for the run's lock wait while no stop is asked (CLockWait). Without a
    // run to do so, the driver waits the whole lock wait itself.
    if (LockWaitRetried()) return "Timeout=" + std::to_string(kSqliteBusyStepMs);
    const uint64_t nMs = nSeconds == 0 ? 0x7fffffffULL : std::min<uint64_t>(nSeconds * 1000ULL, 0x7fffffffULL);
    return "Timeout=" + std::to_string(nMs);
}

std::vector<std::string> LockWaitStatements(std::string_view strDbmsName, uint32_t nSeconds) {
    // 0 is the database's own wait: a lock timeout the login or the server
    // sets stays as it is.
    if (nSeconds == 0) return {};
    if (strDbmsName == "PostgreSQL") {
        // In milliseconds, the server's unit.
        return {"set lock_timeout = " + std::to_string(std::min<uint64_t>(nSeconds * 1000ULL, 0x7fffffffULL))};
    }
    if (strDbmsName == "MySQL" || strDbmsName == "MariaDB") {
        const std::string strSeconds = std::to_string(nSeconds);
        return {"set session innodb_lock_wait_timeout = " + strSeconds,
                "set session lock_wait_timeout = " + strSeconds};
    }
    return {};
}

bool ApplyLockWait(CDbConnection& connection, const _CONNECT_INFO& info, uint32_t nSeconds, std::string& strError) {
    for (const std::string& strSql : LockWaitStatements(info.strDbmsName, nSeconds))
        if (!connection.ExecuteStatement(strSql, strError)) return false;
    return true;
}

namespace {

// The zone a zone file stands for: ".../zoneinfo/Europe/Moscow", or the file
// a link such as /etc/localtime points at (through links of links); empty
// when it says none (a copy of a zone file).
std::string ZoneOfFile(const std::string& strPath) {
    std::filesystem::path file = strPath;
    for (int i = 0; i < 8; ++i) {
        const std::string strFile = file.string();
        const size_t nPos = strFile.find("zoneinfo/");
        if (nPos != std::string::npos) {
            std::string strZone = strFile.substr(nPos + 9);
            for (const char* szSet : {"posix/", "right/"})
                if (strZone.starts_with(szSet)) strZone.erase(0, std::string_view(szSet).size());
            return strZone;
        }
        std::error_code ec;
        const std::filesystem::path link = std::filesystem::read_symlink(file, ec);
        if (ec) return {};
        file = link.is_absolute() ? link : file.parent_path() / link;
    }
    return {};
}

// A zone name as a server is given it: letters, digits and "/_+-" only.
bool IsZoneName(std::string_view strZone) {
    if (strZone.empty()) return false;
    for (char c : strZone)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view("/_+-").find(c) == std::string_view::npos)
            return false;
    return true;
}

// The first line of /etc/timezone, trimmed; empty without one.
std::string ZoneOfTimezoneFile(const std::string& strPath) {
    std::ifstream in(strPath);
    std::string strLine;
    if (!in || !std::getline(in, strLine)) return {};
    const std::string_view strZone = Trim(strLine);
    return IsZoneName(strZone) ? std::string(strZone) : std::string();
}

// This machine's offset from UTC now, as "+03:00".
std::string CurrentOffsetText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    long nOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    char szOffset[48];
    std::snprintf(szOffset, sizeof szOffset, "%c%02ld:%02ld", nOffset < 0 ? '-' : '+', std::labs(nOffset) / 3600,
                  std::labs(nOffset) % 3600 / 60);
    return szOffset;
}

}  // namespace

namespace {

// The months of a winter and of a summer day (15 January, 15 July).
constexpr int kProbeMonths[2] = {1, 7};

// The instants of this machine's local noon on those days of this year, and
// the year. False where the machine cannot tell them.
bool LocalNoons(std::time_t (&arrAt)[2], int& nYear) {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    if (!localtime_r(&now, &t)) return false;
    nYear = t.tm_year + 1900;
    for (int i = 0; i < 2; ++i) {
        std::tm probe{};
        probe.tm_year = t.tm_year;
        probe.tm_mon = kProbeMonths[i] - 1;
        probe.tm_mday = 15;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        arrAt[i] = std::mktime(&probe);
        if (arrAt[i] == static_cast<std::time_t>(-1)) return false;
    }
    return true;
}

// The offset from UTC of this machine's zone in seconds, when it is the same
// in winter and in summer this year.
bool FixedZoneOffset(long& nOffset) {
    std::time_t arrAt[2] = {};
    int nYear = 0;
    if (!LocalNoons(arrAt, nYear)) return false;
    long arrOffsets[2] = {};
    for (int i = 0; i < 2; ++i) {
        std::tm local{};
        if (!localtime_r(&arrAt[i], &local)) return false;
        arrOffsets[i] = local.tm_gmtoff;
    }
    nOffset = arrOffsets[0];
    return arrOffsets[0] == arrOffsets[1];
}

// Whether the session's zone (the server's own) turns this machine's local
// noon of a winter and of a summer day into the same instants as this
// machine does.
bool ServerTellsLocalTime(SQLHDBC hdbc) {
    std::time_t arrLocal[2] = {};
    int nYear = 0;
    if (!LocalNoons(arrLocal, nYear)) return false;
    char szSql[128];
    std::snprintf(szSql, sizeof szSql,
                  "select unix_timestamp('%04d-%02d-15 12:00:00'), unix_timestamp('%04d-%02d-15 12:00:00')", nYear,
                  kProbeMonths[0], nYear, kProbeMonths[1]);
    CStmtHandle h;
    SQLBIGINT arrServer[2] = {};
    SQLLEN arrInd[2] = {};
    if (!h.Allocate(hdbc) || !SQL_SUCCEEDED(SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(szSql), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLBindCol(h.Get(), 1, SQL_C_SBIGINT, &arrServer[0], sizeof arrServer[0], &arrInd[0])) ||
        !SQL_SUCCEEDED(SQLBindCol(h.Get(), 2, SQL_C_SBIGINT, &arrServer[1], sizeof arrServer[1], &arrInd[1])) ||
        !SQL_SUCCEEDED(SQLFetch(h.Get())))
        return false;
    for (int i = 0; i < 2; ++i)
        if (arrInd[i] == SQL_NULL_DATA || arrServer[i] != static_cast<SQLBIGINT>(arrLocal[i])) return false;
    return true;
}

}  // namespace

std::string LocalZoneName(const std::string& strRoot) {
    if (const char* szTz = std::getenv("TZ"); szTz && *szTz) {
        std::string strTz = *szTz == ':' ? std::string(szTz + 1) : std::string(szTz);
        // TZ=:/path is the zone file the C library reads: its name or none,
        // never the system's.
        if (!strTz.empty() && strTz[0] == '/') return ZoneOfFile(strRoot + strTz);
        if (!strTz.empty()) return strTz;
    }
    const std::string strZone = ZoneOfTimezoneFile(strRoot + "/etc/timezone");
    if (!strZone.empty()) return strZone;
    return ZoneOfFile(strRoot + "/etc/localtime");
}

bool ApplySessionZone(CDbConnection& connection, _CONNECT_INFO& info, std::string& strError,
                      const std::string& strRoot) {
    info.strZoneRefusal.clear();
    if (info.traits.kind != DbmsKind::PostgreSQL && info.traits.kind != DbmsKind::MySQL) return true;
    const std::string strZone = LocalZoneName(strRoot);
    if (strZone.empty()) {
        // No name tells this machine's zone: its offset of now does.
        const std::string strOffset = CurrentOffsetText();
        if (info.traits.kind == DbmsKind::PostgreSQL)
            return connection.ExecuteStatement("set time zone interval '" + strOffset + "' hour to minute", strError);
        return connection.ExecuteStatement("set time_zone = '" + strOffset + "'", strError);
    }
    if (!IsZoneName(strZone)) return true;  // anything else is not sent
    if (info.traits.kind == DbmsKind::PostgreSQL)
        return connection.ExecuteStatement("set timezone = '" + strZone + "'", strError);
    // MariaDB's timestamps read and write in the session's zone. A server
    // without the zone tables knows zones by their offsets only: a zone
    // whose offset is the same all the year is given as that offset, and a
    // zone with summer time stays the server's own.
    std::string strIgnored;
    if (connection.ExecuteStatement("set time_zone = '" + strZone + "'", strIgnored)) return true;
    long nOffset = 0;
    if (!FixedZoneOffset(nOffset)) {
        // The server's own zone stays. Where it tells another time than this
        // machine in winter or in summer, its timestamps would arrive
        // shifted by the difference: the rows that carry one fail instead.
        if (ServerTellsLocalTime(connection.Handle())) return true;
        info.strZoneRefusal = "Сервер MariaDB не знает часового пояса " + strZone +
                              " (в нем нет таблиц часовых поясов), а его собственный пояс показывает другое время: "
                              "значения timestamp были бы сдвинуты, строки с ними не переносятся. Загрузите на сервер "
                              "таблицы часовых поясов (mariadb-tzinfo-to-sql) или запустите программу с TZ "
                              "постоянного смещения (например TZ=UTC).";
        return true;
    }
    return connection.ExecuteStatement("set time_zone = '" + CurrentOffsetText() + "'", strError);
}

bool ZoneRefusal(const _CONNECT_INFO& info, const _FLD_INFO& column, std::string& strError) {
    if (info.strZoneRefusal.empty() || NormalizeSqlType(column.nType) != SQL_TIMESTAMP) return false;
    std::string_view strType = column.strTypeName;
    strType = strType.substr(0, strType.find('('));  // "timestamp(6)"
    if (!EqualNoCase(strType, "timestamp")) return false;
    strError = column.strColumn + ": " + info.strZoneRefusal;
    return true;
}

size_t StatementSizeLimit(const _CONNECT_INFO& info) { return info.traits.nMessageLimit; }

namespace {

size_t MessageLimitOf(SQLHDBC hdbc, DbmsKind kind) {
    if (kind == DbmsKind::PostgreSQL) return size_t{1} << 30;
    if (kind == DbmsKind::SQLite) return 1000000000;
    if (kind != DbmsKind::MySQL) return 0;
    CStmtHandle h;
    SQLBIGINT nPacket = 0;
    SQLLEN nInd = 0;
    static const char* szSql = "select @@max_allowed_packet";
    if (!h.Allocate(hdbc) ||
        !SQL_SUCCEEDED(SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(szSql)), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLBindCol(h.Get(), 1, SQL_C_SBIGINT, &nPacket, sizeof nPacket, &nInd)) ||
        !SQL_SUCCEEDED(SQLFetch(h.Get())) || nInd == SQL_NULL_DATA || nPacket <= 0)
        return 0;
    return static_cast<size_t>(nPacket);
}

}  // namespace

bool SetManualCommit(SQLHDBC hdbc) {
    return SQL_SUCCEEDED(SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)),
                                           SQL_IS_INTEGER));
}

bool SetAutoCommit(SQLHDBC hdbc) {
    return SQL_SUCCEEDED(SQLSetConnectAttr(hdbc, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_ON)),
                                           SQL_IS_INTEGER));
}

namespace {

SQLRETURN EndTransaction(SQLHDBC hdbc, SQLSMALLINT nType) {
    // SQLite refuses a commit while another connection reads: it is tried
    // again for as long as a statement would wait for the lock.
    return RetryWhileLocked(SQL_HANDLE_DBC, hdbc, [&] { return SQLEndTran(SQL_HANDLE_DBC, hdbc, nType); });
}

const char* StoppedCommitText() { return "Выполнение прервано: транзакция отменена"; }

}  // namespace

bool CommitOrRollback(SQLHDBC hdbc, bool bCommit) {
    if (bCommit && StopSeen()) {
        // After a stop nothing more is committed: what is open goes back.
        EndTransaction(hdbc, SQL_ROLLBACK);
        return false;
    }
    return SQL_SUCCEEDED(EndTransaction(hdbc, bCommit ? SQL_COMMIT : SQL_ROLLBACK));
}

bool CommitTransaction(const _CONNECT_INFO& info, std::string& strError) {
    strError.clear();
    if (info.traits.kind != DbmsKind::PostgreSQL) {
        if (CommitOrRollback(info.hdbc, true)) return true;
        strError = StopSeen() ? StoppedCommitText() : DiagnosticMessage(SQL_HANDLE_DBC, info.hdbc);
        EndTransaction(info.hdbc, SQL_ROLLBACK);
        return false;
    }
    // PostgreSQL may wait at a commit for another session (a deferred unique
    // key that another transaction holds uncommitted), and SQLEndTran is out
    // of a stop's reach: the commit goes as a statement that a stop cancels.
    // The driver reads the statement's answer ("COMMIT", or the failure
    // and the server's idle state) and ends its own transaction as
    // SQLEndTran would: its manual commit goes on in step with the server,
    // also after a commit that failed or was cancelled (the server has
    // rolled back then; tests/db/connection_test.cpp).
    CStmtHandle h;
    if (!h.Allocate(info.hdbc)) {
        strError = DiagnosticMessage(SQL_HANDLE_DBC, info.hdbc);
        return false;
    }
    static const char* szCommit = "commit";
    SQLRETURN nRet = SQL_ERROR;
    bool bStopped = false;
    {
        // Registered before the stop is asked about: a stop seen after the
        // question cancels the statement.
        CRunningStatement running(h.Get());
        bStopped = StopSeen();
        if (!bStopped) nRet = SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(szCommit)), SQL_NTS);
    }
    if (SQL_SUCCEEDED(nRet)) return true;
    strError = bStopped ? StoppedCommitText() : DiagnosticMessage(SQL_HANDLE_STMT, h.Get());
    h.Free();
    // Whatever the failure left open goes back.
    EndTransaction(info.hdbc, SQL_ROLLBACK);
    return false;
}

bool RollbackWhatIsOpen(const _CONNECT_INFO& info) {
    if (!SetManualCommit(info.hdbc)) return false;
    if (info.traits.kind == DbmsKind::SQLite) {
        // "begin" opens the transaction the driver believes open (or fails
        // inside the one really open): the rollback then ends a transaction
        // that exists, and driver and database agree again.
        CStmtHandle h;
        static const char* szBegin = "begin";
        if (h.Allocate(info.hdbc))
            SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(szBegin)), SQL_NTS);
    }
    return CommitOrRollback(info.hdbc, false);
}

}  // namespace koldar
