// The caption buttons of WTitleBarButtonPlugIn: geometry from the non-client metrics, painting on
// the window's frame, and the mouse on the frame.
#include "ui/title_bar_button_plug_in.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/controls.h"
#include "platform/window/system_metrics.h"

namespace {

// The right and bottom edges are excluded, so the edge shared by two neighbouring buttons belongs
// to just one of them.
bool contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool takes(UINT message, UINT phase) {
    return std::ranges::any_of(WTitleBarButtonPlugIn::messageMap(), [&](const auto& entry) {
        return entry.message == message && entry.phase == phase;
    });
}

}  // namespace

const std::vector<WTitleBarButtonPlugIn::MessageEntry>& WTitleBarButtonPlugIn::messageMap() {
    static const std::vector<MessageEntry> map{
        {WM_NCLBUTTONDOWN, 1}, {WM_NCLBUTTONUP, 1}, {WM_NCMOUSEMOVE, 1},
        {WM_NCPAINT, 2},       {WM_NCACTIVATE, 2},  {WM_SETTEXT, 2},
    };
    return map;
}

void WTitleBarButtonPlugIn::addButton(UINT id, int image) {
    const auto found = std::ranges::find(m_buttons, id, &std::pair<UINT, std::int32_t>::first);
    // A known id keeps its place in the row, and with it its rectangle.
    if (found != m_buttons.end())
        found->second = image;
    else
        m_buttons.emplace_back(id, image);
}

HWND WTitleBarButtonPlugIn::clientWindow() const {
    const CWnd* client = GetClient();
    return client != nullptr ? client->GetSafeHwnd() : nullptr;
}

// Computed anew on each call, so it follows the window and the metrics. With the window's right
// edge at 800, top at 100, caption size 36 by 22 and frame 3, the first button has top 105, right
// 800 - 72 - 9 = 719, left 685 and bottom 123. The second has its right edge at 685, so neighbours
// touch without overlapping.
RECT WTitleBarButtonPlugIn::buttonRect(UINT id) const {
    const auto found = std::ranges::find(m_buttons, id, &std::pair<UINT, std::int32_t>::first);
    RECT window{};
    if (found == m_buttons.end() || !GetWindowRect(clientWindow(), &window)) return RECT{};
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return RECT{};
    const int cw = metrics.iCaptionWidth, ch = metrics.iCaptionHeight;
    const int frame = GetSystemMetrics(SM_CXFIXEDFRAME);
    const auto n = static_cast<int>(found - m_buttons.begin());
    const int top = window.top + frame + 2;
    const int right = window.right - 2 * cw - 3 * frame - n * (cw - 2);
    return RECT{right - cw + 2, top, right, top + ch - 4};
}

// Since 0 means no button, a button needs a nonzero id to be pressed. The empty rectangle
// buttonRect gives on failure holds no point.
UINT WTitleBarButtonPlugIn::hitTest(POINT point) const {
    for (const auto& [id, image] : m_buttons)
        if (contains(buttonRect(id), point)) return id;
    return 0;
}

void WTitleBarButtonPlugIn::paint() {
    const HWND window = clientWindow();
    if (m_buttons.empty() || window == nullptr) return;
    RECT outer{};
    GetWindowRect(window, &outer);
    const HDC dc = GetWindowDC(window);
    if (dc == nullptr) return;
    for (const auto& [id, image] : m_buttons) {
        const RECT screen = buttonRect(id);
        // The window DC has its origin at the window's top left corner, so screen coordinates are
        // shifted by that corner.
        RECT r{screen.left - outer.left, screen.top - outer.top, screen.right - outer.left,
               screen.bottom - outer.top};
        const bool pressed = id == m_pressed;
        const int shift = pressed ? 1 : 0;
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0u));
        if (image != -1) {
            int cx = 0, cy = 0;
            // Without a usable image list the button keeps its bare push frame.
            if (m_images == nullptr || !ImageList_GetIconSize(m_images, &cx, &cy)) continue;
            // Centres the image: a 16-pixel image in a 34-pixel button starts 9 pixels in, or 10
            // while pressed.
            const int x = r.left + (r.right - r.left - cx) / 2 + shift;
            const int y = r.top + (r.bottom - r.top - cy) / 2 + shift;
            ImageList_Draw(m_images, image, dc, x, y, ILD_TRANSPARENT);
            continue;
        }
        // The window draws inside the frame, 2 pixels in from each edge and moved by 1 while
        // pressed. SendMessageA returns only after the handler has finished, so the item and the
        // DC outlive their use.
        DRAWITEMSTRUCT item{
            ODT_BUTTON,
            id,
            0,
            ODA_DRAWENTIRE,
            0,
            window,
            dc,
            RECT{r.left + 2 + shift, r.top + 2 + shift, r.right - 2 + shift, r.bottom - 2 + shift},
            0};
        SendMessageA(window, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&item));
    }
    ReleaseDC(window, dc);
}

BOOL WTitleBarButtonPlugIn::PLGINHandlePreTrapMessage(UINT message, WPARAM, LPARAM lparam,
                                                      LRESULT& result) {
    if (!takes(message, 1)) return FALSE;
    // Non-client mouse messages carry screen coordinates, the same as buttonRect. The signed
    // macros keep points on monitors left of or above the primary one correct.
    const POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    switch (message) {
        case WM_NCLBUTTONDOWN: {
            const UINT hit = hitTest(point);
            if (hit == 0) return FALSE;
            // m_captured remembers where the press began until the release; m_pressed is only what
            // is drawn down at the moment.
            m_pressed = m_captured = hit;
            paint();
            break;
        }
        case WM_NCMOUSEMOVE: {
            if (m_captured == 0) return FALSE;
            // Sliding off the captured button pops it up and sliding back presses it again; other
            // buttons never react. Painting only on a change avoids redrawing at each mouse move.
            const UINT pressed = hitTest(point) == m_captured ? m_captured : 0;
            if (pressed != m_pressed) {
                m_pressed = pressed;
                paint();
            }
            break;
        }
        case WM_NCLBUTTONUP: {
            if (m_captured == 0) return FALSE;
            if (m_pressed != 0) {
                m_pressed = 0;
                paint();
            }
            const UINT clicked = m_captured;
            // Cleared before the command is sent, because the handler runs inside SendMessageA and
            // should find no press pending.
            m_captured = 0;
            // The release point decides, so letting go elsewhere cancels the click.
            if (hitTest(point) == clicked)
                SendMessageA(clientWindow(), WM_COMMAND, LOWORD(clicked), 0);
            break;
        }
        default:
            return FALSE;
    }
    result = 0;
    return TRUE;
}

void WTitleBarButtonPlugIn::PLGINHandlePostTrapMessage(UINT message, WPARAM, LPARAM, LRESULT&) {
    // Painting follows the window's own processing, which can redraw the caption over the buttons.
    if (takes(message, 2)) paint();
}
