// The template sections of language bundles: any bytes either give templates within their
// limits or a message that names the bundle, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/resources/resources.h"

namespace {

// The depth is tested on entry, before the items are visited. A leaf recurses into its own empty
// list as well, so a list at depth kMaxMenuDepth passes only when it is empty.
void checkMenu(const std::vector<platform::MenuTemplateItem>& items, int depth) {
    if (depth > platform::kMaxMenuDepth) std::abort();
    for (const auto& item : items) {
        if (item.id > 65535) std::abort();
        checkMenu(item.items, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = platform::parseBundle(text, "fuzzIntl.json");
    if (!parsed) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the message must begin with the name given to parseBundle.
        if (parsed.error().message.rfind("fuzzIntl.json: ", 0) != 0) std::abort();
        return 0;
    }
    for (const auto& [id, dialog] : parsed->dialogs) {
        if (id > 65535 || dialog.font_size > 72 || dialog.font_face.size() > 31) std::abort();
        for (const auto& control : dialog.controls) {
            if (control.class_name.empty() || control.id > 65535) std::abort();
            if (control.x < -32768 || control.x > 32767 || control.width > 32767) std::abort();
        }
    }
    // The outermost list of a menu counts as depth 1, not 0.
    for (const auto& [id, menu] : parsed->menus) checkMenu(menu, 1);
    for (const auto& [id, table] : parsed->accelerators)
        for (const auto& entry : table)
            if ((entry.flags & 0x01) == 0) std::abort();
    // Both maps go through the same test by pointer, without a copy. A name of five characters
    // such as "a.ico" passes, while ".ico" with four aborts.
    for (const auto* images : {&parsed->icons, &parsed->bitmaps})
        for (const auto& [id, name] : *images)
            if (name.find('/') != std::string::npos || name.size() < 5) std::abort();
    return 0;
}
