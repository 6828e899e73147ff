#pragma once
// Menus and accelerator tables of the resource bundles as handles. A bundle's menu becomes a
// menu bar of popups (platform/window's menus); an accelerator table a handle that
// TranslateAcceleratorA matches key presses against, sending WM_COMMAND (high word 1) to the
// window for the first entry whose key and Ctrl, Shift and Alt state match.
#include <functional>

#include "platform/base/types.h"
#include "platform/ui/export.h"
#include "platform/window/menu.h"
#include "platform/window/window.h"

struct FlarionAccelerators;
using HACCEL = FlarionAccelerators*;

inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// `name` an id made with MAKEINTRESOURCEA, `instance` a bundle (null: the current resource
// source); null with ERROR_RESOURCE_NAME_NOT_FOUND when the bundle has none.
PLATFORM_UI_EXPORT HMENU LoadMenuA(HINSTANCE instance, const char* name);
PLATFORM_UI_EXPORT HACCEL LoadAcceleratorsA(HINSTANCE instance, const char* name);
PLATFORM_UI_EXPORT HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
PLATFORM_UI_EXPORT BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries (all with a null `entries`: only the count) and returns how many.
PLATFORM_UI_EXPORT int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count);
// TRUE when `message` (WM_KEYDOWN or WM_SYSKEYDOWN) matched an entry and the command was sent.
PLATFORM_UI_EXPORT int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message);

// A pop-up menu at a point. No person sees it: the owner gets WM_INITMENUPOPUP (its handlers set
// the items' states), then the command planned with planMenuChoice (or, without one, the thread's
// menu chooser's answer) is chosen when it is an enabled item of the menu, else nothing is. With
// TPM_RETURNCMD the command is returned, else it is sent to the owner as WM_COMMAND and TRUE
// returned; 0 when nothing was chosen.
PLATFORM_UI_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved,
                                       HWND owner, const RECT* ignored);

namespace platform::ui {

// The command the calling thread's next pop-up menu chooses (0: none, the menu is dismissed).
PLATFORM_UI_EXPORT void planMenuChoice(UINT command);
// Picks the command a person would choose from `menu` shown at `at` (0: the menu is dismissed),
// for every pop-up menu of the thread that has no planned choice; it may read the menu's items.
using MenuChooser = std::function<UINT(HMENU menu, POINT at)>;
// Installs the calling thread's chooser (empty: none) and returns the one it replaces.
PLATFORM_UI_EXPORT MenuChooser setThreadMenuChooser(MenuChooser chooser);
// A person's choice of `command` in `window`'s menu bar: the pop-up holding it is opened (the
// window gets WM_INITMENUPOPUP for it, so its handlers set the items' states), then the command
// is sent as WM_COMMAND when its item is enabled. False when it is not, or there is no such item.
PLATFORM_UI_EXPORT bool userMenuCommand(HWND window, UINT command);

}  // namespace platform::ui
