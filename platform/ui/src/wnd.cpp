// Window objects: the handle maps, subclassing and the message path through the maps.
#include "platform/ui/wnd.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/classlib/exception.h"
#include "platform/ui/cdc.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/wnd_proc_exception.h"

namespace {

// Handles with their permanent objects. Any thread may look a handle up (a window procedure runs
// on the window's thread, but objects are made and freed on others too).
struct PermanentMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> objects;
};

PermanentMap& permanentMap() {
    static PermanentMap map;
    return map;
}

// The thread's temporary objects for handles that have no permanent one.
struct TemporaryMap {
    std::unordered_map<HWND, std::unique_ptr<CWnd>> objects;
    // With its handle cleared, each object's destructor returns at once and does not consult the
    // permanent map while the thread is ending.
    ~TemporaryMap() {
        for (auto& [hwnd, object] : objects) object->m_hWnd = nullptr;
    }
};

thread_local TemporaryMap t_temporary;

// The message each thread is handling, for Default().
struct CurrentMessage {
    UINT message = 0;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};
thread_local CurrentMessage t_current;

// The object CreateEx is making, taken by the first message of a window of a library class.
thread_local CWnd* t_creating = nullptr;

// Window procedure of the classes registered here, in force only until the first message. It binds
// the new window to the object CreateEx left in t_creating, installs flarionWindowProcedure and
// passes that same message on, so the object sees its creation messages from the start. m_pfnSuper
// is not set on this route, so unhandled messages end in DefWindowProcA.
LRESULT bootstrapProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    CWnd* object = t_creating;
    if (object == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    // Cleared before the message is handled, so that a window made by a handler meanwhile cannot
    // claim the same object; CreateEx also reads the change as the sign that the object was taken.
    t_creating = nullptr;
    if (!object->Attach(hwnd)) return DefWindowProcA(hwnd, message, wparam, lparam);
    SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(flarionWindowProcedure));
    return flarionWindowProcedure(hwnd, message, wparam, lparam);
}

constexpr const char* kDefaultClass = "FlarionWnd";

}  // namespace

// Run-time classes and the root map.

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// End of every map chain: the entry with a null pfn stops the scan of a table, and the null base
// function stops the walk from map to map.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

// Searches from the map GetMessageMap returns through its base maps, and the first match wins, so
// a derived class's entry hides its base's. Codes are compared for commands, notifications and
// their reflected forms; ids only for the unreflected two, because a reflected message already
// reached its own control. An entry with nID 100 and nLastID 105 takes id 103 but not 106.
const AFX_MSGMAP_ENTRY* CCmdTarget::findEntry(UINT message, UINT code, UINT id) const {
    const bool by_id = message == WM_COMMAND || message == WM_NOTIFY;
    const bool by_code =
        by_id || message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY;
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn != nullptr; ++entry) {
            if (entry->nMessage != message) continue;
            if (by_code && entry->nCode != code) continue;
            if (by_id && (id < entry->nID || id > entry->nLastID)) continue;
            return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code, UINT message, WPARAM wparam, LPARAM lparam,
                          LRESULT* result) {
    const AFX_MSGMAP_ENTRY* entry = findEntry(message, static_cast<UINT>(code), id);
    if (entry == nullptr) return FALSE;
    LRESULT ignored = 0;
    // A caller may pass a null result, but handlers are always given somewhere to write.
    return entry->pfn(this, message, wparam, lparam, result ? result : &ignored) ? TRUE : FALSE;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

// Handles and objects.

CWnd::CWnd() = default;

// Destroying the window sends WM_NCDESTROY through flarionWindowProcedure before the call returns,
// and that normally detaches the object. Derived parts are already gone by now, so virtual calls
// made for these last messages resolve to CWnd's own versions, not to a derived class's handlers.
CWnd::~CWnd() {
    if (m_hWnd == nullptr) return;
    if (FromHandlePermanent(m_hWnd) != this) {
        m_hWnd = nullptr;  // a temporary object
        return;
    }
    ::DestroyWindow(m_hWnd);  // fails on another thread: then the object only lets go
    if (m_hWnd != nullptr) Detach();
}

// The lock covers the lookup only and does not keep the object alive once the pointer is returned.
CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    PermanentMap& map = permanentMap();
    std::lock_guard<std::mutex> hold(map.lock);
    const auto found = map.objects.find(hwnd);
    return found == map.objects.end() ? nullptr : found->second;
}

// Prefers the permanent object and otherwise makes or reuses a temporary one belonging to this
// thread. Each call that gets past the permanent lookup also frees temporaries whose windows are
// gone, so a returned temporary must not be stored for later or handed to another thread.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    if (CWnd* object = FromHandlePermanent(hwnd)) return object;
    auto& temporaries = t_temporary.objects;
    for (auto it = temporaries.begin(); it != temporaries.end();) {
        if (it->first != hwnd && !::IsWindow(it->first)) {
            it->second->m_hWnd = nullptr;
            it = temporaries.erase(it);
        } else {
            ++it;
        }
    }
    if (const auto found = temporaries.find(hwnd); found != temporaries.end())
        return found->second.get();
    // Made before it enters the map, so that running out of memory leaves no empty entry.
    auto object = std::make_unique<CWnd>();
    CWnd* const made = object.get();
    temporaries.emplace(hwnd, std::move(object));
    made->m_hWnd = hwnd;
    return made;
}

// Keeps handle and object paired one to one: an object that already has a handle is refused, and
// so is a handle that already has a permanent object. The module's exception handler at this
// moment is remembered for the window's later messages.
BOOL CWnd::Attach(HWND hwnd) {
    if (hwnd == nullptr || m_hWnd != nullptr) return FALSE;
    PermanentMap& map = permanentMap();
    std::lock_guard<std::mutex> hold(map.lock);
    if (!map.objects.emplace(hwnd, this).second) return FALSE;
    m_hWnd = hwnd;
    m_module_exceptions = platform::ui::moduleWndProcExceptionHandler();
    return TRUE;
}

HWND CWnd::Detach() {
    const HWND hwnd = m_hWnd;
    if (hwnd == nullptr) return nullptr;
    PermanentMap& map = permanentMap();
    std::lock_guard<std::mutex> hold(map.lock);
    const auto found = map.objects.find(hwnd);
    // A temporary object may hold a handle that is mapped to another object, so only its own entry
    // is removed.
    if (found != map.objects.end() && found->second == this) map.objects.erase(found);
    m_hWnd = nullptr;
    return hwnd;
}

// Attach comes before the procedure is swapped, because flarionWindowProcedure finds its object
// through the map from the first message on. PreSubclassWindow therefore runs with the handle set
// but the old procedure still in place.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
    PreSubclassWindow();
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(flarionWindowProcedure)));
    // Keeping our own procedure as the previous one would make DefWindowProc call back into it
    // without end; null selects DefWindowProcA instead.
    m_pfnSuper = previous == flarionWindowProcedure ? nullptr : previous;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return FALSE;
    // A missing item gives a null handle, which SubclassWindow refuses.
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

// Gives the window back its earlier procedure and lets go of it without destroying it. If there
// was none, flarionWindowProcedure stays installed and, finding no object, passes messages to
// DefWindowProcA.
HWND CWnd::UnsubclassWindow() {
    if (m_hWnd == nullptr) return nullptr;
    if (m_pfnSuper != nullptr)
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// The class name is built from the four arguments, so equal arguments share one registration;
// style 3 gives a name beginning "Flarion:3:". The returned pointer stays good after later calls
// because a std::set does not move its elements.
const char* AfxRegisterWndClass(UINT class_style, HCURSOR cursor, HBRUSH background, HICON icon) {
    static std::mutex lock;
    static std::set<std::string> names;
    char name[96];
    std::snprintf(name, sizeof name, "Flarion:%x:%p:%p:%p", class_style, cursor,
                  static_cast<void*>(background), icon);
    // Held through RegisterClassA, so that a second thread asking for the same name cannot get it
    // before the registration has been tried.
    std::lock_guard<std::mutex> hold(lock);
    const auto [it, added] = names.emplace(name);
    if (added) {
        WNDCLASSA window_class{};
        window_class.style = class_style;
        window_class.lpfnWndProc = bootstrapProcedure;
        window_class.hCursor = cursor;
        window_class.hbrBackground = background;
        window_class.hIcon = icon;
        window_class.lpszClassName = it->c_str();
        RegisterClassA(&window_class);
    }
    return it->c_str();
}

// Makes the window and binds this object to it in one of two ways. For a class registered with
// bootstrapProcedure, the first message takes the object from t_creating. For another class, such
// as "EDIT", the object is attached by SubclassWindow after creation, so its message map does not
// see WM_CREATE.
BOOL CWnd::CreateEx(DWORD ex_style, const char* class_name, const char* window_name, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* parameter) {
    if (m_hWnd != nullptr) return FALSE;
    if (class_name == nullptr || *class_name == '\0') {
        static std::once_flag once;
        std::call_once(once, [] {
            WNDCLASSA window_class{};
            window_class.style = CS_DBLCLKS;
            window_class.lpfnWndProc = bootstrapProcedure;
            window_class.lpszClassName = kDefaultClass;
            RegisterClassA(&window_class);
        });
        class_name = kDefaultClass;
    }
    // Creations can nest on one thread, so the outer value is kept and put back afterwards.
    CWnd* const outer = t_creating;
    t_creating = this;
    // For a child window the menu argument carries the control id; for other styles the id is not
    // used.
    const HMENU menu =
        (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)) : nullptr;
    const HWND hwnd = CreateWindowExA(ex_style, class_name, window_name, style, rect.left, rect.top,
                                      rect.right - rect.left, rect.bottom - rect.top,
                                      parent ? parent->m_hWnd : nullptr, menu, nullptr, parameter);
    const bool taken = t_creating != this;
    t_creating = outer;
    if (hwnd == nullptr) {
        if (m_hWnd != nullptr) Detach();
        return FALSE;
    }
    // A window of another class heard its creation messages itself: subclass it now.
    if (!taken && !SubclassWindow(hwnd)) return FALSE;
    // A handler may have destroyed or detached the window during creation, so success means the
    // object still holds this handle.
    return m_hWnd == hwnd ? TRUE : FALSE;
}

BOOL CWnd::Create(const char* class_name, const char* window_name, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id) {
    return CreateEx(0, class_name, window_name, style | WS_CHILD, rect, parent, id);
}

// No member is touched after the call, since WM_NCDESTROY has by then run PostNcDestroy, where an
// override may delete the object.
BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// The message path.

LRESULT flarionWindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    CWnd* object = CWnd::FromHandlePermanent(hwnd);
    if (object == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    LRESULT result = 0;
    // WindowProc restores t_current itself on a normal return, but an exception skips that step,
    // so the catch block needs its own copy.
    const CurrentMessage outer = t_current;
    // A module's window runs its messages with the module's handler in force, so that windows
    // it makes meanwhile keep it too.
    std::optional<platform::ui::ScopedWndProcExceptionHandler> module;
    if (object->m_module_exceptions != nullptr) module.emplace(object->m_module_exceptions);
    try {
        result = object->WindowProc(message, wparam, lparam);
    } catch (CException* e) {
        // Nothing may unwind through the window manager: the handler in force decides.
        t_current = outer;
        MSG current{};
        current.hwnd = hwnd;
        current.message = message;
        current.wParam = wparam;
        current.lParam = lparam;
        result = platform::ui::processWndProcException(e, &current);
        e->Delete();
    }
    // This is the last message a window gets, and the step also runs after a caught exception.
    // m_pfnSuper is cleared first because CreateEx by way of the bootstrap does not reset it: an
    // object used again would otherwise call the old window's procedure. PostNcDestroy comes last,
    // and the object is not used after it.
    if (message == WM_NCDESTROY && object->m_hWnd == hwnd) {
        object->m_pfnSuper = nullptr;
        object->Detach();
        object->PostNcDestroy();
    }
    return result;
}

// Handlers can cause further messages to be sent before they return. Saving and restoring
// t_current around each one lets the outer handler still call Default() for its own message.
LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const CurrentMessage outer = t_current;
    t_current = {message, wparam, lparam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wparam, lparam, &result))
        result = DefWindowProc(message, wparam, lparam);
    t_current = outer;
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_pfnSuper != nullptr) return m_pfnSuper(m_hWnd, message, wparam, lparam);
    return DefWindowProcA(m_hWnd, message, wparam, lparam);
}

// Repeats the message with the parameters it arrived with; changes a handler made to its own
// arguments have no effect here.
LRESULT CWnd::Default() {
    return DefWindowProc(t_current.message, t_current.wparam, t_current.lparam);
}

// Sorts a message to its handler and returns FALSE when nobody took it, which makes WindowProc run
// the default processing. The result is written only when TRUE is returned.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    LRESULT answer = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wparam, lparam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        if (header == nullptr || !OnNotify(wparam, lparam, &answer)) return FALSE;
        *result = answer;
        return TRUE;
    }
    // The separate colour messages, such as WM_CTLCOLOREDIT, share a single WM_CTLCOLOR map entry.
    // The handler still gets the actual message number, and lparam holds the control's handle.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        if (const AFX_MSGMAP_ENTRY* entry = findEntry(WM_CTLCOLOR, 0, 0)) {
            entry->pfn(this, message, wparam, lparam, &answer);
            *result = answer;
            return TRUE;
        }
        // No handler here: the control may answer its own colours.
        if (!reflectToChild(reinterpret_cast<HWND>(lparam), message, wparam, lparam, &answer))
            return FALSE;
        *result = answer;
        return TRUE;
    }
    // Code and id are not compared for these messages, so the zeros are only fillers.
    const AFX_MSGMAP_ENTRY* entry = findEntry(message, 0, 0);
    if (entry == nullptr && (message == WM_DRAWITEM || message == WM_MEASUREITEM))
        return drawOwnedItem(message, wparam, lparam, result);
    if (entry == nullptr || !entry->pfn(this, message, wparam, lparam, &answer)) return FALSE;
    *result = answer;
    return TRUE;
}

// Without a handler of its own, a window passes an owner-drawn item's WM_DRAWITEM and
// WM_MEASUREITEM on to the control's object (found by its handle, or by its id when measuring).
BOOL CWnd::drawOwnedItem(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (lparam == 0) return FALSE;
    HWND control = nullptr;
    if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        // For a menu item hwndItem holds a menu handle, not a window, so there is no control to
        // pass it to.
        if (item->CtlType == ODT_MENU) return FALSE;
        control = item->hwndItem;
    } else {
        const auto* item = reinterpret_cast<const MEASUREITEMSTRUCT*>(lparam);
        if (item->CtlType == ODT_MENU) return FALSE;
        // MEASUREITEMSTRUCT has no window handle, so the control is looked up among this window's
        // children by its id.
        control = ::GetDlgItem(m_hWnd, static_cast<int>(item->CtlID));
    }
    LRESULT answer = 0;
    if (control == nullptr || control == m_hWnd ||
        !reflectToChild(control, message, wparam, lparam, &answer))
        return FALSE;
    *result = answer;
    return TRUE;
}

// Only a control with a permanent object can answer; for a plain one this returns FALSE and the
// parent goes on by itself.
BOOL CWnd::reflectToChild(HWND child, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    CWnd* object = FromHandlePermanent(child);
    return object != nullptr && object->OnChildNotify(message, wparam, lparam, result);
}

// Looks in the control's own map for a message its parent received, under a number raised by
// WM_REFLECT_BASE so that it cannot be confused with the control's own messages. An edit control's
// EN_CHANGE is sought as WM_REFLECT_BASE + WM_COMMAND with code EN_CHANGE. Messages outside the
// three groups, WM_DRAWITEM among them, return FALSE here.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    UINT code = 0;
    UINT reflected = WM_REFLECT_BASE + message;
    if (message == WM_COMMAND) {
        code = HIWORD(static_cast<DWORD>(wparam));
    } else if (message == WM_NOTIFY) {
        code = reinterpret_cast<const NMHDR*>(lparam)->code;
    } else if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        reflected = WM_REFLECT_BASE + WM_CTLCOLOR;
    } else {
        return FALSE;
    }
    const AFX_MSGMAP_ENTRY* entry = findEntry(reflected, code, 0);
    LRESULT answer = 0;
    if (entry == nullptr || !entry->pfn(this, message, wparam, lparam, &answer)) return FALSE;
    if (result != nullptr) *result = answer;
    return TRUE;
}

// The control that sent the command has first refusal, then this window's map. Menu and
// accelerator commands have a zero lparam and go straight to the map. A wparam of 0x03000065
// splits into id 0x65 (101) and code 0x0300.
BOOL CWnd::OnCommand(WPARAM wparam, LPARAM lparam) {
    const auto control = reinterpret_cast<HWND>(lparam);
    LRESULT answer = 0;
    if (control != nullptr && reflectToChild(control, WM_COMMAND, wparam, lparam, &answer))
        return TRUE;
    return OnCmdMsg(LOWORD(static_cast<DWORD>(wparam)), HIWORD(static_cast<DWORD>(wparam)),
                    WM_COMMAND, wparam, lparam, &answer);
}

// Same order as for commands, but the handler's result is kept, because a notification's sender
// may read it. The header must not be null; OnWndMsg checks that before calling.
BOOL CWnd::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    if (reflectToChild(header->hwndFrom, WM_NOTIFY, wparam, lparam, result)) return TRUE;
    return OnCmdMsg(static_cast<UINT>(header->idFrom), static_cast<int>(header->code), WM_NOTIFY,
                    wparam, lparam, result);
}

// Default handlers.

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* control, UINT) {
    // The control may still choose its colours when a handler falls back on this one. t_current
    // supplies the exact colour message, which the handler's arguments do not carry.
    LRESULT answer = 0;
    if (control != nullptr && reflectToChild(control->m_hWnd, t_current.message, t_current.wparam,
                                             t_current.lparam, &answer))
        return reinterpret_cast<HBRUSH>(answer);
    return reinterpret_cast<HBRUSH>(Default());
}
// The handlers from here on ignore their arguments, as Default() takes the message from t_current.
// They are therefore meant to be called while that message is being handled.
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
int CWnd::OnCreate(CREATESTRUCTA*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }

// Runs DoDataExchange once, with the flag giving the direction: TRUE saves and validates, FALSE
// fills the controls. A failure recorded in the exchange object becomes FALSE.
BOOL CWnd::UpdateData(BOOL save_and_validate) {
    CDataExchange exchange(this, save_and_validate);
    DoDataExchange(&exchange);
    return exchange.failed() ? FALSE : TRUE;
}
