#pragma once
// CPrintAdvancedPage: the less common print settings of the Print sheet. Output options as check
// boxes and lists, four page-range fields with remembered entries, and printing to a file with a
// remembered list of file names and a browse button (the outside file dialog).
#include <string>

#include "platform/ui/control_classes.h"
#include "ui/broker_file_dialog.h"
#include "ui/file_dialog_manager.h"
#include "ui/history_combo_box.h"
#include "ui/print_property_page.h"

namespace pressroom {

class CPrintMainDialog;

enum PrintAdvancedPageId : int {
    kAdvancedPageRange = 1051,
    kAdvancedSecondaryRange = 1052,
    kAdvancedChapterRange = 1053,
    kAdvancedVolumeRange = 1054,
    kAdvancedPrintToFile = 1173,
    kAdvancedFileName = 1174,
    kAdvancedBrowse = 1175,
    kAdvancedPaperFeed = 1153,
    kAdvancedThreeValued = 1277,
    kAdvancedTwoValuedA = 1291,
    kAdvancedTwoValuedB = 1292,
    kAdvancedColour = 1093,
    kAdvancedMaster = 1097,
    kAdvancedCoupledA = 1278,
    kAdvancedCoupledB = 1279,
};

class CPrintAdvancedPage : public CPrintPropertyPage {
    DECLARE_DYNAMIC(CPrintAdvancedPage)
public:
    CPrintAdvancedPage(CPrintMainDialog* sheet, CPrintUIInterface* ui, UINT templateId);
    ~CPrintAdvancedPage() override;

    void LoadFromSettings() override;
    void SaveToSettings() override;
    // The printer changed: options that need its colours or graphics mode, and its paper feed.
    void UpdatePrinterInfo() override;

    // Checks print to file, updates the enabled states and focuses the file name.
    void SetPrintToFile();
    BOOL IsPrintToFile() const;
    // The outside file dialog the browse button shows: the component reached through the object
    // broker unless another binding is given; with none the button stays disabled.
    void SetFileDialogBinding(CFileDialogBinding* binding) { m_binding = binding; }
    void UpdateEnabledStates();

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void browse();
    void onColourClicked();
    // The selected entry's text, else the edit text.
    std::string comboText(int id);
    // The page's combo box of that id, null when its template has none.
    CComboBox* combo(int id);
    void saveHistories();
    std::string settingsFolder() const;
    bool moreThanTwoColours() const;
    bool graphicsModeKnown() const;

    CPrintMainDialog* m_sheet;
    BOOL m_colour_value = TRUE;
    BOOL m_ranges_edited = FALSE;
    CHistoryComboBox m_ranges[4];
    CHistoryComboBox m_files;
    CBrokerFileDialogBinding m_broker;
    CFileDialogBinding* m_binding = &m_broker;
    CComboBox m_feed;
    CComboBox m_three;
    CComboBox m_two[2];
    HICON m_browse_icon = nullptr;  // on the browse button, freed with the page
};

}  // namespace pressroom
