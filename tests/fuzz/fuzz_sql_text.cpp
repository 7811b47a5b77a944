// libFuzzer target: the token reader and the reference check of SQL texts.
// A text that passes the check holds no reference marker any more (a "::"
// cast stays).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "profile/sql_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koldar;
    std::string text(reinterpret_cast<const char*>(data), size);

    std::string token;
    std::ptrdiff_t pos = 0;
    while ((pos = ReadToken(text, pos, token)) >= 0) {
        if (token.empty() || static_cast<size_t>(pos) > text.size()) std::abort();
    }

    std::string strError;
    if (CheckSqlText(text, strError)) {
        if (FindReferenceMarker(text, 0) != std::string::npos) std::abort();
    }
    return 0;
}
