// The field map of a destination table or subtable (the value of columns(...)):
// items "[flag:]column[(type[,size[,decimals]])][=[prefix]value]" separated by ";".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "profile/model.h"

namespace koldar {

// Clears `arrFields` and appends one entry per item. The only failure is a
// type part opened by "(" and not closed by ")" (error 34, 35 for the
// subtable); the array then holds the items parsed so far.
bool ParseFieldMap(std::string_view text, std::vector<_FLD_INFO>& arrFields);

// The prefix character of a reference kind 0..10 ('^' for kind 0, 0 for a
// code outside the table) and the kind of a prefix character (-1 when the
// character is no prefix).
char PrefixOfKind(int nRefKind);
int KindOfPrefix(char c);

// One row of the field-map grid as its cells show it.
struct _MAP_ROW {
    std::string strFlag;  // "*", "K", "N", "F" or "T"
    std::string strColumn;
    std::string strType;      // "*" or a type short code ("VA", "I", ...)
    std::string strSize;      // empty when not given
    std::string strDecimals;  // empty when not given
    std::string strPrefix;    // prefix character; empty is the blank choice ("^")
    std::string strValue;     // empty when not given
};

// The grid row of a parsed field-map entry.
_MAP_ROW MapRowFromField(const _FLD_INFO& field);

// The text the table page writes: per row, the flag and ":" unless the flag is
// "*" or empty, the column, the type part unless the type is "*" or empty, and
// "=" + prefix + value when the value is not empty; items joined by ";" and
// wrapped at 80 characters like the parameter list.
std::string ComposeFieldMap(const std::vector<_MAP_ROW>& arrRows);

}  // namespace koldar
