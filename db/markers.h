// References inside SQL texts become "?" parameter markers with a parameter
// list: "$id" names a source column, ":dept" a profile parameter, and so on.
// Row values thus always travel as bound parameters, never inside SQL text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/connect_info.h"
#include "profile/model.h"

namespace koldar {

// The lists a reference may name; a missing list finds nothing.
struct MarkerLists {
    const std::vector<_FLD_INFO>* pParameters = nullptr;        // ":" profile parameters (by strCode)
    const std::vector<_FLD_INFO>* pSourceColumns = nullptr;     // "$"
    const std::vector<_FLD_INFO>* pSubSourceColumns = nullptr;  // "~"
    const std::vector<_FLD_INFO>* pDestColumns = nullptr;       // "#"
    const std::vector<_FLD_INFO>* pSubDestColumns = nullptr;    // "!"
    // The DefType setting: a reference without a type the driver cannot
    // describe takes the type of what it names (off: error 107).
    bool bDefType = true;
};

// The token at or after nPos; returns the position after it, or -1 at the end.
std::ptrdiff_t NextToken(std::string_view strText, std::ptrdiff_t nPos, std::string& strToken);
// The name that starts at nPos (leading blanks skipped), up to a name end.
std::string NameAfter(std::string_view strText, size_t nPos);

// Turns the references of a statement into "?" markers. pParams (when not
// null) receives one entry per reference. A "call p(...)" statement (also
// written "{call p(...)}") becomes "{call p(...)}" and strProcedure gets p;
// otherwise strProcedure is empty. Fails with the message of the error table.
bool ConvertMarkers(std::string& strText, const _CONNECT_INFO& info, const MarkerLists& lists,
                    std::vector<_FLD_INFO>* pParams, std::string& strProcedure, std::string& strError);

// The message line of a job: ":" "$" "~" references become "?" with a
// 255-byte text parameter each; a doubled marker character stands for
// itself. Any other marker fails with code 94.
bool ConvertMessageMarkers(std::string& strText, std::vector<_FLD_INFO>& arrParams, std::string& strError);

}  // namespace koldar
