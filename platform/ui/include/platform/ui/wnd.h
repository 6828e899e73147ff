#pragma once
// The class library's window object. A CWnd stands for one window of platform/window: it is
// attached to the window's handle and, once it subclasses the window, hears every message of it
// through WindowProc before the window's own procedure does. Messages are looked up in the
// object's message maps (platform/ui/message_map.h); what no handler takes goes to the window's
// previous procedure (Default, DefWindowProc).
//
// Handles and objects: FromHandlePermanent finds the object attached to a handle; FromHandle also
// gives a temporary object for a handle that has none, owned by the calling thread and freed
// when its window has gone. An attached object is detached when its window is destroyed (after
// WM_NCDESTROY, which then calls PostNcDestroy).
//
// Objects are used on the thread of their window, as the windows themselves are.
#include <string>

#include "platform/base/types.h"
#include "platform/classlib/geometry.h"
#include "platform/ui/cdc.h"
#include "platform/ui/export.h"
#include "platform/ui/message_map.h"
#include "platform/ui/wnd_proc_exception.h"
#include "platform/window/window.h"

class CDataExchange;
struct NMHDR;

inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT CTLCOLOR_MSGBOX = 0;
inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_SCROLLBAR = 5;
inline constexpr UINT CTLCOLOR_STATIC = 6;

class PLATFORM_UI_EXPORT CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    // A window still attached is destroyed with its object (on its own thread).
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);

    // Ties the object to a window without hearing its messages; FALSE when either is taken.
    // The object keeps the module's exception handler in force then (wnd_proc_exception.h).
    BOOL Attach(HWND hwnd);
    HWND Detach();
    platform::ui::WndProcExceptionHandler GetModuleExceptionHandler() const {
        return m_module_exceptions;
    }
    // Attaches and routes the window's messages through WindowProc.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Makes a window and attaches the object to it. With a null or empty class the window is of
    // the library's own class and the object hears it from its first message (WM_NCCREATE);
    // a window of another class is subclassed once made (its creation messages go to its class).
    virtual BOOL CreateEx(DWORD ex_style, const char* class_name, const char* window_name,
                          DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          void* parameter = nullptr);
    virtual BOOL Create(const char* class_name, const char* window_name, DWORD style,
                        const RECT& rect, CWnd* parent, UINT id);
    virtual BOOL DestroyWindow();

    // The message path: WindowProc = OnWndMsg, else DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
    // The window's previous procedure (the class's before subclassing).
    virtual LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam);
    virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
    virtual BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result);
    // A message the parent got about this control: offered to this object's map as
    // WM_REFLECT_BASE + message. TRUE when handled here.
    virtual BOOL OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
    virtual BOOL PreTranslateMessage(MSG* message);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();
    virtual void DoDataExchange(CDataExchange* exchange);

    // The message being handled, passed on to DefWindowProc.
    LRESULT Default();
    // Runs the exchange of the object's controls: TRUE to read them (and check), FALSE to set
    // them. FALSE when a check failed.
    BOOL UpdateData(BOOL save_and_validate = TRUE);

    LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* GetParent() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT command) const;
    static CWnd* GetFocus();
    CWnd* SetFocus();
    static CWnd* GetActiveWindow();

    void SetWindowText(const char* text);
    void SetWindowText(const std::string& text) { SetWindowText(text.c_str()); }
    int GetWindowText(char* text, int capacity) const;
    void GetWindowText(std::string& text) const;
    std::string windowText() const;
    int GetWindowTextLength() const;

    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    // Changes the style bits; TRUE when they changed. `flags`: SetWindowPos flags to apply after.
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    void GetClientRect(RECT* rect) const;
    void GetWindowRect(RECT* rect) const;
    void ClientToScreen(POINT* point) const;
    void ClientToScreen(RECT* rect) const;
    void ScreenToClient(POINT* point) const;
    void ScreenToClient(RECT* rect) const;
    BOOL SetWindowPos(const CWnd* insert_after, int x, int y, int width, int height, UINT flags);
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT& rect, BOOL repaint = TRUE);

    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT* rect, BOOL erase = TRUE);
    void ValidateRect(const RECT* rect);
    void UpdateWindow();
    BOOL RedrawWindow(const RECT* rect = nullptr, HRGN region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure);
    BOOL KillTimer(UINT_PTR id);

    CDC* GetDC();
    int ReleaseDC(CDC* dc);

    // Through the thread's question policy, as any message box.
    int MessageBox(const char* text, const char* caption = nullptr, UINT type = 0);

    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);
    int GetCheckedRadioButton(int first, int last) const;
    void SetDlgItemText(int id, const char* text);
    int GetDlgItemText(int id, std::string& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL is_signed = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL is_signed = TRUE) const;
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

protected:
    // Handlers with a default: the message's default handling (OnCtlColor first lets the control
    // answer its own colours).
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT type);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    int OnCreate(CREATESTRUCTA* create);
    void OnDestroy();
    void OnSize(UINT type, int width, int height);
    void OnTimer(UINT_PTR id);
    void OnSetFocus(CWnd* old);
    void OnKillFocus(CWnd* next);
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnChar(UINT character, UINT repeat, UINT flags);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    UINT OnGetDlgCode();
    void OnContextMenu(CWnd* window, CPoint point);

    // Offers a message to the control `child` (its reflection); TRUE when it took it.
    static BOOL reflectToChild(HWND child, UINT message, WPARAM wparam, LPARAM lparam,
                               LRESULT* result);
    BOOL drawOwnedItem(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

    WNDPROC m_pfnSuper = nullptr;  // the procedure before subclassing
    // The module's exception handler in force when the object was attached (null: none); it is
    // in force for every message of the window.
    platform::ui::WndProcExceptionHandler m_module_exceptions = nullptr;

    DECLARE_MESSAGE_MAP()

    friend LRESULT flarionWindowProcedure(HWND, UINT, WPARAM, LPARAM);
};

// The procedure of subclassed windows (their messages to their object's WindowProc).
PLATFORM_UI_EXPORT LRESULT flarionWindowProcedure(HWND hwnd, UINT message, WPARAM wparam,
                                                  LPARAM lparam);

// Registers a window class of the library's own procedure (its windows attach the object that
// CreateEx is making) and returns its name; the same name for the same values.
PLATFORM_UI_EXPORT const char* AfxRegisterWndClass(UINT class_style, HCURSOR cursor = nullptr,
                                                   HBRUSH background = nullptr,
                                                   HICON icon = nullptr);
