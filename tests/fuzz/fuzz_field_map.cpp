// libFuzzer target: the field-map parser; the table page's form of a map it
// accepted must be accepted again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "profile/field_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koldar;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<_FLD_INFO> fields;
    if (!ParseFieldMap(text, fields)) return 0;
    std::vector<_MAP_ROW> rows;
    for (const _FLD_INFO& field : fields) rows.push_back(MapRowFromField(field));
    std::vector<_FLD_INFO> back;
    if (!ParseFieldMap(ComposeFieldMap(rows), back)) std::abort();
    return 0;
}
