// Dialog objects: made from templates, attached before OnInitDialog, OK and Cancel.
#include "platform/ui/dialog_class.h"

#include <charconv>
#include <string>

#include "platform/base/text.h"
#include "platform/ui/win_app.h"
#include "platform/window/message_box.h"

// Ties a C++ object to a dialog window. Create, CreateIndirect and DoModal pass `this` as the
// creation parameter, and flarionDialogProcedure uses it at WM_INITDIALOG to attach the object and
// call OnInitDialog. All three refuse an object that already has a window. OK and Cancel arrive
// through the message map and finish with EndDialog.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

namespace {

// A template named by an id in the pointer (MAKEINTRESOURCE) or by "#<id>"; 0 for anything else.
UINT templateIdOf(const WCHAR* name) {
    const auto value = reinterpret_cast<std::uintptr_t>(name);
    // Values this small are ids, not addresses, and must not be read as text. A null name ends
    // here as 0.
    if (value < 0x10000) return static_cast<UINT>(value);
    const std::string text = platform::utf16ToUtf8(name);
    UINT id = 0;
    if (text.size() < 2 || text[0] != '#') return 0;
    // The digits must run to the end: "#102" gives 102, "#102x" gives 0.
    const auto parsed = std::from_chars(text.data() + 1, text.data() + text.size(), id);
    return parsed.ec == std::errc{} && parsed.ptr == text.data() + text.size() ? id : 0;
}

}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT template_id, CWnd* parent) : m_nIDHelp(template_id), m_pParentWnd(parent) {}

CDialog::CDialog(const WCHAR* template_name, CWnd* parent)
    : m_nIDHelp(templateIdOf(template_name)), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// Puts the id back into pointer form, keeping its low 16 bits, which is how CreateDialogParamA
// expects it.
const char* CDialog::templateName() const { return MAKEINTRESOURCEA(static_cast<WORD>(m_nIDHelp)); }

INT_PTR flarionDialogProcedure(HWND hwnd, UINT message, WPARAM, LPARAM lparam) {
    // FALSE leaves the message to DefDlgProcA's defaults.
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lparam);
    // Attaching comes first so that an OnInitDialog override can already use its window and
    // controls.
    if (dialog == nullptr || !dialog->SubclassWindow(hwnd)) return TRUE;
    return dialog->OnInitDialog();
}

BOOL CDialog::InitModalIndirect(const platform::DialogTemplate* dialog, CWnd* parent) {
    if (dialog == nullptr) return FALSE;
    // Only the pointer is kept, so the template must stay alive until DoModal has used it.
    m_lpDialogTemplate = dialog;
    // A null parent keeps the one given to the constructor.
    if (parent != nullptr) m_pParentWnd = parent;
    return TRUE;
}

BOOL CDialog::CreateIndirect(const platform::DialogTemplate* dialog, CWnd* parent) {
    if (m_hWnd != nullptr || !InitModalIndirect(dialog, parent)) return FALSE;
    if (m_pParentWnd == nullptr) m_pParentWnd = AfxGetMainWnd();
    const HWND hwnd = CreateDialogIndirectParamA(
        m_hResource, dialog, m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr, flarionDialogProcedure,
        reinterpret_cast<LPARAM>(this));
    // Creation counts as a success only if WM_INITDIALOG attached this object to the new window.
    return hwnd != nullptr && hwnd == m_hWnd ? TRUE : FALSE;
}

// Returns -1 when the object already has a window or has no template. A template set by
// InitModalIndirect wins over the id.
INT_PTR CDialog::DoModal() {
    if (m_hWnd != nullptr) return -1;
    const HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
    if (m_lpDialogTemplate != nullptr)
        return DialogBoxIndirectParamA(m_hResource, m_lpDialogTemplate, owner,
                                       flarionDialogProcedure, reinterpret_cast<LPARAM>(this));
    if (m_nIDHelp == 0) return -1;
    return DialogBoxParamA(m_hResource, templateName(), owner, flarionDialogProcedure,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
    if (m_hWnd != nullptr) return FALSE;
    // The id replaces the constructor's and stays for later calls.
    m_nIDHelp = template_id;
    if (parent != nullptr) m_pParentWnd = parent;
    if (m_pParentWnd == nullptr) m_pParentWnd = AfxGetMainWnd();
    const HWND hwnd = CreateDialogParamA(m_hResource, templateName(),
                                         m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr,
                                         flarionDialogProcedure, reinterpret_cast<LPARAM>(this));
    return hwnd != nullptr && hwnd == m_hWnd ? TRUE : FALSE;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog() {
    // Moves the members' values into the controls before the dialog is seen.
    UpdateData(FALSE);
    // TRUE lets creation put the focus on the first tab stop; an override that sets the focus
    // itself returns FALSE.
    return TRUE;
}

void CDialog::OnOK() {
    // The controls are read back first; if that fails, the dialog stays open for a correction.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

// Ends without reading the controls, so the members keep their values.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
