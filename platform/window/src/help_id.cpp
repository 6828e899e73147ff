// Help ids are kept beside the window table; a window's id goes when a window is given 0, and an
// id whose window has gone is never answered.
#include "platform/window/help_id.h"

#include <map>
#include <mutex>

namespace {

struct HelpIds {
    std::mutex lock;
    std::map<HWND, DWORD> ids;
};

HelpIds& helpIds() {
    static HelpIds* table = new HelpIds;  // lives as long as the process
    return *table;
}

}  // namespace

BOOL SetWindowContextHelpId(HWND window, DWORD id) {
    if (!IsWindow(window)) return FALSE;
    HelpIds& table = helpIds();
    const std::lock_guard guard(table.lock);
    // Forget the ids of windows that have gone, so a handle made again starts without one.
    for (auto it = table.ids.begin(); it != table.ids.end();)
        it = IsWindow(it->first) ? std::next(it) : table.ids.erase(it);
    if (id == 0)
        table.ids.erase(window);
    else
        table.ids[window] = id;
    return TRUE;
}

DWORD GetWindowContextHelpId(HWND window) {
    if (!IsWindow(window)) return 0;
    HelpIds& table = helpIds();
    const std::lock_guard guard(table.lock);
    const auto found = table.ids.find(window);
    return found == table.ids.end() ? 0 : found->second;
}
