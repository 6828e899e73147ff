#pragma once
// Context help: F1 and right-clicks in the pane and the Display Options dialog ask the HTML Help
// control for a what's-this pop-up of the control concerned, from the tool's help file. The
// control is bound once per process from the path registered for its class id; when it cannot
// be bound, help does nothing from then on.
#include <cstdint>
#include <string>

#include "platform/base/types.h"
#include "platform/window/window.h"

namespace lexitool::dictionary {

// Classic help commands and the HTML Help commands they become.
inline constexpr UINT HELP_CONTEXT = 1;
inline constexpr UINT HELP_CONTEXTPOPUP = 8;
inline constexpr UINT HELP_CONTEXTMENU = 10;
inline constexpr UINT HELP_FINDER = 11;
inline constexpr UINT HELP_WM_HELP = 12;
inline constexpr UINT HELP_KEY = 0x101;
inline constexpr UINT HELP_PARTIALKEY = 0x105;
inline constexpr UINT HELP_MULTIKEY = 0x201;
inline constexpr UINT HH_DISPLAY_TOPIC = 0;
inline constexpr UINT HH_DISPLAY_SEARCH = 3;
inline constexpr UINT HH_KEYWORD_LOOKUP = 13;
inline constexpr UINT HH_DISPLAY_TEXT_POPUP = 14;
inline constexpr UINT HH_HELP_CONTEXT = 15;
inline constexpr UINT HH_TP_HELP_CONTEXTMENU = 16;
inline constexpr UINT HH_TP_HELP_WM_HELP = 17;

// The context-help id of a pane control: this base plus the control's id.
inline constexpr DWORD kPaneHelpIdBase = 0x81CD0000;

// The pop-up request (natural layout: it holds a pointer and never leaves the process).
struct HH_POPUP {
    int cbStruct;
    HINSTANCE hinst;
    UINT idString;
    const char* pszText;
    POINT pt;
    COLORREF clrForeground;
    COLORREF clrBackground;
    RECT rcMargins;
    const char* pszFont;
};

struct HH_FTS_QUERY {
    int cbStruct;
    BOOL fUniCodeStrings;
    const char* pszSearchQuery;
    std::int32_t iProximity;
    BOOL fStemmedSearch;
    BOOL fTitleOnly;
    BOOL fExecute;
    const char* pszWindow;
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

// The control's narrow entry point.
using HtmlHelpFunction = HWND (*)(HWND caller, const char* file, UINT command, DWORD_PTR data);

// The tool's help file: "ZEDA.CHM" in the tool's folder.
std::string HelpFile();
// Asks for help of `command` (8 pop-up, 10 context menu) on a control of `dialog`: `controlId`,
// or with 0 the first child whose screen rectangle holds (x, y). Nothing without a control.
void ContextHelp(UINT command, HWND dialog, int controlId, int x, int y);
// Maps a classic help command onto the HTML Help control.
HWND HelpAdapter(HWND window, const std::string& file, UINT command, void* data);
// The HTML Help call; 0 when the control is not bound.
HWND CallHtmlHelp(HWND window, const char* file, UINT command, DWORD_PTR data);
// Tests bind the control afresh.
void ResetHtmlHelpBinding();

}  // namespace lexitool::dictionary
