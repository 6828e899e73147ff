// Page command URLs of any bytes: the record the page object builds, with the whole-URL unescape
// and the parameter reader behind it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/base/text.h"
#include "qmx_command.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    // Navigation addresses reach the page as C text.
    std::string url(reinterpret_cast<const char*>(data), size);
    url = url.substr(0, url.find('\0'));
    const VTRQMX::QMXCommand command = VTRQMX::BuildQMXCommand(url, "file:///p.htm");
    check(command.source_url == "file:///p.htm");
    if (!platform::asciiStartsWithIgnoringCase(url, "qmxcmd")) {
        check(command.id == VTRQMX::kNotACommand && command.parameters.empty());
        return 0;
    }
    if (command.id >= 0) check(VTRQMX::QMXCommandTableName(command.id) != nullptr);
    if (command.id < 0) check(command.parameters.empty() && command.query.empty());
    check(command.query.size() <= url.size());
    for (const auto& [name, value] : command.parameters) {
        check(name.size() + value.size() <= command.query.size());
        for (const char c : name) check(c < 'A' || c > 'Z');
        check(name.find('\0') == std::string::npos && value.find('\0') == std::string::npos);
    }
    return 0;
}
