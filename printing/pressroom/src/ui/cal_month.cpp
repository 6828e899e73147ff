// The day grid of the date chooser.
#include "ui/cal_month.h"

#include <cstdio>

#include "engine/texts.h"
#include "platform/base/locale_info.h"
#include "platform/classlib/geometry.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"
#include "platform/window/system_metrics.h"

namespace pressroom {

namespace {

constexpr std::uint32_t kTextFirstMonthName = 217;  // January; to 228 December
constexpr BYTE kOutStringPrecision = 1;             // OUT_STRING_PRECIS
constexpr BYTE kClipStrokePrecision = 2;            // CLIP_STROKE_PRECIS
constexpr UINT kDayFormat = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_RIGHT;

// Empty when the query fails, which includes a text that does not fit the buffer; callers have a
// fallback or do without.
std::string localeText(LCTYPE type) {
    char buffer[128] = {};
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer) > 0 ? buffer : "";
}

}  // namespace

// Bytes of the form 10xxxxxx continue a character and are taken along with its first byte, so one
// character of "Été" is two bytes. A count beyond the end gives the whole text.
std::string FirstCharacters(const std::string& text, int count) {
    std::size_t at = 0;
    for (int taken = 0; at < text.size() && taken < count; ++taken) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

COleDateTime DatePart(const COleDateTime& date) {
    COleDateTime day;
    if (date.GetStatus() != COleDateTime::valid ||
        day.SetDate(date.GetYear(), date.GetMonth(), date.GetDay()) != 0)
        day.SetStatus(COleDateTime::invalid);
    return day;
}

CCalMonth::CCalMonth() : m_today(DatePart(COleDateTime::GetCurrentTime())) {
    // The locale counts 0 Monday ... 6 Sunday; the date class 1 Sunday ... 7 Saturday.
    const std::string first = localeText(LOCALE_IFIRSTDAYOFWEEK);
    // Without an answer from the locale the week starts on Sunday. Sunday, 6, becomes 8 and wraps
    // to 1; Monday, 0, becomes 2.
    const int locale_first = first.empty() ? 6 : (first[0] - '0');
    m_first_weekday = locale_first + 2 > 7 ? locale_first + 2 - 7 : locale_first + 2;
    // Column 0 is the first weekday; the locale's names start on Monday.
    for (int column = 0; column < 7; ++column) {
        // For a week starting on Sunday, column 0 gives 6, the seventh name, and column 1 gives 0,
        // Monday. The letters are joined without separators and Draw splits them again.
        const int monday_based = (locale_first + column) % 7;
        m_day_letters += FirstCharacters(
            localeText(LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>(monday_based)), 1);
    }
}

// Both fonts are made on first use. When boldFont falls back to the caller's font it does not
// store it, so that font is not deleted here.
CCalMonth::~CCalMonth() {
    if (m_letter_font) DeleteObject(m_letter_font);
    if (m_bold_font) DeleteObject(m_bold_font);
}

void CCalMonth::SetMonth(const COleDateTime& date) {
    if (date.GetStatus() != COleDateTime::valid) {
        // Draw, DrawDays, DateAt and GetFocusDate test this flag before they use the month.
        m_month_set = FALSE;
        return;
    }
    m_month.SetDate(date.GetYear(), date.GetMonth(), 1);
    m_focus_day = 0;
    m_hot_day = 0;
    m_days_table = {};
    m_first_day_weekday = m_month.GetDayOfWeek();
    // Adding 7 keeps the difference from going negative: a month starting on Sunday (1) in a week
    // starting on Monday (2) gives (1 - 2 + 7) % 7 = 6.
    m_first_column = (m_first_day_weekday - m_first_weekday + 7) % 7;
    int day = 1;
    // The month's length comes from the date class, which refuses the first day past the end, so
    // leap years need no rule here. Even 31 days starting in column 6 end in cell 36, within the
    // 42.
    for (int cell = m_first_column; cell < 42; ++cell, ++day) {
        COleDateTime probe;
        if (probe.SetDate(m_month.GetYear(), m_month.GetMonth(), day) != 0) break;
        m_days_table[cell / 7][cell % 7] = day;
    }
    m_days = day - 1;
    // Today is read again with each month set. A m_today_day of 0 matches no cell, as days count
    // from 1.
    m_today = DatePart(COleDateTime::GetCurrentTime());
    m_today_in_month =
        m_today.GetYear() == m_month.GetYear() && m_today.GetMonth() == m_month.GetMonth();
    m_today_day = m_today_in_month ? m_today.GetDay() : 0;
    const int month = m_month.GetMonth();
    // March, month 3, is text 219. The locale's name stands in when the text is empty.
    m_month_name = loadText(kTextFirstMonthName + static_cast<std::uint32_t>(month - 1));
    if (m_month_name.empty())
        m_month_name = localeText(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month - 1));
    m_year_text = std::to_string(m_month.GetYear());
    m_month_set = TRUE;
}

// The font is sized for the first device context that asks and then kept.
HFONT CCalMonth::letterFont(CDC* dc) {
    if (m_letter_font) return m_letter_font;
    LOGFONTA font{};
    const int dpi = GetObjectType(reinterpret_cast<HGDIOBJ>(dc->GetSafeHdc())) == OBJ_ENHMETADC
                        ? 0
                        : dc->GetDeviceCaps(LOGPIXELSY);
    // Six points in pixels, with 36 added to round: at 96 dpi (576 + 36) / 72 = 8. The minus sign
    // asks for character height rather than cell height. An enhanced metafile gets a fixed height.
    font.lfHeight = dpi == 0 ? 8 : -((6 * dpi + 36) / 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = kOutStringPrecision;
    font.lfClipPrecision = kClipStrokePrecision;
    font.lfQuality = DRAFT_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Small Fonts");
    m_letter_font = CreateFontIndirectA(&font);
    return m_letter_font;
}

// The bold copy of the first font passed in serves later calls as well. If it cannot be made, the
// given font is returned and the day is drawn in normal weight.
HFONT CCalMonth::boldFont(HFONT font) {
    if (m_bold_font) return m_bold_font;
    LOGFONTA description{};
    if (font == nullptr || GetObjectA(font, sizeof description, &description) == 0) return font;
    description.lfWeight = FW_BOLD;
    m_bold_font = CreateFontIndirectA(&description);
    return m_bold_font ? m_bold_font : font;
}

void CCalMonth::Draw(CDC* dc, const RECT& outer, HFONT font, UINT edges) {
    if (!m_month_set) return;
    m_outer = outer;
    // A first estimate, used for the height of the title band; the sizes are worked out again from
    // what is left for the grid. An outer rectangle of 141 x 127 gives 127 / 6 = 21, a title of
    // 28, then rows of 99 / 6 = 16 and columns of 140 / 7 = 20. HitTest uses these same sizes, so
    // it finds nothing before the first Draw.
    m_row_height = (outer.bottom - outer.top) / 6;
    m_column_width = (outer.right - outer.left) / 7;
    m_title = outer;
    m_title.bottom = outer.top + 7 + m_row_height;
    m_grid = outer;
    m_grid.top = m_title.bottom;
    m_grid.left += 1;
    m_row_height = (m_grid.bottom - m_grid.top) / 6;
    m_column_width = (m_grid.right - m_grid.left) / 7;

    dc->FillSolidRect(&m_outer, GetSysColor(COLOR_WINDOW));
    dc->FillSolidRect(&m_title, GetSysColor(COLOR_3DFACE));
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->SetBkMode(TRANSPARENT);

    std::string title = m_month_name;
    if (edges & kYearInTitle) title += " " + m_year_text;
    RECT title_text = m_title;
    title_text.top += 2;
    const HGDIOBJ old_font = dc->SelectObject(font);
    dc->DrawText(title.c_str(), -1, &title_text, DT_SINGLELINE | DT_CENTER);

    dc->SetTextColor(GetSysColor(COLOR_BTNSHADOW));
    dc->SelectObject(letterFont(dc));
    // Starts at the grid's left side and moves on by the grid's column width, so each letter
    // stands above its days.
    RECT cell{m_title.left + 1, m_title.top, m_title.left + 1 + m_column_width, m_title.bottom - 1};
    std::size_t at = 0;
    while (at < m_day_letters.size()) {
        // A letter can be several bytes long, so the text is split by characters. At least one
        // byte is taken each time, which ends the loop.
        const std::string letter = FirstCharacters(m_day_letters.substr(at), 1);
        at += letter.size();
        dc->DrawText(letter.c_str(), -1, &cell, DT_SINGLELINE | DT_BOTTOM | DT_CENTER);
        cell.left += m_column_width;
        cell.right += m_column_width;
    }

    const HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    const HGDIOBJ old_pen = dc->SelectObject(pen);
    dc->MoveTo(m_title.left, m_title.bottom - 1);
    dc->LineTo(m_title.right, m_title.bottom - 1);
    if (edges & kLeft) {
        dc->MoveTo(outer.left, outer.top);
        dc->LineTo(outer.left, outer.bottom);
    }
    if (edges & kBottom) {
        dc->MoveTo(outer.left, outer.bottom - 1);
        dc->LineTo(outer.right, outer.bottom - 1);
    }
    if (edges & kRight) {
        dc->MoveTo(outer.right - 1, outer.top);
        dc->LineTo(outer.right - 1, outer.bottom);
    }
    if (edges & kTop) {
        dc->MoveTo(outer.left, outer.top);
        dc->LineTo(outer.right, outer.top);
    }
    // The pen must be out of the device context before it is deleted.
    dc->SelectObject(old_pen);
    DeleteObject(pen);
    dc->SelectObject(old_font);

    // Kept with m_outer so that FocusDay can repeat the whole drawing. m_drawn has to be set
    // before DrawDays, which otherwise returns at once.
    m_edges = edges;
    m_drawn = TRUE;
    DrawDays(dc, font);
}

// Repaints the whole grid in the layout of the last Draw; the changes of hot and focused day come
// through here.
void CCalMonth::DrawDays(CDC* dc, HFONT font) {
    if (!m_drawn || !m_month_set) return;
    const HGDIOBJ old_font = dc->SelectObject(font);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkColor(GetSysColor(COLOR_WINDOW));
    dc->FillSolidRect(&m_grid, GetSysColor(COLOR_WINDOW));
    for (int cell = m_first_column; cell < 42; ++cell) {
        const int row = cell / 7;
        const int column = cell % 7;
        const int day = m_days_table[row][column];
        // The days fill their cells without gaps, so the first empty cell is the end of the month.
        if (day == 0) break;
        RECT r{m_grid.left + column * m_column_width, m_grid.top + row * m_row_height, 0, 0};
        r.right = r.left + m_column_width;
        r.bottom = r.top + m_row_height;
        if (day == m_today_day) {
            const COLORREF frame = GetSysColor(COLOR_HIGHLIGHT);
            dc->FillSolidRect(r.left, r.top, m_column_width, 1, frame);
            dc->FillSolidRect(r.left, r.bottom - 1, m_column_width, 1, frame);
            dc->FillSolidRect(r.left, r.top, 1, m_row_height, frame);
            dc->FillSolidRect(r.right - 1, r.top, 1, m_row_height, frame);
        }
        dc->SelectObject(day == m_hot_day ? boldFont(font) : font);
        // This fill covers the whole cell, including today's frame drawn just before.
        if (day == m_focus_day) {
            dc->FillSolidRect(&r, GetSysColor(COLOR_HIGHLIGHT));
            dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
            // Set for each cell, since the one before may have been the focused day with its
            // highlight colour.
            dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        }
        const int old_mode = dc->SetBkMode(TRANSPARENT);
        const std::string number = std::to_string(day);
        dc->DrawText(number.c_str(), -1, &r, kDayFormat);
        dc->SetBkMode(old_mode);
    }
    dc->SelectObject(old_font);
}

int CCalMonth::HitTest(POINT point) const {
    // The zero test also protects the divisions below.
    if (m_row_height == 0 || m_column_width == 0 || !CRect(m_grid).PtInRect(point)) return 0;
    const int row = (point.y - m_grid.top) / m_row_height;
    const int column = (point.x - m_grid.left) / m_column_width;
    // Division leaves spare pixels at the right and bottom: a grid 143 wide has columns of 20, so
    // an offset of 141 gives column 7, which does not exist.
    if (row >= 6 || column >= 7) return 0;
    return m_days_table[row][column];
}

COleDateTime CCalMonth::DateAt(POINT point) const {
    COleDateTime date;
    const int day = HitTest(point);
    if (day == 0 || !m_month_set) {
        date.SetStatus(COleDateTime::invalid);
        return date;
    }
    date.SetDate(m_month.GetYear(), m_month.GetMonth(), day);
    return date;
}

COleDateTime CCalMonth::GetFocusDate() const {
    COleDateTime date;
    // With no focused day the day is 0, and SetDate's refusal of it makes the result invalid.
    if (!m_month_set || date.SetDate(m_month.GetYear(), m_month.GetMonth(), m_focus_day) != 0)
        date.SetStatus(COleDateTime::invalid);
    return date;
}

BOOL CCalMonth::TrackMouse(CDC* dc, HFONT font, POINT point) {
    const int day = HitTest(point);
    // Moves within one day cause no repaint. Leaving the days gives 0, which takes the bold away.
    // Without a device context only the state changes.
    if (day == m_hot_day) return FALSE;
    m_hot_day = day;
    if (dc) DrawDays(dc, font);
    return TRUE;
}

void CCalMonth::ClearHot(CDC* dc, HFONT font) {
    if (m_hot_day == 0) return;
    m_hot_day = 0;
    if (dc) DrawDays(dc, font);
}

void CCalMonth::FocusDay(CDC* dc, HFONT font, int day) {
    // A 0 from HitTest can be passed in and leaves the focus where it was; SetMonth is what clears
    // it.
    if (day == 0) return;
    const bool had_focus = m_focus_day != 0;
    m_focus_day = day;
    if (dc == nullptr) return;
    // The first focus in a month repaints the title and edges too, while later ones repaint only
    // the days.
    if (had_focus)
        DrawDays(dc, font);
    else
        Draw(dc, m_outer, font, m_edges);
}

}  // namespace pressroom
