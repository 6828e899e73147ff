// Page data of any bytes: the qmx_data pairs, the PageDimension value, and the same bytes as a
// resource centre invocation text whose settings must come back as XML that parses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "page_data.h"
#include "platform/xml/xml.h"
#include "resource_center_data.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool printableAscii(const std::string& text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    VTRQMX::PageDataMap pairs;
    const bool stored = VTRQMX::ParsePageData(text, pairs);
    check(stored == !pairs.empty());
    for (const auto& [name, value] : pairs) {
        check(!value.empty() && value.find(' ') == std::string::npos);
        check(name.size() + value.size() < text.size());
    }
    const auto found = pairs.find(VTRQMX::kPageDimensionName);
    (void)VTRQMX::ParsePageDimension(found != pairs.end() ? found->second : text);

    VTRQMX::CResourceCenterData settings;
    settings.AddParameters(text);
    for (const auto& [name, value] : settings.Values()) {
        check(!name.empty() && value.size() <= text.size());
    }
    const std::string xml = settings.ToXml();
    if (printableAscii(text)) {
        const auto document = platform::xml::Document::loadText(xml);
        check(static_cast<bool>(document));
        check(document->select("/rc_datas/rc_data").size() == settings.Values().size());
    }
    return 0;
}
