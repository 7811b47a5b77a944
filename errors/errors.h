// The error table: every failure of the program is a small code turned into
// a Russian message (UTF-8). An inner message travels as the detail
// text and becomes the second line of the outer one.
#pragma once

#include <string>
#include <string_view>

namespace koldar {

// The codes of the table, by what failed. The values are those of the
// string table and never change.
enum ErrorCode : int {
    kErrNotInitialized = 1,
    kErrNoProfileFile = 2,
    kErrEmptyExpression = 3,
    kErrNoTableName = 4,
    kErrNoKeyColumns = 5,
    kErrNoResultColumns = 6,
    kErrNoUpdatableColumns = 7,
    kErrEnterCode = 8,
    kErrEnterTitle = 9,
    kErrEnterFileName = 10,
    kErrEnterValue = 11,
    kErrEnterColumnName = 12,
    kErrEnterCommand = 13,
    kErrEnterSourceQuery = 14,
    kErrEnterSubSourceQuery = 15,
    kErrSubQueryNotAllowed = 16,
    kErrColumnNameUsed = 17,
    kErrConditionUsed = 18,
    kErrCodeUsed = 19,
    kErrFileNotFound = 20,
    kErrFileRead = 21,
    kErrFileOpen = 22,
    kErrFileWrite = 23,
    kErrSourceConnect = 24,
    kErrDestConnect = 25,
    kErrInsertRow = 26,
    kErrUpdateRow = 27,
    kErrDeleteRow = 28,
    kErrInsertSubRow = 29,
    kErrUpdateSubRow = 30,
    kErrDeleteSubRow = 31,
    kErrParameterSyntax = 32,
    kErrParametersSyntax = 33,
    kErrFieldMapSyntax = 34,
    kErrSubFieldMapSyntax = 35,
    kErrCommandsSyntax = 36,
    kErrSubCommandsSyntax = 37,
    kErrNoMainTable = 38,
    kErrStatementHandle = 39,
    kErrCreateTable = 40,
    kErrCreateUniqueIndex = 41,
    kErrCreateDestTable = 42,
    kErrCreateDestSubtable = 43,
    kErrPrepareSourceTable = 44,
    kErrPrepareSourceSubtable = 45,
    kErrPrepareDestTable = 46,
    kErrPrepareDestSubtable = 47,
    kErrPrepareMessageLine = 48,
    kErrInsertStatement = 49,
    kErrUpdateStatement = 50,
    kErrDeleteStatement = 51,
    kErrSubInsertStatement = 52,
    kErrSubUpdateStatement = 53,
    kErrSubDeleteStatement = 54,
    kErrPrepareCommands = 55,
    kErrPrepareSubCommands = 56,
    kErrSourceSelectParams = 57,
    kErrSourceSelect = 58,
    kErrSourceQuery = 59,
    kErrSubSourceSelectParams = 60,
    kErrSubSourceSelect = 61,
    kErrSubSourceQuery = 62,
    kErrDestSelectParams = 63,
    kErrDestSelect = 64,
    kErrDestQuery = 65,
    kErrSubDestSelectParams = 66,
    kErrSubDestSelect = 67,
    kErrSubDestQuery = 68,
    kErrCountSourceRows = 69,
    kErrCountDestRows = 70,
    kErrFetchSourceRow = 71,
    kErrFetchDestRow = 72,
    kErrFetchSubSourceRow = 73,
    kErrFetchSubDestRow = 74,
    kErrFindSourceRow = 75,
    kErrFindDestRow = 76,
    kErrFindSubSourceRow = 77,
    kErrFindSubDestRow = 78,
    kErrParameterNotFound = 79,
    kErrConstantNotFound = 80,
    kErrKeyColumnNotFound = 81,
    kErrMapEntryNotFound = 82,
    kErrSourceColumnNotFound = 83,
    kErrSubSourceColumnNotFound = 84,
    kErrDestColumnForSourceNotFound = 85,
    kErrDestColumnNotFound = 86,
    kErrSubDestColumnNotFound = 87,
    kErrFunctionNotFound = 88,
    kErrProcedureNotFound = 89,
    kErrUnknownType = 90,
    kErrWrongValue = 91,
    kErrInvalidCharacter = 92,
    kErrInvalidValue = 93,
    kErrInvalidReference = 94,
    kErrInvalidOnChangeColumn = 95,
    kErrCompareDestRow = 96,
    kErrCompareSubDestRow = 97,
    kErrParameterTypeConversion = 98,
    kErrColumnTypeConversion = 99,
    kErrParameterValueConversion = 100,
    kErrConstantValueConversion = 101,
    kErrColumnValueConversion = 102,
    kErrFunctionValueConversion = 103,
    kErrProcedureValueConversion = 104,
    kErrDescription = 105,
    kErrUniqueIndex = 106,
    kErrTypeByReference = 107,
    kErrNoColumnList = 108,
    kErrTableMissing = 109,
    kErrKeyColumns = 110,
    kErrReferences = 111,
    kErrKeyColumnChange = 112,
    kErrKeyColumnReplace = 113,
    kErrColumnAlreadyDefined = 114,
    kErrParameterParse = 115,
    kErrCommandParameters = 116,
    kErrColumnDescription = 117,
    kErrParameterDescription = 118,
    kErrTableList = 119,
    kErrTooFewParameters = 120,
    kErrBindParameter = 121,
    kErrBindColumn = 122,
    kErrBindParameters = 123,
    kErrBindColumns = 124,
    kErrSetParameters = 125,
    kErrRestoreSpecification = 126,
    kErrReverseCommand = 127,
    kErrReverseOperation = 128,
};

constexpr int kLastErrorCode = kErrReverseOperation;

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

// The message of an exception that reached a boundary (a job, the run, the
// console runner), which the table has no code for: "Недостаточно памяти"
// for std::bad_alloc, else "Внутренняя ошибка программы" with the
// exception's text, when it has one, on a second line.
std::string ExceptionText(bool bOutOfMemory, std::string_view strWhat = {});

}  // namespace koldar
