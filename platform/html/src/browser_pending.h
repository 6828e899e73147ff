#pragma once
// A navigation read and parsed, waiting for the control's window to complete it.
#include <map>
#include <memory>
#include <string>

#include "platform/html/browser.h"

namespace platform::html {

// The posted completion of a navigation, on the control's own window.
inline constexpr UINT kMessageComplete = WM_APP + 0x101;

struct HtmlBrowser::Pending {
    std::string url;
    std::unique_ptr<Document> document;
    std::map<std::string, std::unique_ptr<Document>, std::less<>> frames;
    bool history_move = false;
};

}  // namespace platform::html
