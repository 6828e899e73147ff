#pragma once
// The HTML Help library's calls: the classic help commands programs are asked for, the HTML Help
// commands they become, the records those commands carry and the library's narrow entry point.
// The library itself lies outside the suite; the products bind it at run time.
#include "platform/base/types.h"
#include "platform/window/window.h"

// Classic help commands.
inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr UINT HELP_CONTEXTPOPUP = 8;
inline constexpr UINT HELP_CONTEXTMENU = 10;
inline constexpr UINT HELP_FINDER = 11;
inline constexpr UINT HELP_WM_HELP = 12;
inline constexpr UINT HELP_KEY = 0x101;
inline constexpr UINT HELP_PARTIALKEY = 0x105;
inline constexpr UINT HELP_MULTIKEY = 0x201;

// HTML Help commands.
inline constexpr UINT HH_DISPLAY_TOPIC = 0;
inline constexpr UINT HH_DISPLAY_SEARCH = 3;
inline constexpr UINT HH_KEYWORD_LOOKUP = 13;
inline constexpr UINT HH_DISPLAY_TEXT_POPUP = 14;
inline constexpr UINT HH_HELP_CONTEXT = 15;
inline constexpr UINT HH_TP_HELP_CONTEXTMENU = 16;
inline constexpr UINT HH_TP_HELP_WM_HELP = 17;
inline constexpr UINT HH_UNINITIALIZE = 29;

// The records never leave the process: their sizes are those of the structures themselves
// (their pointers are 64-bit here).
struct HH_POPUP {
    int cbStruct;
    HINSTANCE hinst;
    UINT idString;
    const char* pszText;
    POINT pt;
    COLORREF clrForeground;  // -1: the default
    COLORREF clrBackground;
    RECT rcMargins;  // -1 each: the default
    const char* pszFont;
};

struct HH_AKLINK {
    int cbStruct;
    BOOL fReserved;
    const char* pszKeywords;
    const char* pszUrl;
    const char* pszMsgText;
    const char* pszMsgTitle;
    const char* pszWindow;
    BOOL fIndexOnFail;
};

struct HH_FTS_QUERY {
    int cbStruct;
    BOOL fUniCodeStrings;
    const char* pszSearchQuery;
    LONG iProximity;  // -1: the default
    BOOL fStemmedSearch;
    BOOL fTitleOnly;
    BOOL fExecute;
    const char* pszWindow;
};

// The library's narrow entry point, exported as "HtmlHelpA".
using HtmlHelpFunction = HWND (*)(HWND window, const char* file, UINT command, DWORD_PTR data);
inline constexpr const char* kHtmlHelpEntry = "HtmlHelpA";
