#pragma once
// What the basekit stand-in was asked to show: help topics and what's-this menus are not shown
// on a headless system, they are kept here for tests and demos to read.
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace basekit {

struct HelpRequest {
    std::string kind;  // "help" or "context menu"
    std::string help_file;
    UINT dialog_id = 0;
    int control_id = 0;
    bool operator==(const HelpRequest&) const = default;
};

// The requests since the last call, oldest first.
[[gnu::visibility("default")]] std::vector<HelpRequest> takeHelpRequests();

}  // namespace basekit
