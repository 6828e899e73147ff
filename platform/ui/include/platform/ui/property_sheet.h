#pragma once
// Property sheets: a modal dialog of pages with OK, Cancel and Apply. A page's window is made
// the first time the page is shown, so pages never shown cost nothing and hear nothing. OK and
// Apply ask every page made so far, in page order, to apply (PSN_APPLY); Cancel applies none and
// tells the pages made (PSN_RESET). Pages are changed with PSM_SETCURSEL (a script's "page N").
#include "platform/base/types.h"
#include "platform/resources/templates.h"
#include "platform/ui/dialog.h"
#include "platform/ui/export.h"

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;  // PSN_APPLY: TRUE when OK was pressed, FALSE for Apply
};

inline constexpr UINT PSN_FIRST = 0u - 200u;
inline constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET = PSN_FIRST - 3;
inline constexpr LONG_PTR PSNRET_NOERROR = 0;
inline constexpr LONG_PTR PSNRET_INVALID = 1;
inline constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
inline constexpr WPARAM PSBTN_OK = 1;
inline constexpr WPARAM PSBTN_APPLYNOW = 3;
inline constexpr WPARAM PSBTN_CANCEL = 5;
inline constexpr int ID_APPLY_NOW = 0x3021;

inline constexpr DWORD PSP_DLGINDIRECT = 0x00000001;
inline constexpr DWORD PSH_WIZARD = 0x00000020;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
// pfnCallback is called with PSCB_INITIALIZED once the sheet's window exists, before its first
// page is made.
inline constexpr DWORD PSH_USECALLBACK = 0x00000100;
inline constexpr UINT PSCB_INITIALIZED = 1;
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM parameter);

// A page: its template (an id of the bundle `hInstance`, or with PSP_DLGINDIRECT the template
// itself), its procedure and the value WM_INITDIALOG passes to it (a pointer to this record).
struct PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    const char* pszTemplate;
    const platform::DialogTemplate* pResource;
    const char* pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};

struct PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    const char* pszCaption;
    UINT nPages;
    UINT nStartPage;
    const PROPSHEETPAGEA* ppsp;
    PFNPROPSHEETCALLBACK pfnCallback;
};

// Runs the sheet modally: 1 when it ended with OK, 0 with Cancel, -1 when it could not be made
// (no pages, more than 100, a record of the wrong size, a page template that is not there).
PLATFORM_UI_EXPORT INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);
