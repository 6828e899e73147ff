#pragma once
// The HTML Help stand-in's log of requests (found beside pressroom's module), since the last look.
#include <algorithm>
#include <string>

#include "platform/base/library.h"
#include "platform/base/paths.h"
#include "pressroom/html_help.h"

namespace html_help_log {

inline std::string takeLog() {
    const auto folder = platform::moduleFolder(reinterpret_cast<const void*>(&pressroom::HelpShim));
    auto library = platform::Library::open(folder / kHtmlHelpLibrary);
    if (!library) return "<no library>";
    using Take = std::size_t (*)(char*, std::size_t);
    auto take = reinterpret_cast<Take>(library->symbol("HtmlHelpStandInTakeLog"));
    if (take == nullptr) return "<no log>";
    std::string text(4096, '\0');
    text.resize(std::min<std::size_t>(take(text.data(), text.size()), text.size() - 1));
    return text;
}

}  // namespace html_help_log
