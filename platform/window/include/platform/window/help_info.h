#pragma once
// The context-help message: WM_HELP carries a HELPINFO record (the control or menu the help is
// for, and the point where it was asked).
#include "platform/base/types.h"
#include "platform/window/window.h"

inline constexpr UINT WM_HELP = 0x0053;

inline constexpr int HELPINFO_WINDOW = 0x0001;
inline constexpr int HELPINFO_MENUITEM = 0x0002;

struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};
