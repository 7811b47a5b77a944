// The check of a query the job sheet makes before it accepts a source page:
// the text is prepared (not executed) on a statement of its own, which is
// freed again before the call returns.
#pragma once

#include <string>
#include <string_view>

#include "db/connection.h"

namespace koldar {

enum class PrepareOutcome {
    Prepared,     // the driver took the text (also with a warning)
    NoStatement,  // no statement could be allocated on the connection
    Refused,      // SQLPrepare answered SQL_ERROR; strError is its first diagnostic's text
};

// Prepares strSql on the open connection. On Refused strError holds the
// message text of the statement's first diagnostic record.
PrepareOutcome PrepareCheck(const CDbConnection& connection, std::string_view strSql, std::string& strError);

}  // namespace koldar
