// Names of tables and columns in the SQL the program builds: written as
// they are, or between the data source's quote characters where the data
// source would read them as a word of its language ("key", "order",
// MariaDB's "lines") or as more than a name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace koldar {

// The words of the ODBC SQL grammar, and a driver's own (SQL_KEYWORDS), in
// upper case and sorted.
std::vector<std::string> ReservedWords(std::string_view strDriverKeywords);

// The name as the statement writes it: quoted with strQuote where it is one
// of the reserved words (case-blind), holds a character other than a
// letter, digit or "_", or starts with a digit; with bKeepCase also where it
// holds a capital letter of any alphabet (a data source that folds unquoted
// names to lower case would look for another name, SQLite for another name
// but in Latin letters). A quote inside the name is doubled.
// Without a quote character the name stays as it is.
std::string QuotedName(std::string_view strName, std::string_view strQuote, const std::vector<std::string>& arrReserved,
                       bool bKeepCase = false);

// A table name, "owner.table" quoted part by part.
std::string QuotedTableName(std::string_view strTable, std::string_view strQuote,
                            const std::vector<std::string>& arrReserved, bool bKeepCase = false);

}  // namespace koldar
