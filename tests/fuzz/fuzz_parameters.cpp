// libFuzzer target: the parameter parser; a list it accepts, written in the
// dialog's form, must parse back into the same parameters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "profile/parameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koldar;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<_FLD_INFO> params;
    if (!ParseParameters(text, params)) return 0;
    std::vector<_FLD_INFO> back;
    if (!ParseParameters(ComposeParameters(params), back) || back.size() != params.size()) std::abort();
    for (size_t i = 0; i < params.size(); ++i) {
        if (back[i].strTypeName != params[i].strTypeName || back[i].nType != params[i].nType ||
            back[i].strCode != params[i].strCode || back[i].strColumn != params[i].strColumn ||
            back[i].strValue != params[i].strValue)
            std::abort();
    }
    return 0;
}
