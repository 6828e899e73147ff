#pragma once
// The common Print dialog, headless: the process's question policy chooses the printer, the
// pages and the copies (or cancels), and the dialog checks the choice as the interactive one
// would, asking again after a refusal. The chosen printer's DEVMODE and DEVNAMES come back in
// new global memory blocks that the caller frees; blocks the caller passed in are freed.
#include <string>

#include "platform/base/global_memory.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/ui/common_dialog.h"
#include "platform/ui/export.h"

// Flags the dialog acts on; the others only change how an interactive dialog looks.
inline constexpr DWORD PD_ALLPAGES = 0x00000000;
inline constexpr DWORD PD_SELECTION = 0x00000001;
inline constexpr DWORD PD_PAGENUMS = 0x00000002;
inline constexpr DWORD PD_NOSELECTION = 0x00000004;
inline constexpr DWORD PD_NOPAGENUMS = 0x00000008;
inline constexpr DWORD PD_COLLATE = 0x00000010;

// Extended errors of the Print dialog.
inline constexpr DWORD PDERR_GETDEVMODEFAIL = 0x1005;
inline constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
inline constexpr DWORD PDERR_PRINTERNOTFOUND = 0x100B;

// The device names block: offsets in characters from the block's start to the driver, device
// and port names, each ended by a zero.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;  // DN_DEFAULTPRN when the device is the default printer
};
static_assert(sizeof(DEVNAMES) == 8);

inline constexpr WORD DN_DEFAULTPRN = 0x0001;

// Packed as the system packs it: 66 bytes where a pointer takes 4. Its handles are then not
// aligned: read and write them as values, never bind a reference or pointer to one.
#pragma pack(push, 1)
struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;   // in: the DEVMODE to start from (or null); out: the chosen one
    HGLOBAL hDevNames;  // in: the printer to start with (or null); out: the chosen one
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    void* lpfnPrintHook;
    void* lpfnSetupHook;
    const char* lpPrintTemplateName;
    const char* lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
#pragma pack(pop)
static_assert(sizeof(PRINTDLGA) == 18 + 12 * sizeof(void*));

// TRUE with the choice in the record: PD_PAGENUMS with nFromPage/nToPage, or PD_SELECTION, or
// neither for all pages; nCopies; hDevMode and hDevNames. FALSE for a cancel
// (CommDlgExtendedError() 0) or an error (CDERR_STRUCTSIZE, PDERR_NODEFAULTPRN without
// printers, PDERR_PRINTERNOTFOUND for a printer the system does not know, PDERR_GETDEVMODEFAIL when
// the driver makes no DEVMODE, CDERR_MEMALLOCFAILURE).
PLATFORM_UI_EXPORT BOOL PrintDlgA(PRINTDLGA* dialog);

namespace platform::ui {

// The device name a DEVNAMES block holds; empty for a block too small or a name outside it.
PLATFORM_UI_EXPORT std::string devNamesDevice(HGLOBAL names);

}  // namespace platform::ui
