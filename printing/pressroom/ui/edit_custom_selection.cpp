// The selector edit and its drop-down button.
#include "pressroom/edit_custom_selection.h"

#include "platform/classlib/geometry.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/cdc.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "platform/window/window.h"

namespace pressroom {

namespace {}  // namespace

// Implements an edit control with a small button at its right end. The edit opens the button on a
// click or F4 by sending it a mouse press. The button then calls the owner's OnSelector at once
// or, with a custom handler, OnSelectorCustom on release. While open it passes keys to the owner
// through OnSelectorKey, until Close resets it and returns the focus. SetupSelector has to succeed
// before any of this works, and m_setup_done guards the paths that touch the button.
void CEditSelector::Setup(CEditCustomSelection* owner, UINT bitmap_id, UINT value,
                          BOOL custom_handler) {
    m_owner = owner;
    m_bitmap_id = bitmap_id;
    m_value = value;
    m_custom_handler = custom_handler;
}

void CEditSelector::Close() {
    // Cleared before the focus moves, because the owner's EN_SETFOCUS handling asks IsOpen and
    // marks the edit as hovered only when the selector is closed.
    m_open = FALSE;
    m_pressed = FALSE;
    Invalidate();
    if (m_owner && m_owner->GetSafeHwnd()) m_owner->SetFocus();
}

void CEditSelector::paint() {
    CPaintDC dc(this);
    RECT r{};
    GetClientRect(&r);
    dc.FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    DrawEdge(dc.GetSafeHdc(), &r, m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // A triangle pointing down, a third of the button wide and high, centred.
    const int width = (r.right - r.left) / 3;
    const int height = (r.bottom - r.top) / 3;
    const int shift = m_pressed ? 1 : 0;
    const int left = r.left + (r.right - r.left - width) / 2 + shift;
    const int top = r.top + (r.bottom - r.top - height) / 2 + shift;
    const POINT points[3] = {{left, top}, {left + width, top}, {left + width / 2, top + height}};
    const COLORREF colour = GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const HBRUSH brush = CreateSolidBrush(colour);
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ old_brush = dc.SelectObject(brush);
    const HGDIOBJ old_pen = dc.SelectObject(pen);
    dc.Polygon(points, 3);
    // The old objects go back first, since a brush or pen must not be deleted while it is selected
    // into a DC.
    dc.SelectObject(old_brush);
    dc.SelectObject(old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void CEditSelector::press() {
    // A press on an open selector without a custom handler just draws the button raised.
    // OnSelector is not called again, and m_open stays set until Close.
    if (m_open && !m_custom_handler) {
        m_pressed = FALSE;
        Invalidate();
        return;
    }
    // Set before OnSelector runs, so the owner already finds the selector open during that call.
    m_open = TRUE;
    m_pressed = TRUE;
    // Without a custom handler the owner's answer decides whether the button stays sunken. With
    // one it stays sunken until the mouse button is released.
    if (!m_custom_handler && m_owner) m_pressed = m_owner->OnSelector();
    Invalidate();
    SetFocus();
}

LRESULT CEditSelector::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:
            // paint fills the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_LBUTTONDOWN: {
            RECT r{};
            GetClientRect(&r);
            if (CRect(r).PtInRect(CPoint(lparam))) press();
            // The press does not reach CButton, so the standard button's own click handling does
            // not start.
            return 0;
        }
        case WM_LBUTTONUP: {
            m_pressed = FALSE;
            Invalidate();
            RECT r{};
            GetClientRect(&r);
            // The custom handler runs on a release inside the button; a release outside it merely
            // raises the button.
            if (m_custom_handler && m_owner && CRect(r).PtInRect(CPoint(lparam)))
                m_owner->OnSelectorCustom();
            return 0;
        }
        case WM_GETDLGCODE:
            // While open, the button claims keys such as Tab, the arrows, Return and Escape, which
            // a dialog would otherwise use for itself.
            return m_open ? DLGC_WANTALLKEYS : CButton::WindowProc(message, wparam, lparam);
        case WM_KEYDOWN:
            // Escape and Return are left for WM_CHAR. Those keys produce both messages, and
            // handling them here as well would report them to the owner twice.
            if (m_open && m_owner && wparam != VK_ESCAPE && wparam != VK_RETURN) {
                m_owner->OnSelectorKey(static_cast<UINT>(wparam), LOWORD(lparam), HIWORD(lparam));
                return 0;
            }
            break;
        case WM_CHAR:
            // The comparison with key codes works because the characters have the same values: 27
            // for Escape and 13 for Return.
            if (m_open && m_owner && (wparam == VK_ESCAPE || wparam == VK_RETURN)) {
                m_owner->OnSelectorKey(static_cast<UINT>(wparam), LOWORD(lparam), HIWORD(lparam));
                return 0;
            }
            break;
        case WM_ENABLE:
            Invalidate();
            break;
        default:
            break;
    }
    return CButton::WindowProc(message, wparam, lparam);
}

BOOL CEditCustomSelection::SetupSelector(UINT bitmap_id, UINT value, const std::string& caption,
                                         BOOL custom_handler) {
    // A second call succeeds without changing anything; its arguments are ignored.
    if (m_setup_done) return TRUE;
    m_caption = caption;
    // Has to come before the button is created, which takes its position from m_button.
    layout();
    // The button is drawn here: a window of the library's own class.
    if (!m_selector.CreateEx(0, nullptr, "Selector", WS_CHILD | WS_VISIBLE, m_button, this,
                             CEditSelector::kId))
        return FALSE;
    m_selector.Setup(this, bitmap_id, value, custom_handler);
    // Set last, so after a failed creation the edit works without a button and setup can be tried
    // again.
    m_setup_done = TRUE;
    return TRUE;
}

void CEditCustomSelection::layout() {
    GetClientRect(&m_client);
    // The button is a square as high as the client area, less 2 pixels on each side: in a 100 by
    // 20 edit it spans 82 to 98 across and 2 to 18 down.
    const int side = m_client.bottom - m_client.top;
    m_button =
        RECT{m_client.right - side + 2, m_client.top + 2, m_client.right - 2, m_client.bottom - 2};
}

void CEditCustomSelection::openSelector() {
    if (!m_setup_done) return;
    m_hover = FALSE;
    // Taking the focus from the edit sends EN_KILLFOCUS, so typed text is committed before the
    // selector opens.
    m_selector.SetFocus();
    // The point (2, 2) is in the button's own coordinates and passes its inside test, so F4 takes
    // the same path as a click.
    m_selector.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(2, 2)));
}

LRESULT CEditCustomSelection::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SIZE: {
            // The base class goes first, then layout reads the new client size. This message can
            // arrive before the button exists, hence the check before the move.
            const LRESULT result = CEdit::WindowProc(message, wparam, lparam);
            layout();
            if (m_setup_done)
                m_selector.MoveWindow(m_button.left, m_button.top, m_button.right - m_button.left,
                                      m_button.bottom - m_button.top);
            return result;
        }
        case WM_LBUTTONDOWN: {
            const LRESULT result = CEdit::WindowProc(message, wparam, lparam);
            if (m_setup_done && CRect(m_button).PtInRect(CPoint(lparam))) openSelector();
            return result;
        }
        case WM_KEYDOWN:
            if (wparam == static_cast<WPARAM>(VK_F4) && m_setup_done) {
                openSelector();
                return 0;
            }
            break;
        case WM_CHAR:
            if (wparam == VK_RETURN) {
                // Return commits the text and is not passed on to the edit control.
                CommitText();
                m_hover = TRUE;
                Invalidate();
                return 0;
            }
            break;
        case WM_GETDLGCODE:
            return CEdit::WindowProc(message, wparam, lparam) | DLGC_WANTCHARS;
        case WM_ENABLE:
            // Disabling a parent sends no WM_ENABLE to its children, so the state is passed on by
            // hand and the triangle turns grey.
            if (m_setup_done) m_selector.EnableWindow(static_cast<BOOL>(wparam));
            break;
        case WM_SYSCOLORCHANGE:
            if (m_setup_done) m_selector.SendMessage(message, wparam, lparam);
            break;
        default:
            break;
    }
    return CEdit::WindowProc(message, wparam, lparam);
}

// Gets the edit's own notifications handed back by its parent. The code is in the high word of
// wparam, and the base class still sees the message afterwards.
BOOL CEditCustomSelection::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam,
                                         LRESULT* result) {
    if (message == WM_COMMAND) {
        const UINT code = HIWORD(static_cast<DWORD>(wparam));
        if (code == 0x0100 /* EN_SETFOCUS */ && !m_selector.IsOpen()) {
            m_hover = TRUE;
            Invalidate();
        } else if (code == 0x0200 /* EN_KILLFOCUS */) {
            // Leaving the edit commits its text just as Return does.
            CommitText();
            m_hover = FALSE;
            Invalidate();
        }
    }
    return CEdit::OnChildNotify(message, wparam, lparam, result);
}

}  // namespace pressroom
