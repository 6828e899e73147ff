// The calendar dialog.
#include "calendar.h"

#include <cstdint>

#include "dialogs.h"
#include "platform/ui/controls.h"

namespace uiscript {

namespace {

// Builds a small dialog template in memory and turns its plain edit control into a date field once
// the window exists. The constructor fills m_template before handing its address to
// InitModalIndirect. OnInitDialog then attaches m_date to the edit, and only after that can it set
// up the selector, today's date and the focus.
platform::DialogItemTemplate item(std::uint32_t id, const char* class_name, const char* text,
                                  DWORD style, std::int32_t x, std::int32_t y, std::int32_t width) {
    return templateItem(id, class_name, text, style, x, y, width, 14);
}

platform::DialogTemplate calendarTemplate() {
    platform::DialogTemplate d;
    d.caption = "Calendar";
    d.style = WS_POPUP | WS_CAPTION | DS_CENTER;
    d.width = 190;
    d.height = 60;
    // The label stands directly before the edit because its mnemonic, Alt+D, moves the focus to
    // the next control that can take it.
    d.controls = {
        item(kCalendarLabel, "Static", "&Date:", SS_LEFT, 10, 10, 110),
        item(kCalendarDate, "Edit", "", ES_LEFT | WS_BORDER | WS_TABSTOP, 10, 22, 110),
        item(IDOK, "Button", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 130, 8, 50),
        item(IDCANCEL, "Button", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 130, 26, 50),
    };
    return d;
}

}  // namespace

CalendarDialog::CalendarDialog() : m_template(calendarTemplate()) {
    InitModalIndirect(&m_template);
}

BOOL CalendarDialog::OnInitDialog() {
    CThemedDialog::OnInitDialog();
    m_date.SubclassDlgItem(kCalendarDate, this);
    m_date.SetupSelector(0, 0, "Today", FALSE);
    m_date.SetDate(COleDateTime::GetCurrentTime());
    m_date.SetFocus();
    return FALSE;  // the focus is set
}

}  // namespace uiscript
