#pragma once
// The day grid of one month, as the date chooser shows it: a title band with the month's name
// (and year), a row of day letters and six rows of seven days, the week starting on the
// locale's first weekday.
#include <array>
#include <string>

#include "platform/classlib/date_time.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/cdc.h"

namespace pressroom {

// The first `count` characters of UTF-8 text: whole characters, never a part of one (the
// calendar's short names).
std::string FirstCharacters(const std::string& text, int count);
// The date alone, time of day dropped; invalid for an invalid date.
COleDateTime DatePart(const COleDateTime& date);

class CCalMonth {
public:
    // Edge flags of a drawing: the outline sides, and the year in the title.
    enum : UINT { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kYearInTitle = 16 };

    CCalMonth();
    virtual ~CCalMonth();
    CCalMonth(const CCalMonth&) = delete;
    CCalMonth& operator=(const CCalMonth&) = delete;

    // An invalid date leaves no month set. Clears the focused day and the day under the mouse.
    void SetMonth(const COleDateTime& date);
    BOOL IsMonthSet() const { return m_month_set; }
    const COleDateTime& GetMonth() const { return m_month; }
    int GetDaysInMonth() const { return m_days; }
    int GetFocusDay() const { return m_focus_day; }
    int GetHotDay() const { return m_hot_day; }
    int GetTodayDay() const { return m_today_day; }
    int GetFirstColumn() const { return m_first_column; }
    int GetFirstWeekday() const { return m_first_weekday; }
    // The day in a cell of the 6 x 7 table, 0 for an empty one.
    int DayAt(int row, int column) const { return m_days_table[row][column]; }
    const std::string& GetDayLetters() const { return m_day_letters; }
    const std::string& GetMonthName() const { return m_month_name; }
    const RECT& GetOuterRect() const { return m_outer; }
    const RECT& GetGridRect() const { return m_grid; }

    void Draw(CDC* dc, const RECT& outer, HFONT font, UINT edges);
    void DrawDays(CDC* dc, HFONT font);

    // The day under a point of the grid, 0 for none.
    int HitTest(POINT point) const;
    // The date of the day under a point; invalid when there is none.
    COleDateTime DateAt(POINT point) const;
    COleDateTime GetFocusDate() const;

    // Returns TRUE when the day under the mouse changed (and the days were redrawn on `dc`).
    BOOL TrackMouse(CDC* dc, HFONT font, POINT point);
    void ClearHot(CDC* dc, HFONT font);
    // `day` (not 0) becomes the focused day.
    void FocusDay(CDC* dc, HFONT font, int day);

private:
    HFONT letterFont(CDC* dc);
    HFONT boldFont(HFONT font);

    UINT m_edges = 0;
    int m_row_height = 0;
    int m_column_width = 0;
    int m_first_day_weekday = 1;
    int m_days = 28;
    int m_today_day = 0;
    int m_focus_day = 0;
    int m_hot_day = 0;
    int m_first_weekday = 1;
    int m_first_column = 0;
    std::string m_year_text;
    std::string m_month_name;
    BOOL m_month_set = FALSE;
    BOOL m_today_in_month = FALSE;
    BOOL m_drawn = FALSE;
    COleDateTime m_month;
    COleDateTime m_today;
    RECT m_outer{};
    RECT m_grid{};
    RECT m_title{};
    std::array<std::array<int, 7>, 6> m_days_table{};
    std::string m_day_letters;
    HFONT m_letter_font = nullptr;
    HFONT m_bold_font = nullptr;
};

}  // namespace pressroom
