#include "app/spoolhost_app.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icons.h"

namespace spoolhost {

namespace {
constexpr int kControlMessage = 1008;
constexpr int kControlDontShow = 1009;
constexpr int kControlIcon = 1011;
}  // namespace

BEGIN_MESSAGE_MAP(CErrorMessageBox, CDialog)
ON_BN_CLICKED(kControlDontShow, OnDontShowClicked)
END_MESSAGE_MAP()

CErrorMessageBox::CErrorMessageBox(std::string caption, std::string message, CWnd* parent)
    : CDialog(kTemplateErrorBox, parent),
      m_caption(std::move(caption)),
      m_message(std::move(message)) {}

BOOL CErrorMessageBox::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    SetDlgItemText(kControlMessage, m_message.c_str());
    SendDlgItemMessageA(m_hWnd, kControlIcon, STM_SETICON,
                        reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_EXCLAMATION)), 0);
    // Centred on its owner, or on the work area without one.
    RECT owner{};
    const HWND parent = ::GetParent(m_hWnd);
    if (parent == nullptr || !::GetWindowRect(parent, &owner))
        ::GetWindowRect(GetDesktopWindow(), &owner);
    RECT own{};
    ::GetWindowRect(m_hWnd, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    ::MoveWindow(m_hWnd, (owner.left + owner.right - width) / 2,
                 (owner.top + owner.bottom - height) / 2, width, height, FALSE);
    return TRUE;
}

// Kept as the box changes: the dialog's controls may be gone by the time the dialog hears of its
// own end.
void CErrorMessageBox::OnDontShowClicked() {
    m_dont_show_again = IsDlgButtonChecked(kControlDontShow) == BST_CHECKED ? 1 : 0;
}

}  // namespace spoolhost
