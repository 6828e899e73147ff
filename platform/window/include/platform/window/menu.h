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

PLATFORM_WINDOW_EXPORT HMENU CreateMenu();
PLATFORM_WINDOW_EXPORT HMENU CreatePopupMenu();
PLATFORM_WINDOW_EXPORT BOOL DestroyMenu(HMENU menu);
PLATFORM_WINDOW_EXPORT BOOL IsMenu(HMENU menu);
// Reads or sets the fields fMask names (cbSize must be sizeof(MENUINFO), else
// ERROR_INVALID_PARAMETER; ERROR_INVALID_MENU_HANDLE for a menu that is not one). The menu keeps
// the background brush, it does not own it: the caller deletes it after the menu stops using it.
PLATFORM_WINDOW_EXPORT BOOL GetMenuInfo(HMENU menu, MENUINFO* info);
PLATFORM_WINDOW_EXPORT BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);
