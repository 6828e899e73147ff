// The base of the Page Setup pages: the shared controls data and the page's preview frame.
#include "ui/page_setup_property_page.h"

#include "platform/ui/cdc.h"
#include "platform/window/system_metrics.h"
#include "ui/plug_in_routing.h"

namespace pressroom {

IMPLEMENT_DYNAMIC(CPageSetupPropertyPage, CSpinCtrlPropertyPage)

BEGIN_MESSAGE_MAP(CPageSetupPropertyPage, CSpinCtrlPropertyPage)
ON_WM_PAINT()
ON_MESSAGE(WM_MINI_PREVIEW, OnPreviewNotify)
END_MESSAGE_MAP()

CPageSetupPropertyPage::CPageSetupPropertyPage(UINT templateId, CPrintUIInterface* ui,
                                               CPageSetupDlgControlsData* controls,
                                               CPageSetupDlgPreviewDataSrc* source)
    : CSpinCtrlPropertyPage(templateId),
      CPrintUIInterfaceProvider(ui),
      CDialogUnits(ui != nullptr ? ui->GetUnit() : 0),
      m_controls(controls),
      m_source(source) {
    // The frame is tied to the source here; OnSetActive and OnKillActive only decide whether it is
    // the one the source treats as active.
    m_frame.SetDataSource(source);
}

BOOL CPageSetupPropertyPage::OnInitDialog() {
    CSpinCtrlPropertyPage::OnInitDialog();
    // A template without the placeholder still opens; its frame is simply not initialised.
    if (CWnd* placeholder = GetDlgItem(kPreviewPlaceholderId)) {
        RECT outer{};
        placeholder->GetWindowRect(&outer);
        // GetWindowRect reports screen coordinates, while the frame is placed within this page.
        ScreenToClient(&outer);
        // The inner area is smaller on all four sides by half the height of a horizontal scroll
        // bar: a height of 17 gives an inset of 8.
        const int inset = GetSystemMetrics(SM_CYHSCROLL) / 2;
        const RECT inner{outer.left + inset, outer.top + inset, outer.right - inset,
                         outer.bottom - inset};
        m_frame.Init(this, outer, inner);
    }
    return TRUE;
}

void CPageSetupPropertyPage::OnPaint() {
    // Constructing CPaintDC also validates the update region; without it Windows would keep
    // sending WM_PAINT.
    CPaintDC dc(this);
    m_frame.Paint(&dc);
}

LRESULT CPageSetupPropertyPage::OnPreviewNotify(WPARAM wparam, LPARAM lparam) {
    return m_frame.OnNotify(wparam, lparam);
}

BOOL CPageSetupPropertyPage::OnSetActive() {
    // The frame must be active before the controls are updated, because an override of
    // UpdatePageControls may itself refresh the preview.
    if (m_source != nullptr) m_source->SetActiveFrame(&m_frame);
    UpdatePageControls();
    if (m_source != nullptr) m_source->Refresh();
    return CSpinCtrlPropertyPage::OnSetActive();
}

BOOL CPageSetupPropertyPage::OnKillActive() {
    // From here a refresh no longer targets the frame of the page being left.
    if (m_source != nullptr) m_source->SetActiveFrame(nullptr);
    return CSpinCtrlPropertyPage::OnKillActive();
}

BOOL CPageSetupPropertyPage::OnApply() {
    m_applied = TRUE;
    return CSpinCtrlPropertyPage::OnApply();
}

LRESULT CPageSetupPropertyPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    const int help_id = static_cast<int>(templateId());
    // The router calls ClientWindowProc as its inner step, which offers the message to the
    // plug-ins' window procedure before the base class. The help plug-in, keyed by the template
    // ID, is created only on the first message.
    return RoutePlugInMessage(
        *this, *this, m_plugins, "CPageSetupPropertyPage",
        [help_id]() -> WWndPlugIn* { return new WPlugInHelp(help_id); }, message, wparam, lparam,
        [&] { return ClientWindowProc(message, wparam, lparam); });
}

LRESULT CPageSetupPropertyPage::ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RunClientWindowProc(*this, *this, message, wparam, lparam, [&] {
        return CSpinCtrlPropertyPage::WindowProc(message, wparam, lparam);
    });
}

}  // namespace pressroom
