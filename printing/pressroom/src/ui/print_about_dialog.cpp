// pressroom's about box.
#include "ui/print_about_dialog.h"

#include "platform/ui/dialog_class.h"
#include "platform/ui/icons.h"

namespace pressroom {

// Shows the about box, whose texts come from the dialog template while its icons are loaded at
// start. OnInitDialog lets the base class set up first, then fetches both icons and hands each one
// that loaded to the window.
IMPLEMENT_DYNAMIC(CPrintAboutDialog, CPrintBaseDialog)

CPrintAboutDialog::CPrintAboutDialog(CWnd* parent)
    : CPrintBaseDialog(kAboutDialogTemplate, parent) {}

void CPrintAboutDialog::DoDataExchange(CDataExchange* exchange) {
    CPrintBaseDialog::DoDataExchange(exchange);
    DDX_Control(exchange, kAboutTextFirst, m_first_text);
    DDX_Control(exchange, kAboutTextSecond, m_second_text);
}

CPrintAboutDialog::~CPrintAboutDialog() {
    if (m_small_icon) DestroyIcon(m_small_icon);
    if (m_large_icon) DestroyIcon(m_large_icon);
}

BOOL CPrintAboutDialog::OnInitDialog() {
    CPrintBaseDialog::OnInitDialog();
    // The language bundle holds the pictures; a missing one leaves the window without.
    m_small_icon = LoadIconA(HelpResourceHandle(), MAKEINTRESOURCEA(kIconSmall));
    m_large_icon = LoadIconA(HelpResourceHandle(), MAKEINTRESOURCEA(kIconLarge));
    // WM_SETICON with a null handle would remove the window's icon, so nothing is sent for a
    // picture that failed to load.
    if (m_small_icon) SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_small_icon));
    if (m_large_icon) SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_large_icon));
    return TRUE;
}

}  // namespace pressroom
