/*
 * Builds the property sheet around one working copy of a page definition and hands the edited
 * values back to the caller. The constructor fills the controls data, then creates the preview and
 * the pages on top of it, so the objects depend on each other in that order and are taken down in
 * reverse. While the sheet runs, the pages change the working copy; the caller's values are
 * written when RunPrintPageSetupDialog sees IDOK and calls GetResults.
 */
#include "ui/page_setup_dialog.h"

#include "engine/module_state.h"
#include "platform/window/input.h"
#include "settings/print_settings_list.h"
#include "ui/page_setup_definition_page.h"
#include "ui/page_setup_layout_page.h"
#include "ui/print_dialog_runners.h"

namespace pressroom {
namespace {

constexpr int kApplyButton = 12321;

bool isOrganizer(DWORD code) {
    return code == makeAppCode('A', 'B', '9') || code == makeAppCode('A', 'C', '9') ||
           code == makeAppCode('A', 'D', '9') || code == makeAppCode('A', 'E', '9');
}

}  // namespace

// Four application codes share one template, two have their own, and any other code gets 30072.
// The definition page reaches its controls by the same ids whichever template is used.
UINT PageSetupDefinitionTemplate(DWORD applicationCode) {
    if (isOrganizer(applicationCode)) return 30103;
    if (applicationCode == makeAppCode('K', 'V', '9')) return 30102;
    if (applicationCode == makeAppCode('T', 'B', '9')) return 30091;
    return 30072;
}

CPrintPageSetupDialog::CPrintPageSetupDialog(
    const char* caption, const PageDefinitionRecord* record, CPrintUIInterface* ui,
    DWORD applicationCode, BOOL noLayoutPage, BOOL leftRightMarginsEnabled,
    BOOL topBottomMarginsEnabled, const PropertyPageArray* extraPages, CWnd* parent,
    INT pageSetupState, BOOL pairedPages, INT duplexChoice, UINT firstPage)
    : CPrintPropertySheet(caption, ui, extraPages, parent, firstPage) {
    // A null record starts from a default page definition. The copy keeps the caller's record
    // unchanged until GetResults.
    PageDefinitionRecord copy = record ? *record : MakePageDefinition(nullptr);
    RECT area{};
    // Asked directly here, without the definition page's worker, because the controls data needs
    // the area when it is initialised. If the call fails, the record's own area stays.
    if (ui->GetFormPrintableArea(std::string(recordName(copy.form)).c_str(), &area)) {
        copy.form.printableArea[0] = area.left;
        copy.form.printableArea[1] = area.top;
        copy.form.printableArea[2] = area.right;
        copy.form.printableArea[3] = area.bottom;
    }
    m_controls.InitFromPageDefinition(copy, pageSetupState, pairedPages, duplexChoice);
    // The preview keeps working on m_controls by pointer, and both pages receive the same two
    // objects, so a change made on one page is visible to the other.
    m_preview = std::make_unique<CPageSetupDlgPreviewDataSrc>(&m_controls);
    m_definition_page = std::make_unique<CPrintPageSetupDefinitionPage>(
        PageSetupDefinitionTemplate(applicationCode), ui, &m_controls, m_preview.get(),
        noLayoutPage, leftRightMarginsEnabled, topBottomMarginsEnabled);
    AddPage(m_definition_page.get());
    const bool has_layout = applicationCode == makeAppCode('S', 'R', '9') ||
                            applicationCode == makeAppCode('G', 'W', '9');
    // The layout page needs both the caller's consent and one of two application codes. Otherwise
    // m_layout_page stays null, and GetLayoutPage returns null.
    if (!noLayoutPage && has_layout) {
        m_layout_page = std::make_unique<CPrintPageSetupLayoutPage>(kPageSetupLayoutTemplate, ui,
                                                                    &m_controls, m_preview.get());
        AddPage(m_layout_page.get());
    }
}

// The preview lets go of its active frame first, then the pages go before the preview they point
// to. Destroying the definition page may block until its worker is idle. m_controls is a member,
// so it outlives this body and everything destroyed in it.
CPrintPageSetupDialog::~CPrintPageSetupDialog() {
    if (m_preview) m_preview->SetActiveFrame(nullptr);
    m_layout_page.reset();
    m_definition_page.reset();
    m_preview.reset();
}

INT_PTR CPrintPageSetupDialog::DoModal() {
    const INT_PTR result = CPrintPropertySheet::DoModal();
    // A result of 0 from the base sheet is reported as IDOK, so callers can test for that one
    // value. Other results, such as IDCANCEL, pass through unchanged.
    return result == 0 ? IDOK : result;
}

BOOL CPrintPageSetupDialog::OnInitDialog() {
    const BOOL result = CPrintPropertySheet::OnInitDialog();
    CWnd* ok = GetDlgItem(IDOK);
    CWnd* cancel = GetDlgItem(IDCANCEL);
    CWnd* apply = GetDlgItem(kApplyButton);
    if (ok && cancel && apply) {
        // Apply makes no sense for a sheet whose changes count only on OK: OK and Cancel move
        // into its place.
        RECT apply_rect{};
        // Both rectangles are read before any button moves, since OK takes the place that Cancel
        // leaves. They are converted to client coordinates because MoveWindow places a child
        // relative to its parent.
        RECT cancel_rect{};
        apply->GetWindowRect(&apply_rect);
        ScreenToClient(&apply_rect);
        cancel->GetWindowRect(&cancel_rect);
        ScreenToClient(&cancel_rect);
        apply->ShowWindow(SW_HIDE);
        // With an empty text the hidden button has no access key left.
        apply->SetWindowText("");
        ok->MoveWindow(cancel_rect, TRUE);
        cancel->MoveWindow(apply_rect, TRUE);
        ok->SetFocus();
        ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    }
    return result;
}

BOOL CPrintPageSetupDialog::PreTranslateMessage(MSG* message) {
    // Enter confirms the sheet wherever the focus is, so a focused button such as New does not
    // receive the key. Returning TRUE marks the message as handled.
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
        PressButton(PSBTN_OK);
        return TRUE;
    }
    return CPrintPropertySheet::PreTranslateMessage(message);
}

// Reads the working copy and not the windows, so it can be called after DoModal has returned. A
// null pointer skips that value.
void CPrintPageSetupDialog::GetResults(PageDefinitionRecord* out, INT* pageSetupState,
                                       BOOL* pairedPages, INT* duplexChoice) const {
    if (out) *out = m_controls.BuildPageDefinition();
    if (pageSetupState) *pageSetupState = m_controls.GetValue();
    if (pairedPages) *pairedPages = m_controls.IsFacingPages();
    if (duplexChoice) *duplexChoice = m_controls.GetArrangement();
}

INT RunPrintPageSetupDialog(const std::string& caption, CPrintUIInterface* ui, DWORD appCode,
                            BOOL leftRightMarginsEnabled, BOOL topBottomMarginsEnabled,
                            const PropertyPageArray* extraPages, CWnd* parent,
                            PageSetupValues& values) {
    // Declared before the sheet, so it is still in effect while the sheet is built, run and
    // destroyed.
    const ModuleWindowScope windows;
    CPrintPageSetupDialog sheet(caption.c_str(), &values.record, ui, appCode, FALSE,
                                leftRightMarginsEnabled, topBottomMarginsEnabled, extraPages,
                                parent, values.pageSetupState, values.pairedPages,
                                values.duplexChoice, 0);
    const INT result = static_cast<INT>(sheet.DoModal());
    // On any other result the caller's values stay as they were passed in.
    if (result == IDOK)
        sheet.GetResults(&values.record, &values.pageSetupState, &values.pairedPages,
                         &values.duplexChoice);
    return result;
}

}  // namespace pressroom
