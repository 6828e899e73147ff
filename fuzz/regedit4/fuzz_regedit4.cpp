// The REGEDIT4 importer on any text, into an empty registry in memory. What it accepts must
// export, import again and export to the same text, root by root: export writes only forms
// that import reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/store_control.h"
#include "regfile.h"

namespace {

constexpr const char* kRoots[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string> exportRoots() {
    std::vector<std::string> texts;
    for (const char* root : kRoots) {
        auto text = regfile::exportText(root);
        check(static_cast<bool>(text));
        texts.push_back(std::move(*text));
        check(static_cast<bool>(regfile::dumpText(root)));
    }
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::registry::useMemoryStore();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (regfile::importText(text)) {
        const auto first = exportRoots();
        platform::registry::useMemoryStore();
        for (const std::string& root_text : first)
            check(static_cast<bool>(regfile::importText(root_text)));
        check(exportRoots() == first);
    }
    platform::registry::resetStore();
    return 0;
}
