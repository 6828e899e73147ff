// Menus and their menu-wide information.
#include "platform/window/menu.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "window_table.h"

namespace {

// One entry of a menu. An item with MF_POPUP reuses id for the handle of the menu it opens, so
// flags must be checked before id is read as a command.
struct MenuItem {
    UINT flags = MF_STRING;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    UINT_PTR id = 0;         // the command, or the popup's handle
    std::string text;
};

struct MenuRecord {
    bool popup = false;
    // Only the size is set; every other field starts at zero or null. SetMenuInfo copies single
    // fields in and leaves cbSize and fMask here as they are.
    MENUINFO info{sizeof(MENUINFO), 0, 0, 0, nullptr, 0, 0};
    std::vector<MenuItem> items;
};

// InsertMenuA refuses a further item once a menu holds this many.
constexpr std::size_t kMaxItems = 4096;
// Bounds the recursion of destroyTree and findItem. InsertMenuA refuses a menu as its own popup
// but not a longer loop such as A in B and B in A, so a search needs this limit to end.
constexpr int kMaxDepth = 16;

// Menu handles are small odd numbers, so they never meet a window handle (even) or null.
struct Menus {
    // Guards the map and every record in it. The helpers that take a Menus& expect the caller to
    // hold it, and since the mutex is not recursive, a public function such as IsMenu must not be
    // called while it is held.
    std::mutex lock;
    std::map<std::uintptr_t, MenuRecord> menus;
    // Steps by 2 from an odd start, giving 0x1001, 0x1003, 0x1005. Destroying a menu does not put
    // its number back, so a stale handle does not come to name a newer menu.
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

// Sets the last error when the handle is unknown, so callers just return their failure value. The
// pointer stays good while other menus come and go, because map nodes do not move, but it must not
// be used after the lock is released or this menu is erased.
MenuRecord* findMenu(Menus& m, HMENU menu) {
    const auto found = m.menus.find(reinterpret_cast<std::uintptr_t>(menu));
    if (found == m.menus.end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return &found->second;
}

// Erases a menu and the popups its items hold.
void destroyTree(Menus& m, HMENU menu, int depth) {
    const auto found = m.menus.find(reinterpret_cast<std::uintptr_t>(menu));
    if (found == m.menus.end()) return;
    // The items are moved out and the record erased before the recursion. If a popup leads back to
    // this menu, the lookup above finds nothing and that branch ends.
    const std::vector<MenuItem> items = std::move(found->second.items);
    m.menus.erase(found);
    if (depth >= kMaxDepth) return;
    for (const MenuItem& item : items)
        if (item.flags & MF_POPUP) destroyTree(m, reinterpret_cast<HMENU>(item.id), depth + 1);
}

// The item an MF_BYCOMMAND or MF_BYPOSITION reference names, null when none.
MenuItem* findItem(Menus& m, HMENU menu, UINT item, UINT flags, int depth = 0) {
    // Only the outermost lookup reports an invalid handle. A nested popup may have been destroyed
    // on its own while an item still names it; that item is then passed over without touching the
    // last error.
    MenuRecord* record = depth == 0 ? findMenu(m, menu) : nullptr;
    if (depth > 0) {
        const auto found = m.menus.find(reinterpret_cast<std::uintptr_t>(menu));
        record = found == m.menus.end() ? nullptr : &found->second;
    }
    if (record == nullptr || depth > kMaxDepth) return nullptr;
    // A position refers to this menu alone and counts from zero, popups and separators included.
    if (flags & MF_BYPOSITION) return item < record->items.size() ? &record->items[item] : nullptr;
    for (MenuItem& entry : record->items) {
        if (entry.flags & MF_POPUP) {
            if (MenuItem* inner =
                    findItem(m, reinterpret_cast<HMENU>(entry.id), item, flags, depth + 1))
                return inner;
        } else if (!(entry.flags & MF_SEPARATOR) && entry.id == item) {
            return &entry;
        }
    }
    return nullptr;
}

// Keeps the state and kind bits and drops the rest, so MF_BYPOSITION from an insert call is not
// stored in the item. Separators get id 0 and no text whatever the caller passed, and a null text
// becomes an empty one.
MenuItem makeItem(UINT flags, UINT_PTR id, const char* text) {
    MenuItem made;
    made.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    made.id = (flags & MF_SEPARATOR) ? 0 : id;
    if (text != nullptr && !(flags & MF_SEPARATOR)) made.text = text;
    return made;
}

}  // namespace

HMENU CreateMenu() { return makeMenu(false); }

HMENU CreatePopupMenu() { return makeMenu(true); }

// The handle is checked first because destroyTree passes over unknown menus in silence. Popups
// still attached go too; one that must survive has to be detached with RemoveMenu beforehand.
BOOL DestroyMenu(HMENU menu) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    if (findMenu(m, menu) == nullptr) return FALSE;
    destroyTree(m, menu, 0);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    // Looks in the map directly instead of through findMenu, so asking about an unknown handle
    // leaves the last error alone.
    return m.menus.count(reinterpret_cast<std::uintptr_t>(menu)) != 0 ? TRUE : FALSE;
}

// The caller fills in cbSize and fMask first. Fields whose mask bit is clear are left as the
// caller had them.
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

// Changes the fields named in fMask and keeps the others, so two calls with different masks add
// up.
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

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, const char* text) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    MenuRecord* record = findMenu(m, menu);
    if (record == nullptr) return FALSE;
    // A popup's handle must already be in the table and must differ from the menu it goes into.
    // All checks come before the insert, so a refused call changes nothing.
    if (record->items.size() >= kMaxItems ||
        ((flags & MF_POPUP) && (reinterpret_cast<HMENU>(id) == menu ||
                                m.menus.count(static_cast<std::uintptr_t>(id)) == 0))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto at = record->items.end();
    // Position -1 means the end, whichever way positions are to be read.
    if (position != static_cast<UINT>(-1)) {
        if (flags & MF_BYPOSITION) {
            // Clamped to the end: position 9 in a menu of three items inserts at index 3.
            at = record->items.begin() + std::min<std::size_t>(position, record->items.size());
        } else {
            // Looks for the command in this menu alone, not in its popups. When none matches,
            // find_if gives end() and the new item is appended.
            at = std::find_if(record->items.begin(), record->items.end(), [&](const MenuItem& i) {
                return !(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == position;
            });
        }
    }
    record->items.insert(at, makeItem(flags, id, text));
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    return InsertMenuA(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, id, text);
}

namespace {

// Shared by RemoveMenu and DeleteMenu, which differ in whether a popup held by the item is
// destroyed with it. By command, it searches this menu's plain items and does not enter popups,
// unlike findItem.
BOOL takeItem(HMENU menu, UINT position, UINT flags, bool destroy) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    MenuRecord* record = findMenu(m, menu);
    if (record == nullptr) return FALSE;
    const auto at =
        (flags & MF_BYPOSITION)
            ? (position < record->items.size() ? record->items.begin() + position
                                               : record->items.end())
            : std::find_if(record->items.begin(), record->items.end(), [&](const MenuItem& i) {
                  return !(i.flags & (MF_POPUP | MF_SEPARATOR)) && i.id == position;
              });
    if (at == record->items.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Copied because erase invalidates the iterator and the popup's handle is needed afterwards.
    // The destroy step comes last, since from there on record must not be relied on.
    const MenuItem gone = *at;
    record->items.erase(at);
    if (destroy && (gone.flags & MF_POPUP)) destroyTree(m, reinterpret_cast<HMENU>(gone.id), 0);
    return TRUE;
}

}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
    return takeItem(menu, position, flags, false);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
    return takeItem(menu, position, flags, true);
}

int GetMenuItemCount(HMENU menu) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuRecord* record = findMenu(m, menu);
    return record ? static_cast<int>(record->items.size()) : -1;
}

// Gives -1 for a popup, a bad position or an unknown menu. A separator gives 0, the id makeItem
// stored for it.
UINT GetMenuItemID(HMENU menu, int position) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuItem* item =
        position < 0 ? nullptr : findItem(m, menu, static_cast<UINT>(position), MF_BYPOSITION);
    if (item == nullptr || (item->flags & MF_POPUP)) return static_cast<UINT>(-1);
    return static_cast<UINT>(item->id);
}

HMENU GetSubMenu(HMENU menu, int position) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuItem* item =
        position < 0 ? nullptr : findItem(m, menu, static_cast<UINT>(position), MF_BYPOSITION);
    return item && (item->flags & MF_POPUP) ? reinterpret_cast<HMENU>(item->id) : nullptr;
}

int GetMenuStringA(HMENU menu, UINT item, char* buffer, int capacity, UINT flags) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuItem* found = findItem(m, menu, item, flags);
    if (found == nullptr) return 0;
    // A null buffer asks for the full length in bytes, without the terminator.
    if (buffer == nullptr) return static_cast<int>(found->text.size());
    if (capacity <= 0) return 0;
    // One byte is held back for the terminator: a capacity of 5 leaves at most 4 bytes of text.
    const std::size_t n =
        platform::utf8PrefixLength(found->text, static_cast<std::size_t>(capacity - 1));
    std::memcpy(buffer, found->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    MenuItem* found = findItem(m, menu, item, flags);
    if (found == nullptr) return static_cast<DWORD>(-1);
    const DWORD before = found->flags & MF_CHECKED;
    // Flags without MF_CHECKED clear the mark. The return value is the earlier state of that bit,
    // so 0 means the item was unchecked and -1 that it was not found.
    found->flags = (found->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    MenuItem* found = findItem(m, menu, item, flags);
    if (found == nullptr) return -1;
    const UINT before = found->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so flags with neither of them enable the item again.
    found->flags =
        (found->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(before);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    auto& m = menus();
    std::lock_guard guard(m.lock);
    const MenuItem* found = findItem(m, menu, item, flags);
    if (found == nullptr) return static_cast<UINT>(-1);
    UINT state = found->flags;
    if (found->flags & MF_POPUP) {
        const auto inner = m.menus.find(static_cast<std::uintptr_t>(found->id));
        const std::size_t count = inner == m.menus.end() ? 0 : inner->second.items.size();
        // For a popup the low byte keeps the flags and the next byte carries its item count,
        // capped at 255. A popup with three items and no other flags gives 0x310.
        state = (state & 0xFF) | (static_cast<UINT>(std::min<std::size_t>(count, 0xFF)) << 8);
    }
    return state;
}

HMENU GetMenu(HWND window) {
    const auto record = platform::window::localWindow(window);
    if (!record) return nullptr;
    std::lock_guard guard(record->lock);
    return record->top_level ? record->menu : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
    const auto record = platform::window::localWindow(window);
    // IsMenu takes and releases the menu lock here, before the window's lock is taken below, so
    // the two are not held together. A null menu is accepted and detaches the current one.
    if (!record || !record->top_level || (menu != nullptr && !IsMenu(menu))) {
        SetLastError(record ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(record->lock);
    // Stores the handle alone. The menu that was attached before stays in the table until someone
    // destroys it.
    record->menu = menu;
    return TRUE;
}
