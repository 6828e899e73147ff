#pragma once
// Windows, message queues and window messages.
//
// Each thread that touches messages gets its own queue. A window belongs to the thread that
// created it; its procedure runs only on that thread, for messages the thread takes from its
// queue (posted messages, timers) and for messages sent to it, which wait until the thread next
// pumps (GetMessageA, PeekMessageA, or its own SendMessageA). Top-level windows are reachable
// from the user's other processes: FindWindowA finds them by title, PostMessageA and
// SendMessageA reach them, and WM_COPYDATA carries its bytes across. Only processes of the same
// user may send; other users' connections are refused. Across processes, only plain values
// travel in wParam and lParam (WM_COPYDATA's block is copied): system messages that carry
// pointers are refused (ERROR_MESSAGE_SYNC_ONLY at the sender, dropped at the receiver).
#include "platform/base/geometry.h"
#include "platform/base/handles.h"
#include "platform/base/types.h"
#include "platform/window/export.h"

using HMENU = void*;
using HICON = void*;
using HCURSOR = void*;
using LONG_PTR = std::intptr_t;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR timer_id, DWORD tick);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};

struct CREATESTRUCTA {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    void* lpData;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_WININICHANGE = 0x001A;
inline constexpr UINT WM_SETTINGCHANGE = WM_WININICHANGE;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// PostMessageA to HWND_BROADCAST posts to every top-level window of this process.
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004u;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr UINT CS_CLASSDC = 0x0040;

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;

// How long SendMessageA waits for a window of another process before it gives up with
// ERROR_TIMEOUT (a window of this process is waited for without limit).
inline constexpr DWORD kCrossProcessSendTimeout = 5000;

// Window classes are per process, names compared without regard to case.
PLATFORM_WINDOW_EXPORT ATOM RegisterClassA(const WNDCLASSA* window_class);
PLATFORM_WINDOW_EXPORT BOOL UnregisterClassA(const char* class_name, HINSTANCE instance);

// Sends WM_NCCREATE and WM_CREATE. A window without WS_CHILD is top-level (`parent` is then its
// owner) and is opened to the user's other processes. ERROR_CANNOT_FIND_WND_CLASS for an
// unknown class, ERROR_INVALID_WINDOW_HANDLE for a parent that is not a window of this process.
PLATFORM_WINDOW_EXPORT HWND CreateWindowExA(DWORD ex_style, const char* class_name,
                                            const char* window_name, DWORD style, int x, int y,
                                            int width, int height, HWND parent, HMENU menu,
                                            HINSTANCE instance, void* parameter);
// Only on the window's own thread (else ERROR_ACCESS_DENIED); child and owned windows go
// first; sends WM_DESTROY and WM_NCDESTROY.
PLATFORM_WINDOW_EXPORT BOOL DestroyWindow(HWND window);
PLATFORM_WINDOW_EXPORT BOOL IsWindow(HWND window);
PLATFORM_WINDOW_EXPORT BOOL IsWindowVisible(HWND window);
PLATFORM_WINDOW_EXPORT BOOL ShowWindow(HWND window, int command);

// Client areas of this process's windows: the size given to CreateWindowExA (a negative size
// counts as 0), with no frame. InvalidateRect adds a rectangle (null: the whole client area)
// to the area waiting to be painted, kept as one bounding rectangle within the client area;
// GetUpdateRect reports it and whether it is not empty. The erase flag is accepted and not kept.
PLATFORM_WINDOW_EXPORT BOOL GetClientRect(HWND window, RECT* rect);
PLATFORM_WINDOW_EXPORT BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_WINDOW_EXPORT BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);

// The first top-level window, of this process or another of the user's, whose class (when
// given, without regard to case) and title (when given, exactly) match.
PLATFORM_WINDOW_EXPORT HWND FindWindowA(const char* class_name, const char* window_name);
// Copies at most `capacity` - 1 bytes of the title and a zero; returns the bytes copied. Works
// for windows of other processes too.
PLATFORM_WINDOW_EXPORT int GetWindowTextA(HWND window, char* text, int capacity);
PLATFORM_WINDOW_EXPORT int GetWindowTextLengthA(HWND window);
PLATFORM_WINDOW_EXPORT BOOL SetWindowTextA(HWND window, const char* text);
PLATFORM_WINDOW_EXPORT int GetClassNameA(HWND window, char* name, int capacity);

PLATFORM_WINDOW_EXPORT LONG_PTR GetWindowLongPtrA(HWND window, int index);
PLATFORM_WINDOW_EXPORT LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

PLATFORM_WINDOW_EXPORT LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam);

// A null window posts to the calling thread's own queue. WM_COPYDATA cannot be posted. Posting
// never waits: a window of another process that takes nothing now (its process stopped or hung
// with a few hundred messages waiting) does not get the message (ERROR_NOT_ENOUGH_QUOTA).
PLATFORM_WINDOW_EXPORT BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
PLATFORM_WINDOW_EXPORT void PostQuitMessage(int exit_code);

// Returns the window procedure's result. While it waits, the calling thread handles messages
// sent to its own windows. A window of another process is waited for kCrossProcessSendTimeout
// at most, whatever its process does; on failure the result is 0 and the last error says why
// (ERROR_TIMEOUT, ERROR_INVALID_WINDOW_HANDLE when the window or its process has gone).
PLATFORM_WINDOW_EXPORT LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);
// As SendMessageA with a time-out for any window; returns 0 on failure (last error set). The
// SMTO_ flags are accepted; a window that does not answer is always given up at the time-out.
PLATFORM_WINDOW_EXPORT LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wparam,
                                                   LPARAM lparam, UINT flags, UINT timeout,
                                                   DWORD_PTR* result);

// Handles sent messages first, then returns the oldest posted message that passes the filter
// (window: null for all, (HWND)-1 for thread messages only; message range: 0, 0 for all),
// then WM_QUIT, then a due timer as WM_TIMER.
PLATFORM_WINDOW_EXPORT BOOL PeekMessageA(MSG* message, HWND window, UINT filter_min,
                                         UINT filter_max, UINT remove);
// Waits for such a message; returns 0 for WM_QUIT, -1 on error, else non-zero.
PLATFORM_WINDOW_EXPORT BOOL GetMessageA(MSG* message, HWND window, UINT filter_min,
                                        UINT filter_max);
PLATFORM_WINDOW_EXPORT BOOL TranslateMessage(const MSG* message);
// Calls the window procedure (or a timer's own procedure) on the window's thread.
PLATFORM_WINDOW_EXPORT LRESULT DispatchMessageA(const MSG* message);

// Timers of the window's thread (the calling thread's when `window` is null). Elapse below
// 10 ms counts as 10 ms. Returns the timer id, 0 on failure.
PLATFORM_WINDOW_EXPORT UINT_PTR SetTimer(HWND window, UINT_PTR timer_id, UINT elapse,
                                         TIMERPROC procedure);
PLATFORM_WINDOW_EXPORT BOOL KillTimer(HWND window, UINT_PTR timer_id);

// The same id, 0xC000 to 0xFFFF, for the same name (without regard to case) in every process
// of the user; 0 on failure.
PLATFORM_WINDOW_EXPORT UINT RegisterWindowMessageA(const char* name);
