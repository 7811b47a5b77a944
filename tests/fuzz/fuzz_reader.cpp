// libFuzzer target: the profile reader and the two lookups on any bytes,
// then the writer and the reader again on what was read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "profile/lookup.h"
#include "profile/reader.h"
#include "profile/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koldar;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    _PPL_DATA profile;
    std::vector<std::string> rejected;
    ParseProfileText(ToTextMode(bytes), profile, &rejected);

    std::string value;
    GetParenValue(bytes, "Source", value);
    GetKeyValue(bytes, "table", value);

    const std::string text = ComposeProfile("fuzz", profile);
    _PPL_DATA back;
    ParseProfileText(ToTextMode(text), back);
    return 0;
}
