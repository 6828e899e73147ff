#pragma once
// CPrintPageSetupDialog: the Page Setup sheet. It edits one document's page definition (paper,
// orientation, margins, binding, the grid of logical pages) and the document's duplex choice.
// The sheet owns the one working copy, the controls data, which its pages and the preview share:
// pages never talk to each other, they change the controls data and refresh from it.
#include <memory>

#include "platform/base/types.h"
#include "printing/form_records.h"
#include "ui/page_setup_controls_data.h"
#include "ui/page_setup_preview.h"
#include "ui/print_property_page.h"

namespace pressroom {

class CPrintPageSetupDefinitionPage;
class CPrintPageSetupLayoutPage;

// The definition page's template for an application.
UINT PageSetupDefinitionTemplate(DWORD applicationCode);
inline constexpr UINT kPageSetupLayoutTemplate = 30076;

class CPrintPageSetupDialog : public CPrintPropertySheet {
public:
    CPrintPageSetupDialog(const char* caption, const PageDefinitionRecord* record,
                          CPrintUIInterface* ui, DWORD applicationCode, BOOL noLayoutPage,
                          BOOL leftRightMarginsEnabled, BOOL topBottomMarginsEnabled,
                          const PropertyPageArray* extraPages, CWnd* parent, INT pageSetupState,
                          BOOL pairedPages, INT duplexChoice, UINT firstPage);
    ~CPrintPageSetupDialog() override;

    // IDOK or IDCANCEL.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void GetResults(PageDefinitionRecord* out, INT* pageSetupState, BOOL* pairedPages,
                    INT* duplexChoice) const;

    CPageSetupDlgControlsData& GetControlsData() { return m_controls; }
    CPrintPageSetupDefinitionPage* GetDefinitionPage() const { return m_definition_page.get(); }
    CPrintPageSetupLayoutPage* GetLayoutPage() const { return m_layout_page.get(); }

private:
    CPageSetupDlgControlsData m_controls;
    std::unique_ptr<CPageSetupDlgPreviewDataSrc> m_preview;
    std::unique_ptr<CPrintPageSetupDefinitionPage> m_definition_page;
    std::unique_ptr<CPrintPageSetupLayoutPage> m_layout_page;
};

}  // namespace pressroom
