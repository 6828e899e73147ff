#pragma once
// Tooltips ("tooltips_class32"): a popup that keeps tools (a window, or a rectangle of one,
// each with its text). Headless, a tip shows when the program asks (TTM_POPUP shows the first
// tool's tip under the cursor) and hides on TTM_POP; its window then carries the tip's text.
// The owner relays its mouse messages (TTM_RELAYEVENT with the MSG): a move over a tool shows
// that tool's tip at once, a move elsewhere, a button or the wheel hides it.
#include <string>

#include "platform/base/types.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/export.h"

inline constexpr const char* TOOLTIPS_CLASSA = "tooltips_class32";
inline constexpr DWORD TTS_ALWAYSTIP = 0x01;
inline constexpr DWORD TTS_NOPREFIX = 0x02;
inline constexpr UINT TTF_IDISHWND = 0x0001;
inline constexpr UINT TTF_SUBCLASS = 0x0010;

struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;     // the window that holds the tool
    UINT_PTR uId;  // with TTF_IDISHWND the tool's own window
    RECT rect;     // the tool's area in hwnd's client coordinates (unless TTF_IDISHWND)
    HINSTANCE hinst;
    char* lpszText;  // UTF-8; at most 1023 bytes are kept
    LPARAM lParam;
};

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;
inline constexpr UINT TTM_ADDTOOLA = WM_USER + 4;
inline constexpr UINT TTM_DELTOOLA = WM_USER + 5;
inline constexpr UINT TTM_NEWTOOLRECTA = WM_USER + 6;
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;
inline constexpr UINT TTM_GETTEXTA = WM_USER + 11;
inline constexpr UINT TTM_UPDATETIPTEXTA = WM_USER + 12;
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;
inline constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24;
inline constexpr UINT TTM_POP = WM_USER + 28;
inline constexpr UINT TTM_UPDATE = WM_USER + 29;
inline constexpr UINT TTM_POPUP = WM_USER + 34;

class PLATFORM_UI_EXPORT CToolTipCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolTipCtrl)
public:
    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* window, const char* text, const RECT* rect = nullptr, UINT_PTR id = 0);
    void DelTool(CWnd* window, UINT_PTR id = 0);
    void UpdateTipText(const char* text, CWnd* window, UINT_PTR id = 0);
    void GetText(std::string& text, CWnd* window, UINT_PTR id = 0) const;
    int GetToolCount() const;
    void Activate(BOOL activate);
    void Update();
    void RelayEvent(MSG* message);
};
