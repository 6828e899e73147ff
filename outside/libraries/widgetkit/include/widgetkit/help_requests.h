#pragma once
// What the widgetkit stand-in's help plug-ins were asked to show: nothing is shown on a headless
// system; the requests are kept here for tests and demos to read.
#include <string>
#include <vector>

namespace widgetkit {

struct HelpRequest {
    std::string kind;  // "topic" or "what's this"
    std::string help_file;
    int help_id = 0;
    int control_id = 0;  // what's this: the control under the point
    bool operator==(const HelpRequest&) const = default;
};

// The requests since the last call, oldest first.
[[gnu::visibility("default")]] std::vector<HelpRequest> takeHelpRequests();
// Keeps one (the plug-ins' own use).
void recordHelpRequest(HelpRequest request);

}  // namespace widgetkit
