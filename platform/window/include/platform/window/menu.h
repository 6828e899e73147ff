#pragma once
// Menus of this process: made, destroyed, and their menu-wide information.
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/window/export.h"
#include "platform/window/window.h"

struct MENUINFO {
    DWORD cbSize;
    DWORD fMask;
    DWORD dwStyle;
    UINT cyMax;
    HBRUSH hbrBack;
    DWORD dwContextHelpID;
    ULONG_PTR dwMenuData;
};

inline constexpr DWORD MIM_MAXHEIGHT = 0x00000001;
inline constexpr DWORD MIM_BACKGROUND = 0x00000002;
inline constexpr DWORD MIM_HELPID = 0x00000004;
inline constexpr DWORD MIM_MENUDATA = 0x00000008;
inline constexpr DWORD MIM_STYLE = 0x00000010;
inline constexpr DWORD MIM_APPLYTOSUBMENUS = 0x80000000;

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

PLATFORM_WINDOW_EXPORT HMENU CreateMenu();
PLATFORM_WINDOW_EXPORT HMENU CreatePopupMenu();
// Destroys the menu and the popups it holds.
PLATFORM_WINDOW_EXPORT BOOL DestroyMenu(HMENU menu);
PLATFORM_WINDOW_EXPORT BOOL IsMenu(HMENU menu);
// Reads or sets the fields fMask names (cbSize must be sizeof(MENUINFO), else
// ERROR_INVALID_PARAMETER; ERROR_INVALID_MENU_HANDLE for a menu that is not one). The menu keeps
// the background brush, it does not own it: the caller deletes it after the menu stops using it.
PLATFORM_WINDOW_EXPORT BOOL GetMenuInfo(HMENU menu, MENUINFO* info);
PLATFORM_WINDOW_EXPORT BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);

// Items. An item is a command (an id and a text), a separator, or a popup (MF_POPUP: `id` is the
// popup's HMENU, which the item then owns). Items are found by command (MF_BYCOMMAND, searched in
// the popups too) or by position (MF_BYPOSITION); -1 (or FALSE) when there is no such item.
PLATFORM_WINDOW_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);
PLATFORM_WINDOW_EXPORT BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id,
                                        const char* text);
// Takes the item out; a popup it held is left alive (RemoveMenu) or destroyed (DeleteMenu).
PLATFORM_WINDOW_EXPORT BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_WINDOW_EXPORT BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
PLATFORM_WINDOW_EXPORT int GetMenuItemCount(HMENU menu);
// The item's command; -1 for a popup, 0 for a separator.
PLATFORM_WINDOW_EXPORT UINT GetMenuItemID(HMENU menu, int position);
PLATFORM_WINDOW_EXPORT HMENU GetSubMenu(HMENU menu, int position);
// Copies the text (UTF-8, cut at a character boundary within `capacity`) and returns its length
// in bytes; with a null buffer only the length.
PLATFORM_WINDOW_EXPORT int GetMenuStringA(HMENU menu, UINT item, char* buffer, int capacity,
                                          UINT flags);
// Both return the state before (MF_CHECKED, or MF_GRAYED | MF_DISABLED bits), -1 for no item.
PLATFORM_WINDOW_EXPORT DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
PLATFORM_WINDOW_EXPORT BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The item's MF_ flags; for a popup the count of its items in the high byte.
PLATFORM_WINDOW_EXPORT UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// A top-level window's menu bar.
PLATFORM_WINDOW_EXPORT HMENU GetMenu(HWND window);
PLATFORM_WINDOW_EXPORT BOOL SetMenu(HWND window, HMENU menu);
