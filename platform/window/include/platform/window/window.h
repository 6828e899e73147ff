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

// Where SetWindowPos puts a window and what it may change.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_WININICHANGE = 0x001A;
inline constexpr UINT WM_SETTINGCHANGE = WM_WININICHANGE;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_CANCELMODE = 0x001F;
inline constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
// A window's icons: WM_SETICON with ICON_SMALL or ICON_BIG and the icon as lparam answers the
// icon it replaces; WM_GETICON answers the one kept (ICON_SMALL2: the small one, else the big).
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;
inline constexpr WPARAM ICON_SMALL2 = 2;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCCALCSIZE = 0x0083;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCPAINT = 0x0085;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYFIRST = WM_KEYDOWN;
inline constexpr UINT WM_KEYLAST = 0x0108;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
// WM_SYSCOMMAND's command (its low four bits are the system's own).
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSEFIRST = WM_MOUSEMOVE;
inline constexpr UINT WM_MOUSELAST = WM_MOUSEWHEEL;
// A mouse message's non-client twin is this far below it (WM_LBUTTONDOWN to WM_NCLBUTTONDOWN).
inline constexpr UINT kNonClientMouseOffset = WM_LBUTTONDOWN - WM_NCLBUTTONDOWN;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_NCHITTEST's answers: where a point of the screen lies in a window.
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTBORDER = 18;

// PostMessageA to HWND_BROADCAST posts to every top-level window of this process.
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000u;
inline constexpr DWORD WS_HSCROLL = 0x00100000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200u;
inline constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400u;
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000u;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_CLASSDC = 0x0040;

// As a position or size of CreateWindowExA: the system's choice (here 0).
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = SW_SHOWMAXIMIZED;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
inline constexpr UINT GW_ENABLEDPOPUP = 6;

inline constexpr UINT GA_PARENT = 1;
inline constexpr UINT GA_ROOT = 2;
inline constexpr UINT GA_ROOTOWNER = 3;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(std::intptr_t{1});
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t{-1});
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t{-2});

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
inline constexpr UINT SWP_NOSENDCHANGING = 0x0400;

inline constexpr WPARAM SIZE_RESTORED = 0;

inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_INTERNALPAINT = 0x0002;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
inline constexpr UINT RDW_NOERASE = 0x0020;
inline constexpr UINT RDW_NOCHILDREN = 0x0040;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;
inline constexpr UINT RDW_NOFRAME = 0x0800;

inline constexpr WORD WA_INACTIVE = 0;
inline constexpr WORD WA_ACTIVE = 1;
inline constexpr WORD WA_CLICKACTIVE = 2;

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
// SW_SHOWMAXIMIZED makes a top-level window cover the screen (WS_MAXIMIZE, the maximised size
// of the system metrics, its frame just off the screen's edges) and keeps its rectangle;
// SW_RESTORE and SW_SHOWNORMAL give a maximised window that rectangle back.
PLATFORM_WINDOW_EXPORT BOOL ShowWindow(HWND window, int command);
// Whether the window is maximised (WS_MAXIMIZE).
PLATFORM_WINDOW_EXPORT BOOL IsZoomed(HWND window);

// Client areas of this process's windows. A window's rectangle has the size given to
// CreateWindowExA or SetWindowPos (a negative size counts as 0). Windows draw no frame of their
// own here: DefWindowProcA leaves the whole rectangle to the client area when asked with
// WM_NCCALCSIZE (sent, wParam FALSE and lParam the RECT* of the window in its parent's client
// coordinates, after WM_NCCREATE and whenever SetWindowPos changes the size or passes
// SWP_FRAMECHANGED). A procedure that makes the rectangle smaller gets a frame around its client
// area: WM_NCPAINT (wParam 1, the whole frame) asks it to paint it before the next WM_PAINT after
// it is made, shown, resized or redrawn with RDW_FRAME; WM_NCACTIVATE (wParam TRUE or FALSE)
// follows activation; and the mouse over it brings WM_NC* messages whose wParam is the hit-test
// code (HTCAPTION above the client area, else HTBORDER) and lParam the point in screen
// coordinates. Drawing there goes through GetWindowDC. InvalidateRect adds a rectangle (null: the
// whole client area) to the area waiting to be painted, kept as one bounding rectangle within the
// client area, and remembers a request to erase; GetUpdateRect reports the area and whether it is
// not empty. While the area is not empty, the window's thread gets WM_PAINT once no posted message
// waits (before due timers); ValidateRect, BeginPaint and DefWindowProcA's WM_PAINT empty it.
PLATFORM_WINDOW_EXPORT BOOL GetClientRect(HWND window, RECT* rect);
PLATFORM_WINDOW_EXPORT BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_WINDOW_EXPORT BOOL ValidateRect(HWND window, const RECT* rect);
PLATFORM_WINDOW_EXPORT BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// RDW_INVALIDATE/RDW_VALIDATE (with RDW_ERASE, RDW_INTERNALPAINT and their NO forms) change the
// area of the window and, with RDW_ALLCHILDREN, of its children that the rectangle (in the
// window's client coordinates) meets; RDW_UPDATENOW then paints at once, RDW_ERASENOW only
// erases. Regions are not offered here: a non-null `region` fails with ERROR_INVALID_PARAMETER.
PLATFORM_WINDOW_EXPORT BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
// Sends WM_PAINT at once when the area waiting to be painted is not empty.
PLATFORM_WINDOW_EXPORT BOOL UpdateWindow(HWND window);

// The window tree. A window made with WS_CHILD is a child of its parent (the desktop window's
// children are top-level); any other window is top-level and its "parent" is its owner. A new
// child goes to the bottom of its siblings, a new top-level window to the top (topmost windows,
// WS_EX_TOPMOST, stay above the others), so a dialog's controls follow in the order they were
// made. A child's menu argument is its control id.
PLATFORM_WINDOW_EXPORT HWND GetDesktopWindow();
// A child's parent, a popup's owner; null for other top-level windows.
PLATFORM_WINDOW_EXPORT HWND GetParent(HWND window);
PLATFORM_WINDOW_EXPORT HWND GetAncestor(HWND window, UINT flags);
PLATFORM_WINDOW_EXPORT HWND GetWindow(HWND window, UINT command);
PLATFORM_WINDOW_EXPORT BOOL IsChild(HWND parent, HWND window);
// Moves a child window (with its position in client coordinates) under another window of this
// process, at the top of its new siblings; answers the old parent, or null on failure.
PLATFORM_WINDOW_EXPORT HWND SetParent(HWND window, HWND new_parent);
// The first child with that control id (ERROR_CONTROL_ID_NOT_FOUND when none).
PLATFORM_WINDOW_EXPORT HWND GetDlgItem(HWND dialog, int id);
PLATFORM_WINDOW_EXPORT int GetDlgCtrlID(HWND window);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM parameter);
// Every descendant, top of the z-order first, each child followed by its own children.
PLATFORM_WINDOW_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM parameter);
// The deepest visible window of this process at a point of the screen.
PLATFORM_WINDOW_EXPORT HWND WindowFromPoint(POINT point);
// The parent itself, or its topmost child (visible or not) that holds the point of its client area;
// null outside the client area.
PLATFORM_WINDOW_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT point);

// Rectangles: a child's in its parent's client coordinates, a top-level window's in screen
// coordinates. GetWindowRect answers screen coordinates.
PLATFORM_WINDOW_EXPORT BOOL GetWindowRect(HWND window, RECT* rect);
PLATFORM_WINDOW_EXPORT BOOL ClientToScreen(HWND window, POINT* point);
PLATFORM_WINDOW_EXPORT BOOL ScreenToClient(HWND window, POINT* point);
// Null for either window means the screen. Returns the move's x in the low word and y in the
// high word (0 also when nothing moved: check the last error).
PLATFORM_WINDOW_EXPORT int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Sends WM_WINDOWPOSCHANGING (whose WINDOWPOS the procedure may change) and, after the change,
// WM_WINDOWPOSCHANGED (SWP_NOMOVE and SWP_NOSIZE set there for what did not change);
// DefWindowProcA turns it into WM_MOVE and WM_SIZE. SWP_SHOWWINDOW shows (activating a top-level
// window unless SWP_NOACTIVATE) and SWP_HIDEWINDOW hides (the focus and activation leave it); a
// window shown or resized is invalidated unless SWP_NOREDRAW is given. Changes of a window of
// another thread send their messages to that thread. ShowWindow sends WM_SHOWWINDOW first.
PLATFORM_WINDOW_EXPORT BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width,
                                         int height, UINT flags);
PLATFORM_WINDOW_EXPORT BOOL MoveWindow(HWND window, int x, int y, int width, int height,
                                       BOOL repaint);

// Enabled state (the absence of WS_DISABLED): EnableWindow sends WM_ENABLE on a change and
// returns whether the window was disabled before; a window being disabled loses the focus.
PLATFORM_WINDOW_EXPORT BOOL EnableWindow(HWND window, BOOL enable);
PLATFORM_WINDOW_EXPORT BOOL IsWindowEnabled(HWND window);

// Focus, capture and activation are kept per thread, as each thread has its own input state.
// SetFocus sends WM_KILLFOCUS to the window that had it and WM_SETFOCUS to the new one (both
// carry the other window), activating the new one's top-level window first; a disabled window
// or a window of another thread cannot take it. Returns the window that had it.
PLATFORM_WINDOW_EXPORT HWND SetFocus(HWND window);
PLATFORM_WINDOW_EXPORT HWND GetFocus();
// The mouse goes to the capturing window whatever the point; WM_CAPTURECHANGED tells the window
// that loses it.
PLATFORM_WINDOW_EXPORT HWND SetCapture(HWND window);
PLATFORM_WINDOW_EXPORT HWND GetCapture();
PLATFORM_WINDOW_EXPORT BOOL ReleaseCapture();
// The active window is a top-level window of the calling thread; WM_ACTIVATE (WA_INACTIVE to the
// old one, WA_ACTIVE to the new one, each with the other) tells of a change. The foreground
// window is the active window of the thread that last activated one; simulated input goes to it.
PLATFORM_WINDOW_EXPORT HWND SetActiveWindow(HWND window);
PLATFORM_WINDOW_EXPORT HWND GetActiveWindow();
PLATFORM_WINDOW_EXPORT HWND GetForegroundWindow();
PLATFORM_WINDOW_EXPORT BOOL SetForegroundWindow(HWND window);

// The first top-level window, of this process or another of the user's, whose class (when
// given, without regard to case) and title (when given, exactly) match.
PLATFORM_WINDOW_EXPORT HWND FindWindowA(const char* class_name, const char* window_name);
// Copies at most `capacity` - 1 bytes of the title and a zero; returns the bytes copied. Works
// for windows of other processes too.
PLATFORM_WINDOW_EXPORT int GetWindowTextA(HWND window, char* text, int capacity);
PLATFORM_WINDOW_EXPORT int GetWindowTextLengthA(HWND window);
PLATFORM_WINDOW_EXPORT BOOL SetWindowTextA(HWND window, const char* text);
PLATFORM_WINDOW_EXPORT int GetClassNameA(HWND window, char* name, int capacity);

// Indexes from 0 reach the window's own bytes (the class's cbWndExtra, at most 1024);
// ERROR_INVALID_INDEX beyond them.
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
// Posts WM_CHAR (WM_SYSCHAR with Alt) for a WM_KEYDOWN of a key that types a character, as a
// US keyboard types it; VK_PACKET keys carry their UTF-16 unit. Characters are UTF-16 units.
PLATFORM_WINDOW_EXPORT BOOL TranslateMessage(const MSG* message);
// Calls the window procedure (or a timer's own procedure) on the window's thread.
PLATFORM_WINDOW_EXPORT LRESULT DispatchMessageA(const MSG* message);

inline constexpr UINT QS_KEY = 0x0001;
inline constexpr UINT QS_MOUSEMOVE = 0x0002;
inline constexpr UINT QS_MOUSEBUTTON = 0x0004;
inline constexpr UINT QS_POSTMESSAGE = 0x0008;
inline constexpr UINT QS_TIMER = 0x0010;
inline constexpr UINT QS_PAINT = 0x0020;
inline constexpr UINT QS_SENDMESSAGE = 0x0040;
inline constexpr UINT QS_HOTKEY = 0x0080;
inline constexpr UINT QS_ALLPOSTMESSAGE = 0x0100;
inline constexpr UINT QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr UINT QS_INPUT = QS_MOUSE | QS_KEY;
inline constexpr UINT QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
inline constexpr UINT QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// What waits in the calling thread's queue, as QS_ bits (the high word is left 0: what arrived
// since the last look is not tracked).
PLATFORM_WINDOW_EXPORT DWORD GetQueueStatus(UINT flags);
// Waits for one of the kernel objects (as WaitForMultipleObjects, `wait_all` not offered) or for
// a message of a kind `wake_mask` names. Messages sent to the thread's windows are handled
// while waiting, so a thread that waits here never blocks another that sends to it; with
// QS_SENDMESSAGE in the mask, handling one also ends the wait. Returns WAIT_OBJECT_0 + the
// index of the signalled object, WAIT_OBJECT_0 + `count` for a message, WAIT_TIMEOUT or
// WAIT_FAILED.
PLATFORM_WINDOW_EXPORT DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles,
                                                       BOOL wait_all, DWORD milliseconds,
                                                       DWORD wake_mask);

// Timers of the window's thread (the calling thread's when `window` is null). Elapse below
// 10 ms counts as 10 ms. Returns the timer id, 0 on failure.
PLATFORM_WINDOW_EXPORT UINT_PTR SetTimer(HWND window, UINT_PTR timer_id, UINT elapse,
                                         TIMERPROC procedure);
PLATFORM_WINDOW_EXPORT BOOL KillTimer(HWND window, UINT_PTR timer_id);

// The same id, 0xC000 to 0xFFFF, for the same name (without regard to case) in every process
// of the user; 0 on failure.
PLATFORM_WINDOW_EXPORT UINT RegisterWindowMessageA(const char* name);

namespace platform::window {

// What BeginPaint takes from a window of this process: its update area (empty rectangles when
// nothing waits) and whether erasing was asked; the area is then empty. False for a window that
// is not one of this process's.
PLATFORM_WINDOW_EXPORT bool takeUpdateArea(HWND window, RECT* area, bool* erase);

// Where a point of the screen lies in a window (DefWindowProcA's WM_NCHITTEST): HTCLIENT in the
// client area, HTCAPTION above it, HTBORDER beside or below it, HTNOWHERE outside the window.
PLATFORM_WINDOW_EXPORT LRESULT nonClientHitTest(HWND window, POINT point);

}  // namespace platform::window
