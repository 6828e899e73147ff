// The bases of the Print and Page Setup pages and sheets.
#include "ui/print_property_page.h"

#include "platform/window/window.h"
#include "ui/plug_in_routing.h"
#include "ui/spin_commit.h"

namespace pressroom {

using VtrTheming::CThemedPropertySheet;

namespace {

// The property sheet's tab control.
constexpr int kSheetTabControlId = 0x3020;

}  // namespace

IMPLEMENT_DYNAMIC(CSpinCtrlPropertyPage, CPropertyPage)

CSpinCtrlPropertyPage::CSpinCtrlPropertyPage(UINT templateId) : CPropertyPage(templateId) {}

BOOL CSpinCtrlPropertyPage::OnApply() {
    // The commit has to come before the base class applies, or the page would be applied with the
    // spin field's previous value.
    CommitFocusedSpin(*this);
    return CPropertyPage::OnApply();
}

IMPLEMENT_DYNAMIC(CPrintPropertyPage, CSpinCtrlPropertyPage)

BEGIN_MESSAGE_MAP(CPrintPropertyPage, CSpinCtrlPropertyPage)
ON_MESSAGE(WM_PRINT_LOAD, OnLoadMessage)
ON_MESSAGE(WM_PRINT_STORE, OnStoreMessage)
ON_MESSAGE(WM_SHOWWINDOW, OnShowWindowMessage)
END_MESSAGE_MAP()

CPrintPropertyPage::CPrintPropertyPage(UINT templateId, CPrintUIInterface* ui)
    : CPrintUIInterfaceProvider(ui),
      CSpinCtrlPropertyPage(templateId),
      CDialogUnits(ui != nullptr ? ui->GetUnit() : 0),
      m_template_id(templateId) {}

// The load is posted, not sent, so it runs from the message loop after initialisation has
// returned. Until then IsInitialised is true while IsLoaded is still false.
BOOL CPrintPropertyPage::OnInitDialog() {
    CSpinCtrlPropertyPage::OnInitDialog();
    m_unapplied = TRUE;
    PostMessage(WM_PRINT_LOAD);
    m_initialised = TRUE;
    return TRUE;
}

LRESULT CPrintPropertyPage::OnLoadMessage(WPARAM, LPARAM) {
    LoadFromSettings();
    // Set after the controls are filled but before UpdatePrinterInfo, so a store request that
    // arrives during that call is carried out.
    m_loaded = TRUE;
    UpdatePrinterInfo();
    return 1;
}

LRESULT CPrintPropertyPage::OnStoreMessage(WPARAM, LPARAM) {
    // Before the first load the controls do not yet show the settings, and storing them would
    // overwrite the document's values. The message still answers 1.
    if (m_loaded) SaveToSettings();
    return 1;
}

// Marks the page modified when it is hidden as well as when it is shown, because the message's
// parameters are not looked at.
LRESULT CPrintPropertyPage::OnShowWindowMessage(WPARAM, LPARAM) {
    const LRESULT result = Default();
    SetModified(TRUE);
    return result;
}

BOOL CPrintPropertyPage::OnApply() {
    m_unapplied = FALSE;
    CWnd* parent = GetParent();
    // Numbers from WM_USER up have a meaning private to each window class, so the message goes
    // only to a parent known to be a CPrintPropertySheet. It is posted, which lets the base
    // class's apply start before the sheet handles it.
    if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CPrintPropertySheet)))
        parent->PostMessage(WM_PRINT_APPLIED);
    return CSpinCtrlPropertyPage::OnApply();
}

void CPrintPropertyPage::RememberFocus() { m_focus = ::GetFocus(); }

void CPrintPropertyPage::RestoreFocus() {
    if (::GetFocus() != nullptr) return;
    // The remembered window may have been destroyed since, hence the IsWindow test. With controls
    // A, B and C and B remembered but disabled, C is tried next; if C is disabled too, A is not
    // tried.
    HWND start = m_focus != nullptr && IsWindow(m_focus) ? m_focus : ::GetWindow(m_hWnd, GW_CHILD);
    for (HWND control = start; control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
        if (::IsWindowEnabled(control)) {
            ::SetFocus(control);
            m_focus = control;
            return;
        }
    }
    // No enabled control was found. Forgetting the old one makes the next call start at the first
    // child.
    m_focus = nullptr;
}

// Messages go to the plug-in router first. It is given a factory for the help plug-in, keyed by
// the page's template id, and a way to hand the message on to ClientWindowProc.
LRESULT CPrintPropertyPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const int help_id = static_cast<int>(m_template_id);
    return RoutePlugInMessage(
        *this, *this, m_plugins, "CPrintPropertyPage",
        [help_id]() -> WWndPlugIn* { return new WPlugInHelp(help_id); }, message, wparam, lparam,
        [&] { return ClientWindowProc(message, wparam, lparam); });
}

LRESULT CPrintPropertyPage::ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RunClientWindowProc(*this, *this, message, wparam, lparam, [&] {
        // The base class is named explicitly; a plain WindowProc call would be virtual and lead
        // back into the router without end.
        return CSpinCtrlPropertyPage::WindowProc(message, wparam, lparam);
    });
}

IMPLEMENT_DYNAMIC(CPrintPropertySheet, CThemedPropertySheet)

BEGIN_MESSAGE_MAP(CPrintPropertySheet, VtrTheming::CThemedPropertySheet)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMessage)
END_MESSAGE_MAP()

CPrintPropertySheet::CPrintPropertySheet(const char* caption, CPrintUIInterface* ui,
                                         const PropertyPageArray* extraPages, CWnd* parent,
                                         UINT firstPage)
    : VtrTheming::CThemedPropertySheet(caption, parent, firstPage),
      m_ui(ui),
      m_extra_pages(extraPages) {}

INT_PTR CPrintPropertySheet::DoModal() {
    // Pages can only be added here while the sheet has no window. The index test skips null
    // entries' neighbours already in the sheet, so running the same sheet again does not add a
    // page twice.
    if (m_extra_pages != nullptr && m_hWnd == nullptr)
        for (CPropertyPage* page : *m_extra_pages)
            if (page != nullptr && GetPageIndex(page) < 0) AddPage(page);
    return VtrTheming::CThemedPropertySheet::DoModal();
}

BOOL CPrintPropertySheet::OnInitDialog() {
    const BOOL result = VtrTheming::CThemedPropertySheet::OnInitDialog();
    if (HWND tab = ::GetDlgItem(m_hWnd, kSheetTabControlId)) SubclassThemedTabCtrl(tab);
    return result;
}

int CPrintPropertySheet::GetHelpValue() const {
    const CPropertyPage* first = GetPageCount() > 0 ? GetPage(0) : nullptr;
    return first != nullptr ? static_cast<int>(first->templateId()) : 0;
}

LRESULT CPrintPropertySheet::OnContextMenuMessage(WPARAM, LPARAM lparam) {
    // The coordinates are signed 16-bit screen values. On a monitor left of the primary one, x =
    // -100 arrives as 65436, and the cast to short turns it back into -100.
    const CPoint point(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
    // A non-zero answer means the help was shown, so the default handling is skipped.
    if (WPlugInSheetHelp::ShowSheetWhatsThis(this, point) != 0) return 0;
    return Default();
}

LRESULT CPrintPropertySheet::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RoutePlugInMessage(
        *this, *this, m_plugins, "CPrintPropertySheet",
        [this]() -> WWndPlugIn* { return new WPlugInSheetHelp(GetHelpValue()); }, message, wparam,
        lparam, [&] { return ClientWindowProc(message, wparam, lparam); });
}

LRESULT CPrintPropertySheet::ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RunClientWindowProc(*this, *this, message, wparam, lparam, [&] {
        return VtrTheming::CThemedPropertySheet::WindowProc(message, wparam, lparam);
    });
}

}  // namespace pressroom
