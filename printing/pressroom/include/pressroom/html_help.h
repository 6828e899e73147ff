#pragma once
// pressroom's help: classic help commands turned into HTML Help calls (the help shim), the HTML
// Help library bound on first use, and the application's help session. The HTML Help library is
// outside the suite; this header is the contract its stand-in builds against.
#include <cstdint>

#include "platform/base/types.h"
#include "platform/window/window.h"

// Classic help commands.
inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr UINT HELP_CONTEXTPOPUP = 8;
inline constexpr UINT HELP_CONTEXTMENU = 10;
inline constexpr UINT HELP_FINDER = 11;
inline constexpr UINT HELP_WM_HELP = 12;
inline constexpr UINT HELP_KEY = 257;
inline constexpr UINT HELP_PARTIALKEY = 261;
inline constexpr UINT HELP_MULTIKEY = 513;

// HTML Help commands.
inline constexpr UINT HH_DISPLAY_TOPIC = 0;
inline constexpr UINT HH_DISPLAY_SEARCH = 3;
inline constexpr UINT HH_KEYWORD_LOOKUP = 13;
inline constexpr UINT HH_DISPLAY_TEXT_POPUP = 14;
inline constexpr UINT HH_HELP_CONTEXT = 15;
inline constexpr UINT HH_TP_HELP_CONTEXTMENU = 16;
inline constexpr UINT HH_TP_HELP_WM_HELP = 17;
inline constexpr UINT HH_UNINITIALIZE = 29;

// The records' sizes are those of the structures themselves (their pointers are 64-bit here).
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

// The HTML Help library's entry (its file: "hhctrl.ocx" beside pressroom's module).
using HtmlHelpFunction = HWND (*)(HWND window, const char* file, UINT command, DWORD_PTR data);
inline constexpr const char* kHtmlHelpLibrary = "hhctrl.ocx";
inline constexpr const char* kHtmlHelpEntry = "HtmlHelpA";

namespace pressroom {

// Binds HTML Help on first use and calls it; 0 when it cannot be bound (remembered for the
// process's life).
std::uintptr_t HtmlHelpCall(HWND window, const char* file, UINT command, DWORD_PTR data);
// A classic help request as the matching HTML Help call; 0 when HTML Help cannot be bound.
std::uintptr_t HelpShim(HWND window, const char* help_file, UINT command, DWORD_PTR* data);

// The application's HTML Help session: a cookie, 0 while no session is open.
class CHelpSession {
public:
    CHelpSession() = default;
    ~CHelpSession() { Close(); }
    CHelpSession(const CHelpSession&) = delete;
    CHelpSession& operator=(const CHelpSession&) = delete;
    BOOL IsOpen() const { return m_cookie != 0; }
    // Ends an open session (HH_UNINITIALIZE with the cookie).
    void Close();
    DWORD_PTR m_cookie = 0;
};

}  // namespace pressroom
