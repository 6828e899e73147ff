// The controls' classic look: colours asked of the parent, labels through DrawTextW.
#include "classic_paint.h"

#include <cstring>
#include <vector>

#include "control_state.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"
#include "platform/ui/wnd.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

HBRUSH defaultColours(UINT message, HDC dc) {
    const bool window_colours = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // The same system colour goes to the text background and to the returned brush, so opaque text
    // blends with the fill.
    const int back = window_colours ? COLOR_WINDOW : COLOR_BTNFACE;
    SetBkColor(dc, GetSysColor(back));
    return GetSysColorBrush(back);
}

HBRUSH controlColours(HWND control, UINT message, HDC dc) {
    const HWND parent = GetParent(control);
    HBRUSH brush = nullptr;
    if (parent != nullptr)
        brush = reinterpret_cast<HBRUSH>(SendMessageA(parent, message, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(control)));
    // When the parent gives no brush, the defaults also replace any colours it may have set on the
    // DC.
    return brush != nullptr ? brush : defaultColours(message, dc);
}

PaintCycle::PaintCycle(HWND hwnd) : m_hwnd(hwnd) {
    m_dc = BeginPaint(hwnd, &m_paint);
    GetClientRect(hwnd, &m_client);
    if (m_dc != nullptr) {
        m_old_font = SelectObject(m_dc, controlFont(hwnd));
        SetBkMode(m_dc, TRANSPARENT);
    }
}

PaintCycle::~PaintCycle() {
    // The old font goes back before EndPaint, after which m_dc may no longer be used.
    if (m_dc != nullptr && m_old_font != nullptr) SelectObject(m_dc, m_old_font);
    if (m_dc != nullptr) EndPaint(m_hwnd, &m_paint);
}

// rect is a copy, so what DrawTextW changes in it does not reach the caller.
void drawLabel(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled) {
    if (text.empty()) return;
    const std::u16string units = utf8ToUtf16(text);
    COLORREF old = 0;
    if (!enabled) old = SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, units.data(), static_cast<int>(units.size()), &rect, format);
    // The old colour is put back so that later drawing on the DC is not grey.
    if (!enabled) SetTextColor(dc, old);
}

std::string windowTextOf(HWND hwnd) {
    // One byte more than the length leaves room for the closing NUL and keeps the buffer from
    // being empty for an empty text.
    std::vector<char> buffer(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    const int length = GetWindowTextA(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    return std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

}  // namespace platform::ui
