// uiscript's script reader with any text: every line either becomes an action or the first bad
// one is reported with its number, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script.h"  // outside/programs/uiscript

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const uiscript::Parsed parsed = uiscript::parseScript(text);
    if (parsed.error && parsed.error->line == 0) std::abort();
    for (const uiscript::Action& action : parsed.actions)
        if (action.line == 0 || (parsed.error && action.line >= parsed.error->line)) std::abort();
    return 0;
}
