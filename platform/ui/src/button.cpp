// Buttons: push buttons, check boxes, three-state boxes, radio buttons, group boxes and buttons
// their parent draws (BS_OWNERDRAW, through WM_DRAWITEM).
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "icon_record.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/icons.h"
#include "platform/ui/wnd.h"
#include "platform/window/input.h"

namespace platform::ui {

namespace {

// Attached to a button window at WM_NCCREATE and detached at WM_NCDESTROY. The kind of button is
// not kept here: it is read from the window style for each message, so a BM_SETSTYLE takes effect
// at once.
struct ButtonState : ControlState {
    WPARAM check = BST_UNCHECKED;
    // The pressed look, set by the mouse, the space bar or BM_SETSTATE. Releasing the button or
    // key clears it, and so does a change of focus away.
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;  // BM_SETIMAGE's, not owned
    // Says which handle type `image` is to be cast to, so BM_SETIMAGE sets the two together.
    WPARAM image_type = IMAGE_BITMAP;
};

// The kinds are numbers, not flags: BS_AUTORADIOBUTTON (9) contains the bit of BS_DEFPUSHBUTTON
// (1). Mask first and compare with ==, never test with &.
DWORD typeOf(HWND hwnd) { return styleOf(hwnd) & BS_TYPEMASK; }

bool isRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// Decides whether BM_GETCHECK and BM_SETCHECK mean anything for the kind; for the others they
// answer 0 and change nothing.
bool hasCheck(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE || isRadio(type);
}

// The siblings of `hwnd`'s group: from the last sibling before it (or itself) with WS_GROUP to
// the next one with WS_GROUP.
std::vector<HWND> groupOf(HWND hwnd) {
    HWND first = hwnd;
    // Also stops at the first sibling when none before it has WS_GROUP. With siblings A
    // (WS_GROUP), B, C, D (WS_GROUP), a call for C walks back to A and then collects A, B, C.
    while (!(styleOf(first) & WS_GROUP)) {
        const HWND previous = GetWindow(first, GW_HWNDPREV);
        if (previous == nullptr) break;
        first = previous;
    }
    // Taken without a style test, because the first member normally carries WS_GROUP itself and
    // the loop below would stop at it.
    std::vector<HWND> group{first};
    for (HWND at = GetWindow(first, GW_HWNDNEXT); at && !(styleOf(at) & WS_GROUP);
         at = GetWindow(at, GW_HWNDNEXT))
        group.push_back(at);
    return group;
}

// What a click does: the automatic kinds change their check, then the parent hears of it.
void clicked(HWND hwnd, ButtonState& state) {
    switch (typeOf(hwnd)) {
        case BS_AUTOCHECKBOX:
            // An indeterminate box becomes checked too, since only BST_CHECKED turns into
            // unchecked.
            state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case BS_AUTO3STATE:
            // Runs through unchecked (0), checked (1), indeterminate (2) and back to 0.
            state.check = (state.check + 1) % 3;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        case BS_AUTORADIOBUTTON:
            // The group may hold labels or other controls, hence the test of each one's kind. Each
            // button has its own state, so the others are cleared by message rather than directly.
            for (const HWND other : groupOf(hwnd)) {
                if (other != hwnd && typeOf(other) == BS_AUTORADIOBUTTON)
                    SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
            }
            state.check = BST_CHECKED;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
        default:
            break;
    }
    // Comes after the change so that a parent asking BM_GETCHECK in its handler gets the new
    // value. Keep it last: the handler may destroy the button, and `state` goes with the window.
    notifyParent(hwnd, BN_CLICKED);
}

void setPushed(HWND hwnd, ButtonState& state, bool pushed) {
    // Key repeat sends WM_KEYDOWN over and over while the space bar is held; this keeps each
    // repeat from causing another repaint.
    if (state.pushed == pushed) return;
    state.pushed = pushed;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The button's picture centred in `face`.
void drawImage(HDC dc, const ButtonState& state, const RECT& face) {
    SIZE size{0, 0};
    BITMAP info{};
    if (state.image_type == IMAGE_ICON) {
        size = iconSize(static_cast<HICON>(state.image));
    } else if (GetObjectA(static_cast<HBITMAP>(state.image), sizeof info, &info) != 0) {
        size = SIZE{info.bmWidth, info.bmHeight};
    }
    // The size stays 0 by 0 when the bitmap can't be read, and then nothing is drawn.
    if (size.cx <= 0 || size.cy <= 0) return;
    // A picture 32 wide in a face from 0 to 100 starts at 34; one 120 wide starts at -10,
    // overhanging both sides equally.
    const int x = face.left + (face.right - face.left - size.cx) / 2;
    const int y = face.top + (face.bottom - face.top - size.cy) / 2;
    if (state.image_type == IMAGE_ICON) {
        DrawIconEx(dc, x, y, static_cast<HICON>(state.image), 0, 0, 0, nullptr, DI_NORMAL);
        return;
    }
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, static_cast<HBITMAP>(state.image));
    BitBlt(dc, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
    // The bitmap belongs to whoever set it, so it is taken out of the memory DC before that is
    // deleted.
    SelectObject(source, old);
    DeleteDC(source);
}

// Push buttons ask for button colours; check boxes, radio buttons and group boxes are drawn
// on their parent's background and ask for static colours.
void paint(HWND hwnd, const ButtonState& state) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    const DWORD type = typeOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The parent draws the whole button, background included, so this branch fills nothing and
    // asks for no colours.
    if (type == BS_OWNERDRAW) {
        const auto id = static_cast<UINT>(GetDlgCtrlID(hwnd));
        DRAWITEMSTRUCT item{ODT_BUTTON,
                            id,
                            0,
                            ODA_DRAWENTIRE,
                            (state.pushed ? ODS_SELECTED : 0u) | (state.focused ? ODS_FOCUS : 0u) |
                                (enabled ? 0u : ODS_DISABLED),
                            hwnd,
                            dc,
                            r,
                            0};
        // Has to be sent, not posted: `item` lives on this stack and the DC only as long as the
        // paint cycle.
        SendMessageA(GetParent(hwnd), WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
        return;
    }
    const std::string text = windowTextOf(hwnd);
    const bool push =
        type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (styleOf(hwnd) & BS_PUSHLIKE);
    const HBRUSH brush = controlColours(hwnd, push ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, dc);
    if (type == BS_GROUPBOX) {
        SIZE extent{0, 0};
        const std::u16string units = utf8ToUtf16(text);
        GetTextExtentPoint32W(dc, units.data(), static_cast<int>(units.size()), &extent);
        // The top edge runs through the middle of the caption: with text 16 high the frame starts
        // 8 below the top.
        RECT frame{r.left, r.top + extent.cy / 2, r.right, r.bottom};
        FillRect(dc, &r, brush);
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        if (!text.empty()) {
            // Blanks the frame line behind the caption, so it must follow DrawEdge. The patch runs
            // from 8 to 12 + width and the text starts at 10, leaving 2 pixels free on each side.
            RECT label{r.left + 8, r.top, r.left + 12 + extent.cx, r.top + extent.cy};
            FillRect(dc, &label, brush);
            label.left += 2;
            drawLabel(dc, text, label, DT_LEFT | DT_TOP | DT_SINGLELINE, enabled);
        }
        return;
    }
    FillRect(dc, &r, brush);
    const bool checked = state.check == BST_CHECKED;
    if (push) {
        // A checked push-like box stays sunken after the release, but its label shifts by a pixel
        // only while it is really pressed.
        UINT frame_state = DFCS_BUTTONPUSH | (state.pushed || checked ? DFCS_PUSHED : 0) |
                           (enabled ? 0 : DFCS_INACTIVE);
        DrawFrameControl(dc, &r, DFC_BUTTON, frame_state);
        RECT label = r;
        if (state.pushed) label = RECT{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
        if (state.image != nullptr)
            drawImage(dc, state, label);
        else
            drawLabel(dc, text, label, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
        if (state.focused) {
            RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
            DrawFocusRect(dc, &focus);
        }
        return;
    }
    const int box = 13;
    // Centres the 13-pixel box vertically: in a button 25 high it runs from 6 to 19.
    RECT mark{r.left, r.top + (r.bottom - r.top - box) / 2, r.left + box, 0};
    mark.bottom = mark.top + box;
    UINT frame_state = isRadio(type) ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
    if (checked || state.check == BST_INDETERMINATE) frame_state |= DFCS_CHECKED;
    if (!enabled) frame_state |= DFCS_INACTIVE;
    DrawFrameControl(dc, &mark, DFC_BUTTON, frame_state);
    RECT label{r.left + box + 4, r.top, r.right, r.bottom};
    drawLabel(dc, text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE, enabled);
    if (state.focused && !text.empty()) DrawFocusRect(dc, &label);
}

// Handles every message of a button. State is attached before anything else looks for it;
// WM_NCCREATE then goes on to the default procedure, whose answer lets the creation continue.
LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ButtonState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* state = stateOf<ButtonState>(hwnd);
    // Messages can arrive before WM_NCCREATE or after the state is detached; they get default
    // handling.
    if (state == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *state, message, wparam, lparam);
    const DWORD type = typeOf(hwnd);
    switch (message) {
        case WM_GETDLGCODE:
            if (type == BS_GROUPBOX) return DLGC_STATIC;
            if (isRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            return DLGC_BUTTON;
        case BM_GETCHECK:
            return hasCheck(type) ? static_cast<LRESULT>(state->check) : 0;
        case BM_SETCHECK:
            if (hasCheck(type)) {
                // Two-state kinds keep only the lowest bit, so 2 becomes unchecked; three-state
                // kinds accept 0 to 2, and 3 becomes unchecked. Neither the parent nor the rest of
                // a radio group is told.
                const WPARAM allowed =
                    (type == BS_3STATE || type == BS_AUTO3STATE) ? wparam : (wparam & 1);
                state->check = allowed > BST_INDETERMINATE ? BST_UNCHECKED : allowed;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case BM_GETSTATE:
            // Adds the flags to the check value: checked (1), pushed (4) and focused (8) together
            // answer 13.
            return static_cast<LRESULT>(state->check) | (state->pushed ? BST_PUSHED : 0) |
                   (state->focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            setPushed(hwnd, *state, wparam != 0);
            return 0;
        case BM_SETSTYLE: {
            // Only the low 16 bits, which hold the button styles, are replaced; the window styles
            // above them, such as WS_VISIBLE, stay.
            const DWORD style = (styleOf(hwnd) & ~0xFFFFu) | (static_cast<DWORD>(wparam) & 0xFFFFu);
            SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
            if (lparam) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case BM_SETIMAGE: {
            if (wparam != IMAGE_BITMAP && wparam != IMAGE_ICON) return 0;
            // Handed back to the caller, who has to free it if need be, as the button does not own
            // its pictures.
            const HANDLE previous = state->image;
            state->image = reinterpret_cast<HANDLE>(lparam);
            state->image_type = wparam;
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(previous);
        }
        case BM_GETIMAGE:
            return wparam == state->image_type ? reinterpret_cast<LRESULT>(state->image) : 0;
        case BM_CLICK:
            if (!IsWindowEnabled(hwnd) || type == BS_GROUPBOX) return 0;
            clicked(hwnd, *state);
            return 0;
        // The class has CS_DBLCLKS, so the second press of a quick pair arrives as a double click.
        // Treating it as a press keeps the second click from being lost.
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX) return 0;
            // With the capture the release comes here even when the mouse has left the button.
            SetCapture(hwnd);
            if (GetFocus() != hwnd) SetFocus(hwnd);
            setPushed(hwnd, *state, true);
            return 0;
        case WM_LBUTTONUP: {
            // Both are read before the calls below clear them.
            const bool was_pushed = state->pushed;
            const bool captured = GetCapture() == hwnd;
            setPushed(hwnd, *state, false);
            if (captured) ReleaseCapture();
            RECT client{};
            GetClientRect(hwnd, &client);
            // Coordinates are signed 16-bit values: a captured mouse 5 pixels left of the button
            // sends 0xFFFB, which must read as -5, not 65531.
            const auto x = static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam)));
            const auto y = static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)));
            const bool inside = x >= 0 && y >= 0 && x < client.right && y < client.bottom;
            if (was_pushed && captured && inside) clicked(hwnd, *state);
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_SPACE && type != BS_GROUPBOX) setPushed(hwnd, *state, true);
            return 0;
        case WM_KEYUP:
            // The press must have begun here: a space bar pressed in another control and released
            // in this one does not click.
            if (wparam == VK_SPACE && state->pushed) {
                setPushed(hwnd, *state, false);
                clicked(hwnd, *state);
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            state->focused = message == WM_SETFOCUS;
            // Losing the focus cancels a press, so a later release does not click.
            if (!state->focused) setPushed(hwnd, *state, false);
            InvalidateRect(hwnd, nullptr, FALSE);
            if (styleOf(hwnd) & BS_NOTIFY)
                notifyParent(hwnd, state->focused ? BN_SETFOCUS : BN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_PAINT:
            paint(hwnd, *state);
            return 0;
        case WM_SETTEXT: {
            // The default procedure stores the text first; the repaint then shows the new one.
            const LRESULT result = DefWindowProcA(hwnd, message, wparam, lparam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return result;
        }
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// Must run before the first window of class "Button" is made.
void registerButtonClass() {
    WNDCLASSA window_class{};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = "Button";
    RegisterClassA(&window_class);
}

}  // namespace platform::ui
