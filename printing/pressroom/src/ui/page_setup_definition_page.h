#pragma once
// CPrintPageSetupDefinitionPage: the Page Setup sheet's first page. It lists the page
// definitions that can be chosen for the current printer, creates, edits and deletes them
// through the page definition dialog, and edits the chosen one's margins and orientation in the
// sheet's controls data.
//
// A form's printable area on the current printer can take time to learn, so a worker computes
// it while the list already shows the form; the page chooses the item again when the answer
// arrives, if it is still the focused item. The UI thread waits for the worker to be idle when
// the list loses the focus and before the page goes, so no answer outlives the page.
#include <condition_variable>
#include <mutex>
#include <string>

#include "engine/background_execution_manager.h"
#include "platform/ui/controls.h"
#include "platform/ui/image_list.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tooltip.h"
#include "ui/page_setup_property_page.h"

namespace pressroom {

// The worker's answer to the page: wparam is the list index whose area was computed.
inline constexpr UINT WM_PRINTABLE_AREA_KNOWN = WM_USER + 4;
inline constexpr const char* kShowPrinterFormsValue = "ShowPrinterForms";

class CPrintPageSetupDefinitionPage : public CPageSetupPropertyPage,
                                      public CBackgroundExecutionManager {
public:
    CPrintPageSetupDefinitionPage(UINT templateId, CPrintUIInterface* ui,
                                  CPageSetupDlgControlsData* controls,
                                  CPageSetupDlgPreviewDataSrc* source, BOOL noLayoutPage,
                                  BOOL leftRightMarginsEnabled, BOOL topBottomMarginsEnabled);
    ~CPrintPageSetupDefinitionPage() override;

    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    BOOL PreTranslateMessage(MSG* message) override;
    void UpdatePageControls() override;

    // 1 while only the current printer's page definitions show.
    BOOL ShowsPrinterFormsOnly() const { return m_printer_forms_only; }
    CListCtrl& GetList() { return m_list; }
    // Blocks until the worker has nothing left to do.
    void WaitUntilIdle();

protected:
    void DoWork() override;

    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnItemChanged(NMHDR* header, LRESULT* result);
    void OnListDoubleClick(NMHDR* header, LRESULT* result);
    void OnListKillFocus(NMHDR* header, LRESULT* result);
    void OnMarginChanged(UINT id);
    void OnEqualMargins();
    void OnMinimumMargins();
    void OnOrientation(UINT id);
    void OnPageSetupState(UINT id);
    void OnFilterChanged();
    void OnRestore();
    LRESULT OnAreaKnown(WPARAM wparam, LPARAM lparam);
    void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    BOOL editable() const;
    void fillList();
    void insertItem(const tagFORM& form, INT origin);
    std::string sizeText(const tagFORM& form) const;
    void selectByName(const std::string& name);
    void enableControls();
    void chooseItem(int index);
    void requestArea(const std::string& name, int index);
    void storeFilter();

    BOOL m_refreshing = TRUE;
    BOOL m_left_right_enabled;
    BOOL m_top_bottom_enabled;
    CButton m_restore;
    WSpinCtrl m_bottom;
    WSpinCtrl m_top;
    WSpinCtrl m_right;
    WSpinCtrl m_left;
    CListCtrl m_list;
    CButton m_new;
    CButton m_edit;
    CButton m_delete;
    CComboBox m_filter;
    CImageList m_images;
    CToolTipCtrl m_tips;
    BOOL m_no_layout_page;
    BOOL m_printer_forms_only = TRUE;
    std::mutex m_request_lock;
    HWND m_notify_window = nullptr;  // the page's window while it lives; under the lock
    std::string m_requested_name;
    BOOL m_request_pending = FALSE;
    int m_requested_item = -1;
    std::condition_variable m_idle_changed;
    bool m_idle = true;
    BOOL m_filter_stored = FALSE;
};

}  // namespace pressroom
