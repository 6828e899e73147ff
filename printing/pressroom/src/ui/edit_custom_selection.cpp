// The selector edit and its drop-down button.
#include "ui/edit_custom_selection.h"

#include "platform/classlib/geometry.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/cdc.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"
#include "platform/window/cursor.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "platform/window/window.h"

namespace pressroom {

namespace {

// The right and bottom edges count as outside: a button 16 wide answers to x from 0 to 15.
bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

// The window must already exist, because its enabled state is read here; SetupSelector calls this
// right after CreateEx.
void CEditSelector::Setup(CEditCustomSelection* owner, UINT bitmap_id, UINT value,
                          BOOL custom_handler) {
    m_owner = owner;
    m_bitmap_id = bitmap_id;
    m_value = value;
    m_custom_handler = custom_handler;
    m_enabled = IsWindowEnabled();
    refreshColours();
}

void CEditSelector::refreshColours() {
    m_face = GetSysColor(COLOR_BTNFACE);
    m_text = GetSysColor(COLOR_BTNTEXT);
    m_redraw = TRUE;  // the mask is laid over the face colour: make it again
}

// Clears the open state, without which a button with no custom handler would ignore further
// presses, and gives the focus back to the edit. CEditCalendar calls it once its calendar is
// hidden.
void CEditSelector::Close() {
    m_open = FALSE;
    m_pressed = FALSE;
    Invalidate();
    if (m_owner && m_owner->GetSafeHwnd()) m_owner->SetFocus();
}

// A result of false makes DrawItem draw the arrow instead. The picture is loaded once; after a
// colour change only the mask is made again.
bool CEditSelector::loadPictures() {
    if (m_bitmap_id == 0) return false;
    if (m_image && m_mask && !m_redraw) return true;
    m_redraw = FALSE;
    if (!m_image)
        m_image.reset(LoadBitmapA(nullptr, MAKEINTRESOURCEA(static_cast<WORD>(m_bitmap_id))));
    BITMAP info{};
    if (!m_image || GetObjectA(m_image.get(), sizeof info, &info) == 0) return false;
    // The mask is white where the picture shows its top-left colour, black elsewhere.
    const platform::gdi::UniqueDc picture(CreateCompatibleDC(nullptr));
    const platform::gdi::UniqueDc mask(CreateCompatibleDC(nullptr));
    m_mask.reset(CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr));
    if (!picture || !mask || !m_mask) return false;
    const HGDIOBJ old_picture = SelectObject(picture.get(), m_image.get());
    const HGDIOBJ old_mask = SelectObject(mask.get(), m_mask.get());
    // In a copy from colour to monochrome, pixels of the source's background colour turn white and
    // the others black, so the top-left colour is made the background first.
    SetBkColor(picture.get(), GetPixel(picture.get(), 0, 0));
    BitBlt(mask.get(), 0, 0, info.bmWidth, info.bmHeight, picture.get(), 0, 0, SRCCOPY);
    // Both bitmaps leave their DCs here, because a bitmap can be selected into only one DC at a
    // time and drawPicture selects them again.
    SelectObject(mask.get(), old_mask);
    SelectObject(picture.get(), old_picture);
    return true;
}

void CEditSelector::drawPicture(HDC dc, const RECT& r, int shift) {
    BITMAP info{};
    GetObjectA(m_image.get(), sizeof info, &info);
    const int x = r.left + (r.right - r.left - info.bmWidth) / 2 + shift;
    const int y = r.top + (r.bottom - r.top - info.bmHeight) / 2 + shift;
    const platform::gdi::UniqueDc source(CreateCompatibleDC(dc));
    if (!source) return;
    // Picture XOR face, AND mask (the face comes back where the mask is white), XOR picture.
    const COLORREF old_back = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF old_text = SetTextColor(dc, RGB(0, 0, 0));
    const HGDIOBJ old = SelectObject(source.get(), m_image.get());
    // For a face byte of 0xC0 and a picture byte of 0x80 this gives 0x40. A white mask keeps it
    // and the last XOR gives 0xC0, the face; a black mask makes it 0 and the last XOR gives 0x80,
    // the picture.
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCINVERT);
    SelectObject(source.get(), m_mask.get());
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCAND);
    SelectObject(source.get(), m_image.get());
    BitBlt(dc, x, y, info.bmWidth, info.bmHeight, source.get(), 0, 0, SRCINVERT);
    SelectObject(source.get(), old);
    SetBkColor(dc, old_back);
    SetTextColor(dc, old_text);
}

void CEditSelector::drawArrow(HDC dc, const RECT& r, int shift) {
    // A triangle pointing down, a third of the button wide and high, centred.
    const int width = (r.right - r.left) / 3;
    const int height = (r.bottom - r.top) / 3;
    const int left = r.left + (r.right - r.left - width) / 2 + shift;
    const int top = r.top + (r.bottom - r.top - height) / 2 + shift;
    // A button 18 by 18 gives a top edge from x 6 to 12 at y 6 and the tip at 9, 12, before the
    // shift.
    const POINT points[3] = {{left, top}, {left + width, top}, {left + width / 2, top + height}};
    const COLORREF colour = m_enabled ? m_text : GetSysColor(COLOR_GRAYTEXT);
    const platform::gdi::UniqueObject<HBRUSH> brush(CreateSolidBrush(colour));
    const platform::gdi::UniqueObject<HPEN> pen(CreatePen(PS_SOLID, 1, colour));
    const HGDIOBJ old_brush = SelectObject(dc, brush.get());
    const HGDIOBJ old_pen = SelectObject(dc, pen.get());
    Polygon(dc, points, 3);
    // The old brush and pen go back before the new ones are deleted at the end of the method.
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
}

void CEditSelector::DrawItem(DRAWITEMSTRUCT* item) {
    if (item == nullptr || item->hDC == nullptr) return;
    // With a custom handler the open button looks pressed only while the cursor is over it, so the
    // state is worked out at each drawing. Without one it stays as press left it.
    if (m_open && m_custom_handler) {
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        RECT client{};
        GetClientRect(&client);
        m_pressed = inside(client, cursor);
    }
    const HDC dc = item->hDC;
    RECT r = item->rcItem;
    const platform::gdi::UniqueObject<HBRUSH> face(CreateSolidBrush(m_face));
    FillRect(dc, &r, face.get());
    DrawEdge(dc, &r, m_pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const int shift = m_pressed ? 1 : 0;
    if (loadPictures())
        drawPicture(dc, r, shift);
    else
        drawArrow(dc, r, shift);
}

// Without a custom handler, a press on an open button only raises it. Otherwise the base gets the
// message before OnSelector, because a button takes the mouse capture when pressed and the
// calendar has to take it afterwards. With a custom handler nothing opens here: OnSelectorCustom
// follows on release. The focus comes to the button last, so that keys reach OnSelectorKey.
void CEditSelector::press(UINT message, WPARAM wparam, LPARAM lparam) {
    if (m_open && !m_custom_handler) {
        m_pressed = FALSE;
        Invalidate();
        return;
    }
    m_open = TRUE;
    m_pressed = TRUE;
    CButton::WindowProc(message, wparam, lparam);
    if (!m_custom_handler && m_owner) m_pressed = m_owner->OnSelector();
    Invalidate();
    SetFocus();
}

LRESULT CEditSelector::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            RECT r{};
            GetClientRect(&r);
            if (inside(r, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}))
                press(message, wparam, lparam);
            return 0;
        }
        case WM_LBUTTONUP: {
            m_pressed = FALSE;
            Invalidate();
            RECT r{};
            GetClientRect(&r);
            // The base does not see the release, so the capture it took on the press is given up
            // here. Releasing outside the button cancels the custom action.
            if (GetCapture() == m_hWnd) ReleaseCapture();
            if (m_custom_handler && m_owner &&
                inside(r, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}))
                m_owner->OnSelectorCustom();
            return 0;
        }
        case WM_GETDLGCODE:
            // Otherwise a dialog would use the arrow keys, Return and Escape for itself.
            if (m_open) return DLGC_WANTALLKEYS;
            break;
        case WM_KEYDOWN:
            // Return and Escape are left to WM_CHAR, which takes only those two, so no key is
            // handed on twice.
            if (m_open && m_owner && wparam != VK_ESCAPE && wparam != VK_RETURN) {
                m_owner->OnSelectorKey(static_cast<UINT>(wparam), LOWORD(lparam), HIWORD(lparam));
                return 0;
            }
            break;
        case WM_CHAR:
            if (m_open && m_owner && (wparam == VK_ESCAPE || wparam == VK_RETURN)) {
                m_owner->OnSelectorKey(static_cast<UINT>(wparam), LOWORD(lparam), HIWORD(lparam));
                return 0;
            }
            break;
        case WM_SYSCOLORCHANGE:
            refreshColours();
            Invalidate();
            break;
        case WM_ENABLE:
            m_enabled = static_cast<BOOL>(wparam);
            Invalidate();
            break;
        default:
            break;
    }
    return CButton::WindowProc(message, wparam, lparam);
}

// The first layout gives the rectangle CreateEx needs; the second, with m_setup_done set, also
// sets the text rectangle. A call after a successful one changes nothing and returns TRUE. The
// edit's own window must exist, as it is the button's parent.
BOOL CEditCustomSelection::SetupSelector(UINT bitmap_id, UINT value, const std::string& caption,
                                         BOOL custom_handler) {
    if (m_setup_done) return TRUE;
    m_caption = caption;
    layout();
    if (!m_selector.CreateEx(0, "Button", "Selector", CEditSelector::kStyle, m_button, this,
                             CEditSelector::kId))
        return FALSE;
    m_selector.Setup(this, bitmap_id, value, custom_handler);
    m_arrow = LoadCursorA(nullptr, IDC_ARROW);
    m_text_cursor = LoadCursorA(nullptr, IDC_IBEAM);
    m_setup_done = TRUE;
    layout();
    return TRUE;
}

void CEditCustomSelection::layout() {
    GetClientRect(&m_client);
    const int side = m_client.bottom - m_client.top;
    // A client area of 100 by 20 gives a square button from x 82 to 98 and y 2 to 18.
    m_button =
        RECT{m_client.right - side + 2, m_client.top + 2, m_client.right - 2, m_client.bottom - 2};
    if (!m_setup_done) return;
    // The text stays clear of the button.
    RECT text{m_client.left + 3, m_client.top + 3, m_button.left - 3, m_client.bottom - 3};
    SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&text));
}

// Runs after the edit has painted itself, as the border lies in the client area. m_hover is set by
// the focus as well as by the mouse, so both give the full sunken edge.
void CEditCustomSelection::drawBorder() {
    CClientDC dc(this);
    RECT r = m_client;
    if (m_hover) {
        DrawEdge(dc.GetSafeHdc(), &r, EDGE_SUNKEN, BF_RECT);
        return;
    }
    DrawEdge(dc.GetSafeHdc(), &r, EDGE_SUNKEN, BF_RIGHT | BF_BOTTOM);
    DrawEdge(dc.GetSafeHdc(), &r, BDR_SUNKENOUTER, BF_LEFT | BF_TOP);
}

// The capture is taken when the pointer enters, so that the move that leaves is seen too and can
// end the hover. While it is held the button gets no mouse messages, which is why the edit's
// WM_LBUTTONDOWN looks for clicks on it. The cursor is set here because no WM_SETCURSOR comes
// during a capture.
void CEditCustomSelection::trackMouse(POINT point) {
    const bool over = CRect(m_client).PtInRect(CPoint(point.x, point.y)) != FALSE;
    if (over) {
        if (GetCapture() != m_hWnd) {
            ::SetCapture(m_hWnd);
            m_hover = TRUE;
            Invalidate();
        }
        SetCursor(CRect(m_button).PtInRect(CPoint(point.x, point.y)) ? m_arrow : m_text_cursor);
    } else if (GetCapture() == m_hWnd) {
        ReleaseCapture();
        m_hover = FALSE;
        Invalidate();
    }
}

// Moving the focus makes the edit commit its text, so the selector opens with what was typed. The
// press is sent at 2, 2 to lie inside the button and pass its test, and then takes the same path
// as a mouse click.
void CEditCustomSelection::openSelector() {
    if (!m_setup_done) return;
    if (GetCapture() == m_hWnd) ReleaseCapture();
    m_hover = FALSE;
    m_selector.SetFocus();
    m_selector.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(2, 2)));
}

LRESULT CEditCustomSelection::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE:
            // drawBorder draws the border instead.
            ModifyStyle(WS_BORDER, 0);
            break;
        case WM_PAINT: {
            const LRESULT result = CEdit::WindowProc(message, wparam, lparam);
            if (m_setup_done) drawBorder();
            return result;
        }
        case WM_MOUSEMOVE:
            if (m_setup_done) trackMouse(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            break;
        case WM_SIZE: {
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
                // Return ends here and does not reach the edit control, which would beep at it
                // when it has a single line.
                CommitText();
                m_hover = TRUE;
                Invalidate();
                return 0;
            }
            break;
        case WM_GETDLGCODE:
            return CEdit::WindowProc(message, wparam, lparam) | DLGC_WANTCHARS;
        case WM_ENABLE:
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

BOOL CEditCustomSelection::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam,
                                         LRESULT* result) {
    if (message == WM_COMMAND) {
        const UINT code = HIWORD(static_cast<DWORD>(wparam));
        if (code == 0x0100 /* EN_SETFOCUS */ && !m_selector.IsOpen()) {
            m_hover = TRUE;
            Invalidate();
        } else if (code == 0x0200 /* EN_KILLFOCUS */) {
            // The text is committed wherever the focus goes, to the field's own button included.
            CommitText();
            m_hover = FALSE;
            Invalidate();
        }
    }
    return CEdit::OnChildNotify(message, wparam, lparam, result);
}

}  // namespace pressroom
