// The error table: every failure of the program is a small code turned into
// a Russian message (Windows-1251). An inner message travels as the detail
// text and becomes the second line of the outer one.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

constexpr int kLastErrorCode = 128;

// ODBC return values as the engine passes them on.
constexpr int kSqlError = -1;
constexpr int kSqlSuccess = 0;
constexpr int kSqlSuccessWithInfo = 1;
constexpr int kSqlNoData = 100;

// Message of `nCode` with "%1" replaced by `strDetail`; for a code outside
// 1..128 the detail itself. Never fails.
std::string GetErrorText(int nCode, std::string_view strDetail = {});

// The raw message of a code (with its "%1"), empty outside 1..128.
const std::string& ErrorMessage(int nCode);

// String-table identifier of a code's message, 0 outside 1..128.
int ErrorStringId(int nCode);

// strError = GetErrorText(nCode, strError): wraps the inner message.
void SetError(std::string& strError, int nCode);

}  // namespace koldar
