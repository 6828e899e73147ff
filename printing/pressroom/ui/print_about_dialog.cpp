// pressroom's about box.
#include "pressroom/print_about_dialog.h"

#include "platform/ui/dialog_class.h"

namespace pressroom {

// Backs an about box built on CPrintBaseDialog: the constructor hands the base its template, data
// exchange ties two text controls to members, and returning TRUE from initialization leaves the
// first focus to the system.
IMPLEMENT_DYNAMIC(CPrintAboutDialog, CPrintBaseDialog)

CPrintAboutDialog::CPrintAboutDialog(CWnd* parent)
    : CPrintBaseDialog(kAboutDialogTemplate, parent) {}

void CPrintAboutDialog::DoDataExchange(CDataExchange* exchange) {
    CPrintBaseDialog::DoDataExchange(exchange);
    DDX_Control(exchange, kAboutTextFirst, m_first_text);
    DDX_Control(exchange, kAboutTextSecond, m_second_text);
}

BOOL CPrintAboutDialog::OnInitDialog() {
    CPrintBaseDialog::OnInitDialog();
    return TRUE;
}

}  // namespace pressroom
