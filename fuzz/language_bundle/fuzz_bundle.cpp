// The language bundle reader: any bytes either give texts under valid ids or a message that
// names the bundle, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/resources/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::parseBundle(text, "fuzzIntl.json");
    if (parsed) {
        for (const auto& [id, string] : parsed->strings) {
            if (id > 65535) std::abort();
        }
    } else if (parsed.error().message.rfind("fuzzIntl.json: ", 0) != 0) {
        std::abort();
    }
    return 0;
}
