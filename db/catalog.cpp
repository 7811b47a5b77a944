#include "db/catalog.h"

#include <algorithm>
#include <climits>

#include "db/builders.h"
#include "db/diagnostics.h"
#include "db/field_lists.h"
#include "db/odbc_handles.h"
#include "errors/errors.h"
#include "profile/text.h"

namespace koldar {
namespace {

// Buffer size of a name read from a catalog result: the driver's maximum
// plus the terminating zero; a driver that reports no maximum gets 256.
size_t NameBufferSize(int nMaxLen) { return static_cast<size_t>(nMaxLen > 0 ? nMaxLen : 255) + 1; }

// Owner argument of SQLTables, SQLColumns and SQLStatistics.
struct OwnerArg {
    std::string str;
    bool bUse = false;
    SQLCHAR* Ptr() { return bUse ? reinterpret_cast<SQLCHAR*>(str.data()) : nullptr; }
    SQLSMALLINT Len() const { return bUse ? SQL_NTS : 0; }
};

// Catalog argument of the same calls: the connection's own catalog where
// the driver would otherwise look through every one (a MariaDB login sees
// the tables of every database it may read).
OwnerArg TableCatalog(const _CONNECT_INFO& info) {
    OwnerArg a;
    a.bUse = !info.traits.strCatalog.empty();
    if (a.bUse) a.str = info.traits.strCatalog;
    return a;
}

OwnerArg TableOwner(const _CONNECT_INFO& info, std::string_view strOwner) {
    OwnerArg a;
    a.bUse = info.bOwnerInTableDefinition && !strOwner.empty();
    if (a.bUse) a.str = std::string(strOwner);
    return a;
}

int32_t ClampToInt(SQLULEN n) { return n > static_cast<SQLULEN>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n); }

// A BLOB is a long binary whatever size the driver gives it (the SQLite
// driver calls it a 255-byte BINARY): so it is read, sent and created.
SQLSMALLINT DescribedType(SQLSMALLINT nType, std::string_view strTypeName) {
    nType = static_cast<SQLSMALLINT>(NarrowTextType(nType));
    strTypeName = strTypeName.substr(0, strTypeName.find('('));  // "binary(4)" as SQLColumns names it
    if ((nType == SQL_BINARY || nType == SQL_VARBINARY) && SameName(strTypeName, "blob")) return SQL_LONGVARBINARY;
    // The SQLite driver calls a column declared BINARY(n) a VARCHAR(n); its
    // values are bytes all the same.
    if ((nType == SQL_CHAR || nType == SQL_VARCHAR) && SameName(strTypeName, "binary")) return SQL_LONGVARBINARY;
    return nType;
}

// PostgreSQL's money is an exact amount of cents in 64 bits, which its
// driver calls a FLOAT of ten digits: read as a double it would lose the
// cents of large amounts. It is described as the decimal it is.
constexpr int32_t kMoneyPrecision = 19;
constexpr int32_t kMoneyScale = 2;
// An unsigned integer (MariaDB's) is described as the next wider signed
// type, which holds every value of it: a table created from it takes its
// largest values, and an unsigned BIGINT (up to 18446744073709551615,
// beyond a signed 64-bit integer) travels as the exact decimal it is.
constexpr int32_t kUnsignedBigintDigits = 20;
void DescribeExactType(_FLD_INFO& c, std::string_view strTypeName, bool bUnsigned) {
    bUnsigned = bUnsigned || ToLowerText(strTypeName).find("unsigned") != std::string::npos;
    if (c.nType == SQL_FLOAT && SameName(strTypeName, "money")) {
        c.nType = SQL_DECIMAL;
        c.nSize = kMoneyPrecision;
        c.nDecimals = kMoneyScale;
    } else if (c.nType == SQL_BIGINT && bUnsigned) {
        c.nType = SQL_DECIMAL;
        c.nSize = kUnsignedBigintDigits;
        c.nDecimals = 0;
    } else if (bUnsigned && (c.nType == SQL_TINYINT || c.nType == SQL_SMALLINT || c.nType == SQL_INTEGER)) {
        c.nType = c.nType == SQL_TINYINT ? SQL_SMALLINT : c.nType == SQL_SMALLINT ? SQL_INTEGER : SQL_BIGINT;
        c.nSize = c.nType == SQL_SMALLINT ? 5 : c.nType == SQL_INTEGER ? 10 : 19;
    } else if (c.nType == SQL_BINARY && SameName(strTypeName, "bit")) {
        // MariaDB's bit(n) is n bits, handed over as its bytes.
        c.nSize = (c.nSize + 7) / 8;
    }
}

// PostgreSQL's driver calls the types it has no ODBC name for (json, jsonb,
// xml, interval, inet, enums, arrays) texts of a size of its own choosing
// (varchar(255), varchar(32)...), which says nothing of their values: they
// are texts without bound, so that they are read, created and compared whole.
void DescribeUnboundedText(const _CONNECT_INFO& info, _FLD_INFO& c, std::string_view strTypeName) {
    // MariaDB hands a CHAR over without the blanks that fill it (and calls
    // its enum and set CHAR): its values are those of a VARCHAR, which a
    // created CHAR elsewhere would fill with blanks, a changed value at
    // every comparison.
    if (info.traits.kind == DbmsKind::MySQL && c.nType == SQL_CHAR) c.nType = SQL_VARCHAR;
    // Its result columns of such types have no name or "unknown".
    if (info.traits.kind != DbmsKind::PostgreSQL || (c.nType != SQL_CHAR && c.nType != SQL_VARCHAR)) return;
    for (const char* szText : {"varchar", "bpchar", "char", "character", "character varying", "text", "name"})
        if (SameName(strTypeName, szText)) return;
    c.nType = SQL_LONGVARCHAR;
}

// PostgreSQL's driver calls a numeric declared without precision and scale
// a NUMERIC(28,6), which it is not: it keeps every digit it is given. The
// driver's column list tells it apart by the type modifier (-1) it adds
// after the standard columns. Such a column is described by the server's
// largest declared precision, with as many places after the point: a value
// is refused only where the server would refuse it.
constexpr SQLUSMALLINT kTypmodColumn = 25;

bool HasTypmodColumn(const _CONNECT_INFO& info, SQLHSTMT h) {
    if (info.traits.kind != DbmsKind::PostgreSQL) return false;
    SQLSMALLINT nColumns = 0;
    if (!SqlSucceeded(SQLNumResultCols(h, &nColumns)) || nColumns < static_cast<SQLSMALLINT>(kTypmodColumn))
        return false;
    char szName[32] = {};
    SQLSMALLINT nLen = 0;
    return SqlSucceeded(SQLColAttribute(h, kTypmodColumn, SQL_DESC_LABEL, szName, sizeof szName, &nLen, nullptr)) &&
           SameName(szName, "TYPMOD");
}

void DescribeUnboundedNumeric(_FLD_INFO& c) {
    if (c.nType != SQL_NUMERIC && c.nType != SQL_DECIMAL) return;
    c.nSize = kUnboundedNumericDigits;
    c.nDecimals = kUnboundedNumericDigits;
}

// The precision and scale PostgreSQL's driver gives a numeric without its
// own (the same as a declared NUMERIC(28,6)).
constexpr SQLULEN kDriverNumericSize = 28;
constexpr SQLSMALLINT kDriverNumericDecimals = 6;

std::string ColumnAttributeText(SQLHSTMT h, SQLUSMALLINT nColumn, SQLUSMALLINT nField) {
    char szText[256] = {};
    SQLSMALLINT nLen = 0;
    if (!SqlSucceeded(SQLColAttribute(h, nColumn, nField, szText, sizeof szText, &nLen, nullptr))) return {};
    return szText;
}

std::string SqlLiteral(const std::string& str) {
    std::string strOut = "'";
    for (char c : str) strOut += c == '\'' ? std::string("''") : std::string(1, c);
    return strOut + "'";
}

// Whether a result column that PostgreSQL's driver calls a NUMERIC(28,6) is
// a table's column declared without precision: its table's catalog says
// (atttypmod -1). False for a computed column, which the driver does not
// trace to a table.
bool BaseColumnIsUnboundedNumeric(const _CONNECT_INFO& info, SQLHSTMT h, SQLUSMALLINT nColumn) {
    const std::string strTable = ColumnAttributeText(h, nColumn, SQL_DESC_BASE_TABLE_NAME);
    const std::string strColumn = ColumnAttributeText(h, nColumn, SQL_DESC_BASE_COLUMN_NAME);
    if (strTable.empty() || strColumn.empty()) return false;
    const std::string strSchema = ColumnAttributeText(h, nColumn, SQL_DESC_SCHEMA_NAME);
    // The names as the driver gave them, in the connection's own set: the
    // statement goes to the driver as it is.
    std::string strSql =
        "select a.atttypmod from pg_catalog.pg_attribute a join pg_catalog.pg_class c on c.oid = a.attrelid "
        "join pg_catalog.pg_namespace n on n.oid = c.relnamespace where c.relname = " +
        SqlLiteral(strTable) + " and a.attname = " + SqlLiteral(strColumn) +
        (strSchema.empty() ? std::string(" and pg_catalog.pg_table_is_visible(c.oid)")
                           : " and n.nspname = " + SqlLiteral(strSchema));
    CStmtHandle hStmt;
    std::string strIgnored;
    if (!AllocStatement(info.hdbc, hStmt, strIgnored)) return false;
    SQLINTEGER nTypmod = 0;
    SQLLEN nInd = 0;
    const bool bFound = SqlSucceeded(SQLExecDirect(hStmt.Get(), reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS)) &&
                        SqlSucceeded(SQLBindCol(hStmt.Get(), 1, SQL_C_SLONG, &nTypmod, 0, &nInd)) &&
                        SQLFetch(hStmt.Get()) == SQL_SUCCESS;
    return bFound && nInd != SQL_NULL_DATA && nTypmod < 0;
}

bool ColumnIsUnsigned(SQLHSTMT h, SQLUSMALLINT nColumn) {
    SQLLEN nUnsigned = SQL_FALSE;
    return SqlSucceeded(SQLColAttribute(h, nColumn, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &nUnsigned)) &&
           nUnsigned == SQL_TRUE;
}

// The data source's own type name of a result column, empty when the driver
// does not tell.
std::string ColumnTypeName(SQLHSTMT h, SQLUSMALLINT nColumn) {
    char szName[128] = {};
    SQLSMALLINT nLen = 0;
    if (!SqlSucceeded(SQLColAttribute(h, nColumn, SQL_DESC_TYPE_NAME, szName, sizeof szName, &nLen, nullptr)))
        return {};
    return szName;
}

}  // namespace

bool DescribeQuery(const _CONNECT_INFO& info, std::string_view strQuery, const MarkerLists& lists,
                   std::vector<_FLD_INFO>& arrColumns, std::string& strError) {
    arrColumns.clear();
    std::string strSql(strQuery), strProcedure, strInner;
    if (!ConvertMarkers(strSql, info, lists, nullptr, strProcedure, strInner)) {
        strError = GetErrorText(kErrParameterParse, strInner);
        return false;
    }
    CStmtHandle hStmt;
    if (!AllocStatement(info.hdbc, hStmt, strInner)) {
        strError = GetErrorText(kErrStatementHandle);
        return false;
    }
    SQLHSTMT h = hStmt.Get();
    if (!SqlForDriver(h, strSql, strError)) return false;
    if (!CheckSql(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS), SQL_HANDLE_STMT, h, strError))
        return false;
    SQLSMALLINT nColumns = 0;
    if (!CheckSql(SQLNumResultCols(h, &nColumns), SQL_HANDLE_STMT, h, strInner)) {
        strError = GetErrorText(kErrColumnDescription, strInner);
        return false;
    }
    if (nColumns <= 0) {
        strError = GetErrorText(kErrNoResultColumns);
        return false;
    }
    std::vector<SQLCHAR> name(NameBufferSize(info.nMaxColumnNameLen));
    std::vector<_FLD_INFO> arrResult;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(nColumns); ++i) {
        SQLSMALLINT nNameLen = 0, nType = 0, nDecimals = 0, nNullable = 0;
        SQLULEN nSize = 0;
        name[0] = 0;
        if (!CheckSql(SQLDescribeCol(h, i, name.data(), static_cast<SQLSMALLINT>(name.size()), &nNameLen, &nType,
                                     &nSize, &nDecimals, &nNullable),
                      SQL_HANDLE_STMT, h, strInner)) {
            strError = GetErrorText(kErrColumnDescription, strInner);
            return false;
        }
        _FLD_INFO c;
        c.strColumn = TextFromDriver(h, reinterpret_cast<const char*>(name.data()));
        c.nType = DescribedType(nType, ColumnTypeName(h, i));
        c.nSize = ClampToInt(nSize);
        c.nDecimals = nDecimals;
        c.nNullable = nNullable;
        const std::string strOwnType = ColumnTypeName(h, i);
        DescribeExactType(c, strOwnType, ColumnIsUnsigned(h, i));
        DescribeUnboundedText(info, c, strOwnType);
        if (info.traits.kind == DbmsKind::PostgreSQL && c.nType == SQL_NUMERIC && nSize == kDriverNumericSize &&
            nDecimals == kDriverNumericDecimals && BaseColumnIsUnboundedNumeric(info, h, i))
            DescribeUnboundedNumeric(c);
        c.strTypeName = GetTypeInfo(info.arrTypes, c.nType).strTypeName;
        // MariaDB's timestamp keeps an instant (read in the session's zone),
        // its datetime the wall clock: both are SQL_TIMESTAMP to the driver.
        if (info.traits.kind == DbmsKind::MySQL && SameName(strOwnType, "timestamp")) c.strTypeName = strOwnType;
        c.value.PrepareForSqlType(c.nType, c.nSize, true);
        arrResult.push_back(std::move(c));
    }
    arrColumns = std::move(arrResult);
    return true;
}

// MariaDB's driver describes a datetime(6) or time(6) column as whole
// seconds (size 19, no decimal digits): the fraction digits of such columns
// come from the server's own catalog, so that a value is fitted to and
// compared at the digits its column keeps.
void DescribeMariaFractions(const _CONNECT_INFO& info, const std::string& strTable, std::vector<_FLD_INFO>& arr) {
    if (info.traits.kind != DbmsKind::MySQL) return;
    if (std::none_of(arr.begin(), arr.end(), [](const _FLD_INFO& c) {
            return NormalizeSqlType(c.nType) == SQL_TIMESTAMP || NormalizeSqlType(c.nType) == SQL_TIME;
        }))
        return;
    CStmtHandle h;
    if (!h.Allocate(info.hdbc)) return;
    std::string strSql =
        "select column_name, datetime_precision from information_schema.columns where table_schema = database() "
        "and table_name = ?";
    std::string strName = strTable, strWhy;
    if (!SqlForDriver(h.Get(), strSql, strWhy) || !SqlForDriver(h.Get(), strName, strWhy)) return;
    SQLLEN nNameInd = SQL_NTS;
    if (!SqlSucceeded(SQLBindParameter(h.Get(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                       std::max<SQLULEN>(strName.size(), 1), 0, strName.data(),
                                       static_cast<SQLLEN>(strName.size() + 1), &nNameInd)) ||
        !SqlSucceeded(SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS)))
        return;
    std::vector<SQLCHAR> name(NameBufferSize(info.nMaxColumnNameLen));
    SQLINTEGER nDigits = 0;
    SQLLEN nNameLen = 0, nDigitsInd = 0;
    SQLBindCol(h.Get(), 1, SQL_C_CHAR, name.data(), static_cast<SQLLEN>(name.size()), &nNameLen);
    SQLBindCol(h.Get(), 2, SQL_C_SLONG, &nDigits, 0, &nDigitsInd);
    while (SqlSucceeded(SQLFetch(h.Get()))) {
        if (nDigitsInd == SQL_NULL_DATA || nDigits < 0 || nDigits > 6) continue;
        const std::string strColumn = TextFromDriver(h.Get(), reinterpret_cast<const char*>(name.data()));
        for (_FLD_INFO& c : arr) {
            const int nType = NormalizeSqlType(c.nType);
            if ((nType != SQL_TIMESTAMP && nType != SQL_TIME) || !SameName(c.strColumn, strColumn)) continue;
            c.nDecimals = nDigits;
            c.nSize = (nType == SQL_TIMESTAMP ? 19 : 8) + (nDigits > 0 ? nDigits + 1 : 0);
        }
    }
}

bool DescribeTable(const _CONNECT_INFO& info, int nSchema, std::string_view strOwner, std::string& strTable,
                   const std::vector<_FLD_INFO>& arrFieldMap, std::vector<_FLD_INFO>& arrColumns,
                   std::string& strError) {
    arrColumns.clear();
    if (strTable.empty()) {
        strError = GetErrorText(kErrNoTableName);
        return false;
    }
    std::string strInner;
    std::vector<_FLD_INFO> arrResult;
    {
        CStmtHandle hStmt;
        if (!AllocStatement(info.hdbc, hStmt, strInner)) {
            strError = GetErrorText(kErrStatementHandle);
            return false;
        }
        SQLHSTMT h = hStmt.Get();
        OwnerArg owner = TableOwner(info, strOwner);
        OwnerArg catalog = TableCatalog(info);
        SQLCHAR szType[] = "TABLE";

        // The name as the profile writes it where the catalog keeps the case
        // of names (a MariaDB table "Goods", a quoted PostgreSQL "Goods"),
        // else in lower case (PostgreSQL's own spelling of Goods). The table
        // is then known by the catalog's spelling.
        // Table names are patterns to the catalog calls ("_" matches any
        // character): only rows of exactly this table count.
        std::vector<SQLCHAR> rowTable(NameBufferSize(std::max<int>(info.nMaxTableNameLen, 255)));
        SQLLEN nTableInd = 0;
        std::string strName, strFound;
        const std::string strLower = ToLowerText(strTable);
        const std::string arrTry[] = {strTable, strLower};
        for (size_t nTry = 0; nTry < 2; ++nTry) {
            const std::string& strTry = arrTry[nTry];
            if (nTry == 1 && strTry == strTable) break;
            strName = strTry;
            if (!SqlForDriver(h, strName, strInner)) {
                strError = GetErrorText(kErrTableList, strInner);
                return false;
            }
            if (!CheckSql(SQLTables(h, catalog.Ptr(), catalog.Len(), owner.Ptr(), owner.Len(),
                                    reinterpret_cast<SQLCHAR*>(strName.data()), SQL_NTS, szType, SQL_NTS),
                          SQL_HANDLE_STMT, h, strInner)) {
                strError = GetErrorText(kErrTableList, strInner);
                return false;
            }
            SQLBindCol(h, 3, SQL_C_CHAR, rowTable.data(), static_cast<SQLLEN>(rowTable.size()), &nTableInd);
            while (SqlSucceeded(SQLFetch(h))) {
                if (nTableInd == SQL_NULL_DATA) continue;
                std::string strRow = TextFromDriver(h, reinterpret_cast<const char*>(rowTable.data()));
                // The exact spelling first: MariaDB may keep "Goods" beside "goods".
                if (strRow == strTry || (strFound.empty() && SameName(strRow, strTry))) strFound = strRow;
                if (strRow == strTry) break;
            }
            SQLFreeStmt(h, SQL_CLOSE);
            SQLFreeStmt(h, SQL_UNBIND);
            if (!strFound.empty()) break;
        }
        if (strFound.empty()) {
            strTable = strLower;
            strError = GetErrorText(kErrTableMissing, strTable);
            return false;
        }
        strTable = strFound;
        strName = strFound;
        if (!SqlForDriver(h, strName, strInner)) {
            strError = GetErrorText(kErrTableList, strInner);
            return false;
        }

        if (!CheckSql(SQLColumns(h, catalog.Ptr(), catalog.Len(), owner.Ptr(), owner.Len(),
                                 reinterpret_cast<SQLCHAR*>(strName.data()), SQL_NTS, nullptr, 0),
                      SQL_HANDLE_STMT, h, strInner)) {
            strError = GetErrorText(kErrColumnDescription, strInner);
            return false;
        }
        std::vector<SQLCHAR> name(NameBufferSize(info.nMaxColumnNameLen));
        char szTypeName[100];
        SQLSMALLINT nType = 0, nDecimals = 0, nNullable = 0;
        SQLINTEGER nSize = 0;
        SQLLEN ind[12] = {};
        SQLBindCol(h, 3, SQL_C_CHAR, rowTable.data(), static_cast<SQLLEN>(rowTable.size()), &nTableInd);
        SQLBindCol(h, 4, SQL_C_CHAR, name.data(), static_cast<SQLLEN>(name.size()), &ind[4]);
        SQLBindCol(h, 5, SQL_C_SSHORT, &nType, 0, &ind[5]);
        SQLBindCol(h, 6, SQL_C_CHAR, szTypeName, sizeof szTypeName, &ind[6]);
        SQLBindCol(h, 7, SQL_C_SLONG, &nSize, 0, &ind[7]);
        SQLBindCol(h, 9, SQL_C_SSHORT, &nDecimals, 0, &ind[9]);
        SQLBindCol(h, 11, SQL_C_SSHORT, &nNullable, 0, &ind[11]);
        SQLINTEGER nTypmod = 0;
        SQLLEN nTypmodInd = SQL_NULL_DATA;
        const bool bTypmod = HasTypmodColumn(info, h);
        if (bTypmod) SQLBindCol(h, kTypmodColumn, SQL_C_SLONG, &nTypmod, 0, &nTypmodInd);
        for (;;) {
            name[0] = 0;
            szTypeName[0] = 0;
            nType = nDecimals = nNullable = 0;
            nSize = 0;
            nTypmodInd = SQL_NULL_DATA;
            if (!SqlSucceeded(SQLFetch(h))) break;
            if (nTableInd == SQL_NULL_DATA ||
                TextFromDriver(h, reinterpret_cast<const char*>(rowTable.data())) != strTable)
                continue;
            _FLD_INFO c;
            c.strColumn = TextFromDriver(h, reinterpret_cast<const char*>(name.data()));
            c.strTypeName = szTypeName;
            c.nType = DescribedType(nType, c.strTypeName);
            c.nSize = ind[7] == SQL_NULL_DATA ? 0 : nSize;
            c.nDecimals = ind[9] == SQL_NULL_DATA ? 0 : nDecimals;
            c.nNullable = nNullable;
            DescribeExactType(c, c.strTypeName, false);
            DescribeUnboundedText(info, c, c.strTypeName);
            if (bTypmod && nTypmodInd != SQL_NULL_DATA && nTypmod < 0) DescribeUnboundedNumeric(c);
            c.value.PrepareForSqlType(c.nType, c.nSize, true);
            arrResult.push_back(std::move(c));
        }
        SQLFreeStmt(h, SQL_CLOSE);
        SQLFreeStmt(h, SQL_UNBIND);
    }
    DescribeMariaFractions(info, strTable, arrResult);

    if (!FindKeyColumns(info, arrResult, strOwner, strTable, strInner)) {
        strError = GetErrorText(kErrKeyColumns, strInner);
        return false;
    }
    if (arrResult.empty()) {
        strError = GetErrorText(kErrNoColumnList);
        return false;
    }

    const bool bColumns = nSchema == SCHEMA_COLUMNS;
    for (_FLD_INFO& c : arrResult) {
        const int nEntry = FindColumn(arrFieldMap, c.strColumn);
        if (nEntry < 0) {
            if (bColumns) {
                strError = GetErrorText(kErrMapEntryNotFound, c.strColumn);
                return false;
            }
            c.nRefKind = REF_CURRENT;
            c.strValue = c.strColumn;
            continue;
        }
        const _FLD_INFO& entry = arrFieldMap[static_cast<size_t>(nEntry)];
        int32_t nKind = entry.nRefKind;
        std::string strValue = entry.strValue;
        if (!bColumns) {
            if (c.nFlag == FLAG_KEY) {
                strError = GetErrorText(kErrKeyColumnChange, c.strColumn);
                return false;
            }
            if (nKind == REF_LITERAL && strValue.empty()) {
                nKind = REF_CURRENT;
                strValue = c.strColumn;
            }
        }
        // In schema COLUMNS this replaces the index's key flags: the key
        // columns are exactly those the field map marks "K".
        c.nFlag = entry.nFlag;
        c.nRefKind = nKind;
        c.strValue = strValue;
    }
    arrColumns = std::move(arrResult);
    return true;
}

namespace {

// A table name as the catalog knows it: a name a query writes between the
// data source's quotes ("Lines", `lines`) is the name inside them, a
// doubled quote inside standing for one.
std::string CatalogTableName(const _CONNECT_INFO& info, std::string_view strTable) {
    const std::string& q = info.traits.strQuote;
    if (q.size() != 1 || q == " " || strTable.size() < 2 || strTable.front() != q[0] || strTable.back() != q[0])
        return std::string(strTable);
    std::string strName;
    const std::string_view inner = strTable.substr(1, strTable.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == q[0]) {
            if (i + 1 >= inner.size() || inner[i + 1] != q[0]) return std::string(strTable);  // not one name
            ++i;
        }
        strName += inner[i];
    }
    return strName;
}

// A catalog call about one table: its statement handle, and its catalog,
// owner and table name arguments as the driver takes them.
struct TableCall {
    CStmtHandle hStmt;
    OwnerArg catalog, owner;
    std::string strName;
    SQLCHAR* Name() { return reinterpret_cast<SQLCHAR*>(strName.data()); }
};

// Opens the call: 0, or kErrStatementHandle where no handle is had, or
// kErrUniqueIndex (the driver's text in strInner) where the name cannot be
// put in the connection's set.
int OpenTableCall(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strTable, TableCall& call,
                  std::string& strInner) {
    if (!AllocStatement(info.hdbc, call.hStmt, strInner)) return kErrStatementHandle;
    call.catalog = TableCatalog(info);
    call.owner = TableOwner(info, strOwner);
    call.strName = CatalogTableName(info, strTable);
    return SqlForDriver(call.hStmt.Get(), call.strName, strInner) ? 0 : kErrUniqueIndex;
}

// Flags the named columns as the key; fails on a name the list lacks and on
// an empty key.
bool MarkKeyColumns(std::vector<_FLD_INFO>& arrColumns, const std::vector<std::string>& arrKeys,
                    std::string& strError) {
    for (const std::string& strKey : arrKeys) {
        const int nIndex = FindColumn(arrColumns, strKey);
        if (nIndex < 0) {
            strError = GetErrorText(kErrKeyColumnNotFound, strKey);
            return false;
        }
        arrColumns[static_cast<size_t>(nIndex)].nFlag = FLAG_KEY;
    }
    if (arrKeys.empty()) {
        strError = GetErrorText(kErrNoKeyColumns);
        return false;
    }
    return true;
}

// The columns of the table's primary key, in their order (none where it
// has none or the catalog does not tell); the handle is left closed.
std::vector<std::string> ReadPrimaryKey(const _CONNECT_INFO& info, TableCall& call) {
    const SQLHSTMT h = call.hStmt.Get();
    std::vector<std::pair<SQLSMALLINT, std::string>> arrKeys;
    if (SqlSucceeded(SQLPrimaryKeys(h, call.catalog.Ptr(), call.catalog.Len(), call.owner.Ptr(), call.owner.Len(),
                                    call.Name(), SQL_NTS))) {
        std::vector<SQLCHAR> key(NameBufferSize(info.nMaxColumnNameLen));
        SQLLEN nKeyInd = 0, nSeqInd = 0;
        SQLSMALLINT nSeq = 0;
        SQLBindCol(h, 4, SQL_C_CHAR, key.data(), static_cast<SQLLEN>(key.size()), &nKeyInd);
        SQLBindCol(h, 5, SQL_C_SSHORT, &nSeq, 0, &nSeqInd);
        for (;;) {
            key[0] = 0;
            nSeq = 0;
            if (!SqlSucceeded(SQLFetch(h))) break;
            if (nKeyInd != SQL_NULL_DATA && key[0] != 0)
                arrKeys.emplace_back(nSeqInd == SQL_NULL_DATA ? 0 : nSeq,
                                     TextFromDriver(h, reinterpret_cast<const char*>(key.data())));
        }
    }
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_UNBIND);
    std::stable_sort(arrKeys.begin(), arrKeys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> arrNames;
    for (auto& key : arrKeys) arrNames.push_back(std::move(key.second));
    return arrNames;
}

}  // namespace

bool PrimaryKeyOf(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strTable,
                  std::vector<std::string>& arrKeys) {
    arrKeys.clear();
    TableCall call;
    std::string strInner;
    if (OpenTableCall(info, strOwner, strTable, call, strInner) != 0) return false;
    arrKeys = ReadPrimaryKey(info, call);
    return true;
}

bool UniqueIndexesOf(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strTable,
                     std::vector<std::vector<std::string>>& arrIndexes) {
    arrIndexes.clear();
    TableCall call;
    std::string strInner;
    if (OpenTableCall(info, strOwner, strTable, call, strInner) != 0) return false;
    const SQLHSTMT h = call.hStmt.Get();
    if (!SqlSucceeded(SQLStatistics(h, call.catalog.Ptr(), call.catalog.Len(), call.owner.Ptr(), call.owner.Len(),
                                    call.Name(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK)))
        return false;
    SQLSMALLINT nIndexType = 0, nNonUnique = 0, nPosition = 0;
    SQLLEN nTypeInd = 0, nNonUniqueInd = 0, nIndexInd = 0, nPositionInd = 0, nNameInd = 0;
    std::vector<SQLCHAR> index(NameBufferSize(info.nMaxColumnNameLen) + 256);
    std::vector<SQLCHAR> name(NameBufferSize(info.nMaxColumnNameLen));
    SQLBindCol(h, 4, SQL_C_SSHORT, &nNonUnique, 0, &nNonUniqueInd);
    SQLBindCol(h, 6, SQL_C_CHAR, index.data(), static_cast<SQLLEN>(index.size()), &nIndexInd);
    SQLBindCol(h, 7, SQL_C_SSHORT, &nIndexType, 0, &nTypeInd);
    SQLBindCol(h, 8, SQL_C_SSHORT, &nPosition, 0, &nPositionInd);
    SQLBindCol(h, 9, SQL_C_CHAR, name.data(), static_cast<SQLLEN>(name.size()), &nNameInd);
    std::vector<std::pair<std::string, std::vector<std::pair<SQLSMALLINT, std::string>>>> found;
    for (;;) {
        nIndexType = nNonUnique = nPosition = 0;
        index[0] = name[0] = 0;
        if (!SqlSucceeded(SQLFetch(h))) break;
        if (nTypeInd == SQL_NULL_DATA || nIndexType == SQL_TABLE_STAT || nNameInd == SQL_NULL_DATA ||
            nIndexInd == SQL_NULL_DATA || (nNonUniqueInd != SQL_NULL_DATA && nNonUnique != SQL_FALSE))
            continue;
        const std::string strIndex = reinterpret_cast<const char*>(index.data());
        auto it = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == strIndex; });
        if (it == found.end()) it = found.insert(found.end(), {strIndex, {}});
        it->second.emplace_back(nPositionInd == SQL_NULL_DATA ? 0 : nPosition,
                                TextFromDriver(h, reinterpret_cast<const char*>(name.data())));
    }
    for (auto& [strIndex, columns] : found) {
        std::stable_sort(columns.begin(), columns.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string>& names = arrIndexes.emplace_back();
        for (auto& column : columns) names.push_back(std::move(column.second));
    }
    return true;
}

bool FindKeyColumns(const _CONNECT_INFO& info, std::vector<_FLD_INFO>& arrColumns, std::string_view strOwner,
                    std::string_view strTable, std::string& strError) {
    TableCall call;
    std::string strInner;
    if (const int nCode = OpenTableCall(info, strOwner, strTable, call, strInner); nCode != 0) {
        strError = nCode == kErrStatementHandle ? GetErrorText(kErrStatementHandle) : GetErrorText(nCode, strInner);
        return false;
    }
    const SQLHSTMT h = call.hStmt.Get();
    // The primary key where the table has one: another unique index beside
    // it must not widen the key (a changed value in its column could then
    // never be updated, the row being looked for by the old one).
    std::vector<std::string> arrKeys = ReadPrimaryKey(info, call);
    if (!arrKeys.empty()) return MarkKeyColumns(arrColumns, arrKeys, strError);

    if (!CheckSql(SQLStatistics(h, call.catalog.Ptr(), call.catalog.Len(), call.owner.Ptr(), call.owner.Len(),
                                call.Name(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK),
                  SQL_HANDLE_STMT, h, strInner)) {
        strError = GetErrorText(kErrUniqueIndex, strInner);
        return false;
    }
    SQLSMALLINT nIndexType = 0;
    SQLLEN nTypeInd = 0, nNameInd = 0;
    std::vector<SQLCHAR> name(NameBufferSize(info.nMaxColumnNameLen));
    SQLBindCol(h, 7, SQL_C_SSHORT, &nIndexType, 0, &nTypeInd);
    SQLBindCol(h, 9, SQL_C_CHAR, name.data(), static_cast<SQLLEN>(name.size()), &nNameInd);
    for (;;) {
        nIndexType = 0;
        name[0] = 0;
        if (!SqlSucceeded(SQLFetch(h))) break;
        if (nTypeInd == SQL_NULL_DATA || nIndexType != SQL_INDEX_OTHER || nNameInd == SQL_NULL_DATA) continue;
        arrKeys.emplace_back(TextFromDriver(h, reinterpret_cast<const char*>(name.data())));
    }
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_UNBIND);
    return MarkKeyColumns(arrColumns, arrKeys, strError);
}

bool DescribeStatementParameters(const _CONNECT_INFO& info, std::string_view strSql, std::string_view strProcedure,
                                 std::string_view strOwner, std::vector<_FLD_INFO>& arrParams, std::string& strError) {
    CStmtHandle hStmt;
    std::string strInner;
    if (!AllocStatement(info.hdbc, hStmt, strInner)) {
        strError = GetErrorText(kErrStatementHandle);
        return false;
    }
    SQLHSTMT h = hStmt.Get();
    std::string strText(strSql);
    if (!SqlForDriver(h, strText, strInner) ||
        !CheckSql(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(strText.data()), SQL_NTS), SQL_HANDLE_STMT, h, strInner)) {
        strError = GetErrorText(kErrParameterDescription, strInner);
        return false;
    }
    auto complete = [&](_FLD_INFO& p) {
        p.strTypeName = GetTypeInfo(info.arrTypes, p.nType).strTypeName;
        p.value.PrepareForSqlType(p.nType, p.nSize, true);
    };
    const bool bCall = !strProcedure.empty();

    if (bCall && info.bProcedureColumns) {
        std::string strSchema(strOwner), strProc(strProcedure);
        const bool bOwner = info.bOwnerInProcedureCall && !strSchema.empty();
        SQLHSTMT hp = h;
        SQLFreeStmt(hp, SQL_CLOSE);
        if (!CheckSql(SQLProcedureColumns(
                          hp, nullptr, 0, bOwner ? reinterpret_cast<SQLCHAR*>(strSchema.data()) : nullptr,
                          bOwner ? SQL_NTS : 0, reinterpret_cast<SQLCHAR*>(strProc.data()), SQL_NTS, nullptr, 0),
                      SQL_HANDLE_STMT, hp, strInner)) {
            strError = GetErrorText(kErrParameterDescription, strInner);
            return false;
        }
        SQLSMALLINT nColumnType = 0, nType = 0, nDecimals = 0, nNullable = 0;
        SQLINTEGER nSize = 0;
        SQLLEN ind[13] = {};
        SQLBindCol(hp, 5, SQL_C_SSHORT, &nColumnType, 0, &ind[5]);
        SQLBindCol(hp, 6, SQL_C_SSHORT, &nType, 0, &ind[6]);
        SQLBindCol(hp, 8, SQL_C_SLONG, &nSize, 0, &ind[8]);
        SQLBindCol(hp, 10, SQL_C_SSHORT, &nDecimals, 0, &ind[10]);
        SQLBindCol(hp, 12, SQL_C_SSHORT, &nNullable, 0, &ind[12]);
        size_t n = 0;
        for (;;) {
            nColumnType = nType = nDecimals = nNullable = 0;
            nSize = 0;
            if (!SqlSucceeded(SQLFetch(hp))) break;
            // The return value and result-set columns are no parameters of the call.
            if (nColumnType == SQL_RETURN_VALUE || nColumnType == SQL_RESULT_COL) continue;
            if (n >= arrParams.size()) {
                strError = GetErrorText(kErrTooFewParameters);
                return false;
            }
            _FLD_INFO& p = arrParams[n++];
            p.nType = NarrowTextType(nType);
            p.nSize = ind[8] == SQL_NULL_DATA ? 0 : nSize;
            p.nDecimals = ind[10] == SQL_NULL_DATA ? 0 : nDecimals;
            p.nNullable = nNullable;
            complete(p);
        }
        SQLFreeStmt(hp, SQL_CLOSE);
        SQLFreeStmt(hp, SQL_UNBIND);
        return true;
    }

    SQLSMALLINT nCount = 0;
    if (!CheckSql(SQLNumParams(h, &nCount), SQL_HANDLE_STMT, h, strInner)) {
        strError = GetErrorText(kErrParameterDescription, strInner);
        return false;
    }
    if (arrParams.size() < static_cast<size_t>(std::max<SQLSMALLINT>(nCount, 0))) {
        strError = GetErrorText(kErrTooFewParameters);
        return false;
    }
    for (SQLSMALLINT i = 0; i < nCount; ++i) {
        _FLD_INFO& p = arrParams[static_cast<size_t>(i)];
        // A type written at the reference is kept: some drivers (SQLite)
        // describe every parameter alike, whatever the column behind it.
        if (!bCall && info.bDescribeParam && p.nType == 0) {
            SQLSMALLINT nType = 0, nDecimals = 0, nNullable = 0;
            SQLULEN nSize = 0;
            if (!CheckSql(SQLDescribeParam(h, static_cast<SQLUSMALLINT>(i + 1), &nType, &nSize, &nDecimals, &nNullable),
                          SQL_HANDLE_STMT, h, strInner)) {
                strError = GetErrorText(kErrParameterDescription, strInner);
                return false;
            }
            p.nType = NarrowTextType(nType);
            p.nSize = ClampToInt(nSize);
            p.nDecimals = nDecimals;
            p.nNullable = nNullable;
        }
        complete(p);
    }
    return true;
}

bool ListTables(const _CONNECT_INFO& info, std::string_view strOwner, std::vector<std::string>& arrTables,
                std::string& strError) {
    arrTables.clear();
    CStmtHandle hStmt;
    std::string strInner;
    if (!AllocStatement(info.hdbc, hStmt, strInner)) {
        strError = GetErrorText(kErrStatementHandle);
        return false;
    }
    SQLHSTMT h = hStmt.Get();
    std::string strSchema(strOwner.empty() ? std::string_view(info.strUserName) : strOwner);
    const bool bOwner = info.bOwnerInTableDefinition;
    SQLCHAR szType[] = "TABLE";
    OwnerArg catalog = TableCatalog(info);
    if (!CheckSql(SQLTables(h, catalog.Ptr(), catalog.Len(),
                            bOwner ? reinterpret_cast<SQLCHAR*>(strSchema.data()) : nullptr, bOwner ? SQL_NTS : 0,
                            nullptr, 0, szType, SQL_NTS),
                  SQL_HANDLE_STMT, h, strInner)) {
        strError = GetErrorText(kErrTableList, strInner);
        return false;
    }
    std::vector<SQLCHAR> qualifier(NameBufferSize(std::max<int>(info.nMaxQualifierNameLen, 255)));
    std::vector<SQLCHAR> owner(NameBufferSize(std::max<int>(info.nMaxOwnerNameLen, 255)));
    std::vector<SQLCHAR> table(NameBufferSize(std::max<int>(info.nMaxTableNameLen, 255)));
    SQLLEN ind[4] = {};
    SQLBindCol(h, 1, SQL_C_CHAR, qualifier.data(), static_cast<SQLLEN>(qualifier.size()), &ind[1]);
    SQLBindCol(h, 2, SQL_C_CHAR, owner.data(), static_cast<SQLLEN>(owner.size()), &ind[2]);
    SQLBindCol(h, 3, SQL_C_CHAR, table.data(), static_cast<SQLLEN>(table.size()), &ind[3]);
    for (;;) {
        table[0] = 0;
        if (!SqlSucceeded(SQLFetch(h))) break;
        if (ind[3] != SQL_NULL_DATA)
            arrTables.emplace_back(TextFromDriver(h, reinterpret_cast<const char*>(table.data())));
    }
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_UNBIND);
    return true;
}

bool TableMayHaveTriggers(const _CONNECT_INFO& info, std::string_view strTable) {
    // The name as the statements give it; SQLite's catalog keeps it without
    // the schema.
    std::string strName(strTable);
    const std::string& dbms = info.strDbmsName;
    std::string strSql;
    int nParams = 1;
    if (dbms == "SQLite") {
        strName = strName.substr(strName.rfind('.') == std::string::npos ? 0 : strName.rfind('.') + 1);
        strSql =
            "select (select count(*) from sqlite_master where type='trigger' and lower(tbl_name)=lower(?))"
            " + (select count(*) from sqlite_temp_master where type='trigger' and lower(tbl_name)=lower(?))";
        nParams = 2;
    } else if (dbms == "PostgreSQL") {
        // The name quoted where the statements quote it: "Orders" unquoted
        // would be another table, orders.
        strName = LowerSql(StatementTableName(&info.traits, strTable), &info.traits);
        // A name the server does not find (another spelling, another
        // character set) tells nothing: it counts as having them.
        strSql =
            "select case when to_regclass(?) is null then -1 else"
            " (select count(*) from pg_trigger where tgrelid=to_regclass(?) and not tgisinternal)"
            " + (select count(*) from pg_rewrite where ev_class=to_regclass(?) and rulename<>'_RETURN') end";
        nParams = 3;
    } else if (dbms == "MariaDB" || dbms == "MySQL") {
        strName = strName.substr(strName.rfind('.') == std::string::npos ? 0 : strName.rfind('.') + 1);
        strSql =
            "select count(*) from information_schema.triggers where event_object_schema=database()"
            " and lower(event_object_table)=lower(?)";
    } else if (dbms == "Microsoft SQL Server") {
        strSql = "select count(*) from sys.triggers where parent_id=object_id(?)";
    } else if (dbms == "Oracle") {
        strName = strName.substr(strName.rfind('.') == std::string::npos ? 0 : strName.rfind('.') + 1);
        strSql = "select count(*) from all_triggers where table_name=upper(?)";
    } else {
        return true;
    }
    CStmtHandle h;
    if (!h.Allocate(info.hdbc)) return true;
    SQLLEN nNameInd = static_cast<SQLLEN>(strName.size());
    for (int k = 1; k <= nParams; ++k)
        if (!SQL_SUCCEEDED(SQLBindParameter(h.Get(), static_cast<SQLUSMALLINT>(k), SQL_PARAM_INPUT, SQL_C_CHAR,
                                            SQL_VARCHAR, std::max<SQLULEN>(strName.size(), 1), 0, strName.data(),
                                            static_cast<SQLLEN>(strName.size()), &nNameInd)))
            return true;
    SQLBIGINT nCount = 0;
    SQLLEN nInd = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(h.Get(), reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS)) ||
        !SQL_SUCCEEDED(SQLBindCol(h.Get(), 1, SQL_C_SBIGINT, &nCount, sizeof nCount, &nInd)) ||
        !SQL_SUCCEEDED(SQLFetch(h.Get())) || nInd == SQL_NULL_DATA)
        return true;
    return nCount != 0;
}

}  // namespace koldar
