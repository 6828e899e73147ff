/*
 * Links a host program to a dictionary pane, a dialog with one input and one list for look-up and
 * another pair for search. Init stores the host's site, which Create and Show require; Create
 * makes and places the window, and Show registers a request with the site or triggers one that is
 * pending. The cookie from that registration ties later MarkPending and Revoke calls to it. Text
 * passes both ways through qyToolBuffer, and PreTranslateMessage shares keys and clicks between
 * the pane's controls and the host. Exceptions from the pane or the site become result codes.
 */
#include "lxd_tool.h"

#include <algorithm>
#include <cwctype>
#include <new>

#include "pane_template.h"
#include "platform/base/text.h"
#include "platform/com/task_memory.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/window/input.h"

namespace lexitool::dictionary {

// Counts the living qyLXDTool objects: the constructor adds one and the destructor takes it away,
// both atomically, so tools made or released on different threads keep the count exact.
std::int32_t ModuleLockCount = 0;

namespace {

constexpr qyToolVersion kSupportedVersion = {1, 10};
// Create writes this many 32-bit words, four width and height pairs, so a non-null sizesOut must
// have room for all eight.
constexpr int kSizesOutWords = 8;

std::int32_t width(const RECT& r) { return r.right - r.left; }
std::int32_t height(const RECT& r) { return r.bottom - r.top; }

// The right and bottom edges lie outside, as is usual for a RECT: with left 0 and right 100, x =
// 99 is inside and x = 100 is not.
bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The focus may sit in a child window of the control, such as the edit field of a combo box, so
// descendants count too. A missing control or no focus gives false.
bool focusWithin(HWND control) {
    const HWND focus = ::GetFocus();
    return control != nullptr && focus != nullptr && (focus == control || IsChild(control, focus));
}

}  // namespace

// Each quote is replaced by exactly one unit, so the length and all positions stay the same; even
// the triple prime U+2034 becomes a single double quote. The text must hold at least `length`
// units and needs no terminator.
std::u16string FoldQuotes(const char16_t* text, std::size_t length) {
    std::u16string folded(text, length);
    for (char16_t& c : folded) {
        switch (c) {
            case 0x2018:
            case 0x2019:
            case 0x2032:
            case 0x2035:
                c = u'\'';
                break;
            case 0x201C:
            case 0x201D:
            case 0x201E:
            case 0x201F:
            case 0x2033:
            case 0x2034:
            case 0x2036:
            case 0x2037:
                c = u'"';
                break;
            default:
                break;
        }
    }
    return folded;
}

qyLXDTool::qyLXDTool() : m_engineAccess(ToolFolder()) {
    __atomic_add_fetch(&ModuleLockCount, 1, __ATOMIC_SEQ_CST);
}

qyLXDTool::~qyLXDTool() {
    // The host's last release ends here: a failure while the pane goes must not end the host's
    // process.
    try {
        // The window is destroyed in the body, while the control objects held as members still
        // exist; they are released only after the body ends.
        if (GetSafeHwnd() != nullptr) DestroyWindow();
    } catch (...) {
    }
    __atomic_sub_fetch(&ModuleLockCount, 1, __ATOMIC_SEQ_CST);
}

// The cast to qyTool picks the base that carries the COM interface, and both accepted ids get that
// same pointer. The reference added here belongs to the caller, who must release it.
HRESULT qyLXDTool::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid != IID_IUnknown && riid != IID_qyTool) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<qyTool*>(this);
    AddRef();
    return S_OK;
}

std::int32_t qyLXDTool::Init(std::uint32_t* kind, const qyToolVersion* version,
                             std::uint32_t toolId, qyToolSite* site) {
    // A stored site marks the tool as initialised. It is set last, after the checks and the
    // loading of settings, so an early return leaves the tool open to another Init.
    if (m_site != nullptr) return kToolAlreadyInitialised;
    if (kind == nullptr) return kToolKindNotSupported;
    // A host that asks for another kind finds 1, the supported kind, written back in its variable
    // along with the refusal.
    if (*kind != 1) {
        *kind = 1;
        return kToolKindNotSupported;
    }
    // Both numbers must match exactly: 1.10 is accepted, while 1.9 and 1.11 are refused.
    if (version == nullptr || version->major != kSupportedVersion.major ||
        version->minor != kSupportedVersion.minor)
        return kToolVersionNotSupported;
    // No exception crosses the host's interface; a tool whose settings could not be read (for
    // lack of memory) stays uninitialised, so the host may try again.
    try {
        LoadSettings(m_settings);
    } catch (...) {
        return kToolOutOfMemory;
    }
    m_toolId = toolId;
    m_site = site;
    return kToolOk;
}

// Saving and closing have a try block each, so a failed save still lets the window be destroyed. A
// failure in either makes the answer kToolOutOfMemory.
std::int32_t qyLXDTool::Terminate() {
    std::int32_t result = kToolOk;
    try {
        // Settings never loaded (no Init yet) are not written over the user's.
        SaveSettings(m_settings);
    } catch (...) {
        result = kToolOutOfMemory;
    }
    try {
        if (GetSafeHwnd() != nullptr) DestroyWindow();
    } catch (...) {
        result = kToolOutOfMemory;
    }
    return result;
}

// The flags choose which steps run, and each argument array is read only for its own flags. The
// order matters: the window comes first because its size sets the minimum that is reported and
// then checked against the wanted place.
std::int32_t qyLXDTool::Create(std::uint32_t flags, const std::uintptr_t* windowArgs,
                               const std::uint32_t* valueArgs, const std::uintptr_t* modeArgs,
                               std::int32_t* sizesOut) {
    try {
        if (m_site == nullptr) return kToolNotInitialised;
        if ((flags & kCreateWindow) != 0) {
            const HWND parent =
                windowArgs != nullptr ? reinterpret_cast<HWND>(windowArgs[0]) : nullptr;
            // Without a parent the pane is made under the application's main window, as every
            // modeless dialog is; a host without one gets no pane.
            if (GetSafeHwnd() != nullptr) {
                // A pane that already exists is moved to the new parent rather than made again,
                // and keeps the minimum size measured at its creation.
                if (parent != nullptr) ::SetParent(GetSafeHwnd(), parent);
            } else if (CreateIndirect(&PaneTemplate(),
                                      parent != nullptr ? CWnd::FromHandle(parent) : nullptr)) {
                // The size the template gives the new window, frame included, becomes the smallest
                // size the host may assign.
                RECT outer{};
                GetWindowRect(&outer);
                m_minimumWidth = width(outer);
                m_minimumHeight = height(outer);
            }
            if (GetSafeHwnd() == nullptr) return kToolCreateFailed;
        }
        if ((flags & kCreateMode) != 0 && modeArgs != nullptr) {
            const std::uintptr_t mode = modeArgs[5];
            // Modes 5 and 6 are kept and any other value becomes 1, so 0 and 7 both end as 1.
            m_requestMode = mode == 5 || mode == 6 ? static_cast<std::uint32_t>(mode) : 1;
        }
        if ((flags & kCreateModeList) != 0 && modeArgs != nullptr) {
            // Slot 3 holds the address of a list of 32-bit modes and slot 4 its count. The list
            // matters only while no mode is set: with mode 0 and the list {3, 1}, the second
            // element sets mode 1.
            const auto* values = reinterpret_cast<const std::uint32_t*>(modeArgs[3]);
            const std::uintptr_t count = values == nullptr ? 0 : modeArgs[4];
            for (std::uintptr_t i = 0; i < count && m_requestMode == 0; ++i)
                if (values[i] == 1) m_requestMode = 1;
        }
        if ((flags & kCreateRequestValue) != 0 && valueArgs != nullptr)
            m_requestValue = valueArgs[1];
        // Filled before the place is checked, so a host that is told kToolTooSmall already has the
        // minimum to retry with.
        if (sizesOut != nullptr) {
            for (int i = 0; i < kSizesOutWords; i += 2) {
                sizesOut[i] = m_minimumWidth;
                sizesOut[i + 1] = m_minimumHeight;
            }
        }
        if ((flags & kCreatePlace) != 0 && windowArgs != nullptr && windowArgs[1] != 0) {
            // Slot 1 carries the address of a RECT. With a minimum of 300 by 200, a place 280 wide
            // is refused and the window stays where it was.
            const RECT& place = *reinterpret_cast<const RECT*>(windowArgs[1]);
            if (width(place) < m_minimumWidth || height(place) < m_minimumHeight)
                return kToolTooSmall;
            if (GetSafeHwnd() != nullptr)
                SetWindowPos(nullptr, place.left, place.top, width(place), height(place),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
        return kToolOk;
    } catch (...) {
        return kToolCreateFailed;
    }
}

// No exception crosses the host's interface: a failure in the pane's windows or in the host's
// site answers 1, as running out of memory does.
std::int32_t qyLXDTool::Show() {
    try {
        if (m_site == nullptr) return kToolNotInitialised;
        if (GetSafeHwnd() != nullptr) ShowWindow(SW_SHOW);
        // A cookie means a request is already registered, so just a pending change is acted on,
        // with a new registration in mode 6 and a trigger in the others. Without a cookie the
        // request is registered now.
        if (m_cookie != 0)
            pendingTrigger(m_requestMode == 6);
        else
            adviseStep();
        return kToolOk;
    } catch (...) {
        return kToolOutOfMemory;
    }
}

std::int32_t qyLXDTool::Hide() {
    try {
        if (m_site == nullptr) return kToolNotInitialised;
        if (GetSafeHwnd() != nullptr) ShowWindow(SW_HIDE);
        return kToolOk;
    } catch (...) {
        return kToolOutOfMemory;
    }
}

// Callers must have checked m_site. The old registration is given up before the new one is asked
// for, and the cookie and pending mark change only once Advise answers 0.
void qyLXDTool::adviseStep() {
    m_site->Unadvise(m_cookie);
    const std::uint32_t request[12] = {
        m_requestMode, 0x1012000, 0, 0, m_requestValue, 1, 1, 0x80000000u, 0x20, 0, 0, 0};
    std::uint32_t cookie = m_cookie;
    if (m_site->Advise(m_toolId, &cookie, request) != 0) return;
    m_cookie = cookie;
    m_pending = 0;
    // Posted rather than sent, so the host's text is fetched from the message loop after this call
    // has returned to the host.
    if (m_settings.autoLook != 0 && GetSafeHwnd() != nullptr) PostMessage(kFetchHostTextMessage);
}

// Does nothing unless the host has marked the current registration as pending. If Trigger fails
// the mark stays, so a later click or Show tries again.
void qyLXDTool::pendingTrigger(bool reAdvise) {
    if (m_site == nullptr || m_cookie == 0 || m_pending == 0) return;
    if (reAdvise) {
        adviseStep();
        return;
    }
    std::uint32_t scratch = 0;
    if (m_site->Trigger(m_cookie, &scratch) == 0) m_pending = 0;
}

std::int32_t qyLXDTool::MarkPending(std::uint32_t cookie, std::uint32_t) {
    if (m_site == nullptr) return kToolNotInitialised;
    if (cookie != m_cookie) return kToolWrongCookie;
    m_pending = 1;
    return kToolOk;
}

// Clearing the cookie makes the next Show register a new request.
std::int32_t qyLXDTool::Revoke(std::uint32_t cookie, std::uint32_t) {
    if (m_site == nullptr) return kToolNotInitialised;
    if (cookie != m_cookie) return kToolWrongCookie;
    m_cookie = 0;
    return kToolOk;
}

int qyLXDTool::currentInputId() const { return m_mode == 1 ? kSearchInputId : kLookupInputId; }

// No exception crosses the host's interface: running out of memory for the text (or any other
// failure) answers 1.
std::int32_t qyLXDTool::GetText(qyToolBuffer* out) {
    try {
        std::string text;
        if (GetSafeHwnd() != nullptr) GetDlgItemText(currentInputId(), text);
        // The control gives UTF-8 while the host takes UTF-16 with its length in bytes: "cat"
        // becomes three units and 6 bytes. The cap is even, so a cut never splits a unit.
        const std::u16string wide = platform::utf8ToUtf16(text);
        // Text the host could not be given in a 32-bit byte count is cut.
        const auto bytes = static_cast<std::int32_t>(
            std::min<std::size_t>(wide.size() * 2, std::size_t{0x7FFFFFFE}));
        void* block = CoTaskMemAlloc(sizeof(qyToolBuffer));
        // The buffer is built in place inside a COM task block, so it must be ended by an explicit
        // destructor call before the block is freed. If the allocation fails, the host's buffer is
        // assigned an empty one.
        qyToolBuffer* temporary =
            block == nullptr
                ? nullptr
                : new (block) qyToolBuffer(wide.data(), 1, bytes, bytes, kToolBufferType,
                                           m_settings.dialect.language, m_settings.dialect.country);
        const qyToolBuffer empty(nullptr, 0, 0, 0, 0, 0, 0);
        if (out != nullptr) out->Assign(temporary != nullptr ? *temporary : empty);
        if (temporary != nullptr) {
            temporary->~qyToolBuffer();
            CoTaskMemFree(block);
        }
        return kToolOk;
    } catch (...) {
        return kToolOutOfMemory;
    }
}

std::int32_t qyLXDTool::SetText(const qyToolBuffer* in) {
    try {
        if (in == nullptr) return kToolOk;
        const qyToolBuffer local(*in);
        // With a window the dictionary itself is switched. Without one just the setting changes,
        // with the country mapped first and the current dialect as the fallback.
        if (GetSafeHwnd() != nullptr)
            OpenDictionary({local.Language(), local.Country()});
        else
            m_settings.dialect = SupportedDialect({local.Language(), MapCountry(local.Country())},
                                                  m_settings.dialect);
        const auto* text = static_cast<const char16_t*>(local.Data());
        // The length is in bytes, so an odd last byte is dropped: 7 bytes give 3 characters. Null
        // data counts as empty text.
        const std::size_t characters =
            text == nullptr ? 0 : static_cast<std::size_t>(local.Length()) / 2;
        const std::u16string folded = FoldQuotes(text, characters);
        // Look-up mode comes first so that its input is visible before it receives the text and
        // the focus.
        SetMode(0);
        if (m_lookupInput) {
            m_lookupInput->SetInputText(folded);
            m_lookupInput->SetFocus();
        }
        return kToolOk;
    } catch (...) {
        return kToolOutOfMemory;
    }
}

// Any value other than 1 means look-up. Before the window exists the mode is merely remembered.
void qyLXDTool::SetMode(int mode) {
    m_mode = mode == 1 ? 1 : 0;
    if (GetSafeHwnd() == nullptr) return;
    SendDlgItemMessage(kModeComboId, CB_SETCURSEL, static_cast<WPARAM>(m_mode), 0);
    const int shownInput = m_mode == 1 ? kSearchInputId : kLookupInputId;
    const int hiddenInput = m_mode == 1 ? kLookupInputId : kSearchInputId;
    const int shownList = m_mode == 1 ? kSearchListId : kLookupListId;
    const int hiddenList = m_mode == 1 ? kLookupListId : kSearchListId;
    for (const int id : {hiddenInput, hiddenList})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    for (const int id : {shownInput, shownList})
        if (CWnd* control = GetDlgItem(id)) control->ShowWindow(SW_SHOW);
    CWnd* list = GetDlgItem(shownList);
    // Notification code 1 is a list box's selection change. Posting it as if the list had sent it
    // brings up the entry selected in the newly shown list, once the current message is done.
    PostMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(shownList), 1),
                reinterpret_cast<LPARAM>(list != nullptr ? list->GetSafeHwnd() : nullptr));
}

// A child counts as visible only if its parents are too, so a hidden pane gives 0.
int qyLXDTool::FirstTabStop() const {
    for (HWND child = ::GetWindow(GetSafeHwnd(), GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowEnabled(child) && ::IsWindowVisible(child)) return ::GetDlgCtrlID(child);
    return 0;
}

int qyLXDTool::LastTabStop() const {
    const HWND first = ::GetWindow(GetSafeHwnd(), GW_CHILD);
    for (HWND child = first == nullptr ? nullptr : ::GetWindow(first, GW_HWNDLAST);
         child != nullptr; child = ::GetWindow(child, GW_HWNDPREV))
        if (::IsWindowEnabled(child) && ::IsWindowVisible(child)) return ::GetDlgCtrlID(child);
    return 0;
}

bool qyLXDTool::HasFocus(int id) const { return focusWithin(::GetDlgItem(GetSafeHwnd(), id)); }

BOOL qyLXDTool::PreTranslateMessage(MSG* msg) {
    try {
        const HWND pane = GetSafeHwnd();
        if (msg == nullptr || pane == nullptr) return FALSE;
        if (msg->message == WM_KEYDOWN) {
            // The Options button gets the key first, under the same message number that adviseStep
            // posts to the pane; here the message carries the key, and an answer of 1 means the
            // button used it.
            if (HasFocus(kOptionsButtonId) &&
                ::SendMessageA(::GetDlgItem(pane, kOptionsButtonId), kFetchHostTextMessage,
                               msg->wParam, msg->lParam) == 1)
                return TRUE;
            const int inputId = currentInputId();
            const int listId = m_mode == 1 ? kSearchListId : kLookupListId;
            CLXDInput* input = m_mode == 1 ? static_cast<CLXDInput*>(m_searchInput.get())
                                           : static_cast<CLXDInput*>(m_lookupInput.get());
            if (input != nullptr && HasFocus(inputId) &&
                input->KeyHook(static_cast<UINT>(msg->wParam)))
                return TRUE;
            if (msg->wParam == VK_TAB) {
                const bool back = GetKeyState(VK_SHIFT) < 0;
                const int target = back ? FirstTabStop() : LastTabStop();
                // Tab on the last control, or Shift+Tab on the first, is left unhandled instead of
                // wrapping round, so the host can move the focus out of the pane.
                if (target != 0 && HasFocus(target)) return FALSE;
            } else if (const UINT typed =
                           MapVirtualKeyA(static_cast<UINT>(msg->wParam), MAPVK_VK_TO_CHAR);
                       typed != 0 && HasFocus(listId)) {
                // Letters typed in the list seek a headword; other characters do nothing there.
                CLXDIndex* list = m_mode == 1 ? static_cast<CLXDIndex*>(m_searchList.get())
                                              : static_cast<CLXDIndex*>(m_lookupList.get());
                if (list != nullptr && std::iswalpha(static_cast<wint_t>(typed)) != 0) {
                    // The mapping gives letter keys as capitals whatever the Shift state, so the
                    // letter is lowered before the seek: the A key seeks "a".
                    const std::u16string text(
                        1, static_cast<char16_t>(std::towlower(static_cast<wint_t>(typed))));
                    list->SeekHeadword(text);
                }
                return TRUE;
            }
        } else if ((msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN ||
                    msg->message == WM_MBUTTONDOWN) &&
                   m_pending == 1) {
            // While a change is pending, a click anywhere in the parent window acts on it. On the
            // Go button the request is registered anew; elsewhere it is just triggered.
            POINT cursor{};
            RECT parent{};
            ::GetCursorPos(&cursor);
            if (::GetWindowRect(::GetParent(pane), &parent) && inside(parent, cursor)) {
                RECT go{};
                const bool onGo =
                    ::GetWindowRect(::GetDlgItem(pane, kGoButtonId), &go) && inside(go, cursor);
                pendingTrigger(onGo);
            }
        }
        return IsDialogMessageA(pane, msg);
    } catch (...) {
        return FALSE;
    }
}

}  // namespace lexitool::dictionary
