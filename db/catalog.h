// Catalog and describe operations: the columns of a query and of a table,
// the key columns of a table, the types of statement parameters and the
// table list of a data source. Each allocates its own statement and frees it
// before it returns; failures carry the message of the error table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/connect_info.h"
#include "db/markers.h"
#include "profile/model.h"

namespace koldar {

// The result columns of a query (prepared, not executed). References in the
// query are turned into "?" first; lists gives what they may name.
bool DescribeQuery(const _CONNECT_INFO& info, std::string_view strQuery, const MarkerLists& lists,
                   std::vector<_FLD_INFO>& arrColumns, std::string& strError);

// The columns of an existing table (the name is lower-cased in place), its
// key columns, merged with the field map by schema (0 COLUMNS, 1 COPY,
// 2 COMPLEX).
bool DescribeTable(const _CONNECT_INFO& info, int nSchema, std::string_view strOwner, std::string& strTable,
                   const std::vector<_FLD_INFO>& arrFieldMap, std::vector<_FLD_INFO>& arrColumns,
                   std::string& strError);

// nFlag 1 on the columns of every unique index (SQL_INDEX_OTHER rows) of the
// table; code 5 when there is none.
bool FindKeyColumns(const _CONNECT_INFO& info, std::vector<_FLD_INFO>& arrColumns, std::string_view strOwner,
                    std::string_view strTable, std::string& strError);

// The columns of a table's primary key in their order, as the catalog names
// them; empty where the table has none. False when the catalog cannot be
// asked.
bool PrimaryKeyOf(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strTable,
                  std::vector<std::string>& arrKeys);

// The columns of each unique index of a table (the primary key's among
// them where the driver lists it), each index's in their order. False when
// the catalog cannot be asked.
bool UniqueIndexesOf(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strTable,
                     std::vector<std::vector<std::string>>& arrIndexes);

// Types the parameters of a statement converted by ConvertMarkers: from
// SQLProcedureColumns for a call (strProcedure not empty), else from
// SQLDescribeParam where the driver offers it.
bool DescribeStatementParameters(const _CONNECT_INFO& info, std::string_view strSql, std::string_view strProcedure,
                                 std::string_view strOwner, std::vector<_FLD_INFO>& arrParams, std::string& strError);

// Names of the tables of the data source (owner, or the login name when
// empty, where the data source uses owners in table definitions).
bool ListTables(const _CONNECT_INFO& info, std::string_view strOwner, std::vector<std::string>& arrTables,
                std::string& strError);

// Whether the table has triggers (on PostgreSQL also rules) that may
// change other rows of it while rows are written: asked of the catalog of
// SQLite, PostgreSQL, MariaDB and MySQL, SQL Server and Oracle. True when
// the data source is another or the catalog cannot be read: the caller
// must then expect them.
bool TableMayHaveTriggers(const _CONNECT_INFO& info, std::string_view strTable);

}  // namespace koldar
