// The class library's control bars over the toolbar and status bar controls and child dialogs.
#include "platform/ui/control_bars.h"

#include <algorithm>
#include <string>

#include "control_state.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/gdi.h"
#include "platform/resources/resources.h"
#include "platform/ui/dialog.h"
#include "platform/window/system_metrics.h"

namespace {

// The bar bits of a control bar's style are kept by the object; the window gets the rest.
constexpr DWORD kBarStyleBits = 0x0040FFFF;

// Used both to create the bar and in CalcFixedLayout, so the height does not follow the window or
// its font.
constexpr int kStatusHeight = 20;

// 0x50008000 becomes 0x50000000: the alignment bit stays out of the window's style, where the low
// bits would mean something to the control itself.
DWORD windowStyle(DWORD style) { return style & ~kBarStyleBits; }

// A bar's place along the side of its parent's client area that its style names.
CRect barRect(const CWnd* parent, DWORD style, CSize size) {
    // Without a parent the bar's own size stands in for the client area. Otherwise one side of the
    // size is ignored: a 20 high bottom bar in a 300 by 200 client area gets 0, 180, 300, 200.
    RECT client{0, 0, size.cx, size.cy};
    if (parent != nullptr) parent->GetClientRect(&client);
    if (style & CBRS_ALIGN_BOTTOM)
        return CRect(client.left, client.bottom - size.cy, client.right, client.bottom);
    if (style & CBRS_ALIGN_LEFT)
        return CRect(client.left, client.top, client.left + size.cx, client.bottom);
    if (style & CBRS_ALIGN_RIGHT)
        return CRect(client.right - size.cx, client.top, client.right, client.bottom);
    return CRect(client.left, client.top, client.right, client.top + size.cy);
}

INT_PTR barDialogProcedure(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CControlBar, CWnd)

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSize CControlBar::CalcFixedLayout(BOOL, BOOL) {
    RECT r{};
    if (m_hWnd) GetWindowRect(&r);
    return CSize(r.right - r.left, r.bottom - r.top);
}

BOOL CControlBar::OnCommand(WPARAM wparam, LPARAM lparam) {
    if (CWnd::OnCommand(wparam, lparam)) return TRUE;
    CWnd* parent = GetParent();
    if (parent == nullptr) return FALSE;
    // The bar gets its controls' commands as their parent, so one it does not handle is passed up
    // with the same parameters. The parent's answer is not used: the command counts as handled.
    parent->SendMessage(WM_COMMAND, wparam, lparam);
    return TRUE;
}

BOOL CControlBar::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    // The path is that of OnCommand, but here the parent's answer goes back to the control through
    // result.
    if (CWnd::OnNotify(wparam, lparam, result)) return TRUE;
    CWnd* parent = GetParent();
    if (parent == nullptr) return FALSE;
    *result = parent->SendMessage(WM_NOTIFY, wparam, lparam);
    return TRUE;
}

// A control's own answer first (reflection); else the bar's face: button face colours.
HBRUSH CControlBar::OnCtlColor(CDC* dc, CWnd* control, UINT type) {
    // The WM_CTLCOLOR messages are numbered in the order of the CTLCOLOR types, so the sum below
    // gives the message: CTLCOLOR_STATIC is 6, and 0x0132 + 6 is WM_CTLCOLORSTATIC, 0x0138.
    LRESULT answer = 0;
    if (control != nullptr &&
        reflectToChild(control->m_hWnd, WM_CTLCOLORMSGBOX + type,
                       reinterpret_cast<WPARAM>(dc ? dc->GetSafeHdc() : nullptr),
                       reinterpret_cast<LPARAM>(control->m_hWnd), &answer))
        return reinterpret_cast<HBRUSH>(answer);
    if (type == CTLCOLOR_EDIT || type == CTLCOLOR_LISTBOX)
        return CWnd::OnCtlColor(dc, control, type);
    if (dc != nullptr) {
        SetBkColor(dc->GetSafeHdc(), GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc->GetSafeHdc(), GetSysColor(COLOR_BTNTEXT));
    }
    return GetSysColorBrush(COLOR_BTNFACE);
}

IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateEx(parent, TBSTYLE_FLAT, style, CRect(0, 0, 0, 0), id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD control_style, DWORD style, CRect, UINT id) {
    platform::ui::ensureControlClasses();
    // Of the bar bits just 0x00400000 and the alignment are kept: 0x50402010 leaves 0x00402000.
    m_dwStyle = style & kBarStyleBits & ~0xFFFFu;
    m_dwStyle |= style & CBRS_ALIGN_ANY;
    const CRect place = barRect(parent, style, CSize(0, 26));
    // control_style is added after windowStyle has cleared the low bits, else the toolbar's own
    // styles would be lost.
    return CWnd::CreateEx(0, TOOLBARCLASSNAMEA, "", windowStyle(style) | control_style, place,
                          parent, id);
}

CToolBarCtrl& CToolBar::GetToolBarCtrl() const {
    // The control is this bar's own window, seen through the control's wrapper.
    m_control.m_hWnd = m_hWnd;
    return m_control;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    CToolBarCtrl& control = GetToolBarCtrl();
    while (control.GetButtonCount() > 0) control.DeleteButton(0);
    if (ids == nullptr || count <= 0) return TRUE;
    int image = 0;
    for (int i = 0; i < count; ++i) {
        TBBUTTON button{};
        button.idCommand = static_cast<int>(ids[i]);
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = ids[i] == ID_SEPARATOR ? BTNS_SEP : BTNS_BUTTON;
        // Separators take no image from the count, so ids 10, ID_SEPARATOR, 20 give images 0, 0
        // and 1. The bitmap needs images only for real buttons.
        button.iBitmap = ids[i] == ID_SEPARATOR ? 0 : image++;
        button.iString = -1;
        if (!control.AddButtons(1, &button)) return FALSE;
    }
    return TRUE;
}

void CToolBar::SetSizes(SIZE button, SIZE image) {
    GetToolBarCtrl().SetBitmapSize(image);
    GetToolBarCtrl().SetButtonSize(button);
}

int CToolBar::CommandToIndex(UINT id) const {
    return static_cast<int>(GetToolBarCtrl().CommandToIndex(id));
}

UINT CToolBar::GetItemID(int index) const {
    TBBUTTON button{};
    return GetToolBarCtrl().GetButton(index, &button) ? static_cast<UINT>(button.idCommand) : 0;
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
    GetToolBarCtrl().GetItemRect(index, rect);
}

UINT CToolBar::GetButtonStyle(int index) const {
    TBBUTTON button{};
    if (!GetToolBarCtrl().GetButton(index, &button)) return 0;
    // The style is in the low half and the state in the high: an enabled check button gives
    // 0x00040002. SetButtonInfo takes the same form.
    return static_cast<UINT>(button.fsStyle) | (static_cast<UINT>(button.fsState) << 16);
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    UINT id = 0, old_style = 0;
    int image = 0;
    // SetButtonInfo writes id, style and image together, so the present id and image are read
    // first to be put back.
    GetButtonInfo(index, id, old_style, image);
    SetButtonInfo(index, id, style, image);
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    TBBUTTON button{};
    if (!GetToolBarCtrl().GetButton(index, &button)) {
        id = 0;
        style = 0;
        image = 0;
        return;
    }
    id = static_cast<UINT>(button.idCommand);
    style = static_cast<UINT>(button.fsStyle) | (static_cast<UINT>(button.fsState) << 16);
    image = button.iBitmap;
}

// Replaces the button at `index` keeping its text: style's low byte is the button style, the
// next byte up (style >> 16) its state.
void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    CToolBarCtrl& control = GetToolBarCtrl();
    TBBUTTON button{};
    if (!control.GetButton(index, &button)) return;
    // Read while the button still exists and under its old id, as the next line changes the id.
    const std::string text = control.GetButtonText(button.idCommand);
    button.idCommand = static_cast<int>(id);
    button.fsStyle = static_cast<BYTE>(style & 0xFF);
    // A state half of 0 keeps the present state, so passing only a style such as BTNS_CHECK does
    // not disable the button.
    if (style >> 16) button.fsState = static_cast<BYTE>((style >> 16) & 0xFF);
    button.iBitmap = image;
    // text must outlive the InsertButton call, as only a pointer to it is passed.
    button.iString = text.empty() ? -1 : reinterpret_cast<INT_PTR>(text.c_str());
    control.DeleteButton(index);
    control.InsertButton(index, &button);
}

std::string CToolBar::GetButtonText(int index) const {
    return GetToolBarCtrl().GetButtonText(static_cast<int>(GetItemID(index)));
}

BOOL CToolBar::SetButtonText(int index, const char* text) {
    CToolBarCtrl& control = GetToolBarCtrl();
    TBBUTTON button{};
    if (text == nullptr || !control.GetButton(index, &button)) return FALSE;
    button.iString = reinterpret_cast<INT_PTR>(text);
    control.DeleteButton(index);
    return control.InsertButton(index, &button);
}

CSize CToolBar::CalcFixedLayout(BOOL, BOOL horizontal) {
    CToolBarCtrl& control = GetToolBarCtrl();
    LONG right = 0, bottom = 0;
    for (int i = 0; i < control.GetButtonCount(); ++i) {
        RECT r{};
        if (!control.GetItemRect(i, &r)) continue;
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    // The far edges of the buttons give the size, with 4 pixels added across the bar: edges at 120
    // and 22 give 120 by 26 when horizontal.
    return horizontal ? CSize(right, bottom + 4) : CSize(right + 4, bottom);
}

IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    platform::ui::ensureControlClasses();
    m_dwStyle = style & CBRS_ALIGN_ANY;
    const CRect place = barRect(parent, style, CSize(0, kStatusHeight));
    return CWnd::CreateEx(0, STATUSCLASSNAMEA, "", windowStyle(style), place, parent, id);
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    // SB_SETTEXTA carries the pane index in one byte and 255 there means the simple mode, so the
    // last usable index is 254.
    if (ids == nullptr || count <= 0 || count > 255) return FALSE;
    m_panes.assign(static_cast<std::size_t>(count), Pane{});
    for (std::size_t i = 0; i < m_panes.size(); ++i) {
        m_panes[i].id = ids[i];
        m_panes[i].width = 80;
    }
    m_panes.front().style = SBPS_STRETCH | SBPS_NOBORDERS;
    // The control must have its parts before the loop below can set their texts.
    applyParts();
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (ids[i] != ID_SEPARATOR)
            SetPaneText(static_cast<int>(i), platform::loadString(ids[i]).c_str(), FALSE);
    return TRUE;
}

// Fixed panes keep their widths from the right; the stretching pane takes what is left.
void CStatusBar::applyParts() {
    if (m_hWnd == nullptr || m_panes.empty()) return;
    RECT client{};
    GetClientRect(&client);
    int fixed = 0;
    for (const Pane& pane : m_panes)
        if (!(pane.style & SBPS_STRETCH)) fixed += pane.width;
    // With a client width of 400 and panes of stretch, 80 and 80, fixed is 160, stretch 240 and
    // the right edges 240, 320 and 400. In a window narrower than the fixed panes stretch is 0,
    // not negative.
    const int stretch = std::max(0, static_cast<int>(client.right) - fixed);
    std::vector<int> rights;
    int x = 0;
    for (const Pane& pane : m_panes) {
        x += (pane.style & SBPS_STRETCH) ? stretch : pane.width;
        rights.push_back(x);
    }
    // SB_SETPARTS takes -1 as the window's right edge, so the last pane reaches it whatever the
    // sum was.
    rights.back() = -1;
    SendMessage(SB_SETPARTS, rights.size(), reinterpret_cast<LPARAM>(rights.data()));
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (std::size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i].id == id) return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_panes.size()
               ? m_panes[static_cast<std::size_t>(index)].id
               : 0;
}

void CStatusBar::GetItemRect(int index, RECT* rect) const {
    if (rect) SendMessage(SB_GETRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}

BOOL CStatusBar::SetPaneText(int index, const char* text, BOOL update) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_panes.size()) return FALSE;
    // The control takes its border flags in the bits above the index byte, and these two SBPS
    // values are already in place there: pane 0 with SBPS_NOBORDERS sends 0x0100. SBPS_STRETCH
    // concerns applyParts alone and must stay out.
    const UINT kind =
        m_panes[static_cast<std::size_t>(index)].style & (SBPS_NOBORDERS | SBPS_POPOUT);
    const BOOL done = static_cast<BOOL>(SendMessage(SB_SETTEXTA, static_cast<WPARAM>(index) | kind,
                                                    reinterpret_cast<LPARAM>(text ? text : "")));
    if (update) UpdateWindow();
    return done;
}

std::string CStatusBar::GetPaneText(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_panes.size()) return std::string();
    const auto length = static_cast<std::size_t>(
        LOWORD(static_cast<DWORD>(SendMessage(SB_GETTEXTLENGTHA, static_cast<WPARAM>(index)))));
    // Room for the NUL that SB_GETTEXTA writes; the resize cuts it off again.
    std::string text(length + 1, '\0');
    SendMessage(SB_GETTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    return text;
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    const Pane pane = index >= 0 && static_cast<std::size_t>(index) < m_panes.size()
                          ? m_panes[static_cast<std::size_t>(index)]
                          : Pane{};
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_panes.size()) return;
    m_panes[static_cast<std::size_t>(index)] = Pane{id, style, std::clamp(width, 0, 32767)};
    // The text lives in the control, not in Pane. It is set again after the new style is stored,
    // since SetPaneText is what sends the border flags.
    const std::string text = GetPaneText(index);
    applyParts();
    SetPaneText(index, text.c_str(), FALSE);
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) {
    RECT r{};
    GetWindowRect(&r);
    return CSize(r.right - r.left, kStatusHeight);
}

IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

BOOL CDialogBar::Create(CWnd* parent, UINT template_id, UINT style, UINT id) {
    return Create(parent, MAKEINTRESOURCEA(static_cast<WORD>(template_id)), style, id);
}

BOOL CDialogBar::Create(CWnd* parent, const char* template_name, UINT style, UINT id) {
    if (m_hWnd != nullptr || parent == nullptr) return FALSE;
    // MAKEINTRESOURCEA puts the template's number in the pointer itself, so it is read back from
    // the pointer's value.
    const auto number = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(template_name));
    const auto data = platform::bundleData(nullptr);
    const auto found = data ? data->dialogs.find(number) : decltype(data->dialogs.end()){};
    // data is tested first: without it found belongs to no map and must not be compared.
    if (!data || found == data->dialogs.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
    }
    // A bar is a child of its parent whatever the template says.
    platform::DialogTemplate dialog = found->second;
    // dialog is a copy, so the bundle's own template keeps its style for other users.
    dialog.style = (dialog.style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
    const HWND hwnd =
        CreateDialogIndirectParamA(nullptr, &dialog, parent->m_hWnd, barDialogProcedure, 0);
    if (hwnd == nullptr) return FALSE;
    // Until SubclassWindow succeeds the object does not hold the window, so a failure must destroy
    // it here.
    if (!SubclassWindow(hwnd)) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    m_dwStyle = style & CBRS_ALIGN_ANY;
    SetWindowLongPtrA(hwnd, GWLP_ID, static_cast<LONG_PTR>(id));
    RECT size{};
    GetWindowRect(&size);
    // Measured before the move, which stretches the bar along its side: a 200 by 30 template at
    // the top of a 640 wide parent becomes 640 wide, while m_sizeDefault and CalcFixedLayout stay
    // at 200 by 30.
    m_sizeDefault = CSize(size.right - size.left, size.bottom - size.top);
    const CRect place = barRect(parent, style, m_sizeDefault);
    MoveWindow(place);
    ShowWindow((style & WS_VISIBLE) ? SW_SHOW : SW_HIDE);
    return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }
