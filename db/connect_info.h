// The connection information record: facts collected from a driver right
// after the connection is opened, lent read-only to every job of the run.
// Also the session set-up and the commit control of a connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "profile/model.h"
#include "values/type_catalog.h"

namespace koldar {

// The kinds of data source the program knows the ways of; every other
// driver is taken at its word.
enum class DbmsKind { Other, SQLite, PostgreSQL, MySQL };  // MySQL: MySQL and MariaDB

// What the program must know of a data source beyond the driver's answers,
// decided once when the connection is opened. Code that builds statements
// or reads values asks this record, never the DBMS name.
struct DataSourceTraits {
    DbmsKind kind = DbmsKind::Other;
    // The identifier quote character (SQL_IDENTIFIER_QUOTE_CHAR) and the
    // words a name is quoted for (db/identifiers.h).
    std::string strQuote;
    std::vector<std::string> arrReserved;
    // The current catalog where the driver qualifies table names by it (a
    // MariaDB database): the catalog calls look there only, not at every
    // database the login can see. Empty otherwise.
    std::string strCatalog;
    // Appended to the date-and-time and time types of a created table where
    // the type takes a precision of fractional seconds and has none by
    // default (MariaDB's datetime and time keep whole seconds).
    std::string strFractionSuffix;
    // A column keeps a value of any type (SQLite): dates and numbers are read
    // as their text and parsed by the program, and whether a key column holds
    // whole numbers only is asked with typeof().
    bool bLooseTypes = false;
    // Every value of a column is of the column's type.
    bool bStrictTypes = false;
    // A long read of the destination, and a source of wide rows, go through
    // a cursor of the server's ("declare ... cursor with hold"): the driver
    // would hold the one whole, and a thousand rows of the other.
    bool bServerCursorScan = false;
    // The driver reads a select's whole result before handing over its
    // first row (MariaDB's Connector/ODBC 3.1 before 3.1.17, whatever its
    // options): a long read (the source, the scan of a destination) goes in
    // steps by the table's key where the select allows it (db/keyed_steps.h).
    bool bHoldsWholeResult = false;
    // A batch's lookup is a join of the table with its keys as a table of
    // values; else the row lookups joined by "union all".
    bool bValuesJoinLookup = false;
    // Inserts may be sent on a thread of their own while the next batch is
    // read (not where source and destination can share one file lock).
    bool bWriteAhead = true;
    // The database runs in this process (SQLite): a statement costs no round
    // trip to a server.
    bool bInProcess = false;
    // Parallel workers of the server are turned off around the batches'
    // lookups ("max_parallel_workers_per_gather = 0").
    bool bParallelWorkers = false;
    // The largest message the data source takes (statement and values), in
    // bytes: PostgreSQL 1 GB, SQLite its length limit, MariaDB and MySQL the
    // server's max_allowed_packet as the session starts; 0 when not known.
    size_t nMessageLimit = 0;
    // A name with capitals is quoted in the statements the program builds:
    // they are lower-cased outside quotes, and PostgreSQL folds names
    // without quotes too, while the catalog keeps "Goods" beside "goods".
    bool bQuoteCapitals = true;
    // Names without quotes keep the case they are written in (SQLite's and
    // MariaDB's column names): CREATE names a column as the source does.
    // Else the data source folds them (PostgreSQL to lower case), and CREATE
    // names a column in lower case.
    bool bKeepsNameCase = false;
    // The statement that makes the session refuse a value it would have to
    // cut or change (empty: the server refuses them already).
    std::string strStrictSession;
};

// The traits of a connection from its DBMS name and the driver's answers.
DataSourceTraits TraitsFor(SQLHDBC hdbc, std::string_view strDbmsName, bool bQualifiedTables);

class CBulkSession;

struct _CONNECT_INFO {
    SQLHDBC hdbc = SQL_NULL_HDBC;  // the open connection's handle (stored by the caller)
    std::string strUserName;       // SQL_USER_NAME
    std::string strDbmsName;       // SQL_DBMS_NAME
    CCharset charset;              // the set of the connection's texts (UTF-8 unless named otherwise)
    std::string strDbmsVer;        // SQL_DBMS_VER
    std::string strDriverName;     // SQL_DRIVER_NAME
    std::string strDriverVer;      // SQL_DRIVER_VER
    std::string strOdbcVer;        // SQL_ODBC_VER
    std::string strDriverOdbcVer;  // SQL_DRIVER_ODBC_VER

    // Numbers and flags, in the order they are read.
    int16_t nOdbcApiConformance = 0;
    int16_t nOdbcSqlConformance = 0;
    bool bOdbcSqlOptIef = false;
    int16_t nOdbcSagCliConformance = 0;
    int16_t nActiveConnections = 0;
    int16_t nActiveStatements = 0;
    int16_t nFileUsage = 0;
    bool bMultResultSets = false;
    bool bDataSourceReadOnly = false;
    bool bAccessibleProcedures = false;
    bool bAccessibleTables = false;
    int32_t nMaxBinaryLiteralLen = 0;
    int32_t nMaxCharLiteralLen = 0;
    int16_t nMaxColumnNameLen = 0;  // +1 is the buffer of column names read from catalog results
    int16_t nMaxColumnsInGroupBy = 0;
    int16_t nMaxColumnsInIndex = 0;
    int16_t nMaxColumnsInOrderBy = 0;
    int16_t nMaxColumnsInSelect = 0;
    int16_t nMaxColumnsInTable = 0;
    int16_t nMaxCursorNameLen = 0;
    int32_t nMaxIndexSize = 0;
    int16_t nMaxOwnerNameLen = 0;
    int16_t nMaxProcedureNameLen = 0;
    int16_t nMaxQualifierNameLen = 0;
    int32_t nMaxRowSize = 0;
    bool bMaxRowSizeIncludesLong = false;
    int32_t nMaxStatementLen = 0;
    int16_t nMaxTableNameLen = 0;
    int16_t nMaxTablesInSelect = 0;
    int16_t nMaxUserNameLen = 0;
    bool bAlterTableAddColumn = false;  // SQL_ALTER_TABLE bits
    bool bAlterTableDropColumn = false;
    bool bColumnAlias = false;
    int16_t nCorrelationName = 0;
    bool bDescribeParam = false;     // SQLGetFunctions: SQLDescribeParam
    bool bProcedureColumns = false;  // SQLGetFunctions: SQLProcedureColumns
    bool bExpressionsInOrderBy = false;
    int16_t nGroupBy = 0;
    bool bLikeEscapeClause = false;
    bool bOrderByColumnsInSelect = false;
    std::string strOuterJoins;
    bool bPosDelete = false;  // SQL_POSITIONED_STATEMENTS bits 1, 2, 4
    bool bPosUpdate = false;
    bool bPosSelectForUpdate = false;
    bool bSubqCorrelated = false;  // SQL_SUBQUERIES bits 16, 1, 2, 4, 8
    bool bSubqComparison = false;
    bool bSubqExists = false;
    bool bSubqIn = false;
    bool bSubqQuantified = false;
    bool bUnion = false;  // SQL_UNION bits 1, 2
    bool bUnionAll = false;
    int16_t nTxnCapable = 0;  // 3 (SQL_TC_DDL_COMMIT): the engine commits by hand
    int16_t nCursorCommitBehavior = 0;
    int16_t nCursorRollbackBehavior = 0;
    bool bTxnReadCommitted = false;  // SQL_TXN_ISOLATION_OPTION bits 2, 1, 4, 8
    bool bTxnReadUncommitted = false;
    bool bTxnRepeatableRead = false;
    bool bTxnSerializable = false;
    int32_t nDefaultTxnIsolation = 0;
    bool bMultipleActiveTxn = false;
    bool bBpClose = false;  // SQL_BOOKMARK_PERSISTENCE bits 1, 2, 4, 64, 8, 16, 32
    bool bBpDelete = false;
    bool bBpDrop = false;
    bool bBpScroll = false;
    bool bBpTransaction = false;
    bool bBpUpdate = false;
    bool bBpOtherHstmt = false;
    bool bLckNoChange = false;  // SQL_LOCK_TYPES bits 1, 2, 4
    bool bLckExclusive = false;
    bool bLckUnlock = false;
    bool bSsAdditions = false;  // SQL_STATIC_SENSITIVITY bits 1, 2, 4
    bool bSsDeletions = false;
    bool bSsUpdates = false;
    bool bNeedLongDataLen = false;
    int16_t nNonNullableColumns = 0;
    int16_t nConcatNullBehavior = 0;
    int16_t nNullCollation = 0;
    bool bProcedures = false;
    bool bRowUpdates = false;
    bool bFdNext = false;  // SQL_FETCH_DIRECTION bits 1, 2, 4, 8, 16, 32, 128
    bool bFdFirst = false;
    bool bFdLast = false;
    bool bFdPrior = false;
    bool bFdAbsolute = false;
    bool bFdRelative = false;
    bool bFdBookmark = false;
    bool bGdAnyColumn = false;  // SQL_GETDATA_EXTENSIONS bits 1, 2, 4, 8
    bool bGdAnyOrder = false;
    bool bGdBlock = false;
    bool bGdBound = false;
    bool bPosPosition = false;  // SQL_POS_OPERATIONS bits 1, 2, 4, 8, 16
    bool bPosRefresh = false;
    bool bPosOpUpdate = false;
    bool bPosOpDelete = false;
    bool bPosAdd = false;
    bool bScReadOnly = false;  // SQL_SCROLL_CONCURRENCY bits 1, 2, 4, 8
    bool bScLock = false;
    bool bScRowVer = false;
    bool bScValues = false;
    bool bSoForwardOnly = false;  // SQL_SCROLL_OPTIONS bits 1, 16, 2, 4, 8
    bool bSoStatic = false;
    bool bSoKeysetDriven = false;
    bool bSoDynamic = false;
    bool bSoMixed = false;
    bool bOwnerInDml = false;  // SQL_OWNER_USAGE bits 1, 2, 4, 8, 16
    bool bOwnerInProcedureCall = false;
    bool bOwnerInTableDefinition = false;
    bool bOwnerInIndexDefinition = false;
    bool bOwnerInPrivilegeDefinition = false;
    bool bQualifierInDml = false;  // SQL_QUALIFIER_USAGE bits 1, 2, 4, 8, 16
    bool bQualifierInProcedureCall = false;
    bool bQualifierInTableDefinition = false;
    bool bQualifierInIndexDefinition = false;
    bool bQualifierInPrivilegeDefinition = false;

    TypeInfoList arrTypes;  // the data source's type list in driver order

    // Set by ApplySessionZone where a MariaDB session keeps a zone of the
    // server's that tells another time than this machine: why the values of
    // its timestamp columns are refused (empty: they are not).
    std::string strZoneRefusal;

    DataSourceTraits traits;

    // The session of the server's own bulk path beside this one, where the
    // run opened it (PostgreSQL's COPY, MariaDB's bulk execution); null
    // otherwise.
    std::shared_ptr<CBulkSession> pBulk;
};

// SQLGetInfo readers; a failed call gives the empty text or 0.
std::string GetInfoText(SQLHDBC hdbc, SQLUSMALLINT nInfoType);  // 255-byte buffer
int16_t GetInfoShort(SQLHDBC hdbc, SQLUSMALLINT nInfoType);
int32_t GetInfoLong(SQLHDBC hdbc, SQLUSMALLINT nInfoType);
bool GetInfoFlag(SQLHDBC hdbc, SQLUSMALLINT nInfoType);  // the text is exactly "Y"

// Fills every field but hdbc (the caller stores the handle), the type list
// included.
void CollectConnectionInfo(SQLHDBC hdbc, _CONNECT_INFO& info);

// The data source's type list (SQLGetTypeInfo with SQL_ALL_TYPES) in driver
// order; empty when the driver offers none.
void LoadTypeInfo(SQLHDBC hdbc, TypeInfoList& arrTypes);

// The session statement of the DBMS: "Oracle" and "MS SQL" (exact case) are
// told to read dates day first. Failure: strError is the driver's message.
bool ApplySessionSettings(CDbConnection& connection, const _CONNECT_INFO& info, std::string& strError);
// The statement ApplySessionSettings sends for a DBMS name; empty for none.
std::string SessionStatementFor(std::string_view strDbmsName);

// Switches the connection to manual commit.
// Connection options that make the driver read a result in steps instead
// of holding it whole in memory, for a connection the user gave none of
// them: "StepAPI=1" for SQLite, "UseDeclareFetch=1;Fetch=1000" for a
// PostgreSQL source; empty when none is needed or the user chose. A SQLite source
// streams only when the other side is not the same database file (a
// stepping read would lock out the writes of the other connection). A
// PostgreSQL source none of whose selects can be a cursor (arrSelects: a
// select that changes data, SelectChangesData) is read whole by the driver.
std::string StreamingOptions(const _CONNECT_INFO& info, std::string_view strConnect, std::string_view strOther,
                             bool bSource, const std::vector<std::string>& arrSelects = {});

// What the connection string says against the program's own ways: an
// explicit "UseDeclareFetch=0" on a PostgreSQL connection turns off the
// program's server cursors too (traits.bServerCursorScan), so that every
// select is read as the user's driver settings read it.
void ApplyConnectionChoices(_CONNECT_INFO& info, std::string_view strConnect);

// The most bytes one statement may carry, its values included, in one
// message to the data source: PostgreSQL 1 GB, SQLite its length limit
// (1 000 000 000), MariaDB and MySQL the server's max_allowed_packet; 0 when
// not known.
size_t StatementSizeLimit(const _CONNECT_INFO& info);
// The connection option that bounds a SQLite statement's wait for a lock
// ("Timeout=<ms>"; 0 seconds: as good as forever), unless the connection
// string sets it; empty for other data sources. While a CLockWait lives
// (db/stop_watch.h) the option is a short step, and the program itself
// waits the rest in such steps.
std::string LockWaitOptions(const _CONNECT_INFO& info, std::string_view strConnect, uint32_t nSeconds);
// The statements that bound a statement's wait for a lock on a server
// (PostgreSQL's lock_timeout, MariaDB's and MySQL's lock wait timeouts).
// Empty for 0 seconds (the session keeps the wait its login or server
// sets) and for other data sources.
std::vector<std::string> LockWaitStatements(std::string_view strDbmsName, uint32_t nSeconds);
// Sends them on the connection; false with the driver's text.
bool ApplyLockWait(CDbConnection& connection, const _CONNECT_INFO& info, uint32_t nSeconds, std::string& strError);

// The time zone of this machine by its name ("Europe/Moscow"): TZ (a name,
// or ":" and the path of a zone file), else /etc/timezone, else the zone
// file the link /etc/localtime points at. Empty where nothing names it (a
// zone file copied to /etc/localtime, TZ the path of such a copy): another
// zone's name is never given. strRoot is put before the paths of the
// system and of TZ (a test's folder); empty for the machine's own.
std::string LocalZoneName(const std::string& strRoot = {});
// A PostgreSQL or MariaDB session is set to this machine's time zone: a
// timestamp with time zone (MariaDB's timestamp) then reads and writes as the
// same instant whatever zone either server or login is set to, and agrees
// with the program's own local time. Where no name tells the zone
// (LocalZoneName), the session takes this machine's offset from UTC of now.
// A MariaDB server that knows no zone by name is given the zone's offset
// where it is the same all the year; a zone with summer time leaves the
// server's own zone. Where that zone tells another time than this machine,
// the connection stays open and info.strZoneRefusal says why its timestamp
// values are refused (ZoneRefusal). Nothing for other data sources. False
// with the driver's text. strRoot as for LocalZoneName.
bool ApplySessionZone(CDbConnection& connection, _CONNECT_INFO& info, std::string& strError,
                      const std::string& strRoot = {});
// Whether a value of the column (read or written) must fail its row because
// the session's zone is not this machine's: a MariaDB "timestamp" column
// (not "datetime") on a connection ApplySessionZone could not set. True with
// the reason in strError.
bool ZoneRefusal(const _CONNECT_INFO& info, const _FLD_INFO& column, std::string& strError);

// True when two SQLite database paths name one file: the same file by its
// identity (device and inode: hard links, symbolic links), or, for a file
// that does not exist yet, the same resolved path.
bool SameDatabaseFile(const std::string& strPath, const std::string& strOther);

bool SetManualCommit(SQLHDBC hdbc);
// Turns the driver's commit after every statement on again.
bool SetAutoCommit(SQLHDBC hdbc);
// Commits (bCommit) or rolls back the connection's transaction; false when
// the driver refused (its text is on the connection handle). Once a stop
// is seen (StopSeen) a commit rolls back instead and answers false.
bool CommitOrRollback(SQLHDBC hdbc, bool bCommit);
// Commits the connection's transaction where a stop can reach it: on
// PostgreSQL, which can wait at a commit for another session's row, as a
// statement that a stop cancels. Once a stop is seen nothing is committed.
// False with the driver's text (or the stop's) in strError; the
// transaction is then rolled back.
bool CommitTransaction(const _CONNECT_INFO& info, std::string& strError);
// Rolls back whatever the connection has open, also where the database has
// rolled the transaction back itself and its driver did not notice (SQLite
// after "database or disk is full": its driver then takes every later
// statement for part of a transaction while the database commits each on
// its own). Leaves the connection in manual commit with no transaction
// open; false when the driver refused.
bool RollbackWhatIsOpen(const _CONNECT_INFO& info);

}  // namespace koldar
