// The in-memory profile: the profile record, the job record, the field record
// and the command record. Plain data with value semantics, held by value in
// std::vector. A new record has every string empty and every integer 0.
// Every text is a single-byte Windows-1251 string.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "values/data_value.h"

namespace koldar {

// Codes of _KOLDAR_INFO::nSchema.
enum : int32_t { SCHEMA_COLUMNS = 0, SCHEMA_COPY = 1, SCHEMA_COMPLEX = 2 };
// Codes of _KOLDAR_INFO::nConvertText.
enum : int32_t { CONVERT_UNCHANGED = 0, CONVERT_OEMTOANSI = 1, CONVERT_ANSITOOEM = 2 };
// Codes of _KOLDAR_INFO::nProcess and nSubProcess.
enum : int32_t { PROCESS_CREATE = 0, PROCESS_ADD = 1, PROCESS_REPLACE = 2, PROCESS_FULL = 3 };

// Column flags of _FLD_INFO::nFlag. FLAG_ONCHANGE is the engine's own mark of
// a column watched by an OnChange command; it is never written in a field map.
enum : int32_t {
    FLAG_NONE = 0,
    FLAG_KEY = 1,
    FLAG_NOUPDATE = 2,
    FLAG_ONCHANGE = 3,
    FLAG_DIRECTION = 4,
    FLAG_REPLACE_ROW = 5
};

// Kinds of the value text of a field-map entry (_FLD_INFO::nRefKind), named
// after what the prefix character refers to.
enum : int32_t {
    REF_LITERAL = 0,    // none or "^"
    REF_COUNTER = 1,    // "+"
    REF_PARAMETER = 2,  // ":"
    REF_CONSTANT = 3,   // "&"
    REF_SOURCE = 4,     // "$"
    REF_SUBSOURCE = 5,  // "~"
    REF_DEST = 6,       // "#"
    REF_SUBDEST = 7,    // "!"
    REF_CURRENT = 8,    // "<"
    REF_FUNCTION = 9,   // "%"
    REF_PROCEDURE = 10  // "@"
};

// Event codes of _CMD_INFO::nEvent.
enum : int32_t {
    EVENT_ONSTART = 1,
    EVENT_ONEND = 2,
    EVENT_CALLEXEC = 3,
    EVENT_CALLBACK = 4,
    EVENT_ONINSERT = 5,
    EVENT_ONUPDATE = 6,
    EVENT_ONDELETE = 7,
    EVENT_REINSERT = 8,
    EVENT_REUPDATE = 9,
    EVENT_REDELETE = 10,
    EVENT_ONCHANGE = 11,
    EVENT_RECHANGE = 12
};

// One field: an entry of a parameter list, of a field map, a column
// description built by the engine, or a statement parameter.
struct _FLD_INFO {
    int32_t nType = 0;        // SQL data type code (0: unknown / no type part)
    int32_t nSize = 0;        // length from the type part
    int32_t nDecimals = 0;    // decimal digits from the type part
    int32_t nNullable = 0;    // engine: nullability reported by the driver
    int32_t nFlag = 0;        // FLAG_*
    int32_t nRefKind = 0;     // REF_*
    int32_t nRefIndex = 0;    // engine: index of the referenced parameter/column
    int32_t nParamKind = 0;   // engine: second reference of a statement parameter
    int32_t nParamIndex = 0;  // engine: its index
    int32_t bChanged = 0;     // engine: the new value differs from the destination's
    std::string strCode;      // parameter identifier
    std::string strColumn;    // parameter title / destination column name
    std::string strTypeName;  // type word (lower case for parameters, capitals or "*" in maps)
    std::string strValue;     // default value / value or reference text
    CDataValue value;         // typed value, set by the engine
};

// One command of a command table.
struct _CMD_INFO {
    int32_t nEvent = 0;      // EVENT_*
    std::string strEvent;    // event keyword ("OnStart", ..., "OnChange")
    std::string strField;    // column of OnChange / ReChange, else empty
    std::string strCommand;  // SQL text of the command
    // Engine: the prepared command. Empty after parsing.
    int32_t nStatements = 0;                                 // statements the text was split into
    std::vector<std::string> arrStatements;                  // their texts, references replaced by "?"
    std::vector<std::vector<_FLD_INFO>> arrStatementParams;  // one parameter list per statement
};

// One job: one KOLDAR{...} section.
struct _KOLDAR_INFO {
    int32_t bPrepared = 0;     // run state: last preparation succeeded
    int32_t bRun = 0;          // run state: to be executed in this run
    int32_t nSchema = 0;       // SCHEMA_*
    int32_t nConvertText = 0;  // CONVERT_*
    std::string strJobName;
    std::string strMessage;
    int32_t nProcess = 0;   // PROCESS_*
    std::string strSource;  // source SQL query
    std::string strOwner;
    std::string strTable;
    std::string strCondition;
    std::string strColumns;  // field map of the destination table
    std::string strTabCommands;
    int32_t nSubProcess = 0;  // PROCESS_*
    std::string strSubSQL;
    std::string strSubOwner;
    std::string strSubTable;
    std::string strSubCondition;
    std::string strSubColumns;
    std::string strSubCommands;
};

// The contents of one profile file.
struct _PPL_DATA {
    std::string strParameters;   // body of PARAMETERS{...}, trimmed
    std::string strSource;       // source connection string
    std::string strDestination;  // destination connection string
    std::vector<_KOLDAR_INFO> arrJobs;
};

}  // namespace koldar
