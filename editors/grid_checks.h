// The rules of the three editing grids of the profile editors, without a
// window: the parameters grid of the parameters dialog, the field-map grid
// of the table pages and the command grid of the command pages. Each check
// returns what the window is to do (the message to show, the cell to focus)
// and shows nothing itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/field_map.h"
#include "profile/model.h"

namespace koldar {

// The outcome of a check. A failed check names the message to show and the
// cell to focus (row and column of the grid's data rows, -1 when none).
// A check may also pass with a message to show (nothing refused).
struct _CHECK_RESULT {
    bool bPassed = true;
    int nError = 0;       // code of the error table, 0 for a driver's text or none
    std::string strText;  // the message to show; empty: nothing to show
    int nRow = -1;
    int nColumn = -1;
    bool HasMessage() const { return !strText.empty(); }
};

// A passed check without a message; a failure with code nCode, its message
// (insertion strDetail) and the cell to focus.
_CHECK_RESULT CheckPassed();
_CHECK_RESULT CheckFailed(int nCode, std::string_view strDetail = {}, int nRow = -1, int nColumn = -1);

// One choice of a list cell: what the list shows and what the cell holds.
struct _LIST_ITEM {
    std::string strLabel;
    std::string strValue;
};

// ---------------------------------------------------------------- parameters

// Columns of the parameters grid.
enum : int { kParamNumber = 0, kParamCode = 1, kParamName = 2, kParamType = 3, kParamValue = 4 };

struct _PARAM_ROW {
    std::string strCode;
    std::string strName;
    std::string strType = "char";  // type word as the parser stores it (lower case)
    std::string strValue;
};

// The type list of the parameters grid: "char", "integer", "numeric",
// "date", "time", "timestamp" (label and value alike).
const std::vector<_LIST_ITEM>& ParamTypeItems();

// The check of an edited cell text: "," nowhere (92); a code without blanks,
// tabs and the characters ~`!@#$%^&*()-+=|\<>?/ that does not begin with a
// digit (93); a name without "(" and ")" (93).
_CHECK_RESULT CheckParamCell(int nColumn, std::string_view strText);

// The check of row nRow before the focus leaves it: a code (8) used by no
// other row, letter case counting (19); a name (9); a value that fits the
// type (CheckParamValue, also after the type was changed). A row outside
// the grid passes.
_CHECK_RESULT CheckParamRow(const std::vector<_PARAM_ROW>& arrRows, int nRow);

// The check of a parameter's default value against its type word: an
// integer type takes a whole integer, a number type a whole number, a date,
// time or timestamp type a date or time the program reads; blanks around
// count for nothing, an empty value and the other types pass. Otherwise
// error 91 with the value.
_CHECK_RESULT CheckParamValue(std::string_view strType, std::string_view strValue);

// Rows of a parameter text. False on a syntax error (error 33); the rows
// then hold the parameters read before it.
bool ParamRowsFromText(std::string_view strText, std::vector<_PARAM_ROW>& arrRows);

// The parameter text of the rows, in the parameters dialog's form.
std::string ComposeParamRows(const std::vector<_PARAM_ROW>& arrRows);

// ---------------------------------------------------------------- field map

// Columns of the field-map grid.
enum : int {
    kMapNumber = 0,
    kMapName = 1,
    kMapFlag = 2,
    kMapType = 3,
    kMapSize = 4,
    kMapDecimals = 5,
    kMapPrefix = 6,
    kMapValue = 7
};

// Digit limits of the size and decimals cells.
constexpr int kMapSizeDigits = 3;
constexpr int kMapDecimalsDigits = 2;

// The lists of the field-map grid: the flags (blank "*", "N", "K", "F",
// "T"); the types (blank "*", then the labels of the type catalogue with
// their short codes, in the catalogue's order); the prefixes (blank "^",
// "+", ":", "&", "$", "~", "<", "%", "@", then "#" and "!", so that a
// reference to a destination column is shown and written back unchanged).
const std::vector<_LIST_ITEM>& MapFlagItems();
const std::vector<_LIST_ITEM>& MapTypeItems();
const std::vector<_LIST_ITEM>& MapPrefixItems();

// A new row: flag "*", type "*", prefix "^", everything else empty.
_MAP_ROW NewMapRow();

// Which of size and decimals a type lets the user edit: "N" and "DC" both;
// "F", "A", "VA", "B" and "VB" the size; every other type ("*" too) none.
struct _TYPE_RULE {
    bool bSize = false;
    bool bDecimals = false;
};
_TYPE_RULE MapTypeRule(std::string_view strType);

// A value typed with a prefix character in front ("$id", ":day", "+") while
// the row's kind is blank ("^") takes that kind: the character goes into the
// prefix and the value keeps the rest, trimmed. "^" typed in front keeps the
// rest a constant ("^$100" is the text "$100"). True when the row changed.
bool TakeTypedPrefix(_MAP_ROW& row);

// The legend of the field-map kinds (the "<-" column), for its header tip
// and the page.
const char* MapPrefixLegend();

// Applies the type rule to a row: a cell the type does not let the user
// edit is emptied.
void ApplyMapTypeRule(_MAP_ROW& row);

// The check of an edited cell text: ";" nowhere (92); a column name without
// blanks, tabs and the characters ~`!@#$%^&*()-+=|\<>?/, that does not begin
// with a digit (93).
_CHECK_RESULT CheckMapCell(int nColumn, std::string_view strText);

// The check of row nRow before the focus leaves it: a name (12) used by no
// other row (17, exact text); a size other than empty or "0" for the types
// with a size to give (11). Puts "0" into the empty decimals of "N" and
// "DC" (no message). A row outside the grid passes.
_CHECK_RESULT CheckMapRow(std::vector<_MAP_ROW>& arrRows, int nRow);

// Rows of a field-map text, with the type rule applied to each. False on a
// syntax error (error 34, 35 for the subtable); the rows then hold the items
// read before it.
bool MapRowsFromText(std::string_view strText, std::vector<_MAP_ROW>& arrRows);

// ---------------------------------------------------------------- commands

// Columns of the command grid.
enum : int { kCmdNumber = 0, kCmdCommand = 1, kCmdEvent = 2, kCmdField = 3 };

struct _CMD_ROW {
    std::string strCommand;
    std::string strEvent = "OnStart";  // event keyword
    std::string strField;              // column of OnChange and ReChange
};

// The event list: "OnStart" ... "ReChange" in the order of their codes.
const std::vector<_LIST_ITEM>& CommandEventItems();

// Event rule: only OnChange and ReChange have a column to edit.
bool CommandFieldEditable(std::string_view strEvent);

// Applies the event rule to a row: the field of any other event is emptied.
void ApplyCommandEventRule(_CMD_ROW& row);

// The check of an edited cell text: in the field column a name without
// blanks, tabs and the characters ~`!@#$%^&*()-+=|\<>?/,. that does not
// begin with a digit (93). Other columns are not checked.
_CHECK_RESULT CheckCommandCell(int nColumn, std::string_view strText);

// The check of row nRow before the focus leaves it: a command (13); a fixed
// event used by no other row (18); a change event with a field (12) whose
// event and field no other row has (17). A row outside the grid passes.
_CHECK_RESULT CheckCommandRow(const std::vector<_CMD_ROW>& arrRows, int nRow);

// Rows of a command text. False on a syntax error (error 36, 37 for the
// subtable); the rows then hold the commands read before it.
bool CommandRowsFromText(std::string_view strText, std::vector<_CMD_ROW>& arrRows);

// The command text of the rows, in the command page's form.
std::string ComposeCommandRows(const std::vector<_CMD_ROW>& arrRows);

}  // namespace koldar
