// Helpers shared by the engine's source files; not part of its interface.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <optional>
#include <string>
#include <vector>

#include "db/field_lists.h"
#include "profile/model.h"
#include "runio/run_ui.h"

namespace koldar {

// Operation codes of EvaluateValues and ExecuteModify.
enum : int { kOpInsert = 1, kOpUpdate = 2, kOpDelete = 3, kOpOther = 4 };

// Change classes of a compared row (CompareRow): the highest class of the
// changed columns counts.
enum : int {
    kClassEqual = 0,     // nothing to write
    kClassChanged = 1,   // an update
    kClassOnChange = 2,  // an update whose OnChange commands run
    kClassPost = 3,      // a direction column grew: the row is posted
    kClassPostpone = 4,  // a direction column shrank: the row is postponed
    kClassReplace = 5,   // a replace column changed: delete, then insert
};

// What happened to a master row, for its detail rows (ProcessSubRows).
enum : int { kMasterInserted = 1, kMasterKept = 2, kMasterDeleted = 3 };

// The two kinds of PostSubRows: posting (OnInsert per source detail row) and
// postponing (OnDelete per subtable row).
enum : int { kPostDetails = 1, kPostponeDetails = 3 };

// What was done to a saved detail row (_ROW_INFO::nAction): what its undo
// takes back.
enum : int {
    kRowChosen = 0,  // chosen by a scan, not touched yet
    kRowDeleted = 1,
    kRowUpdated = 2,
    kRowInserted = 3,
    kRowPostponed = 4,
    kRowPosted = 6,
};

// Trace switches of TraceStatement.
enum : int { kTraceSel = 1, kTraceOpr = 2, kTraceCmd = 3 };

// ODBC takes SQL texts as unsigned characters.
inline SQLCHAR* Sql(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// Turns the wait cursor on for the lifetime of the object.
class WaitCursor {
public:
    explicit WaitCursor(IRunUi* pUi) : pUi_(pUi) {
        if (pUi_) pUi_->BeginWaitCursor();
    }
    ~WaitCursor() {
        if (pUi_) pUi_->EndWaitCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    IRunUi* pUi_;
};

// A copy of a field array, values included (a snapshot of a row).
std::vector<_FLD_INFO> CopyFields(const std::vector<_FLD_INFO>& fields);

// After an insert the columns named by its parameters take the values just
// written, so that commands of the new row see the row itself.
void TakeWrittenValues(const std::vector<_FLD_INFO>& params, std::vector<_FLD_INFO>& columns);

// Parameters filled by a counter keep the value of the column they name
// (the counter counts on insert only); false with code 102 for the column.
bool KeepCounterValues(std::vector<_FLD_INFO>& params, const std::vector<_FLD_INFO>& columns, std::string& strError);

// A value as statement texts show it: NULL, a number as it is, texts, dates
// and binary values in quotes.
// Characters of a value shown in a protocol or message line; a longer value
// is cut and named with its full length in bytes.
constexpr size_t kShownValueChars = 200;
std::string LiteralText(const CDataValue& value);
// A value for a CSV field of its own: its text whole, none for NULL.
std::optional<std::string> CsvValueText(const CDataValue& value);

// A statement as a message names it: whole up to nMaxChars characters, else
// its beginning, "..." and its full length ("(всего 1234 символов)").
std::string StatementExcerpt(const std::string& strStatement, size_t nMaxChars = 300);

// The prepared message template with each "?" replaced, left to right, by the
// text of the next parameter's value.
std::string RenderMessage(const std::string& strTemplate, const std::vector<_FLD_INFO>& params);

}  // namespace koldar
