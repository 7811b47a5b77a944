// Binding of statement parameters and result columns to the values of a
// field list, long values through SQLGetData / SQLPutData, execution with
// data-at-execution parameters, and the reset of statement handles.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/connect_info.h"
#include "db/odbc_handles.h"
#include "profile/model.h"

namespace koldar {

// Binds parameter i (1-based) to the value of entry i-1. Long values
// (LONGVARCHAR, LONGVARBINARY) are sent at execution with PutLongData; their
// nSize becomes the column size of the type in the connection's type list.
// Values must not move until the statement has run: bind again before every
// execution. Failure: code 121 with the parameter name and the driver's text.
bool BindParameters(const _CONNECT_INFO& info, SQLHSTMT hstmt, std::span<_FLD_INFO> arrParams, std::string& strError);

// Binds result column i (1-based) to the value of entry i-1; long columns
// are not bound (read them with GetLongData after each fetch). With pBound
// the bindings are recorded there (see SameColumnBindings). Failure: code
// 122 with the column name and the driver's text.
bool BindColumns(const _CONNECT_INFO& info, SQLHSTMT hstmt, std::vector<_FLD_INFO>& arrColumns, std::string& strError,
                 std::vector<ColumnBinding>* pBound = nullptr);

// Whether BindColumns would now bind exactly what `bound` records: the same
// number of columns, and every buffer, C type, length and indicator still in
// place. A statement whose columns stay bound (bindings outlive SQL_CLOSE)
// then needs no new binding before it is executed again. Columns read with
// SQLGetData keep the size BindColumns gave them. Cheap enough to ask before
// every fetch.
bool SameColumnBindings(const _CONNECT_INFO& info, std::vector<_FLD_INFO>& arrColumns,
                        const std::vector<ColumnBinding>& bound);

// Reads a long text or binary column of the current row into the value,
// whole. Returns the ODBC result; on a failure strError is the driver's text.
SQLRETURN GetLongData(SQLHSTMT hstmt, SQLUSMALLINT nColumn, CDataValue& value, std::string& strError);

// Sends a value the driver asks for at execution: NULL as NULL, a text or
// binary value whole (an empty one empty), a time or timestamp as its ISO
// text. Values of other types are not sent (result SQL_SUCCESS).
SQLRETURN PutLongData(SQLHSTMT hstmt, const CDataValue& value);

// After a successful fetch: reads every column that is not bound (long and
// binary values whole; times, and on SQLite every date, as their text and
// parsed), marks NULL columns
// NULL, and checks that every value arrived whole and valid. Failure: the
// driver's text, or code 93 naming the column (a text longer than its
// buffer with both sizes, a date that is no date); the row is unusable.
bool ReadFetchedRow(const _CONNECT_INFO& info, SQLHSTMT hstmt, std::vector<_FLD_INFO>& arrColumns,
                    std::string& strError);

// Makes a text the driver of `info` handed over the program's UTF-8: checked
// where the connection speaks UTF-8, converted where it speaks another set.
// Other values are left alone. Failure: code 93 naming strName and the byte
// that is no text.
bool TextFromSource(const _CONNECT_INFO& info, std::string_view strName, CDataValue& v, std::string& strError);

// Runs a statement whose parameters are bound: SQLExecDirect of strSql, or
// SQLExecute of the prepared statement when strSql is null; then sends the
// long values the driver asks for. Returns the ODBC result of the execution
// (SQL_NO_DATA when nothing was changed); on a failure strError is the
// driver's text.
SQLRETURN ExecuteBound(SQLHSTMT hstmt, std::span<_FLD_INFO> arrParams, const std::string* pSql, std::string& strError);

// Fetches the next row of a select whose result columns BindColumns bound
// with hStmt's record: binds them again first when a value has moved, then
// reads the row with ReadFetchedRow. SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
// (strError the driver's text), SQL_NO_DATA, or SQL_ERROR with the message
// (code 124 when the columns could not be bound again).
SQLRETURN FetchRow(const _CONNECT_INFO& info, CStmtHandle& hStmt, std::vector<_FLD_INFO>& arrColumns,
                   std::string& strError);

// Prepares a statement that will be executed many times with ExecuteBound.
bool PrepareStatement(SQLHSTMT hstmt, std::string_view strSql, std::string& strError);

}  // namespace koldar
