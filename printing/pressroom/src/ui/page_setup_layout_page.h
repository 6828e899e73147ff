#pragma once
// CPrintPageSetupLayoutPage: the Page Setup sheet's second page (word processor and spreadsheet
// only): the duplex choice, the binding edge and width, the grid of logical pages and the
// paired-pages flag, all in the sheet's controls data. After each change it shows the controls
// data again, so the user sees the data's clamping rules.
#include "platform/ui/control_classes.h"
#include "platform/ui/controls.h"
#include "ui/page_setup_property_page.h"

namespace pressroom {

class CPrintPageSetupLayoutPage : public CPageSetupPropertyPage {
public:
    CPrintPageSetupLayoutPage(UINT templateId, CPrintUIInterface* ui,
                              CPageSetupDlgControlsData* controls,
                              CPageSetupDlgPreviewDataSrc* source);
    ~CPrintPageSetupLayoutPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void UpdatePageControls() override;

protected:
    void OnColumnsOrRows(UINT id);
    void OnBindingWidth(UINT id);
    void OnOneSidedEdge(UINT id);
    void OnTwoSidedEdge(UINT id);
    void OnDuplexChoice(UINT id);
    void OnPairedPages();

    DECLARE_MESSAGE_MAP()

private:
    void enableControls();

    WSpinCtrl m_two_sided_width;
    CButton m_paired_pages;
    WSpinCtrl m_rows;
    WSpinCtrl m_columns;
    WSpinCtrl m_one_sided_width;
    BOOL m_refreshing = TRUE;
};

}  // namespace pressroom
