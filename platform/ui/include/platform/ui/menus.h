#pragma once
// Menus and accelerator tables of the resource bundles as handles. A bundle's menu becomes a
// menu bar of popups (platform/window's menus); an accelerator table a handle that
// TranslateAcceleratorA matches key presses against, sending WM_COMMAND (high word 1) to the
// window for the first entry whose key and Ctrl, Shift and Alt state match.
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
