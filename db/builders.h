// The SQL texts a job generates: the select of a table, the row statements
// insert, update and delete with their parameter lists, and the creation of
// a destination table. Texts are lower case; every row value is a "?"
// parameter. Given the data source's traits, a name the data source would
// read as a word of its language is quoted (db/identifiers.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connect_info.h"
#include "profile/model.h"

namespace koldar {

// The precision and scale of a numeric declared without them (PostgreSQL's
// "numeric", which keeps every digit it is given): the server's largest
// declared precision, with as many places after the point. CREATE makes
// such a column again as the destination's widest exact number.
inline constexpr int32_t kUnboundedNumericDigits = 1000;

// A column or table name as the data source's statements write it: quoted
// with its quote character where it would otherwise be read as a word of
// the language or lose its case; as it stands without traits.
std::string StatementName(const DataSourceTraits* pTraits, std::string_view strName);
std::string StatementTableName(const DataSourceTraits* pTraits, std::string_view strTable);
// A statement in lower case but for its quoted names and its literals.
std::string LowerSql(std::string_view s, const DataSourceTraits* pTraits);

// "select a,b from t", by key with " where k=$k(i) and ..." (markers for
// ConvertMarkers), else with " where " + condition when one is given.
bool BuildSelect(const std::vector<_FLD_INFO>& arrColumns, std::string_view strTable, std::string_view strCondition,
                 bool bByKey, std::string& strSql, std::string& strError, const DataSourceTraits* pTraits = nullptr);

// The rows of a select that have a given key: "select koldar_q.* from
// (<select>) koldar_q where koldar_q.k=$k(i) and ...". The select keeps
// its own text; its columns are found by the names it gives them, so
// renamed and computed columns work.
bool BuildKeyFilter(const std::vector<_FLD_INFO>& arrColumns, std::string_view strSelect, std::string& strSql,
                    std::string& strError, const DataSourceTraits* pTraits = nullptr);

// The key-marker reference of a column: marker, reference and type part,
// as BuildSelect writes it ("$id(I)" before lower-casing).
std::string KeyMarkerOf(const _FLD_INFO& column);

// Row statements of a table. Each parameter names the column that supplies
// its value (nParamKind 6, 7 for the subtable; nParamIndex its index).
bool BuildInsert(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns, bool bSubtable,
                 std::string& strSql, std::vector<_FLD_INFO>& arrParams, std::string& strError,
                 const DataSourceTraits* pTraits = nullptr);
// "copy <table> (<columns>) from stdin": the table and columns of
// BuildInsert, for PostgreSQL's bulk load.
std::string BuildCopyIn(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns,
                        const DataSourceTraits* pTraits = nullptr);
bool BuildUpdate(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns, bool bSubtable,
                 std::string& strSql, std::vector<_FLD_INFO>& arrParams, std::string& strError,
                 const DataSourceTraits* pTraits = nullptr);
bool BuildDelete(std::string_view strTable, const std::vector<_FLD_INFO>& arrColumns, bool bSubtable,
                 std::string& strSql, std::vector<_FLD_INFO>& arrParams, std::string& strError,
                 const DataSourceTraits* pTraits = nullptr);

// The three texts CreateTable runs.
struct CreateTableTexts {
    std::string strDrop;
    std::string strCreate;
    std::string strIndex;
};

// Builds the destination column list of a table to be created (schema 0
// COLUMNS from the field map; 1 COPY and 2 COMPLEX from the source columns,
// then changed by the field map) and its texts, without running them.
// strTable is lower-cased in place.
bool BuildCreateTable(const _CONNECT_INFO& info, int nSchema, const std::vector<_FLD_INFO>& arrFieldMap,
                      const std::vector<_FLD_INFO>& arrSource, std::string& strTable, std::vector<_FLD_INFO>& arrDest,
                      CreateTableTexts& texts, std::string& strError);

// BuildCreateTable, then drops the table (ignoring failure), creates it and
// its unique index "<table>_pk" on the key columns.
bool CreateTable(const _CONNECT_INFO& info, int nSchema, const std::vector<_FLD_INFO>& arrFieldMap,
                 const std::vector<_FLD_INFO>& arrSource, std::string& strTable, std::vector<_FLD_INFO>& arrDest,
                 std::string& strError);

}  // namespace koldar
