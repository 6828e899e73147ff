#pragma once
// CPrintMainPage: the first page of the Print sheet. Printer and named-setting choice, print
// range (thirteen kinds; each application's template shows its own), range texts, copies and
// collation, print to file. It follows the printer list and the printer's state as a sink of the
// printer manager, and tells the preview which page to show.
#include <iterator>
#include <string>

#include "platform/ui/control_classes.h"
#include "pressroom/widgetkit.h"
#include "ui/edit_calendar.h"
#include "ui/print_preview.h"
#include "ui/print_property_page.h"

namespace pressroom {

class CPrintMainDialog;

// Control ids of the main page.
enum PrintMainPageId : int {
    kMainPrinterCombo = 1168,
    kMainNamedSettingCombo = 1120,
    kMainDriverText = 1169,
    kMainStatusText = 1170,
    kMainPortText = 1171,
    kMainCommentText = 1172,
    kMainPropertiesButton = 1113,
    kMainPrintersFolderButton = 1114,
    kMainJobStatusButton = 1116,
    kMainNamedSettingsButton = 1166,
    kMainRangeText = 1253,
    kMainSelectionText = 1254,
    kMainSecondRangeText = 1052,
    kMainSlideCount = 1053,
    kMainCopies = 1118,
    kMainValue1 = 1286,
    kMainValue2 = 1284,
    kMainDate = 1280,
    kMainCollate = 1167,
    kMainOption = 1115,
    kMainPrintToFile = 1152,
    kMainDateCaption = 1293,
};

// The option buttons of print range kinds 1 to 13, in kind order.
inline constexpr int kRangeKindButtons[13] = {1249, 1250, 1251, 1252, 1107, 1281, 1285,
                                              1283, 1117, 1255, 1256, 1112, 1119};

// Print range kinds (the settings' RangeKind) that the pages treat apart; the kinds from 11 to
// 13 are the preview's kPrintWhatSlidesFirst to kPrintWhatSlidesLast.
inline constexpr INT kRangeKindFirst = 1;  // also the kind when no button is on
inline constexpr INT kRangeKindUncollated = 2;
inline constexpr INT kRangeKindPages = 3;  // the page-range text
inline constexpr INT kRangeKindSelection = 4;
inline constexpr INT kRangeKindOption5 = 5;
inline constexpr INT kRangeKindDatedFirst = 6;  // 6 to 8 name their date in the caption
inline constexpr INT kRangeKindDatedLast = 8;
inline constexpr INT kRangeKindSecondText = 10;  // 10 to 13 use the second range text
inline constexpr INT kRangeKindLast = static_cast<INT>(std::size(kRangeKindButtons));

constexpr int rangeKindButton(INT kind) { return kRangeKindButtons[kind - kRangeKindFirst]; }
inline constexpr INT kMaxCopiesShown = 9999;

class CPrintMainPage : public CPrintPropertyPage,
                       public IPrinterInfoUpdate,
                       public IPreviewPageSource {
    DECLARE_DYNAMIC(CPrintMainPage)
public:
    CPrintMainPage(CPrintMainDialog* sheet, CPrintUIInterface* ui, CPrintDlgPreviewDataSrc* preview,
                   INT defaultRange, UINT templateId);
    ~CPrintMainPage() override;

    void LoadFromSettings() override;
    void SaveToSettings() override;
    void UpdatePrinterInfo() override;

    HRESULT OnPrinterListChanged() override;
    HRESULT OnPrinterStatusChanged() override;
    void GetPreviewPageSetup(PrintPreviewSnapshot* record, PageDefinitionRecord* page) override;

    // The selected kind: the first option button on, 1 when none is.
    INT GetRangeKind() const;
    void SetRangeKind(INT kind);
    // Parses the range text of the selected kind into the facade's page ranges; on failure the
    // page shows itself with the text selected and says why (text 30052).
    BOOL ValidateRangeText();
    void UpdateControls();
    void RefreshNamedSettingState();
    BOOL IsPrintToFileChecked() const;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void fillPrinterCombo();
    void fillNamedSettingCombo(const char* name);
    void applyPrinterSelection();
    void applyNamedSettingChoice();
    void showCollatePictures();
    // A number field's value, `fallback` when the page's template has no such field.
    static INT numberOf(const WSpinCtrl& spin, INT fallback);
    void refreshPreview();
    // The page's combo box of that id, null when its template has none.
    CComboBox* combo(int id);

    CPrintDlgPreviewDataSrc* m_preview;
    INT m_default_range;
    CPrintMainDialog* m_sheet;
    std::string m_named_setting_text;
    std::string m_default_printer_entry;
    BOOL m_loading = FALSE;
    INT m_max_copies = 1;
    CEditCalendar m_date;
    CComboBox m_printer_combo;
    CComboBox m_named_combo;
    WSpinCtrl m_copies;
    WSpinCtrl m_value1;
    WSpinCtrl m_value2;
    WSpinCtrl m_slides;
};

}  // namespace pressroom
