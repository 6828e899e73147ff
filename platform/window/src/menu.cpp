// Menus and their menu-wide information.
#include "platform/window/menu.h"

#include <map>
#include <mutex>

#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

struct MenuRecord {
    bool popup = false;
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
