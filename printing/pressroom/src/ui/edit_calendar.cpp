// The date field and its drop-down month calendar.
#include "ui/edit_calendar.h"

#include <cstdlib>

#include "platform/base/locale_info.h"
#include "platform/classlib/geometry.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/registry/registry.h"
#include "platform/ui/dialog_class.h"
#include "platform/ui/property_classes.h"
#include "platform/ui/win_app.h"
#include "platform/window/cursor.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"
#include "platform/window/window.h"

namespace pressroom {

namespace {

// SetDate answers non-zero for a date that does not exist, so the count goes down from 31 until
// one is accepted. 28 ends it untested, as no month is shorter: February 2023 refuses 31, 30 and
// 29 and gives 28.
int daysIn(int year, int month) {
    COleDateTime probe;
    int day = 31;
    while (day > 28 && probe.SetDate(year, month, day) != 0) --day;
    return day;
}

void fillRect(CDC& dc, const RECT& r, int colour) { dc.FillSolidRect(&r, GetSysColor(colour)); }

}  // namespace

// A missing key, a missing value or one of another type counts as normal fonts. OnSelector picks
// the calendar's size by the answer.
BOOL IsLargeFonts() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontDPI", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return FALSE;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const bool read = RegQueryValueExA(key, "LogPixels", nullptr, &type,
                                       reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                      type == REG_DWORD;
    RegCloseKey(key);
    return read && value == 120;
}

// ---------------------------------------------------------------------------------------------
// The calendar window.

CCalDateSelectorWnd::CCalDateSelectorWnd() : m_large_fonts(IsLargeFonts()) {
    for (int month = 0; month < 12; ++month) {
        char buffer[128] = {};
        // The twelve month constants are consecutive, so 0 to 11 is added to the first. The buffer
        // starts zeroed, so a failed call leaves an empty string.
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(month),
                       buffer, sizeof buffer);
        m_month_names[static_cast<std::size_t>(month)] = FirstCharacters(buffer, 3);
    }
    // Months run row by row from 1: row 1, column 2 holds 7. onButtonDown and onMouseMove work out
    // the same formula instead of reading the table, so all three must change together.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m_picker_table[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
                row * 4 + column + 1;
}

// The window goes first, while the members its messages use still exist. The bitmap must leave the
// memory DC before it is deleted, because GDI does not delete a bitmap that is still selected.
// Create may have stopped half-way, so each handle is tested.
CCalDateSelectorWnd::~CCalDateSelectorWnd() {
    if (GetSafeHwnd()) DestroyWindow();
    if (m_memory_dc.GetSafeHdc() && m_old_bitmap) m_memory_dc.SelectObject(m_old_bitmap);
    if (m_bitmap) DeleteObject(m_bitmap);
    if (m_font) DeleteObject(m_font);
    if (m_bold_font) DeleteObject(m_bold_font);
    if (m_left_arrow) DeleteObject(m_left_arrow);
    if (m_right_arrow) DeleteObject(m_right_arrow);
}

// The layout measures with the font and draws into the memory DC, so both are made before it. The
// result is FALSE if there is no window, and std::bad_alloc is thrown if there is no bitmap or DC;
// OnSelector treats both as failure and drops the object, whose destructor frees what was made.
BOOL CCalDateSelectorWnd::Create(CWnd* owner, CEditCalendar* edit, UINT id,
                                 const COleDateTime& date, HFONT font,
                                 const std::string& today_text, const RECT& rect) {
    m_edit = edit;
    m_today_text = today_text;
    m_with_today = !today_text.empty();
    const char* window_class = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorA(nullptr, IDC_ARROW),
                                                   GetSysColorBrush(COLOR_WINDOW));
    // Hidden at first: it is shown once drawn, placed after its owner.
    if (!CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, window_class, "Calendar Date Chooser",
                  WS_CHILD | WS_CLIPSIBLINGS, rect, CWnd::FromHandle(GetDesktopWindow()), id))
        return FALSE;
    // The destructor deletes m_font, so it has to be a copy and not the caller's handle, which may
    // be a stock font.
    LOGFONTA description{};
    if (font && GetObjectA(font, sizeof description, &description) != 0)
        m_font = CreateFontIndirectA(&description);
    GetClientRect(&m_client);
    m_area = m_client;
    CClientDC screen(this);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // another monochrome one. It has the size of the client area at this moment.
    m_bitmap = CreateCompatibleBitmap(screen.GetSafeHdc(), m_client.right, m_client.bottom);
    if (m_bitmap == nullptr || !m_memory_dc.CreateCompatibleDC(&screen)) throw std::bad_alloc();
    m_old_bitmap = m_memory_dc.SelectObject(m_bitmap);
    fillRect(m_memory_dc, m_client, COLOR_WINDOW);
    SetDate(date);
    layout();
    drawAll();
    SetWindowPos(owner, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return TRUE;
}

// Only the position of the rectangle counts, since bitmap and layout were made once for the first
// size. SetDate can return before it draws, so drawAll is called here as well.
void CCalDateSelectorWnd::Drop(CWnd* owner, const COleDateTime& date, const RECT& rect) {
    SetDate(date);
    drawAll();
    SetWindowPos(owner, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void CCalDateSelectorWnd::SetDate(const COleDateTime& date) {
    m_month.SetMonth(date);
    if (!m_month.IsMonthSet()) return;
    m_selected_month = date.GetMonth();
    m_month.FocusDay(nullptr, m_font, date.GetDay());
    if (m_layout_done) drawAll();
}

// Made on first use and kept for the destructor to delete; callers only borrow it. If it cannot be
// made the normal font stands in, so the result is null only when m_font is.
HFONT CCalDateSelectorWnd::boldFont() {
    if (m_bold_font) return m_bold_font;
    LOGFONTA description{};
    if (m_font == nullptr || GetObjectA(m_font, sizeof description, &description) == 0)
        return m_font;
    description.lfWeight = FW_BOLD;
    m_bold_font = CreateFontIndirectA(&description);
    return m_bold_font ? m_bold_font : m_font;
}

// Runs once. A client area of 139 by 197 gives a month grid from y 1 to 127 (197 / 1.563 cut to
// 126), a picker from 129 to 178 (197 / 4.02 cut to 49) with rows of 16 and columns of 34, and a
// navigation bar from 179 to 196 with buttons 13 wide.
void CCalDateSelectorWnd::layout() {
    if (m_layout_done) return;
    const int height = m_area.bottom - m_area.top;
    RECT grid{m_area.left + 1, m_area.top + 1, m_area.right - 2, 0};
    grid.bottom = grid.top + static_cast<int>(height / 1.563);
    m_month.Draw(&m_memory_dc, grid, m_font, 31);
    m_picker = RECT{grid.left, grid.bottom + 2, grid.right + 1, 0};
    m_picker.bottom = m_picker.top + static_cast<int>(height / 4.02);
    m_picker_row_height = (m_picker.bottom - m_picker.top) / 3;
    m_picker_column_width = (m_picker.right - m_picker.left) / 4;
    if (m_with_today) {
        RECT measure{0, 0, 0, 0};
        const HGDIOBJ old = m_memory_dc.SelectObject(m_font);
        m_memory_dc.DrawText(m_today_text.c_str(), -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        m_memory_dc.SelectObject(old);
        // The label ends 2 above the picker, which is the bottom of the month grid, so it lies
        // over the grid. Code that redraws the grid must redraw the label after it.
        m_today_label = RECT{m_picker.right - 2 - measure.right, m_picker.top - 2 - measure.bottom,
                             m_picker.right - 2, m_picker.top - 2};
    }
    m_navigation = RECT{m_area.left, m_picker.bottom + 1, m_area.right, m_area.bottom - 1};
    const int side = m_navigation.bottom - m_navigation.top - 4;
    m_previous_year = RECT{m_navigation.left + 2, m_navigation.top + 2,
                           m_navigation.left + 2 + side, m_navigation.top + 2 + side};
    m_next_year = RECT{m_navigation.right - 2 - side, m_navigation.top + 2, m_navigation.right - 2,
                       m_navigation.top + 2 + side};
    // Triangles 5 wide and 10 high, centred in the buttons, pointing outwards.
    const auto arrow = [](const RECT& button, bool left) {
        const int x = (button.left + button.right - 5) / 2;
        const int y = (button.top + button.bottom - 10) / 2;
        const POINT leftward[3] = {{x + 5, y}, {x, y + 5}, {x + 5, y + 10}};
        const POINT rightward[3] = {{x, y}, {x + 5, y + 5}, {x, y + 10}};
        return CreatePolygonRgn(left ? leftward : rightward, 3, ALTERNATE);
    };
    // Built before the buttons are widened, so the triangles stay at the outer ends. With the left
    // button from 2 to 15, its triangle starts at x = (2 + 15 - 5) / 2 = 6.
    m_left_arrow = arrow(m_previous_year, true);
    m_right_arrow = arrow(m_next_year, false);
    // The buttons answer over a wider stretch towards the year in the middle.
    m_previous_year.right += 35;
    m_next_year.left -= 35;
    m_layout_done = TRUE;
}

// Redraws the picture in the memory DC and asks for a repaint; WM_PAINT only copies it to the
// screen. Does nothing until layout has set the rectangles.
void CCalDateSelectorWnd::drawAll() {
    if (!m_layout_done) return;
    m_month.Draw(&m_memory_dc, m_month.GetOuterRect(), m_font, 31);
    drawPicker();
    drawNavigation();
    if (m_with_today) drawTodayLabel(FALSE);
    if (GetSafeHwnd()) Invalidate(FALSE);
}

void CCalDateSelectorWnd::drawPicker() {
    fillRect(m_memory_dc, m_picker, COLOR_WINDOW);
    const HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
    const HGDIOBJ old_pen = m_memory_dc.SelectObject(pen);
    const HGDIOBJ old_font = m_memory_dc.SelectObject(m_font);
    m_memory_dc.SetBkMode(TRANSPARENT);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const int month =
                m_picker_table[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            RECT cell{m_picker.left + column * m_picker_column_width,
                      m_picker.top + row * m_picker_row_height, 0, 0};
            cell.right = cell.left + m_picker_column_width;
            cell.bottom = cell.top + m_picker_row_height;
            if (month == m_selected_month) {
                fillRect(m_memory_dc, cell, COLOR_HIGHLIGHT);
                m_memory_dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                m_memory_dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
            }
            m_memory_dc.SelectObject(month == m_hot_month ? boldFont() : m_font);
            m_memory_dc.DrawText(m_month_names[static_cast<std::size_t>(month - 1)].c_str(), -1,
                                 &cell, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            m_memory_dc.MoveTo(cell.left, cell.bottom - 1);
            m_memory_dc.LineTo(cell.right, cell.bottom - 1);
            m_memory_dc.MoveTo(cell.right - 1, cell.top);
            m_memory_dc.LineTo(cell.right - 1, cell.bottom);
        }
    }
    m_memory_dc.SelectObject(old_font);
    // The old pen goes back first, because a pen still selected into a DC must not be deleted.
    m_memory_dc.SelectObject(old_pen);
    DeleteObject(pen);
}

void CCalDateSelectorWnd::drawNavigation() {
    fillRect(m_memory_dc, m_navigation, COLOR_3DFACE);
    const HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    const RECT& n = m_navigation;
    const RECT sides[4] = {{n.left, n.top, n.right, n.top + 1},
                           {n.left, n.bottom - 1, n.right, n.bottom},
                           {n.left, n.top, n.left + 1, n.bottom},
                           {n.right - 1, n.top, n.right, n.bottom}};
    for (const RECT& side : sides) m_memory_dc.FillRect(&side, frame);
    if (m_left_arrow) FillRgn(m_memory_dc.GetSafeHdc(), m_left_arrow, frame);
    if (m_right_arrow) FillRgn(m_memory_dc.GetSafeHdc(), m_right_arrow, frame);
    DeleteObject(frame);
    if (m_month.IsMonthSet()) {
        const std::string year = std::to_string(m_month.GetMonth().GetYear());
        RECT text = m_navigation;
        const HGDIOBJ old_font = m_memory_dc.SelectObject(m_font);
        m_memory_dc.SetBkMode(TRANSPARENT);
        m_memory_dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
        m_memory_dc.DrawText(year.c_str(), -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        m_memory_dc.SelectObject(old_font);
    }
}

// Clears its rectangle first, so that bold and normal text can replace each other. Only the memory
// DC changes: the caller has to invalidate the window.
void CCalDateSelectorWnd::drawTodayLabel(BOOL bold) {
    fillRect(m_memory_dc, m_today_label, COLOR_WINDOW);
    RECT text = m_today_label;
    const HGDIOBJ old_font = m_memory_dc.SelectObject(bold ? boldFont() : m_font);
    m_memory_dc.SetBkMode(TRANSPARENT);
    m_memory_dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    m_memory_dc.DrawText(m_today_text.c_str(), -1, &text, DT_SINGLELINE | DT_CENTER);
    m_memory_dc.SelectObject(old_font);
}

void CCalDateSelectorWnd::showMonth(int year, int month) {
    COleDateTime first;
    if (first.SetDate(year, month, 1) != 0) return;  // beyond the dates the class holds
    // Read before SetMonth, while it is still the day of the month on show. A day past the new
    // month's end drops to the last one, and 0, no focus, becomes 1. From 31 January 2023 the next
    // month gives 28 February, and the one after 28 March, not 31.
    const int focused = m_month.GetFocusDay();
    m_month.SetMonth(first);
    m_selected_month = month;
    const int last = daysIn(year, month);
    m_month.FocusDay(nullptr, m_font, focused > last ? last : (focused == 0 ? 1 : focused));
    drawAll();
}

// Hiding comes first: it sends WM_CAL_HIDDEN, on which the edit closes its button and takes the
// focus back, still with its old date. Then the chosen date arrives and replaces it. The pointer
// is to a local, which lasts through SendMessage but no longer.
void CCalDateSelectorWnd::choose(const COleDateTime& date) {
    COleDateTime chosen = DatePart(date);
    hide();
    if (m_edit && m_edit->GetSafeHwnd())
        m_edit->SendMessage(WM_CAL_DATE_CHOSEN, 0, reinterpret_cast<LPARAM>(&chosen));
}

// Several events call this, so a window already hidden is left alone. Hiding raises
// WM_WINDOWPOSCHANGED, where the edit is told, so callers need not tell it.
void CCalDateSelectorWnd::hide() {
    if (GetCapture() == GetSafeHwnd()) ReleaseCapture();
    if (IsWindowVisible())
        SetWindowPos(nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

// Keys come from the drop-down button by way of the edit. The arrow keys wrap round inside the
// month and never leave it; the page keys change month or year. A focused day of 0 means none, and
// the arrow keys then do nothing.
void CCalDateSelectorWnd::OnSelectorKey(UINT key) {
    if (!m_month.IsMonthSet()) return;
    const COleDateTime shown = m_month.GetMonth();
    const int year = shown.GetYear();
    const int month = shown.GetMonth();
    const int focused = m_month.GetFocusDay();
    const int days = m_month.GetDaysInMonth();
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    int day = 0;
    switch (key) {
        case VK_RETURN:
            if (focused >= 1 && focused <= days) choose(m_month.GetFocusDate());
            return;
        case VK_ESCAPE:
            hide();
            return;
        case VK_PRIOR:
            // With Ctrl the year moves and the month stays. Without it the year goes along at the
            // turn: December 2023 is followed by January 2024.
            if (ctrl)
                showMonth(year + 1, month);
            else
                showMonth(month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1);
            return;
        case VK_NEXT:
            if (ctrl)
                showMonth(year - 1, month);
            else
                showMonth(month == 1 ? year - 1 : year, month == 1 ? 12 : month - 1);
            return;
        case VK_LEFT:
            if (focused == 0) return;
            day = focused == 1 ? days : focused - 1;
            break;
        case VK_RIGHT:
            if (focused == 0) return;
            day = focused == days ? 1 : focused + 1;
            break;
        case VK_UP:
            if (focused == 0) return;
            // From day 10 this gives 3. From 3 in a month of 31 days it goes round to the bottom:
            // 10, 17, 24, 31.
            if (focused >= 8) {
                day = focused - 7;
            } else {
                // The lowest day in the same column.
                day = focused;
                while (day + 7 <= days) day += 7;
            }
            break;
        case VK_DOWN:
            if (focused == 0) return;
            if (focused + 7 <= days) {
                day = focused + 7;
            } else {
                // The highest day in the same column: from 30 it steps through 23, 16 and 9 and
                // stops at 2.
                day = focused;
                while (day - 7 >= 1) day -= 7;
            }
            break;
        default:
            return;
    }
    m_month.FocusDay(&m_memory_dc, m_font, day);
    if (m_with_today) drawTodayLabel(FALSE);
    Invalidate(FALSE);
}

// The point can lie outside the client area, because the window holds the mouse capture while it
// is shown. Such a click closes the calendar and is reported to the edit in screen coordinates.
// Inside, a press only moves the focus or changes the month; a date is chosen on release.
void CCalDateSelectorWnd::onButtonDown(POINT point) {
    if (!CRect(m_client).PtInRect(point)) {
        hide();
        POINT screen = point;
        ClientToScreen(&screen);
        if (m_edit && m_edit->GetSafeHwnd())
            m_edit->SendMessage(WM_CAL_CLICK_OUTSIDE, 0, reinterpret_cast<LPARAM>(&screen));
        return;
    }
    const COleDateTime shown = m_month.GetMonth();
    if (CRect(m_month.GetOuterRect()).PtInRect(point)) {
        if (const int day = m_month.HitTest(point); day != 0)
            m_month.FocusDay(&m_memory_dc, m_font, day);
        if (m_with_today) drawTodayLabel(CRect(m_today_label).PtInRect(point));
    } else if (CRect(m_picker).PtInRect(point) && m_picker_row_height > 0 &&
               m_picker_column_width > 0) {
        // The cell sizes are rounded down, which leaves spare pixels at the right and bottom, and
        // the test below drops them: in a picker 137 wide with columns of 34, an offset of 136
        // gives column 4.
        const int row = (point.y - m_picker.top) / m_picker_row_height;
        const int column = (point.x - m_picker.left) / m_picker_column_width;
        if (row < 3 && column < 4) showMonth(shown.GetYear(), row * 4 + column + 1);
    } else if (CRect(m_previous_year).PtInRect(point) || CRect(m_next_year).PtInRect(point)) {
        const bool previous = CRect(m_previous_year).PtInRect(point);
        showMonth(shown.GetYear() + (previous ? -1 : 1), shown.GetMonth());
        RECT button = previous ? m_previous_year : m_next_year;
        // Drawn after showMonth, whose redraw of the bar would wipe the sunken edge out.
        DrawEdge(m_memory_dc.GetSafeHdc(), &button, BDR_SUNKENOUTER, BF_RECT);
    }
    Invalidate(FALSE);
}

// The today label lies inside the grid's rectangle, so it is tested in that branch, and only where
// the point gives no valid date. A release elsewhere chooses nothing, such as the one that ends
// the click on the drop-down button.
void CCalDateSelectorWnd::onButtonUp(POINT point) {
    if (CRect(m_month.GetOuterRect()).PtInRect(point)) {
        const COleDateTime date = m_month.DateAt(point);
        if (date.GetStatus() == COleDateTime::valid)
            choose(date);
        else if (m_with_today && CRect(m_today_label).PtInRect(point))
            choose(COleDateTime::GetCurrentTime());
    } else if (CRect(m_previous_year).PtInRect(point) || CRect(m_next_year).PtInRect(point)) {
        RECT button = CRect(m_previous_year).PtInRect(point) ? m_previous_year : m_next_year;
        DrawEdge(m_memory_dc.GetSafeHdc(), &button, BDR_RAISEDINNER, BF_RECT);
        Invalidate(FALSE);
    }
}

void CCalDateSelectorWnd::onMouseMove(UINT flags, POINT point) {
    if (!CRect(m_client).PtInRect(point)) {
        m_month.ClearHot(&m_memory_dc, m_font);
        if (m_hot_month != 0) {
            m_hot_month = 0;
            drawPicker();
        }
        Invalidate(FALSE);
        return;
    }
    m_month.TrackMouse(&m_memory_dc, m_font, point);
    if ((flags & MK_LBUTTON) != 0)
        if (const int day = m_month.HitTest(point); day != 0)
            m_month.FocusDay(&m_memory_dc, m_font, day);
    if (m_with_today) drawTodayLabel(CRect(m_today_label).PtInRect(point));
    int hot = 0;
    if (CRect(m_picker).PtInRect(point) && m_picker_row_height > 0 && m_picker_column_width > 0) {
        const int row = (point.y - m_picker.top) / m_picker_row_height;
        const int column = (point.x - m_picker.left) / m_picker_column_width;
        if (row < 3 && column < 4) hot = row * 4 + column + 1;
    }
    // Mouse moves come in quick succession, so the picker is redrawn only when the hot month
    // changes; 0 means none.
    if (hot != m_hot_month) {
        m_hot_month = hot;
        drawPicker();
    }
    Invalidate(FALSE);
}

LRESULT CCalDateSelectorWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            CPaintDC dc(this);
            RECT update = dc.m_ps.rcPaint;
            if (update.right <= update.left || update.bottom <= update.top) update = m_client;
            dc.BitBlt(update.left, update.top, update.right - update.left,
                      update.bottom - update.top, &m_memory_dc, update.left, update.top, SRCCOPY);
            return 0;
        }
        case WM_ERASEBKGND:
            // The copied bitmap covers the client area, so erasing it first would only cause
            // flicker.
            return 1;
        case WM_LBUTTONDOWN:
        // The window class asks for double clicks, so the second of two quick clicks arrives as
        // this message. Without it, fast clicking on a year button would lose steps.
        case WM_LBUTTONDBLCLK:
            onButtonDown(CPoint(lparam));
            return 0;
        case WM_LBUTTONUP:
            onButtonUp(CPoint(lparam));
            return 0;
        case WM_MOUSEMOVE:
            onMouseMove(static_cast<UINT>(wparam), CPoint(lparam));
            return 0;
        case WM_KILLFOCUS: {
            const HWND next = reinterpret_cast<HWND>(wparam);
            // The button has the focus while the calendar is down, and the edit gets it on
            // closing, so a move to either must not hide the window.
            if (m_edit == nullptr ||
                (next != m_edit->GetSafeHwnd() && next != m_edit->GetSelector().GetSafeHwnd()))
                hide();
            break;
        }
        case WM_ACTIVATEAPP:
            hide();
            break;
        case WM_WINDOWPOSCHANGED: {
            const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
            if (position && (position->flags & SWP_SHOWWINDOW)) {
                // The capture brings clicks outside the window to onButtonDown. Taking it on this
                // message serves both Create and Drop.
                SetCapture(GetSafeHwnd());
                Invalidate(FALSE);
            } else if (position && (position->flags & SWP_HIDEWINDOW) && m_edit &&
                       m_edit->GetSafeHwnd()) {
                m_edit->SendMessage(WM_CAL_HIDDEN, 0, 0);
            }
            break;
        }
        default:
            break;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

// ---------------------------------------------------------------------------------------------
// The date field.

CEditCalendar::CEditCalendar()
    : m_date(DatePart(COleDateTime::GetCurrentTime())),
      m_large_fonts(IsLargeFonts()),
      m_lcid(GetUserDefaultLCID()) {}

CEditCalendar::~CEditCalendar() = default;

// The result becomes the pressed state of the button. The calendar window is kept between drops; a
// change of locale discards it, because its constructor reads the month names.
BOOL CEditCalendar::OnSelector() {
    const LCID lcid = GetUserDefaultLCID();
    if (m_calendar && lcid != m_lcid) m_calendar.reset();  // the names of the old locale
    m_lcid = lcid;
    CWnd* owner = m_owner ? m_owner : GetParent();
    // A property page gives way to its parent. An owner that is missing or is no CDialog is
    // replaced by the main window.
    if (owner && owner->IsKindOf(RUNTIME_CLASS(CPropertyPage))) owner = owner->GetParent();
    if (owner == nullptr || !owner->IsKindOf(RUNTIME_CLASS(CDialog))) owner = AfxGetMainWnd();
    const SIZE size = m_large_fonts ? CCalDateSelectorWnd::kLargeSize : CCalDateSelectorWnd::kSize;
    RECT edit{};
    GetWindowRect(&edit);
    // The right edges line up unless that runs off the left of the screen: with the field's right
    // edge at 100 and a width of 139, left would be -39, so the left edges line up instead.
    int left = edit.right - size.cx;
    if (left < 0) left = edit.left;
    const RECT rect{left, edit.bottom, left + size.cx, edit.bottom + size.cy};
    if (m_calendar && m_calendar->GetSafeHwnd()) {
        m_calendar->Drop(owner, m_date, rect);
    } else {
        m_calendar = std::make_unique<CCalDateSelectorWnd>();
        // The edit's own font; a control answers none while it uses the stock GUI font.
        HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
        if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        bool made = false;
        try {
            made = m_calendar->Create(owner, this, kCalendarId, m_date, font, GetSelectorCaption(),
                                      rect) != FALSE;
        } catch (const std::bad_alloc&) {
            made = false;
        }
        if (!made) {
            // The field keeps working without its calendar.
            m_calendar.reset();
            return FALSE;
        }
    }
    m_shown = TRUE;
    return TRUE;
}

// Text that cannot be parsed leaves m_date alone, and showDate then puts the old date back in the
// field. Accepted text is rewritten in the locale's format. The base class calls this on Return
// and when the focus is lost.
BOOL CEditCalendar::CommitText() {
    COleDateTime parsed;
    const std::string text = windowText();
    const bool taken = parsed.ParseDateTime(text.c_str(), VAR_DATEVALUEONLY, LOCALE_USER_DEFAULT);
    if (taken) m_date = DatePart(parsed);
    showDate();
    return taken ? TRUE : FALSE;
}

// Takes in what is typed but not yet committed, so reading the date can change the field's text.
// Without a window the stored date is returned.
COleDateTime CEditCalendar::GetDate() {
    if (GetSafeHwnd()) CommitText();
    return m_date;
}

void CEditCalendar::SetDate(const COleDateTime& date) {
    if (date.GetStatus() != COleDateTime::valid) return;
    m_date = DatePart(date);
    showDate();
}

void CEditCalendar::OnSelectorKey(UINT key, UINT, UINT) {
    if (m_calendar && m_calendar->GetSafeHwnd()) m_calendar->OnSelectorKey(key);
}

void CEditCalendar::showDate() {
    if (GetSafeHwnd()) SetWindowText(m_date.Format(VAR_DATEVALUEONLY, LOCALE_USER_DEFAULT));
}

// The parent gets a pointer to m_date itself, not to a copy, so writing through it would change
// the field's date.
void CEditCalendar::notifyParent(WPARAM wparam) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CAL_DATE_CHANGED, wparam, reinterpret_cast<LPARAM>(&m_date));
}

LRESULT CEditCalendar::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CAL_DATE_CHOSEN: {
            const auto* chosen = reinterpret_cast<const COleDateTime*>(lparam);
            // The pointer is to a local of the calendar's choose, so the date is copied. The
            // parent is notified even when the date was not valid and m_date stayed as it was.
            if (chosen && chosen->GetStatus() == COleDateTime::valid) m_date = DatePart(*chosen);
            showDate();
            notifyParent(wparam);
            return 0;
        }
        case WM_CAL_HIDDEN:
            m_shown = FALSE;
            GetSelector().Close();
            OnCalendarClosed();
            return 0;
        case WM_CHAR: {
            // The base commits the text on Return, so it has to run before the parent is notified.
            const LRESULT result = CEditCustomSelection::WindowProc(message, wparam, lparam);
            if (wparam == VK_RETURN) notifyParent(0);
            return result;
        }
        case WM_KILLFOCUS: {
            // Losing the focus makes the edit send EN_KILLFOCUS, on which the base commits the
            // text, so the parent is notified afterwards. It is notified even if the date has not
            // changed.
            const LRESULT result = CEditCustomSelection::WindowProc(message, wparam, lparam);
            notifyParent(0);
            return result;
        }
        case WM_SETFOCUS: {
            const LRESULT result = CEditCustomSelection::WindowProc(message, wparam, lparam);
            showDate();
            return result;
        }
        default:
            break;
    }
    return CEditCustomSelection::WindowProc(message, wparam, lparam);
}

}  // namespace pressroom
