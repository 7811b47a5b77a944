// Diagnostic texts of the driver and the one place where an ODBC return code
// and its handle become the caller's error text.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <string_view>

namespace koldar {

// True for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
inline bool SqlSucceeded(SQLRETURN nRet) { return nRet == SQL_SUCCESS || nRet == SQL_SUCCESS_WITH_INFO; }

// Message text (without the SQLSTATE) of the first diagnostic record of a
// handle; empty when the handle has none.
std::string DiagnosticMessage(SQLSMALLINT nHandleType, SQLHANDLE h);

// The SQLSTATE of the first diagnostic record of a handle ("08S01"); empty
// when the handle has none.
std::string DiagnosticState(SQLSMALLINT nHandleType, SQLHANDLE h);

// The first diagnostic record of a statement: strText gets its message text
// (without the SQLSTATE), the native error code is returned (0 when none).
int GetDiagnosticText(SQLHSTMT hstmt, std::string& strText);

// The checked form of every ODBC call of the program: true when nRet is a
// success; otherwise strError becomes the driver's message and the result
// is false.
bool CheckSql(SQLRETURN nRet, SQLSMALLINT nHandleType, SQLHANDLE h, std::string& strError);

// A connection string with the value of every PWD (and PASSWORD) key
// replaced by "*****". Keys are matched without regard to case; a braced
// value "{...}" is masked whole. Used for every text that shows a
// connection string.
std::string MaskPassword(std::string_view strConnect);

// The value of a key of a connection string (keys without regard to case,
// a braced value without its braces); nullopt when the key is not there.
std::optional<std::string> ConnectionAttribute(std::string_view strConnect, std::string_view strKey);
// The connection string without the attribute strKey (every occurrence).
std::string WithoutAttribute(std::string_view strConnect, std::string_view strKey);

// strText with every occurrence of the password values of strConnect
// replaced by "*****" (a driver may echo the connection string).
std::string HidePasswords(std::string_view strText, std::string_view strConnect);

}  // namespace koldar
