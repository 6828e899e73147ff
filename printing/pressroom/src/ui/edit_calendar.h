#pragma once
// The date field of pressroom's dialogs: an edit with a selector button that drops down a small
// month calendar. The date is a class-library date (date part only) shown in the user's locale.
#include <array>
#include <memory>
#include <string>

#include "platform/classlib/date_time.h"
#include "ui/cal_month.h"
#include "ui/edit_custom_selection.h"

namespace pressroom {

// Messages between the calendar, its edit and the edit's parent.
inline constexpr UINT WM_CAL_DATE_CHOSEN = 0x514;    // lParam: COleDateTime*
inline constexpr UINT WM_CAL_HIDDEN = 0x515;         //
inline constexpr UINT WM_CAL_CLICK_OUTSIDE = 0x516;  // lParam: POINT* (screen)
inline constexpr UINT WM_CAL_DATE_CHANGED = 0x7E8;   // to the edit's parent; lParam: COleDateTime*

// Large fonts: the display's logical resolution is 120 dots per inch.
BOOL IsLargeFonts();

class CEditCalendar;

class CCalDateSelectorWnd : public CWnd {
public:
    static constexpr SIZE kSize{139, 197};
    static constexpr SIZE kLargeSize{167, 249};

    CCalDateSelectorWnd();
    ~CCalDateSelectorWnd() override;

    using CWnd::Create;
    BOOL Create(CWnd* owner, CEditCalendar* edit, UINT id, const COleDateTime& date, HFONT font,
                const std::string& today_text, const RECT& rect);
    // A later drop: the new date, shown at the rectangle's position.
    void Drop(CWnd* owner, const COleDateTime& date, const RECT& rect);
    void SetDate(const COleDateTime& date);
    // Keys the edit passes on while the calendar is down.
    void OnSelectorKey(UINT key);

    const CCalMonth& GetMonthGrid() const { return m_month; }
    int GetSelectedMonth() const { return m_selected_month; }
    const std::array<std::string, 12>& GetMonthNames() const { return m_month_names; }
    // The calendar's own copy of the font it was made with.
    HFONT GetCalendarFont() const { return m_font; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void layout();
    void drawAll();
    void drawPicker();
    void drawNavigation();
    void drawTodayLabel(BOOL bold);
    // Shows `month` of `year` keeping the focused day (or the month's last day).
    void showMonth(int year, int month);
    void choose(const COleDateTime& date);
    void hide();
    void onButtonDown(POINT point);
    void onButtonUp(POINT point);
    void onMouseMove(UINT flags, POINT point);
    HFONT boldFont();

    std::string m_today_text;
    BOOL m_with_today = FALSE;
    BOOL m_layout_done = FALSE;
    BOOL m_large_fonts = FALSE;
    HBITMAP m_bitmap = nullptr;
    CDC m_memory_dc;
    HGDIOBJ m_old_bitmap = nullptr;
    RECT m_client{};
    RECT m_area{};
    RECT m_picker{};
    RECT m_navigation{};
    RECT m_previous_year{};
    RECT m_next_year{};
    RECT m_today_label{};
    HRGN m_left_arrow = nullptr;
    HRGN m_right_arrow = nullptr;
    CEditCalendar* m_edit = nullptr;
    CCalMonth m_month;
    HFONT m_font = nullptr;
    HFONT m_bold_font = nullptr;
    std::array<std::array<int, 4>, 3> m_picker_table{};
    std::array<std::string, 12> m_month_names;
    int m_selected_month = 0;
    int m_hot_month = 0;
    int m_picker_row_height = 0;
    int m_picker_column_width = 0;
};

class CEditCalendar : public CEditCustomSelection {
public:
    static constexpr UINT kCalendarId = 1100;

    CEditCalendar();
    ~CEditCalendar() override;

    void SetOwnerWindow(CWnd* owner) { m_owner = owner; }
    COleDateTime GetDate();
    void SetDate(const COleDateTime& date);
    CCalDateSelectorWnd* GetCalendar() const { return m_calendar.get(); }

    BOOL OnSelector() override;
    BOOL CommitText() override;
    void OnSelectorKey(UINT key, UINT repeat, UINT flags) override;
    virtual void OnCalendarClosed() {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void showDate();
    void notifyParent(WPARAM wparam);

    CWnd* m_owner = nullptr;
    std::unique_ptr<CCalDateSelectorWnd> m_calendar;
    COleDateTime m_date;
    BOOL m_large_fonts = FALSE;
    LCID m_lcid = 0;
    BOOL m_shown = FALSE;
};

}  // namespace pressroom
