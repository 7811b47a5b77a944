/*
 * Turns a field list into the SQL text of select, key-filter, insert, copy, update, delete and
 * create-table statements, quoting names through the data source's traits when traits are given.
 * Insert, update and delete write "?" markers and fill a parallel parameter list from ParameterOf,
 * in marker order, each parameter pointing back at its column's index. Select and key filter
 * instead write each key column's marker text from KeyMarkerOf into the statement. Statement texts
 * pass through LowerSql, which lowers everything outside quoted names and literals; the key filter
 * lowers only its condition. BuildCreateTable derives the destination columns and three texts,
 * which CreateTable runs on one statement handle: drop, create, unique index.
 */
#include "db/builders.h"

#include <algorithm>

#include "db/diagnostics.h"
#include "db/field_lists.h"
#include "db/identifiers.h"
#include "db/odbc_handles.h"
#include "db/stop_watch.h"
#include "errors/errors.h"
#include "profile/text.h"
#include "values/type_catalog.h"

namespace koldar {
namespace {

// MariaDB's and MySQL's widest exact decimal: decimal(65,30).
constexpr int32_t kWidestMySqlDecimal = 65;
constexpr int32_t kWidestMySqlDecimalScale = 30;

// The type a created column of the code gets: the first of the list's
// types for it, but for a long text or binary the one that holds the most
// (MariaDB lists its 16 MB "long varbinary" before its 4 GB "longblob").
_TYPE_INFO CreateType(const TypeInfoList& arrTypes, int nCode) {
    // Starts from the list's first type for the code; only long text and long binary codes search
    // further.
    _TYPE_INFO best = GetTypeInfo(arrTypes, nCode);
    if (NormalizeSqlType(nCode) != SQL_LONGVARCHAR && NormalizeSqlType(nCode) != SQL_LONGVARBINARY) return best;
    // Among entries with the same nDataType as that first pick, keeps the one with the largest
    // nColumnSize; on a tie the earlier entry stays, since only a strictly larger size replaces
    // it.
    for (const _TYPE_INFO& t : arrTypes)
        if (t.nDataType == best.nDataType && t.nColumnSize > best.nColumnSize) best = t;
    return best;
}

// The sign that opens a key marker in KeyMarkerOf. REF_SOURCE and REF_CURRENT share "$", and an
// unknown kind gets no sign at all.
const char* MarkerOfKind(int32_t nKind) {
    switch (nKind) {
        case REF_LITERAL: return "^";
        case REF_COUNTER: return "+";
        case REF_PARAMETER: return ":";
        case REF_CONSTANT: return "&";
        case REF_SOURCE: return "$";
        case REF_SUBSOURCE: return "~";
        case REF_DEST: return "#";
        case REF_SUBDEST: return "!";
        case REF_CURRENT: return "$";
        case REF_FUNCTION: return "%";
        case REF_PROCEDURE: return "@";
        default: return "";
    }
}

// A statement parameter that takes its value from column nIndex of the list.
_FLD_INFO ParameterOf(const _FLD_INFO& column, size_t nIndex, bool bSubtable) {
    // nParamIndex is the column's index in the list, not the marker position: in an update the key
    // parameters come last, so parameter 0 may point at column 2.
    _FLD_INFO p;
    p.strColumn = column.strColumn;
    p.strTypeName = column.strTypeName;  // the column's own type (ZoneRefusal)
    p.nType = column.nType;
    p.nSize = column.nSize;
    p.nDecimals = column.nDecimals;
    p.nNullable = column.nNullable;
    p.nFlag = column.nFlag;
    p.nRefKind = column.nRefKind;
    p.nRefIndex = column.nRefIndex;
    p.strValue = column.strValue;  // literals, counter steps and function arguments
    // Parameters of a subtable statement take their values from the subtable's destination row,
    // the others from the main destination.
    p.nParamKind = bSubtable ? REF_SUBDEST : REF_DEST;
    p.nParamIndex = static_cast<int32_t>(nIndex);
    // Sizes the value for the column's type and size before any binding; BindParameters binds this
    // value.
    p.value.PrepareForSqlType(p.nType, p.nSize, true);
    return p;
}

// Empties both outputs first, so a failed build never leaves text or parameters from an earlier
// call.
bool StartRowStatement(std::string_view strTable, std::string& strSql, std::vector<_FLD_INFO>& arrParams,
                       std::string& strError) {
    strSql.clear();
    arrParams.clear();
    if (strTable.empty()) {
        strError = GetErrorText(kErrNoTableName);
        return false;
    }
    return true;
}

// " where k1=? and k2=?" with the key columns appended to the parameters.
bool AppendKeyCondition(const std::vector<_FLD_INFO>& arrColumns, bool bSubtable, std::string& strSql,
                        std::vector<_FLD_INFO>& arrParams, std::string& strError, const DataSourceTraits* pTraits) {
    // Only FLAG_KEY columns enter the condition, in list order, each adding one parameter after
    // any the caller already pushed.
    std::string strWhere;
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        if (arrColumns[i].nFlag != FLAG_KEY) continue;
        if (!strWhere.empty()) strWhere += " and ";
        strWhere += StatementName(pTraits, arrColumns[i].strColumn) + "=?";
        arrParams.push_back(ParameterOf(arrColumns[i], i, bSubtable));
    }
    // Without keys the text it was handed and every parameter, including set parameters
    // BuildUpdate pushed, are cleared.
    if (strWhere.empty()) {
        strSql.clear();
        arrParams.clear();
        strError = GetErrorText(kErrNoKeyColumns);
        return false;
    }
    // Appended last, so the key markers follow every set marker and line up with the parameters
    // pushed after them.
    strSql += " where " + strWhere;
    return true;
}

}  // namespace

// Without traits the name is used exactly as given; with them QuotedName applies the quote, the
// reserved words and the rule for capitals.
std::string StatementName(const DataSourceTraits* pTraits, std::string_view strName) {
    return pTraits ? QuotedName(strName, pTraits->strQuote, pTraits->arrReserved, pTraits->bQuoteCapitals)
                   : std::string(strName);
}
std::string StatementTableName(const DataSourceTraits* pTraits, std::string_view strTable) {
    return pTraits ? QuotedTableName(strTable, pTraits->strQuote, pTraits->arrReserved, pTraits->bQuoteCapitals)
                   : std::string(strTable);
}

// The statement in lower case but for the names between quotes, which keep
// their case ("Goods" is another table than goods), and the literals of a
// condition ('MSK' is another value than 'msk': lowered, the condition would
// choose other rows).
std::string LowerSql(std::string_view s, const DataSourceTraits* pTraits) {
    // A quote of one space counts as no quote: no name is then protected from lowering, only
    // literals.
    std::string_view q = pTraits ? std::string_view(pTraits->strQuote) : std::string_view();
    if (q == " ") q = {};
    std::string out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        // The next protected part opens at whichever comes first, a single quote or the name
        // quote; when neither follows, the rest is lowered whole.
        const size_t nLiteral = s.find('\'', pos);
        const size_t nName = q.empty() ? std::string_view::npos : s.find(q, pos);
        const size_t nOpen = std::min(nLiteral, nName);
        if (nOpen == std::string_view::npos) {
            out += ToLowerText(s.substr(pos));
            break;
        }
        out += ToLowerText(s.substr(pos, nOpen - pos));
        // A literal ends at its closing quote; two quotes in a row stand
        // for one inside it.
        const std::string_view strClose = nOpen == nLiteral ? std::string_view("'") : q;
        // The search for the closing quote starts past the opening one, so the opening quote never
        // closes itself.
        size_t nClose = s.find(strClose, nOpen + strClose.size());
        // Only inside a literal, a doubled quote is skipped: for 'it''s' the first close is found
        // at 3, s[4] is a quote, the search resumes at 5 and finds 6.
        while (nOpen == nLiteral && nClose != std::string_view::npos && nClose + 1 < s.size() && s[nClose + 1] == '\'')
            nClose = s.find(strClose, nClose + 2);
        // An opening quote that is never closed keeps everything after it unchanged.
        const size_t nEnd = nClose == std::string_view::npos ? s.size() : nClose + strClose.size();
        out += s.substr(nOpen, nEnd - nOpen);
        pos = nEnd;
    }
    return out;
}

// For a parameter-kind column whose strValue is id, of VARCHAR size 20, the marker is ":id(" plus
// the type's short code and ",20)".
std::string KeyMarkerOf(const _FLD_INFO& column) {
    const int32_t k = column.nRefKind;
    std::string s = MarkerOfKind(k);
    // Literals, counters, functions and procedures are named by the column itself; every other
    // kind by the name its strValue refers to.
    const bool bOwnName = k == REF_LITERAL || k == REF_COUNTER || k == REF_FUNCTION || k == REF_PROCEDURE;
    s += bOwnName ? column.strColumn : column.strValue;
    s += "(" + ShortCodeOf(column.nType);
    // Char, float, varchar and binary types add their size, numeric and decimal their size and
    // decimals; other types add nothing.
    switch (NormalizeSqlType(column.nType)) {
        case SQL_CHAR:
        case SQL_FLOAT:
        case SQL_VARCHAR:
        case SQL_VARBINARY:
        case SQL_BINARY: s += "," + std::to_string(column.nSize); break;
        case SQL_NUMERIC:
        case SQL_DECIMAL: s += "," + std::to_string(column.nSize) + "," + std::to_string(column.nDecimals); break;
        default: break;
    }
    return s + ")";
}

// With bByKey the keys decide the rows and strCondition is ignored; otherwise a non-empty
// condition is appended as given.
bool BuildSelect(const std::vector<_FLD_INFO>& arrColumns, std::string_view strTable, std::string_view strCondition,
                 bool bByKey, std::string& strSql, std::string& strError, const DataSourceTraits* pTraits) {
    strSql.clear();
    if (strTable.empty()) {
        strError = GetErrorText(kErrNoTableName);
        return false;
    }
    if (arrColumns.empty()) {
        strError = GetErrorText(kErrNoColumnList);
        return false;
    }
    std::string s = "select ";
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        if (i) s += ",";
        s += StatementName(pTraits, arrColumns[i].strColumn);
    }
    s += " from ";
    s += StatementTableName(pTraits, strTable);
    if (bByKey) {
        std::string strWhere;
        for (const _FLD_INFO& column : arrColumns) {
            if (column.nFlag != FLAG_KEY) continue;
            strWhere += StatementName(pTraits, column.strColumn) + "=" + KeyMarkerOf(column) + " and ";
        }
        if (strWhere.empty()) {
            strError = GetErrorText(kErrNoKeyColumns);
            return false;
        }
        // Drops the trailing " and " (five characters) left by the last key.
        strWhere.resize(strWhere.size() - 5);
        s += " where " + strWhere;
    } else if (!strCondition.empty()) {
        s += " where ";
        s += strCondition;
    }
    // The whole text is lowered, including the caller's condition and the markers, except for
    // quoted names and literals.
    strSql = LowerSql(s, pTraits);
    return true;
}

// Wraps strSelect as a subquery aliased koldar_q and filters it by the key markers; the inner
// select keeps its case.
bool BuildKeyFilter(const std::vector<_FLD_INFO>& arrColumns, std::string_view strSelect, std::string& strSql,
                    std::string& strError, const DataSourceTraits* pTraits) {
    strSql.clear();
    std::string strWhere;
    for (const _FLD_INFO& column : arrColumns) {
        if (column.nFlag != FLAG_KEY) continue;
        if (!strWhere.empty()) strWhere += " and ";
        strWhere += "koldar_q." + StatementName(pTraits, column.strColumn) + "=" + KeyMarkerOf(column);
    }
    if (strWhere.empty()) {
        strError = GetErrorText(kErrNoKeyColumns);
        return false;
    }
    strSql = "select koldar_q.* from (" + std::string(strSelect) + ") koldar_q where " + LowerSql(strWhere, pTraits);
    return true;
}

// Every column is inserted in list order with one marker each, so parameter i carries nParamIndex
// i.
bool BuildInsert(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns, bool bSubtable,
                 std::string& strSql, std::vector<_FLD_INFO>& arrParams, std::string& strError,
                 const DataSourceTraits* pTraits) {
    if (!StartRowStatement(strTable, strSql, arrParams, strError)) return false;
    std::string strNames, strMarkers;
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        if (i) {
            strNames += ",";
            strMarkers += ",";
        }
        strNames += StatementName(pTraits, arrColumns[i].strColumn);
        strMarkers += "?";
        arrParams.push_back(ParameterOf(arrColumns[i], i, bSubtable));
    }
    strSql = LowerSql("insert into " + StatementTableName(pTraits, strTable) + " (" + strNames + ") values (" +
                          strMarkers + ")",
                      pTraits);
    return true;
}

// Gives an empty string, with no error text, when the table or the column list is empty.
std::string BuildCopyIn(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                        const DataSourceTraits* pTraits) {
    if (strTable.empty() || arrColumns.empty()) return {};
    std::string strNames;
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        if (i) strNames += ",";
        strNames += StatementName(pTraits, arrColumns[i].strColumn);
    }
    return LowerSql("copy " + StatementTableName(pTraits, strTable) + " (" + strNames + ") from stdin", pTraits);
}

// The set list skips key columns and FLAG_NOUPDATE columns; at least one other column must remain.
bool BuildUpdate(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns, bool bSubtable,
                 std::string& strSql, std::vector<_FLD_INFO>& arrParams, std::string& strError,
                 const DataSourceTraits* pTraits) {
    if (!StartRowStatement(strTable, strSql, arrParams, strError)) return false;
    std::string s = "update " + StatementTableName(pTraits, strTable) + " set ";
    bool bAny = false;
    for (size_t i = 0; i < arrColumns.size(); ++i) {
        const int32_t nFlag = arrColumns[i].nFlag;
        if (nFlag == FLAG_KEY || nFlag == FLAG_NOUPDATE) continue;
        if (bAny) s += ",";
        s += StatementName(pTraits, arrColumns[i].strColumn) + "=?";
        arrParams.push_back(ParameterOf(arrColumns[i], i, bSubtable));
        bAny = true;
    }
    if (!bAny) {
        arrParams.clear();
        strError = GetErrorText(kErrNoUpdatableColumns);
        return false;
    }
    if (!AppendKeyCondition(arrColumns, bSubtable, s, arrParams, strError, pTraits)) return false;
    strSql = LowerSql(s, pTraits);
    return true;
}

// Deletes only by key: the statement has no other condition.
bool BuildDelete(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns, bool bSubtable,
                 std::string& strSql, std::vector<_FLD_INFO>& arrParams, std::string& strError,
                 const DataSourceTraits* pTraits) {
    if (!StartRowStatement(strTable, strSql, arrParams, strError)) return false;
    std::string s = "delete from " + StatementTableName(pTraits, strTable);
    if (!AppendKeyCondition(arrColumns, bSubtable, s, arrParams, strError, pTraits)) return false;
    strSql = LowerSql(s, pTraits);
    return true;
}

// strTable is lowered in place, so the caller sees the name that the statements use.
bool BuildCreateTable(const _CONNECT_INFO& info, int nSchema, const std::vector<_FLD_INFO>& arrFieldMap,
                      const std::vector<_FLD_INFO>& arrSource, std::string& strTable, std::vector<_FLD_INFO>& arrDest,
                      CreateTableTexts& texts, std::string& strError) {
    arrDest.clear();
    texts = {};
    strTable = ToLowerText(strTable);
    if (strTable.empty()) {
        strError = GetErrorText(kErrNoTableName);
        return false;
    }
    // From a copied or complex schema the source columns are taken, each referring to itself with
    // REF_CURRENT; otherwise the field map's entries are.
    const bool bFromSource = nSchema == SCHEMA_COPY || nSchema == SCHEMA_COMPLEX;
    if (bFromSource) {
        for (const _FLD_INFO& src : arrSource) {
            _FLD_INFO c;
            c.strColumn = src.strColumn;
            c.nType = src.nType;
            c.nSize = src.nSize;
            c.nDecimals = src.nDecimals;
            c.nNullable = src.nNullable;
            c.nFlag = src.nFlag;
            c.nRefKind = REF_CURRENT;
            c.strValue = src.strColumn;
            arrDest.push_back(std::move(c));
        }
    } else {
        for (const _FLD_INFO& entry : arrFieldMap) {
            _FLD_INFO c;
            c.strColumn = entry.strColumn;
            c.nType = entry.nType;
            c.nSize = entry.nSize;
            c.nDecimals = entry.nDecimals;
            c.nFlag = entry.nFlag;
            c.nRefKind = entry.nRefKind;
            c.strValue = entry.strValue;
            arrDest.push_back(std::move(c));
        }
    }
    if (arrDest.empty()) {
        strError = GetErrorText(kErrNoColumnList);
        return false;
    }
    bool bKey = false;
    for (_FLD_INFO& c : arrDest) {
        // FLOAT is a double to ODBC (PostgreSQL's float8), but MariaDB's
        // float has single precision: a double is created as DOUBLE.
        if (NormalizeSqlType(c.nType) == SQL_FLOAT && FindType(info.arrTypes, SQL_DOUBLE) >= 0) c.nType = SQL_DOUBLE;
        int nMapped = 0;
        // A column the data source has no type for fails the whole build and empties arrDest.
        if (!MapToSupportedType(info.arrTypes, c.nType, nMapped)) {
            strError = GetErrorText(kErrColumnTypeConversion, c.strColumn);
            arrDest.clear();
            return false;
        }
        // A UUID where the destination has no such type: its text.
        if (NormalizeSqlType(c.nType) == SQL_GUID && nMapped != SQL_GUID) c.nSize = kGuidTextLength;
        // A numeric without precision stays one: PostgreSQL's own numeric,
        // SQLite's NUMERIC (numbers that sort as numbers), elsewhere the
        // widest exact decimal (MariaDB's decimal(65,30)).
        const bool bUnbounded = (c.nType == SQL_NUMERIC || c.nType == SQL_DECIMAL) &&
                                c.nSize >= kUnboundedNumericDigits && c.nDecimals >= kUnboundedNumericDigits;
        // An unbounded numeric on MySQL becomes decimal(65,30).
        if (bUnbounded && info.traits.kind == DbmsKind::MySQL) {
            c.nSize = kWidestMySqlDecimal;
            c.nDecimals = kWidestMySqlDecimalScale;
        }
        // SQLite keeps a number in a numeric column as a double (15 digits)
        // or a 64-bit integer: a decimal wider than that would be rounded.
        // It is kept as the text of its digits (sign, digits, point).
        if (!bUnbounded && info.traits.bLooseTypes && (c.nType == SQL_NUMERIC || c.nType == SQL_DECIMAL) &&
            c.nSize > kMaxDoublePrecision) {
            nMapped = SQL_VARCHAR;
            c.nSize += 2;
            c.nDecimals = 0;
        }
        c.nType = nMapped;
        // The type name is read from CreateType of the mapped code, so long types get the widest
        // one.
        c.strTypeName = CreateType(info.arrTypes, nMapped).strTypeName;
        // PostgreSQL and SQLite get their own numeric without precision, overriding the mapped
        // type and name.
        if (bUnbounded && (info.traits.kind == DbmsKind::PostgreSQL || info.traits.kind == DbmsKind::SQLite)) {
            c.nType = SQL_NUMERIC;
            c.strTypeName = info.traits.kind == DbmsKind::SQLite ? "NUMERIC" : "numeric";
        }
        c.value.PrepareForSqlType(c.nType, c.nSize, true);
        if (c.nFlag == FLAG_KEY) bKey = true;
    }
    // Without a key column the unique index could not be made, so the build fails.
    if (!bKey) {
        strError = GetErrorText(kErrNoKeyColumns);
        arrDest.clear();
        return false;
    }

    // Applies the field map over the source columns: a REF_CURRENT entry renames the source column
    // its strValue names, any other entry changes an existing destination column.
    if (bFromSource) {
        for (const _FLD_INFO& entry : arrFieldMap) {
            int nIndex;
            if (entry.nRefKind == REF_CURRENT) {
                nIndex = FindColumn(arrDest, entry.strValue);
                if (nIndex < 0) {
                    strError = GetErrorText(kErrSourceColumnNotFound, entry.strValue);
                    arrDest.clear();
                    return false;
                }
                _FLD_INFO& c = arrDest[static_cast<size_t>(nIndex)];
                // A key column may not be renamed, nor given a name that another column already
                // has.
                if (c.nFlag == FLAG_KEY) {
                    strError = GetErrorText(kErrKeyColumnReplace, c.strColumn);
                    arrDest.clear();
                    return false;
                }
                const int nUsed = FindColumn(arrDest, entry.strColumn);
                if (nUsed >= 0 && nUsed != nIndex) {
                    strError = GetErrorText(kErrColumnAlreadyDefined, entry.strColumn);
                    arrDest.clear();
                    return false;
                }
                c.strColumn = entry.strColumn;
            } else {
                nIndex = FindColumn(arrDest, entry.strColumn);
                if (nIndex < 0) {
                    strError = GetErrorText(kErrDestColumnNotFound, entry.strColumn);
                    arrDest.clear();
                    return false;
                }
                // A key column's reference may not be changed.
                if (arrDest[static_cast<size_t>(nIndex)].nFlag == FLAG_KEY) {
                    strError = GetErrorText(kErrKeyColumnChange, entry.strColumn);
                    arrDest.clear();
                    return false;
                }
            }
            _FLD_INFO& c = arrDest[static_cast<size_t>(nIndex)];
            std::string strValue = entry.strValue;
            int32_t nKind = entry.nRefKind;
            // A literal with an empty value keeps the column's current reference and value.
            if (nKind == REF_LITERAL && strValue.empty()) {
                nKind = c.nRefKind;
                strValue = c.strValue;
            }
            c.nFlag = entry.nFlag;
            c.nRefKind = nKind;
            c.strValue = strValue;
        }
    }

    // A created column is named in lower case where the data source folds
    // names without quotes (as it would make it), unless the name is quoted:
    // the statements find it by that name. A data source that keeps the case
    // of names gets the source's own.
    for (_FLD_INFO& c : arrDest)
        if (!info.traits.bKeepsNameCase &&
            (info.traits.strQuote.empty() ||
             c.strColumn.compare(0, info.traits.strQuote.size(), info.traits.strQuote) != 0))
            c.strColumn = ToLowerText(c.strColumn);
    // The drop text runs first and may fail harmlessly when the table does not exist yet.
    const DataSourceTraits* pTraits = &info.traits;
    texts.strDrop = "drop table " + StatementTableName(pTraits, strTable);
    texts.strCreate = "create table " + StatementTableName(pTraits, strTable) + " (";
    std::string strKeys;
    for (size_t i = 0; i < arrDest.size(); ++i) {
        const _FLD_INFO& c = arrDest[i];
        if (i) texts.strCreate += ",";
        // Looked up again for its create parameters and its fixed-precision flag, which the suffix
        // needs.
        const _TYPE_INFO type = CreateType(info.arrTypes, c.nType);
        texts.strCreate += StatementName(pTraits, c.strColumn) + " " + c.strTypeName;
        // A binary type that takes no size (PostgreSQL's bytea, listed as
        // VARBINARY) is written without one: "bytea(8)" is refused.
        const bool bBinary = NormalizeSqlType(c.nType) == SQL_BINARY || NormalizeSqlType(c.nType) == SQL_VARBINARY;
        // An unbounded numeric is written without precision or scale.
        const bool bUnboundedNumeric = c.nType == SQL_NUMERIC && c.nSize >= kUnboundedNumericDigits &&
                                       c.nDecimals >= kUnboundedNumericDigits;
        if (!(bBinary && !type.strTypeName.empty() && type.strCreateParams.empty()) && !bUnboundedNumeric)
            texts.strCreate += CreateTableSuffix(c.nType, c.nSize, c.nDecimals, type.bFixedPrecScale);
        // Time and timestamp columns get the data source's fraction suffix after their type.
        if (NormalizeSqlType(c.nType) == SQL_TIMESTAMP || NormalizeSqlType(c.nType) == SQL_TIME)
            texts.strCreate += info.traits.strFractionSuffix;
        if (c.nFlag == FLAG_KEY) {
            // A key column holds a value in every row: NULL is no key (a
            // unique index takes any number of NULLs).
            texts.strCreate += " not null";
            if (!strKeys.empty()) strKeys += ",";
            strKeys += StatementName(pTraits, c.strColumn);
        }
    }
    texts.strCreate += ")";
    // The index is named after the table plus "_pk" and covers the key columns in list order.
    texts.strIndex = "create unique index " + StatementTableName(pTraits, strTable + "_pk") + " on " +
                     StatementTableName(pTraits, strTable) + " (" + strKeys + ")";
    return true;
}

// Builds the texts, then runs drop, create and index in that order on one statement handle.
bool CreateTable(const _CONNECT_INFO& info, int nSchema, const std::vector<_FLD_INFO>& arrFieldMap,
                 const std::vector<_FLD_INFO>& arrSource, std::string& strTable, std::vector<_FLD_INFO>& arrDest,
                 std::string& strError) {
    CreateTableTexts texts;
    if (!BuildCreateTable(info, nSchema, arrFieldMap, arrSource, strTable, arrDest, texts, strError)) return false;
    CStmtHandle hStmt;
    std::string strDriver;
    if (!AllocStatement(info.hdbc, hStmt, strDriver)) {
        strError = GetErrorText(kErrStatementHandle);
        return false;
    }
    // Each text is first adapted with SqlForDriver, then run through RetryWhileLocked; CheckSql
    // fills strDriver with the driver's text on a failure.
    auto run = [&](std::string& strSql) {
        if (!SqlForDriver(hStmt.Get(), strSql, strDriver)) return false;
        const CRunningStatement running(hStmt.Get());
        const SQLRETURN nRet = RetryWhileLocked(SQL_HANDLE_STMT, hStmt.Get(), [&] {
            return SQLExecDirect(hStmt.Get(), reinterpret_cast<SQLCHAR*>(strSql.data()), SQL_NTS);
        });
        return CheckSql(nRet, SQL_HANDLE_STMT, hStmt.Get(), strDriver);
    };
    // Its result is ignored: a missing table is no error here.
    run(texts.strDrop);  // the table may not exist
    // Closing the cursor between texts lets the same handle run the next statement.
    SQLFreeStmt(hStmt.Get(), SQL_CLOSE);
    if (!run(texts.strCreate)) {
        // The error carries the driver's text from the failed create.
        strError = GetErrorText(kErrCreateTable, strDriver);
        return false;
    }
    SQLFreeStmt(hStmt.Get(), SQL_CLOSE);
    if (!run(texts.strIndex)) {
        strError = GetErrorText(kErrCreateUniqueIndex, strDriver);
        return false;
    }
    return true;
}

}  // namespace koldar
