#pragma once
// The Page Setup preview dialog: the mini preview of an A4 sheet, with check boxes that turn it
// to landscape, bind it at the left and show facing pages. Each change waits for the preview's
// next picture, so that scripts and pictures see it.
#include <memory>

#include "platform/resources/templates.h"
#include "skinkit/themed_dialog.h"
#include "ui/page_setup_preview.h"

namespace uiscript {

enum PageSetupPreviewId : int {
    kPreviewLandscape = 1301,
    kPreviewBinding = 1302,
    kPreviewFacing = 1303,
};

class PageSetupPreviewDialog : public VtrTheming::CThemedDialog {
public:
    PageSetupPreviewDialog();
    ~PageSetupPreviewDialog() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void applyChecks();
    // Refreshes the preview and pumps until its new picture is there (a few seconds at most).
    void refreshAndWait();

    platform::DialogTemplate m_template;
    pressroom::CPageSetupDlgControlsData m_data;
    pressroom::CPageSetupDlgPreviewFrame m_frame;
    std::unique_ptr<pressroom::CPageSetupDlgPreviewDataSrc> m_source;
};

}  // namespace uiscript
