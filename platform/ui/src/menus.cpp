// Menus and accelerator tables from the bundles.
#include "platform/ui/menus.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/resources/resources.h"
#include "platform/window/input.h"

// The object behind an HACCEL: the handle is this struct's address. Entries keep the order they
// were given in, and that order decides which of two entries for the same keys wins.
struct FlarionAccelerators {
    std::vector<ACCEL> entries;
};

namespace {

// Largest count a table may have: 32767 is accepted, 32768 is refused before anything is
// allocated.
constexpr int kMaxEntries = 32767;

// `live` holds the address of each table created and not yet destroyed. A handle is looked up
// there as a bare address before it is followed, so an unknown one is refused without reading its
// memory.
struct Tables {
    std::mutex lock;
    std::set<const FlarionAccelerators*> live;
};

// Created on first use and never deleted, so the lock and the set can still be used by code that
// runs while static objects are destroyed at exit.
Tables& tables() {
    static auto* const instance = new Tables;
    return *instance;
}

// The pointer is taken as a number and the characters behind it are never read:
// MAKEINTRESOURCEA(101) gives 101. Only the low 32 bits are kept.
std::uint32_t idOf(const char* name) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
}

// Fills `menu` with the template's items; popups become menus of their own. False when a menu
// call failed (nothing is left half made: the caller destroys `menu`).
bool fill(HMENU menu, const std::vector<platform::MenuTemplateItem>& items, int depth) {
    // LoadMenuA starts at depth 0, so levels 0 to kMaxMenuDepth are built; one level more makes
    // the whole menu fail.
    if (depth > platform::kMaxMenuDepth) return false;
    for (const auto& item : items) {
        if (item.separator) {
            if (!AppendMenuA(menu, MF_SEPARATOR, 0, nullptr)) return false;
            continue;
        }
        const UINT state = (item.grayed ? MF_GRAYED : 0u) | (item.checked ? MF_CHECKED : 0u);
        // An entry without children becomes a command with its id, so a popup that has no items is
        // also added as a plain item.
        if (item.items.empty()) {
            if (!AppendMenuA(menu, MF_STRING | state, item.id, item.text.c_str())) return false;
            continue;
        }
        const HMENU popup = CreatePopupMenu();
        // The popup is filled first and attached last. Until AppendMenuA succeeds no menu owns it,
        // so it must be destroyed here; once attached, it goes when its parent is destroyed.
        if (!fill(popup, item.items, depth + 1) ||
            !AppendMenuA(menu, MF_POPUP | state, reinterpret_cast<UINT_PTR>(popup),
                         item.text.c_str())) {
            DestroyMenu(popup);
            return false;
        }
    }
    return true;
}

// Takes the lock itself, and std::mutex is not recursive, so this must not be called by code that
// already holds it.
bool live(HACCEL table) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    return t.live.count(table) != 0;
}

}  // namespace

HMENU LoadMenuA(HINSTANCE instance, const char* name) {
    const auto data = platform::bundleData(static_cast<HMODULE>(instance));
    // The value-initialised iterator only gives both branches one type. It is never compared,
    // because the test below checks `data` first.
    const auto found = data ? data->menus.find(idOf(name)) : decltype(data->menus.end()){};
    if (!data || found == data->menus.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const HMENU menu = CreateMenu();
    if (!fill(menu, found->second, 0)) {
        // Also destroys the popups already attached to `menu`.
        DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (entries == nullptr || count <= 0 || count > kMaxEntries) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The entries are copied, so the caller may free its array at once. The table lives until
    // DestroyAcceleratorTable is called with this handle.
    auto* table = new FlarionAccelerators{std::vector<ACCEL>(entries, entries + count)};
    auto& t = tables();
    std::lock_guard guard(t.lock);
    t.live.insert(table);
    return table;
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* name) {
    const auto data = platform::bundleData(static_cast<HMODULE>(instance));
    const auto found =
        data ? data->accelerators.find(idOf(name)) : decltype(data->accelerators.end()){};
    // An empty table counts as missing, so the caller gets the resource error and not the invalid
    // parameter error CreateAcceleratorTableA would set for a count of 0.
    if (!data || found == data->accelerators.end() || found->second.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    std::vector<ACCEL> entries;
    for (const auto& entry : found->second)
        entries.push_back(ACCEL{entry.flags, entry.key, entry.command});
    // Each load makes a table of its own; loading the same name twice gives two handles, each to
    // be destroyed.
    return CreateAcceleratorTableA(entries.data(), static_cast<int>(entries.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    // The erase decides who may delete: a second call with the same handle erases nothing and ends
    // with an error, so the table is not deleted twice.
    if (t.live.erase(table) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete table;
    return TRUE;
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) {
    auto& t = tables();
    std::lock_guard guard(t.lock);
    // Looks in the set directly, since live() would lock the mutex this function already holds.
    if (t.live.count(table) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int all = static_cast<int>(table->entries.size());
    if (entries == nullptr) return all;
    // With 5 entries, a count of 3 copies 3, a count of 9 copies 5 and a negative count copies
    // none.
    const int n = std::clamp(count, 0, all);
    std::copy_n(table->entries.begin(), n, entries);
    return n;
}

int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message) {
    if (window == nullptr || message == nullptr || !live(table)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN) return FALSE;
    // GetKeyState is negative while a key is down. The mask uses the same bits as the entries, so
    // the two can be compared whole.
    const BYTE held = (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) |
                      (GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) |
                      (GetKeyState(VK_MENU) < 0 ? FALT : 0);
    WORD command = 0;
    bool matched = false;
    {
        auto& t = tables();
        std::lock_guard guard(t.lock);
        for (const ACCEL& entry : table->entries) {
            // Only virtual-key entries match key presses; character entries match WM_CHAR,
            // which is not an accelerator's message here.
            if (!(entry.fVirt & FVIRTKEY) || entry.key != static_cast<WORD>(message->wParam))
                continue;
            // The modifiers must be equal, not just included: Ctrl+Shift+S does not trigger an
            // entry for Ctrl+S.
            if ((entry.fVirt & (FCONTROL | FSHIFT | FALT)) != held) continue;
            command = entry.cmd;
            matched = true;
            break;
        }
    }
    if (!matched) return FALSE;
    // Sent after the lock is released, because the window's handler may create, copy or destroy
    // tables and would otherwise deadlock. The 1 in the high word marks the command as coming from
    // an accelerator.
    SendMessageA(window, WM_COMMAND, MAKELONG(command, 1), 0);
    return TRUE;
}
