// Menus and their menu-wide information.
#include "platform/window/menu.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;
    std::string text;
};

struct MenuRecord {
    bool popup = false;
    std::vector<MenuItem> items;
    MENUINFO info{sizeof(MENUINFO), 0, 0, 0, nullptr, 0, 0};
};

// Menu handles are small odd numbers, so they never meet a window handle (even) or null.
struct Menus {
    std::mutex lock;
    std::map<std::uintptr_t, MenuRecord> menus;
    std::uintptr_t next = 0x1001;
};

Menus& menus() { return platform::window::perProcess<Menus>(); }

HMENU makeMenu(bool popup) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const std::uintptr_t id = m.next;
    m.next += 2;
    m.menus[id].popup = popup;
    return reinterpret_cast<HMENU>(id);
}

MenuRecord* findMenu(Menus& m, HMENU menu) {
    const auto found = m.menus.find(reinterpret_cast<std::uintptr_t>(menu));
    if (found == m.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return &found->second;
}

thread_local platform::window::MenuChooser t_chooser;

}  // namespace

HMENU CreateMenu() { return makeMenu(false); }

HMENU CreatePopupMenu() { return makeMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    if (m.menus.erase(reinterpret_cast<std::uintptr_t>(menu)) == 0) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    return m.menus.count(reinterpret_cast<std::uintptr_t>(menu)) != 0 ? TRUE : FALSE;
}

BOOL GetMenuInfo(HMENU menu, MENUINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(MENUINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuRecord* record = findMenu(m, menu);
    if (record == nullptr) return FALSE;
    const DWORD mask = info->fMask;
    if (mask & MIM_STYLE) info->dwStyle = record->info.dwStyle;
    if (mask & MIM_MAXHEIGHT) info->cyMax = record->info.cyMax;
    if (mask & MIM_BACKGROUND) info->hbrBack = record->info.hbrBack;
    if (mask & MIM_HELPID) info->dwContextHelpID = record->info.dwContextHelpID;
    if (mask & MIM_MENUDATA) info->dwMenuData = record->info.dwMenuData;
    return TRUE;
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info) {
    if (info == nullptr || info->cbSize != sizeof(MENUINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& m = menus();
    std::lock_guard guard(m.lock);
    MenuRecord* record = findMenu(m, menu);
    if (record == nullptr) return FALSE;
    const DWORD mask = info->fMask;
    if (mask & MIM_STYLE) record->info.dwStyle = info->dwStyle;
    if (mask & MIM_MAXHEIGHT) record->info.cyMax = info->cyMax;
    if (mask & MIM_BACKGROUND) record->info.hbrBack = info->hbrBack;
    if (mask & MIM_HELPID) record->info.dwContextHelpID = info->dwContextHelpID;
    if (mask & MIM_MENUDATA) record->info.dwMenuData = info->dwMenuData;
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    MenuRecord* record = findMenu(m, menu);
    if (record == nullptr) return FALSE;
    MenuItem item{flags, id, {}};
    if ((flags & MF_SEPARATOR) == 0 && text) item.text = text;
    record->items.push_back(std::move(item));
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuRecord* record = findMenu(m, menu);
    return record ? static_cast<int>(record->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuRecord* record = findMenu(m, menu);
    if (!record || position < 0 || static_cast<std::size_t>(position) >= record->items.size()) {
        return static_cast<UINT>(-1);
    }
    const MenuItem& item = record->items[static_cast<std::size_t>(position)];
    return (item.flags & MF_SEPARATOR) ? static_cast<UINT>(-1) : static_cast<UINT>(item.id);
}

int GetMenuStringA(HMENU menu, UINT item, char* text, int capacity, UINT flags) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuRecord* record = findMenu(m, menu);
    if (!record) return 0;
    const MenuItem* found = nullptr;
    if (flags & MF_BYPOSITION) {
        if (item < record->items.size()) found = &record->items[item];
    } else {
        for (const auto& candidate : record->items) {
            if ((candidate.flags & MF_SEPARATOR) == 0 && candidate.id == item) {
                found = &candidate;
                break;
            }
        }
    }
    if (!found) return 0;
    if (!text || capacity <= 0) return static_cast<int>(found->text.size());
    const std::size_t length = std::min(found->text.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(text, found->text.data(), length);
    text[length] = '\0';
    return static_cast<int>(length);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!IsMenu(menu)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    UINT chosen = t_chooser ? t_chooser(menu, POINT{x, y}) : 0;
    // Only a command the menu holds can be chosen.
    bool held = false;
    for (int i = 0, count = GetMenuItemCount(menu); i < count && chosen != 0; ++i) {
        held = held || GetMenuItemID(menu, i) == chosen;
    }
    if (!held) chosen = 0;
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    if (chosen != 0 && owner && (flags & TPM_NONOTIFY) == 0) {
        PostMessageA(owner, WM_COMMAND, chosen, 0);
    }
    return chosen != 0 ? TRUE : FALSE;
}

namespace platform::window {

MenuChooser setThreadMenuChooser(MenuChooser chooser) {
    auto previous = std::move(t_chooser);
    t_chooser = std::move(chooser);
    return previous;
}

}  // namespace platform::window
