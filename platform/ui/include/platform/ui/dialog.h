#pragma once
// Dialogs made from the templates of language bundles: their controls by id, the keyboard
// handling of the dialog manager (Tab and the arrows move the focus, Enter presses the default
// button, Escape cancels), and modal loops driven by the thread's script (platform/ui/modal.h).
//
// A dialog is a window of class "#32770" whose procedure runs the dialog procedure first and
// does the default handling when it answers FALSE; when it answers TRUE, the message's result is
// what the procedure put in DWLP_MSGRESULT (0 unless it did). A template with WS_CHILD makes a
// child dialog (a property page) placed in its owner's client area. Template positions and sizes
// are dialog units: a quarter of the average width and an eighth of the height of the template's
// font (the system font's when the template names none).
#include "platform/base/types.h"
#include "platform/resources/templates.h"
#include "platform/ui/export.h"
#include "platform/window/window.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

inline constexpr UINT WM_INITDIALOG = 0x0110;
// A dialog's own bytes: where its procedure leaves the answer to a message it handled
// (DWLP_MSGRESULT), and a value for the procedure's use (DWLP_USER).
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = DWLP_MSGRESULT + static_cast<int>(sizeof(LONG_PTR));
inline constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(LONG_PTR));
inline constexpr int DLGWINDOWEXTRA = DWLP_USER + static_cast<int>(sizeof(LONG_PTR));
inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_CENTER = 0x0800;

// A template id passed where a name is expected.
inline const char* MAKEINTRESOURCEA(WORD id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}

// `instance` is a bundle handle (null: the current resource source); `name` a template id made
// with MAKEINTRESOURCEA. Null when there is no such template (ERROR_RESOURCE_NAME_NOT_FOUND) or
// a control's class is unknown (ERROR_CANNOT_FIND_WND_CLASS). With a null procedure, OK and
// Cancel end the dialog.
PLATFORM_UI_EXPORT HWND CreateDialogParamA(HINSTANCE instance, const char* name, HWND owner,
                                           DLGPROC procedure, LPARAM parameter);
PLATFORM_UI_EXPORT HWND CreateDialogIndirectParamA(HINSTANCE instance,
                                                   const platform::DialogTemplate* dialog,
                                                   HWND owner, DLGPROC procedure, LPARAM parameter);
// Runs the dialog modally: its owner is disabled meanwhile, and the thread's script acts on it
// whenever the loop has nothing to do. When the script runs out the dialog gets Cancel
// (WM_COMMAND IDCANCEL), and ends with IDCANCEL if it stays open. Returns EndDialog's result, -1
// when the dialog could not be made.
PLATFORM_UI_EXPORT INT_PTR DialogBoxParamA(HINSTANCE instance, const char* name, HWND owner,
                                           DLGPROC procedure, LPARAM parameter);
PLATFORM_UI_EXPORT INT_PTR DialogBoxIndirectParamA(HINSTANCE instance,
                                                   const platform::DialogTemplate* dialog,
                                                   HWND owner, DLGPROC procedure, LPARAM parameter);
// Ends a modal dialog's loop with `result` (the dialog is destroyed when its loop returns); a
// modeless dialog is only hidden.
PLATFORM_UI_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);
// Handles a message for the dialog or one of its controls: navigation keys itself, everything
// else translated and dispatched. FALSE when the message is not for the dialog.
PLATFORM_UI_EXPORT BOOL IsDialogMessageA(HWND dialog, MSG* message);
PLATFORM_UI_EXPORT LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

PLATFORM_UI_EXPORT BOOL MapDialogRect(HWND dialog, RECT* rect);
// The system font's base units: width in the low word, height in the high word.
PLATFORM_UI_EXPORT LONG GetDialogBaseUnits();

PLATFORM_UI_EXPORT HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_UI_EXPORT HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
PLATFORM_UI_EXPORT LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam,
                                               LPARAM lparam);
PLATFORM_UI_EXPORT UINT GetDlgItemTextA(HWND dialog, int id, char* text, int capacity);
PLATFORM_UI_EXPORT BOOL SetDlgItemTextA(HWND dialog, int id, const char* text);
PLATFORM_UI_EXPORT UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
PLATFORM_UI_EXPORT BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
PLATFORM_UI_EXPORT BOOL CheckDlgButton(HWND dialog, int id, UINT check);
PLATFORM_UI_EXPORT UINT IsDlgButtonChecked(HWND dialog, int id);
PLATFORM_UI_EXPORT BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
