// libFuzzer target: the command parser and the command page's form.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "profile/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace koldar;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<_CMD_INFO> commands;
    ParseCommands(text, commands);
    std::vector<_CMD_INFO> back;
    ParseCommands(ComposeCommands(commands), back);
    return 0;
}
