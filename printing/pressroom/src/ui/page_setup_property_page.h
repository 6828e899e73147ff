#pragma once
// CPageSetupPropertyPage: the base of the Page Setup sheet's pages. It shares the sheet's
// controls data and preview data source (neither owned) and holds the page's own preview frame,
// laid over the placeholder control 1268; the frame is the source's active frame only while its
// page is active.
#include "platform/base/types.h"
#include "pressroom/widgetkit.h"
#include "ui/dialog_units.h"
#include "ui/page_setup_controls_data.h"
#include "ui/page_setup_preview.h"
#include "ui/print_property_page.h"

namespace pressroom {

// The control whose place the page's preview takes.
inline constexpr int kPreviewPlaceholderId = 1268;

class CPageSetupPropertyPage : public CSpinCtrlPropertyPage,
                               public CPrintUIInterfaceProvider,
                               public WWndPlugInClient,
                               public CDialogUnits {
    DECLARE_DYNAMIC(CPageSetupPropertyPage)
public:
    CPageSetupPropertyPage(UINT templateId, CPrintUIInterface* ui,
                           CPageSetupDlgControlsData* controls,
                           CPageSetupDlgPreviewDataSrc* source);

    // Shows the shared controls data in the page's own controls.
    virtual void UpdatePageControls() = 0;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnApply() override;
    BOOL IsApplied() const { return m_applied; }

    CPageSetupDlgControlsData* GetControlsData() const { return m_controls; }
    CPageSetupDlgPreviewDataSrc* GetPreviewDataSource() const { return m_source; }
    CPageSetupDlgPreviewFrame& GetPreviewFrame() { return m_frame; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    LRESULT ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnPaint();
    LRESULT OnPreviewNotify(WPARAM wparam, LPARAM lparam);

    DECLARE_MESSAGE_MAP()

private:
    CPageSetupDlgControlsData* m_controls;
    CPageSetupDlgPreviewDataSrc* m_source;
    WPLGINData m_plugins;
    BOOL m_applied = FALSE;
    CPageSetupDlgPreviewFrame m_frame;
};

}  // namespace pressroom
