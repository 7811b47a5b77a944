// A source select read in steps by its table's key, for a driver that would
// hold its whole result (bHoldsWholeResult): each step selects the next rows
// in the key's order after the last key read, "... where k > ? order by k
// limit n". Only a select whose steps give exactly the rows of the select
// itself qualifies: one table, plain columns, a whole-number primary key of
// one column among them, no grouping, limit or order but the key's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/connect_info.h"
#include "profile/model.h"

namespace koldar {

struct KeyedSelect {
    std::string strHead;       // the select up to its "where", or whole without "order by"
    std::string strCondition;  // the text of its "where" condition; empty without one
    std::string strKey;        // the key column as the steps write it
    size_t nKeyColumn = 0;     // the key's place among the select's columns
};

// The parts of a select written as "select <columns> from <table> [where
// <condition>] [order by <key> [asc]]", where every column is a plain name
// of the table (or "*") and the table's primary key is one whole-number
// column that the select gives under its own name. False for any other
// select: it is then read as it is.
bool SplitKeyedSelect(std::string_view strSelect, std::string& strTable, KeyedSelect& keyed);

// Whether strSelect can be read in steps (see SplitKeyedSelect), asking the
// catalog of the connection for the table's key; arrColumns are the select's
// columns as described.
bool FindKeyedSelect(const _CONNECT_INFO& info, std::string_view strOwner, std::string_view strSelect,
                     const std::vector<_FLD_INFO>& arrColumns, KeyedSelect& keyed);

// Whether a select changes data as it runs: a "with" whose part is an
// insert, update, delete or merge ("with d as (delete from q returning *)
// select * from d"). No cursor can be declared for it, the driver's own
// (UseDeclareFetch) neither. False for a select the program cannot read
// (one with comments).
bool SelectChangesData(std::string_view strSelect);

// Whether a select only reads tables and views: it begins with "select" and
// calls no function but a few of the databases' own that read or change
// nothing (lower, coalesce, count ...), has no "lateral" and no "with";
// subselects alike. Anything else may change data as it runs (a function
// in its "from" that takes rows off a queue), so the program runs it once,
// as the job reads it, and never again for its own ends. False for a select
// the program cannot read (one with comments).
bool SelectReadsTablesOnly(std::string_view strSelect);

// The statement that counts a select's rows for the progress display:
// "select count(*) " and the select from its "from" on, up to its "order
// by", written as it stands. False (no count) where the select does more
// than read tables (SelectReadsTablesOnly) or is a union, intersect or
// except: its parts would not be counted alike.
bool RowCountSql(std::string_view strSelect, std::string& strCount);

// The statement of a step of nRows rows: the first, or with bAfter the rows
// after the key given as its last parameter (after the select's own).
std::string KeyedStepSql(const KeyedSelect& keyed, bool bAfter, size_t nRows);

}  // namespace koldar
