#pragma once
// Message maps: each class that handles messages lists them in a static table chained to its
// base class's table, and the window layer looks a message up from the most derived class's
// table toward the root. An entry holds a small function, made by the macros below, that calls
// the class's handler with the message's arguments unpacked; it answers whether the message was
// handled and leaves the message's result.
//
//   class CMyDialog : public CDialog {
//       ...
//       DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//       ON_WM_CTLCOLOR()
//       ON_BN_CLICKED(1001, OnPick)
//   END_MESSAGE_MAP()
//
// A child control hears its own notifications first ("reflection"): WM_COMMAND, WM_NOTIFY and
// the WM_CTLCOLOR messages its parent gets are offered to the control's map as
// WM_REFLECT_BASE + the message, and the parent's map sees them only when the control did not
// handle them.
#include "platform/base/types.h"
#include "platform/classlib/object.h"
#include "platform/ui/export.h"

class CCmdTarget;

using AFX_PMSG = bool (*)(CCmdTarget* target, UINT message, WPARAM wparam, LPARAM lparam,
                          LRESULT* result);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // the message; 0 ends the table
    UINT nCode;     // WM_COMMAND and WM_NOTIFY: the notification code
    UINT nID;       // WM_COMMAND and WM_NOTIFY: the first control or command id
    UINT nLastID;   // ... and the last
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null at the root
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Messages seen by a child as its parent's reflection of them.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;
// The entry that stands for all seven WM_CTLCOLOR messages; the handler gets the CTLCOLOR_ type.
inline constexpr UINT WM_CTLCOLOR = 0x0019;

// Something that takes commands: the root of windows and documents.
class PLATFORM_UI_EXPORT CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Looks up a command (WM_COMMAND with `code`, or WM_NOTIFY with its code) for `id` in the
    // maps and runs its handler; true when one handled it.
    virtual BOOL OnCmdMsg(UINT id, int code, UINT message, WPARAM wparam, LPARAM lparam,
                          LRESULT* result);
    virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();

    // The first entry in the maps for `message` (with `code` and `id` where they count), or
    // null.
    const AFX_MSGMAP_ENTRY* findEntry(UINT message, UINT code, UINT id) const;
};

#define DECLARE_MESSAGE_MAP()                         \
protected:                                            \
    static const AFX_MSGMAP* GetThisMessageMap();     \
    const AFX_MSGMAP* GetMessageMap() const override; \
                                                      \
private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass = theClass;                                                   \
        using TheBaseClass = baseClass;                                               \
        static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                      \
    { 0, 0, 0, 0, nullptr }                                                    \
    }                                                                          \
    ;                                                                          \
    static_assert(sizeof(ThisClass) > 0);                                      \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
    }

// The pieces of an entry's function.
#define FLARION_MSG_THIS static_cast<ThisClass*>(target)
#define FLARION_MSG_ENTRY(message, code, id, last_id, body)                                 \
    {message, code, id, last_id,                                                            \
     [](CCmdTarget* target, [[maybe_unused]] UINT message_, [[maybe_unused]] WPARAM wparam, \
        [[maybe_unused]] LPARAM lparam, [[maybe_unused]] LRESULT* result) -> bool { body }},

// Any message: LRESULT handler(WPARAM, LPARAM).
#define ON_MESSAGE(message, handler)                                                         \
    FLARION_MSG_ENTRY(message, 0, 0, 0, *result = FLARION_MSG_THIS->handler(wparam, lparam); \
                      return true;)

// Commands and control notifications (WM_COMMAND): void handler().
#define ON_COMMAND(id, handler) \
    FLARION_MSG_ENTRY(WM_COMMAND, 0, id, id, FLARION_MSG_THIS->handler(); return true;)
#define ON_CONTROL(code, id, handler) \
    FLARION_MSG_ENTRY(WM_COMMAND, code, id, id, FLARION_MSG_THIS->handler(); return true;)
// void handler(UINT id) for a range of ids.
#define ON_COMMAND_RANGE(first, last, handler)                                       \
    FLARION_MSG_ENTRY(WM_COMMAND, 0, first, last,                                    \
                      FLARION_MSG_THIS->handler(LOWORD(static_cast<DWORD>(wparam))); \
                      return true;)
#define ON_CONTROL_RANGE(code, first, last, handler)                                 \
    FLARION_MSG_ENTRY(WM_COMMAND, code, first, last,                                 \
                      FLARION_MSG_THIS->handler(LOWORD(static_cast<DWORD>(wparam))); \
                      return true;)
#define ON_BN_CLICKED(id, handler) ON_CONTROL(0 /* BN_CLICKED */, id, handler)
#define ON_BN_DOUBLECLICKED(id, handler) ON_CONTROL(5 /* BN_DOUBLECLICKED */, id, handler)
#define ON_EN_SETFOCUS(id, handler) ON_CONTROL(0x0100, id, handler)
#define ON_EN_KILLFOCUS(id, handler) ON_CONTROL(0x0200, id, handler)
#define ON_EN_CHANGE(id, handler) ON_CONTROL(0x0300, id, handler)
#define ON_EN_UPDATE(id, handler) ON_CONTROL(0x0400, id, handler)
#define ON_CBN_SELCHANGE(id, handler) ON_CONTROL(1, id, handler)
#define ON_CBN_KILLFOCUS(id, handler) ON_CONTROL(4, id, handler)
#define ON_CBN_EDITCHANGE(id, handler) ON_CONTROL(5, id, handler)
#define ON_CBN_DROPDOWN(id, handler) ON_CONTROL(7, id, handler)
#define ON_CBN_CLOSEUP(id, handler) ON_CONTROL(8, id, handler)
#define ON_CBN_SELENDOK(id, handler) ON_CONTROL(9, id, handler)

// Notifications (WM_NOTIFY): void handler(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, handler)                                                       \
    FLARION_MSG_ENTRY(WM_NOTIFY, static_cast<UINT>(code), id, id,                          \
                      FLARION_MSG_THIS->handler(reinterpret_cast<NMHDR*>(lparam), result); \
                      return true;)
#define ON_NOTIFY_RANGE(code, first, last, handler)                                        \
    FLARION_MSG_ENTRY(WM_NOTIFY, static_cast<UINT>(code), first, last,                     \
                      FLARION_MSG_THIS->handler(static_cast<UINT>(wparam),                 \
                                                reinterpret_cast<NMHDR*>(lparam), result); \
                      return true;)

// What a control handles of its own notifications.
#define ON_NOTIFY_REFLECT(code, handler)                                                   \
    FLARION_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0,          \
                      FLARION_MSG_THIS->handler(reinterpret_cast<NMHDR*>(lparam), result); \
                      return true;)
// BOOL handler(NMHDR*, LRESULT*): FALSE lets the parent see the notification too.
#define ON_NOTIFY_REFLECT_EX(code, handler)                         \
    FLARION_MSG_ENTRY(                                              \
        WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, \
        return FLARION_MSG_THIS->handler(reinterpret_cast<NMHDR*>(lparam), result) != FALSE;)
#define ON_CONTROL_REFLECT(code, handler)                                                    \
    FLARION_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, FLARION_MSG_THIS->handler(); \
                      return true;)
// HBRUSH handler(CDC*, UINT type); a null brush lets the parent answer.
#define ON_WM_CTLCOLOR_REFLECT()                                                              \
    FLARION_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                 \
                      const HBRUSH brush = FLARION_MSG_THIS->CtlColor(                        \
                          CDC::FromHandle(reinterpret_cast<HDC>(wparam)), message_ - 0x0132); \
                      *result = reinterpret_cast<LRESULT>(brush); return brush != nullptr;)

// Window messages, each with its handler's usual name and arguments.
#define ON_WM_CTLCOLOR()                                                                         \
    FLARION_MSG_ENTRY(WM_CTLCOLOR, 0, 0, 0,                                                      \
                      *result = reinterpret_cast<LRESULT>(FLARION_MSG_THIS->OnCtlColor(          \
                          CDC::FromHandle(reinterpret_cast<HDC>(wparam)),                        \
                          CWnd::FromHandle(reinterpret_cast<HWND>(lparam)), message_ - 0x0132)); \
                      return true;)
#define ON_WM_PAINT() \
    FLARION_MSG_ENTRY(WM_PAINT, 0, 0, 0, FLARION_MSG_THIS->OnPaint(); return true;)
#define ON_WM_ERASEBKGND()                                                                        \
    FLARION_MSG_ENTRY(                                                                            \
        WM_ERASEBKGND, 0, 0, 0,                                                                   \
        *result = FLARION_MSG_THIS->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wparam))); \
        return true;)
#define ON_WM_CREATE()                                                                  \
    FLARION_MSG_ENTRY(                                                                  \
        WM_CREATE, 0, 0, 0,                                                             \
        *result = FLARION_MSG_THIS->OnCreate(reinterpret_cast<CREATESTRUCTA*>(lparam)); \
        return true;)
#define ON_WM_DESTROY() \
    FLARION_MSG_ENTRY(WM_DESTROY, 0, 0, 0, FLARION_MSG_THIS->OnDestroy(); return true;)
#define ON_WM_SIZE()                                                                             \
    FLARION_MSG_ENTRY(WM_SIZE, 0, 0, 0,                                                          \
                      FLARION_MSG_THIS->OnSize(                                                  \
                          static_cast<UINT>(wparam), static_cast<std::int16_t>(lparam & 0xFFFF), \
                          static_cast<std::int16_t>((lparam >> 16) & 0xFFFF));                   \
                      return true;)
#define ON_WM_TIMER()                                                                              \
    FLARION_MSG_ENTRY(WM_TIMER, 0, 0, 0, FLARION_MSG_THIS->OnTimer(static_cast<UINT_PTR>(wparam)); \
                      return true;)
#define ON_WM_SETFOCUS()                                                                \
    FLARION_MSG_ENTRY(                                                                  \
        WM_SETFOCUS, 0, 0, 0,                                                           \
        FLARION_MSG_THIS->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wparam))); \
        return true;)
#define ON_WM_KILLFOCUS()                                                                \
    FLARION_MSG_ENTRY(                                                                   \
        WM_KILLFOCUS, 0, 0, 0,                                                           \
        FLARION_MSG_THIS->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wparam))); \
        return true;)
#define FLARION_ON_KEY(message, handler)                                                         \
    FLARION_MSG_ENTRY(                                                                           \
        message, 0, 0, 0,                                                                        \
        FLARION_MSG_THIS->handler(static_cast<UINT>(wparam), static_cast<UINT>(lparam & 0xFFFF), \
                                  static_cast<UINT>((lparam >> 16) & 0xFFFF));                   \
        return true;)
#define ON_WM_KEYDOWN() FLARION_ON_KEY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_CHAR() FLARION_ON_KEY(WM_CHAR, OnChar)
#define FLARION_ON_MOUSE(message, handler)                                                  \
    FLARION_MSG_ENTRY(message, 0, 0, 0,                                                     \
                      FLARION_MSG_THIS->handler(static_cast<UINT>(wparam), CPoint(lparam)); \
                      return true;)
#define ON_WM_MOUSEMOVE() FLARION_ON_MOUSE(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() FLARION_ON_MOUSE(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() FLARION_ON_MOUSE(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() FLARION_ON_MOUSE(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_GETDLGCODE()                                        \
    FLARION_MSG_ENTRY(0x0087 /* WM_GETDLGCODE */, 0, 0, 0,        \
                      *result = FLARION_MSG_THIS->OnGetDlgCode(); \
                      return true;)
#define ON_WM_CONTEXTMENU()                                                                  \
    FLARION_MSG_ENTRY(WM_CONTEXTMENU, 0, 0, 0,                                               \
                      FLARION_MSG_THIS->OnContextMenu(                                       \
                          CWnd::FromHandle(reinterpret_cast<HWND>(wparam)), CPoint(lparam)); \
                      return true;)
