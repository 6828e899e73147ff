#pragma once
// Menus of this process: made, destroyed, and their menu-wide information.
#include <functional>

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

PLATFORM_WINDOW_EXPORT HMENU CreateMenu();
PLATFORM_WINDOW_EXPORT HMENU CreatePopupMenu();
PLATFORM_WINDOW_EXPORT BOOL DestroyMenu(HMENU menu);
PLATFORM_WINDOW_EXPORT BOOL IsMenu(HMENU menu);
// Reads or sets the fields fMask names (cbSize must be sizeof(MENUINFO), else
// ERROR_INVALID_PARAMETER; ERROR_INVALID_MENU_HANDLE for a menu that is not one). The menu keeps
// the background brush, it does not own it: the caller deletes it after the menu stops using it.
PLATFORM_WINDOW_EXPORT BOOL GetMenuInfo(HMENU menu, MENUINFO* info);
PLATFORM_WINDOW_EXPORT BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);

// Items: strings and separators, appended in order.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

PLATFORM_WINDOW_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, const char* text);
// -1 for a menu that is not one.
PLATFORM_WINDOW_EXPORT int GetMenuItemCount(HMENU menu);
// The command of the item at `position`; -1 (as UINT) for a separator or no such item.
PLATFORM_WINDOW_EXPORT UINT GetMenuItemID(HMENU menu, int position);
// The text of an item (by position with MF_BYPOSITION, else by command), cut to fit; its length.
PLATFORM_WINDOW_EXPORT int GetMenuStringA(HMENU menu, UINT item, char* text, int capacity,
                                          UINT flags);
// Shows a pop-up menu and waits for a choice. Headless, the choice is the calling thread's menu
// chooser's (none chosen without one). With TPM_RETURNCMD the chosen command is returned (0 for
// none); otherwise WM_COMMAND with it is posted to `owner` (unless TPM_NONOTIFY) and the result
// is whether a command was chosen.
PLATFORM_WINDOW_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved,
                                           HWND owner, const RECT* unused);

namespace platform::window {

// Picks the command a person would choose from `menu` shown at `at` (0: the menu is dismissed).
using MenuChooser = std::function<UINT(HMENU menu, POINT at)>;
// Installs the calling thread's chooser (empty: none) and returns the one it replaces.
PLATFORM_WINDOW_EXPORT MenuChooser setThreadMenuChooser(MenuChooser chooser);

}  // namespace platform::window
