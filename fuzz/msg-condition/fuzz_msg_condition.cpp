// Filter conditions and registry documents from any text, against a small manifest and a
// registry in memory with a few keys.
#include <cstddef>
#include <cstdint>
#include <string>

#include "msg_filter.h"
#include "platform/registry/store_control.h"

namespace {

VTRQMX::CMsgFilter& filter() {
    static VTRQMX::CMsgFilter* instance = [] {
        platform::registry::useMemoryStore();
        RegWriteStringValue(HKEY_LOCAL_MACHINE, "Software\\Example", "Level", "3");
        RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Flags", "All", 0xFFFFFFFFu);
        auto* made = new VTRQMX::CMsgFilter;
        made->SetProductManifest("<ProductManifest><product name='Writer'/></ProductManifest>");
        made->SetSystemInfo("<systeminfo online='true'/>");
        return made;
    }();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;  // conditions are short; longer ones only cost time
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string condition = text.substr(0, text.find('\0'));
    (void)filter().EvaluateCondition(condition.c_str());
    (void)filter().BuildRegistryDocument(condition.c_str());
    return 0;
}
