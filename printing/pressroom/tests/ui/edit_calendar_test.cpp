// The date field's calendar: keyboard and picker navigation keep the focused day inside the month
// shown, names are cut by characters, and a typed date that does not parse leaves the date alone.
#include "ui/edit_calendar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/base/locale_info.h"
#include "platform/ui/controls.h"
#include "platform/window/input.h"
#include "platform/window/test_window.h"

namespace {

using pressroom::CCalDateSelectorWnd;
using pressroom::CEditCalendar;

COleDateTime date(int year, int month, int day) {
    COleDateTime d;
    d.SetDate(year, month, day);
    return d;
}

class Calendar : public testing::Test {
protected:
    Calendar() {
        platform::ui::ensureControlClasses();
        const HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 20,
                                          m_parent.hwnd(), nullptr, nullptr, nullptr);
        EXPECT_TRUE(m_edit.SubclassWindow(edit));
        m_edit.SetupSelector(0, 0, "Today", FALSE);
    }
    ~Calendar() override { platform::setLocaleSource(nullptr); }

    CCalDateSelectorWnd& open(const COleDateTime& start) {
        m_edit.SetDate(start);
        EXPECT_TRUE(m_edit.OnSelector());
        return *m_edit.GetCalendar();
    }
    static std::string shown(const CCalDateSelectorWnd& calendar) {
        const auto& grid = calendar.GetMonthGrid();
        return std::to_string(grid.GetMonth().GetYear()) + "-" +
               std::to_string(grid.GetMonth().GetMonth()) + "-" +
               std::to_string(grid.GetFocusDay());
    }

    window_testing::TestWindow m_parent{400, 400};
    CEditCalendar m_edit;
};

TEST_F(Calendar, KeysMoveTheFocusedDayWithinTheMonth) {
    struct Case {
        COleDateTime start;
        UINT key;
        const char* expected;  // year-month-focused day
    } const cases[] = {
        {date(2024, 12, 15), VK_PRIOR, "2025-1-15"},  // December to January of the next year
        {date(2024, 1, 31), VK_NEXT, "2023-12-31"},   // January to December of the year before
        {date(2024, 3, 31), VK_NEXT, "2024-2-29"},    // the last day of a shorter month
        {date(2023, 3, 31), VK_NEXT, "2023-2-28"},
        {date(2023, 5, 24), VK_DOWN, "2023-5-31"},
        {date(2023, 5, 25), VK_DOWN, "2023-5-4"},  // the topmost day of the column
        {date(2023, 5, 10), VK_UP, "2023-5-3"},
        {date(2023, 5, 3), VK_UP, "2023-5-31"},  // the lowest day of the column
        {date(2023, 5, 1), VK_LEFT, "2023-5-31"},
        {date(2023, 5, 31), VK_RIGHT, "2023-5-1"},
        {date(2023, 5, 31), VK_ESCAPE, "2023-5-31"},
    };
    for (const Case& c : cases) {
        CCalDateSelectorWnd& calendar = open(c.start);
        calendar.OnSelectorKey(c.key);
        EXPECT_EQ(shown(calendar), c.expected) << c.start.GetDay() << " key " << c.key;
        calendar.OnSelectorKey(VK_ESCAPE);
        EXPECT_FALSE(calendar.IsWindowVisible());
        EXPECT_FALSE(m_edit.GetSelector().IsOpen());
    }
}

// The calendar draws in a copy of its edit's font; an edit on the stock GUI font gives that.
TEST_F(Calendar, TakesACopyOfTheEditsFont) {
    const auto description = [](HFONT font) {
        LOGFONTA logical{};
        EXPECT_NE(GetObjectA(font, sizeof logical, &logical), 0);
        return std::string(logical.lfFaceName) + " " + std::to_string(logical.lfHeight) + " " +
               std::to_string(logical.lfWeight);
    };
    LOGFONTA wanted{};
    wanted.lfHeight = -19;
    wanted.lfWeight = FW_BOLD;
    std::snprintf(wanted.lfFaceName, sizeof wanted.lfFaceName, "%s", "Liberation Serif");
    const HFONT edit_font = CreateFontIndirectA(&wanted);
    ASSERT_NE(edit_font, nullptr);
    m_edit.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(edit_font), 0);
    const HFONT copy = open(date(2024, 5, 1)).GetCalendarFont();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, edit_font);
    EXPECT_EQ(description(copy), "Liberation Serif -19 700");

    CEditCalendar plain;
    const HWND edit = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 40, 120, 20,
                                      m_parent.hwnd(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(plain.SubclassWindow(edit));
    plain.SetupSelector(0, 0, "", FALSE);
    ASSERT_TRUE(plain.OnSelector());
    EXPECT_EQ(description(plain.GetCalendar()->GetCalendarFont()),
              description(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    m_edit.SendMessage(WM_SETFONT, 0, 0);
    DeleteObject(edit_font);
}

TEST_F(Calendar, PickerAndYearButtonsKeepTheDayInTheMonth) {
    CCalDateSelectorWnd& calendar = open(date(2023, 1, 31));
    // February in the picker: the second cell of its first row.
    RECT client{};
    calendar.GetClientRect(&client);
    ASSERT_EQ(client.right, 139);
    ASSERT_EQ(client.bottom, 197);
    calendar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(50, 135)));
    EXPECT_EQ(shown(calendar), "2023-2-28");
    EXPECT_EQ(calendar.GetSelectedMonth(), 2);
    calendar.OnSelectorKey(VK_ESCAPE);

    CCalDateSelectorWnd& again = open(date(2024, 2, 29));
    EXPECT_EQ(&again, &calendar);  // the window is kept between drops
    // The next-year button at the right of the bottom row.
    again.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(130, 188)));
    EXPECT_EQ(shown(again), "2025-2-28");
    again.SendMessage(WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(130, 188)));
    again.OnSelectorKey(VK_RETURN);
    EXPECT_FALSE(again.IsWindowVisible());
    EXPECT_EQ(m_edit.GetDate(), date(2025, 2, 28));
}

TEST_F(Calendar, ATypedDateThatDoesNotParseRestoresTheText) {
    m_edit.SetDate(date(2024, 6, 1));
    const std::string before = m_edit.windowText();
    m_edit.SetWindowText("31 Smarch");
    EXPECT_FALSE(m_edit.CommitText());
    EXPECT_EQ(m_edit.windowText(), before);
    EXPECT_EQ(m_edit.GetDate(), date(2024, 6, 1));
    m_edit.SetWindowText("2024-07-04");
    EXPECT_TRUE(m_edit.CommitText());
    EXPECT_EQ(m_edit.GetDate(), date(2024, 7, 4));
}

platform::LocaleFacts accentedLocale() {
    platform::LocaleFacts facts;
    facts.short_month_names = {"Jän", "Feb", "Mär", "Apr", "Mai", "Jun",
                               "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    facts.short_day_names = {"Ümo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    facts.first_weekday = 0;  // Monday
    facts.lcid = 0x0407;
    return facts;
}

TEST_F(Calendar, NamesAreCutByCharactersAndFollowTheLocale) {
    platform::setLocaleSource(accentedLocale);
    CCalDateSelectorWnd& calendar = open(date(2024, 1, 1));
    EXPECT_EQ(calendar.GetMonthNames()[0], "Jän");
    EXPECT_EQ(calendar.GetMonthNames()[2], "Mär");
    // Monday first; the first letter of a name is a whole character.
    EXPECT_EQ(calendar.GetMonthGrid().GetDayLetters(), "ÜDMDFSS");
    EXPECT_EQ(calendar.GetMonthGrid().GetFirstColumn(), 0);  // 1 January 2024 was a Monday
}

}  // namespace
