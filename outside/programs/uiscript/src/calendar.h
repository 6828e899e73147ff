#pragma once
// The calendar dialog: a themed dialog with pressroom's date field, whose selector drops down
// the month calendar (F4 or a click on its button).
#include "platform/resources/templates.h"
#include "skinkit/themed_dialog.h"
#include "ui/edit_calendar.h"

namespace uiscript {

enum CalendarId : int {
    kCalendarDate = 1201,  // the date field
    kCalendarLabel = 1202,
};

class CalendarDialog : public VtrTheming::CThemedDialog {
public:
    CalendarDialog();

protected:
    BOOL OnInitDialog() override;

private:
    platform::DialogTemplate m_template;
    pressroom::CEditCalendar m_date;
};

}  // namespace uiscript
