// The Print sheet's advanced page.
#include "ui/print_advanced_page.h"

#include <string>
#include <utility>

#include "engine/texts.h"
#include "platform/ui/icons.h"
#include "settings/print_settings.h"
#include "ui/print_base_dialog.h"
#include "ui/print_main_dialog.h"
#include "ui/print_main_page.h"

namespace pressroom {

// Moves print options between the page's controls and the document settings: OnSetActive loads
// them, OnKillActive saves them, and UpdateEnabledStates keeps dependent controls consistent in
// between. OnInitDialog attaches only the lists that the dialog template has, and combo() gives
// null for the rest. The colour choice lives in m_colour_value rather than in its check box, so a
// printer without colours can show the box clear without losing the choice. Remembered ranges and
// file names travel separately, from the registry in OnInitDialog and back to it on WM_DESTROY.
IMPLEMENT_DYNAMIC(CPrintAdvancedPage, CPrintPropertyPage)

namespace {

constexpr int kRangeFieldLimit = 80;
constexpr int kHistorySize = 4;
// Shares its index with m_ranges and with the id array in OnInitDialog, so the order must stay
// page, secondary, chapter, volume. Swapping two names would load one field's history into
// another.
constexpr const char* kRangeHistories[4] = {"PagesHistory\\", "SecondaryPagesHistory\\",
                                            "ChaptersHistory\\", "VolumesHistory\\"};
constexpr const char* kFileHistory = "FileOnDiskHistory\\";
constexpr const char* kFileDialogKey = "OpenDialogPersistent\\";
constexpr std::uint32_t kDefaultRanges[3] = {20035, 20036, 20037};
// The position in this list is the paper feed code itself: UpdatePrinterInfo selects the entry
// numbered GetPaperFeedCode(), and OnCommand stores the selected index back. Entry 1 must
// therefore stay the text for code 1.
constexpr std::uint32_t kPaperFeedTexts[3] = {1608, 1609, 1610};
// The entries of the three-valued list and of the two-valued lists: a list without entries
// cannot select its stored value and would store 0 in its place.
constexpr std::uint32_t kThreeValuedTexts[3] = {30700, 30701, 30702};
constexpr std::uint32_t kTwoValuedTexts[2] = {30703, 30704};
constexpr DWORD kBrowseOptions = 0x101CC00;
constexpr int kBrowseIcon = 30059;
constexpr INT kRangeEditedByAdvanced = 2;

// Check boxes that follow one settings flag each.
struct FlagBox {
    int id;
    INT (CPrintSettings::*get)() const;
    void (CPrintSettings::*set)(const INT&);
};
// Kept apart from kPlainFlags because these boxes depend on the printer's graphics mode. While
// that is unknown they load as clear and SaveToSettings skips them, so the stored flags survive.
constexpr FlagBox kGraphicsFlags[] = {
    {1087, &CPrintSettings::GetOutputOption20, &CPrintSettings::SetOutputOption20},
    {1089, &CPrintSettings::GetOutputOption40, &CPrintSettings::SetOutputOption40},
    {1094, &CPrintSettings::GetOutputOption100, &CPrintSettings::SetOutputOption100},
};
// Four of these ids also have names in PrintAdvancedPageId: 1173 is print to file, 1097 the master
// box, 1278 and 1279 the coupled pair. Their check marks steer UpdateEnabledStates, so
// LoadFromSettings has to apply this table before calling it.
constexpr FlagBox kPlainFlags[] = {
    {1088, &CPrintSettings::GetOutputOption80, &CPrintSettings::SetOutputOption80},
    {1090, &CPrintSettings::GetOutputOption200, &CPrintSettings::SetOutputOption200},
    {1091, &CPrintSettings::GetOutputOption400, &CPrintSettings::SetOutputOption400},
    {1095, &CPrintSettings::GetOutputOption80000, &CPrintSettings::SetOutputOption80000},
    {1096, &CPrintSettings::GetOutputOption40000, &CPrintSettings::SetOutputOption40000},
    {1097, &CPrintSettings::GetOutputOption100000, &CPrintSettings::SetOutputOption100000},
    {1173, &CPrintSettings::GetOutputValue, &CPrintSettings::SetOutputValue},
    {1278, &CPrintSettings::GetOutputOption2000, &CPrintSettings::SetOutputOption2000},
    {1279, &CPrintSettings::GetOutputOption1000, &CPrintSettings::SetOutputOption1000},
    {1289, &CPrintSettings::GetOutputOption10000, &CPrintSettings::SetOutputOption10000},
    {1290, &CPrintSettings::GetOutputOption8000, &CPrintSettings::SetOutputOption8000},
};

}  // namespace

CPrintAdvancedPage::CPrintAdvancedPage(CPrintMainDialog* sheet, CPrintUIInterface* ui,
                                       UINT templateId)
    : CPrintPropertyPage(templateId, ui), m_sheet(sheet) {}

CPrintAdvancedPage::~CPrintAdvancedPage() {
    if (m_browse_icon != nullptr) DestroyIcon(m_browse_icon);
}

// Serves as the front part of registry paths. browse() appends the subkey name directly, without
// adding a separator, so the folder name has to bring its own trailing backslash.
std::string CPrintAdvancedPage::settingsFolder() const {
    return GetUIInterface()->GetApplicationFolderName();
}

bool CPrintAdvancedPage::moreThanTwoColours() const {
    return GetUIInterface()->GetPrinterCapability2() != 0;
}

bool CPrintAdvancedPage::graphicsModeKnown() const {
    return GetUIInterface()->GetPrinterCapability3() != 0;
}

BOOL CPrintAdvancedPage::OnInitDialog() {
    CPrintPropertyPage::OnInitDialog();
    const std::string folder = settingsFolder();
    const int range_ids[4] = {kAdvancedPageRange, kAdvancedSecondaryRange, kAdvancedChapterRange,
                              kAdvancedVolumeRange};
    for (int i = 0; i < 4; ++i) {
        if (GetDlgItem(range_ids[i]) == nullptr) continue;
        m_ranges[i].SubclassDlgItem(static_cast<UINT>(range_ids[i]), this);
        m_ranges[i].LimitText(kRangeFieldLimit);
        m_ranges[i].SetMaxCount(kHistorySize);
        m_ranges[i].LoadFromRegistry(folder.c_str(), kRangeHistories[i]);
        // The standard texts are offered only when no history was found, so they don't mix with
        // remembered entries. The selection is cleared afterwards in either case, so that a listed
        // entry does not pass for a chosen range.
        if (m_ranges[i].GetCount() == 0)
            for (std::uint32_t text : kDefaultRanges) m_ranges[i].AddString(loadText(text).c_str());
        m_ranges[i].SetCurSel(-1);
    }
    if (GetDlgItem(kAdvancedFileName) != nullptr) {
        m_files.SubclassDlgItem(kAdvancedFileName, this);
        m_files.SetMaxCount(kHistorySize);
        m_files.LoadFromRegistry(folder.c_str(), kFileHistory);
        if (m_files.GetCount() > 0) m_files.SetCurSel(0);
    }
    if (CWnd* browse = GetDlgItem(kAdvancedBrowse)) {
        // The handle is kept in a member, and the null check stops a second initialisation from
        // overwriting it with another icon.
        if (m_browse_icon == nullptr)
            m_browse_icon = LoadIconA(HelpResourceHandle(), MAKEINTRESOURCEA(kBrowseIcon));
        browse->SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_browse_icon));
    }
    const std::pair<CComboBox*, int> lists[] = {{&m_feed, kAdvancedPaperFeed},
                                                {&m_three, kAdvancedThreeValued},
                                                {&m_two[0], kAdvancedTwoValuedA},
                                                {&m_two[1], kAdvancedTwoValuedB}};
    for (const auto& [box, id] : lists)
        if (GetDlgItem(id) != nullptr) box->SubclassDlgItem(static_cast<UINT>(id), this);
    if (auto* feed = combo(kAdvancedPaperFeed))
        for (std::uint32_t text : kPaperFeedTexts) feed->AddString(loadText(text).c_str());
    if (auto* three = combo(kAdvancedThreeValued))
        for (std::uint32_t text : kThreeValuedTexts) three->AddString(loadText(text).c_str());
    for (int id : {kAdvancedTwoValuedA, kAdvancedTwoValuedB})
        if (auto* two = combo(id))
            for (std::uint32_t text : kTwoValuedTexts) two->AddString(loadText(text).c_str());
    return TRUE;
}

BOOL CPrintAdvancedPage::OnSetActive() {
    // The mark covers one visit to the page: only ranges edited after this point may switch the
    // range kind when the page is left.
    m_ranges_edited = FALSE;
    LoadFromSettings();
    return CPrintPropertyPage::OnSetActive();
}

BOOL CPrintAdvancedPage::OnKillActive() {
    SaveToSettings();
    return CPrintPropertyPage::OnKillActive();
}

CComboBox* CPrintAdvancedPage::combo(int id) {
    CComboBox* box = nullptr;
    switch (id) {
        case kAdvancedPageRange:
        case kAdvancedSecondaryRange:
        case kAdvancedChapterRange:
        case kAdvancedVolumeRange:
            // The four range ids run consecutively from 1051, so 1053 gives m_ranges[2]. A range
            // id outside that run would need its own case.
            box = &m_ranges[id - kAdvancedPageRange];
            break;
        case kAdvancedFileName:
            box = &m_files;
            break;
        case kAdvancedPaperFeed:
            box = &m_feed;
            break;
        case kAdvancedThreeValued:
            box = &m_three;
            break;
        case kAdvancedTwoValuedA:
            box = &m_two[0];
            break;
        case kAdvancedTwoValuedB:
            box = &m_two[1];
            break;
        default:
            return nullptr;
    }
    return box->GetSafeHwnd() != nullptr ? box : nullptr;
}

std::string CPrintAdvancedPage::comboText(int id) {
    CComboBox* box = combo(id);
    if (box == nullptr) return {};
    std::string text;
    const int selected = box->GetCurSel();
    if (selected >= 0)
        box->GetLBText(selected, text);
    else
        text = box->windowText();
    return text;
}

void CPrintAdvancedPage::LoadFromSettings() {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    if (settings == nullptr || GetSafeHwnd() == nullptr) return;
    if (m_ranges[0].GetSafeHwnd() != nullptr) {
        const std::string range = settings->GetOutputText1();
        int entry = m_ranges[0].FindStringExact(-1, range.c_str());
        // A stored range missing from the list is added first, because SetCurSel can only show an
        // existing entry; AddToHistory returns the index to select.
        if (entry < 0) entry = m_ranges[0].AddToHistory(range.c_str());
        m_ranges[0].SetCurSel(entry);
    }
    // The field now shows the stored text, so the shared edit mark is reset. Left at 2, it would
    // make the next save switch the range kind although nothing was typed since.
    GetUIInterface()->SetRangeTextEdited(0);
    m_colour_value = settings->GetColor();
    CheckDlgButton(kAdvancedColour,
                   moreThanTwoColours() && m_colour_value ? BST_CHECKED : BST_UNCHECKED);
    const bool graphics = graphicsModeKnown();
    // With an unknown graphics mode the boxes are drawn clear whatever the settings hold; this is
    // display only, as SaveToSettings leaves those flags alone in that state.
    for (const FlagBox& box : kGraphicsFlags)
        CheckDlgButton(box.id, graphics && (settings->*box.get)() ? BST_CHECKED : BST_UNCHECKED);
    for (const FlagBox& box : kPlainFlags)
        CheckDlgButton(box.id, (settings->*box.get)() ? BST_CHECKED : BST_UNCHECKED);
    // With no stored name, the entry OnInitDialog selected stays in the field, and
    // UpdateEnabledStates below then copies it into the settings.
    if (m_files.GetSafeHwnd() != nullptr && !settings->GetOutputText5().empty()) {
        const int entry = m_files.FindStringExact(-1, settings->GetOutputText5().c_str());
        if (entry >= 0)
            m_files.SetCurSel(entry);
        else
            m_files.SetWindowText(settings->GetOutputText5());
    }
    if (auto* three = combo(kAdvancedThreeValued)) {
        const INT value = settings->GetOutputOption4000();
        // A stored value outside 0 to 2 has no entry, so it falls back to the first: 2 selects the
        // third text, 5 selects entry 0.
        three->SetCurSel(value >= 0 && value <= 2 ? value : 0);
    }
    // Both lists show the same setting, and a value other than 1 appears as entry 0.
    // SaveToSettings reads back just one of them.
    for (int id : {kAdvancedTwoValuedA, kAdvancedTwoValuedB})
        if (auto* two = combo(id)) two->SetCurSel(settings->GetOutputOption20000() == 1 ? 1 : 0);
    UpdateEnabledStates();
}

void CPrintAdvancedPage::SaveToSettings() {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    if (settings == nullptr || !IsLoaded() || GetSafeHwnd() == nullptr) return;
    CPrintUIInterface* ui = GetUIInterface();
    // The shared mark is 0 after a load and 2 after an edit on this page; at 1 the stored page
    // range is left untouched. With 2 and the text "3-5", the text is saved and the range kind
    // becomes pages; with 2 and an empty field, only the empty text is saved.
    if (ui->GetRangeTextEdited() != 1 && m_ranges[0].GetSafeHwnd() != nullptr) {
        const std::string range = comboText(kAdvancedPageRange);
        settings->SetOutputText1(range);
        if (ui->GetRangeTextEdited() == kRangeEditedByAdvanced && !range.empty())
            settings->SetRangeKind(kRangeKindPages);
    }
    const std::string secondary = comboText(kAdvancedSecondaryRange);
    const std::string chapters = comboText(kAdvancedChapterRange);
    const std::string volumes = comboText(kAdvancedVolumeRange);
    settings->SetOutputText2(secondary);
    settings->SetOutputText3(chapters);
    settings->SetOutputText4(volumes);
    // Text alone does not switch the range kind, since a field may still hold an entry from
    // before; it also takes an edit during this visit.
    if ((!secondary.empty() || !chapters.empty() || !volumes.empty()) && m_ranges_edited)
        settings->SetRangeKind(kRangeKindPages);
    settings->SetColor(m_colour_value);
    if (graphicsModeKnown())
        for (const FlagBox& box : kGraphicsFlags)
            (settings->*box.set)(IsDlgButtonChecked(box.id) == BST_CHECKED ? 1 : 0);
    // IsDlgButtonChecked reports 0 for a control that does not exist, so without the GetDlgItem
    // test a template lacking a box would clear its stored flag.
    for (const FlagBox& box : kPlainFlags)
        if (GetDlgItem(box.id) != nullptr)
            (settings->*box.set)(IsDlgButtonChecked(box.id) == BST_CHECKED ? 1 : 0);
    if (m_files.GetSafeHwnd() != nullptr) settings->SetOutputText5(comboText(kAdvancedFileName));
    if (auto* three = combo(kAdvancedThreeValued)) {
        const int selected = three->GetCurSel();
        settings->SetOutputOption4000(selected >= 0 && selected <= 2 ? selected : 0);
    }
    // Only the first visible list is saved, then the loop ends, so the hidden twin cannot
    // overwrite the value with its older selection. If neither is visible, or the visible one has
    // no selection, the setting keeps its value.
    for (int id : {kAdvancedTwoValuedA, kAdvancedTwoValuedB}) {
        auto* two = combo(id);
        if (two == nullptr || !two->IsWindowVisible()) continue;
        const int selected = two->GetCurSel();
        if (selected >= 0) settings->SetOutputOption20000(selected == 1 ? 1 : 0);
        break;
    }
}

// Works by successive overrides, so the order of the blocks matters: later enable calls win over
// earlier ones. It does more than grey out controls, as it also changes check marks, stores the
// file name in the settings and notifies the sheet. The focus is remembered and restored around
// this because disabling the focused control would leave the keyboard without a target.
void CPrintAdvancedPage::UpdateEnabledStates() {
    if (GetSafeHwnd() == nullptr) return;
    RememberFocus();
    const auto enable = [this](int id, bool on) {
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
    };
    const bool colours = moreThanTwoColours();
    // The page may have no sheet, and the main page may not have a window yet; both are tested
    // before its radio button is read.
    CPrintMainPage* main = m_sheet ? m_sheet->GetMainPage() : nullptr;
    if (main != nullptr && main->GetSafeHwnd() != nullptr &&
        main->IsDlgButtonChecked(rangeKindButton(kRangeKindOption5)) == BST_CHECKED) {
        CheckDlgButton(kAdvancedMaster, BST_UNCHECKED);
        enable(kAdvancedMaster, false);
        for (int id : {int{kAdvancedColour}, 1087, 1089, 1094}) enable(id, true);
        enable(1088, GetUIInterface()->GetOption1088Enabled() != 0);
    } else {
        enable(kAdvancedMaster, true);
    }
    enable(1088, GetUIInterface()->GetOption1088Enabled() != 0);
    const bool to_file = IsDlgButtonChecked(kAdvancedPrintToFile) == BST_CHECKED;
    enable(kAdvancedFileName, to_file);
    enable(kAdvancedBrowse, to_file && m_binding != nullptr);
    if (CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
        settings != nullptr && m_files.GetSafeHwnd() != nullptr)
        settings->SetOutputText5(m_files.windowText());
    // Starts at zero, so a switch that the call leaves unset disables its controls.
    INT switches[3] = {};
    GetUIInterface()->GetOptionSwitches(switches);
    enable(1096, switches[0] != 0);
    enable(1095, switches[0] != 0);
    enable(1290, switches[1] != 0);
    enable(1289, switches[1] != 0);
    enable(1294, switches[2] != 0);
    enable(kAdvancedThreeValued, switches[2] != 0);
    // Keeps at least one of the coupled boxes checked. With colour on, A is cleared and locked and
    // B is checked; with colour off and B checked, A is free; with B clear, A is checked and
    // locked.
    if (colours && IsDlgButtonChecked(kAdvancedColour) == BST_CHECKED) {
        enable(kAdvancedCoupledA, false);
        CheckDlgButton(kAdvancedCoupledA, BST_UNCHECKED);
        CheckDlgButton(kAdvancedCoupledB, BST_CHECKED);
    } else if (IsDlgButtonChecked(kAdvancedCoupledB) == BST_CHECKED) {
        enable(kAdvancedCoupledA, true);
    } else {
        enable(kAdvancedCoupledA, false);
        CheckDlgButton(kAdvancedCoupledA, BST_CHECKED);
    }
    // Comes last because the master box overrules the states set above. With print to file checked
    // but the master clear, the file name field was enabled earlier and is disabled again here. An
    // indeterminate master matches neither branch and leaves the earlier states alone.
    const UINT master = IsDlgButtonChecked(kAdvancedMaster);
    if (master == BST_CHECKED) {
        for (int id : {int{kAdvancedColour}, 1087, 1089, 1094, int{kAdvancedPrintToFile}})
            enable(id, true);
        enable(1088, GetUIInterface()->GetOption1088Enabled() != 0);
        enable(kAdvancedFileName, to_file);
        if (!colours) enable(kAdvancedColour, false);
    } else if (master == BST_UNCHECKED) {
        for (int id : {int{kAdvancedColour}, 1087, 1089, 1088, 1094, int{kAdvancedPrintToFile},
                       int{kAdvancedFileName}})
            enable(id, false);
    }
    if (m_sheet != nullptr) m_sheet->OnSettingsChanged();
    RestoreFocus();
}

void CPrintAdvancedPage::UpdatePrinterInfo() {
    if (GetSafeHwnd() == nullptr) return;
    if (!graphicsModeKnown())
        for (const FlagBox& box : kGraphicsFlags)
            if (CWnd* control = GetDlgItem(box.id)) control->EnableWindow(FALSE);
    if (CWnd* colour = GetDlgItem(kAdvancedColour)) {
        const bool colours = moreThanTwoColours();
        // Only the box follows the printer; m_colour_value is not changed, so the check mark
        // returns when a printer with colours is chosen again.
        CheckDlgButton(kAdvancedColour, colours && m_colour_value ? BST_CHECKED : BST_UNCHECKED);
        colour->EnableWindow(colours ? TRUE : FALSE);
    }
    if (auto* feed = combo(kAdvancedPaperFeed))
        feed->SetCurSel(static_cast<int>(GetUIInterface()->GetPaperFeedCode()));
    UpdateEnabledStates();
}

void CPrintAdvancedPage::SetPrintToFile() {
    CheckDlgButton(kAdvancedPrintToFile, BST_CHECKED);
    // Has to run before SetFocus, because a disabled field cannot take the focus and the name
    // field is disabled until print to file is checked.
    UpdateEnabledStates();
    if (CWnd* name = GetDlgItem(kAdvancedFileName)) name->SetFocus();
}

BOOL CPrintAdvancedPage::IsPrintToFile() const {
    return GetSafeHwnd() != nullptr && IsDlgButtonChecked(kAdvancedPrintToFile) == BST_CHECKED;
}

void CPrintAdvancedPage::onColourClicked() {
    // Apart from loading, this is where the remembered colour choice changes, so SaveToSettings
    // can store it without reading the box.
    m_colour_value = IsDlgButtonChecked(kAdvancedColour) == BST_CHECKED;
    CWnd* coupled = GetDlgItem(kAdvancedCoupledA);
    if (m_colour_value) {
        if (coupled) coupled->EnableWindow(FALSE);
        CheckDlgButton(kAdvancedCoupledA, BST_UNCHECKED);
        CheckDlgButton(kAdvancedCoupledB, BST_CHECKED);
    } else if (IsDlgButtonChecked(kAdvancedCoupledB) != BST_CHECKED) {
        if (coupled) coupled->EnableWindow(FALSE);
        CheckDlgButton(kAdvancedCoupledA, BST_CHECKED);
    } else if (coupled) {
        coupled->EnableWindow(TRUE);
    }
}

void CPrintAdvancedPage::browse() {
    if (m_binding == nullptr) return;
    const std::string key_path = settingsFolder() + kFileDialogKey;
    foundation::CPrintRegKey key(key_path.c_str(), KEY_READ | KEY_WRITE);
    CFileDlgInParams in;
    in.LoadFromRegistry(key);
    // Set after LoadFromRegistry so that these values replace what was remembered from the last
    // use; the options are combined with the loaded ones rather than replacing them.
    in.SetString(kFileDlgRegistryKey, (settingsFolder() + kFileHistory).c_str());
    in.SetOptions(in.GetOptions() | kBrowseOptions);
    in.SetString(kFileDlgCallerText, GetUIInterface()->GetPrintToFilePath().c_str());
    CFileDlgManager manager(*m_binding);
    manager.Init();
    CFileDlgOutParams out;
    if (manager.Show(GetSafeHwnd(), in, out) && !out.GetFiles().empty()) {
        const int entry = m_files.AddToHistory(out.GetFiles().front().path.c_str());
        m_files.SetCurSel(entry);
    }
    // Runs after a cancelled dialog too, not just after a file was picked. The update that follows
    // copies the name field into the settings.
    out.SaveToRegistry(key);
    UpdateEnabledStates();
}

void CPrintAdvancedPage::saveHistories() {
    const std::string folder = settingsFolder();
    for (int i = 0; i < 4; ++i)
        if (m_ranges[i].GetSafeHwnd() != nullptr)
            m_ranges[i].SaveToRegistry(folder.c_str(), kRangeHistories[i]);
    if (m_files.GetSafeHwnd() != nullptr) m_files.SaveToRegistry(folder.c_str(), kFileHistory);
}

BOOL CPrintAdvancedPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(static_cast<DWORD>(wparam));
    const int code = HIWORD(static_cast<DWORD>(wparam));
    if (code == BN_CLICKED) {
        switch (id) {
            case kAdvancedBrowse:
                browse();
                return TRUE;
            case kAdvancedPrintToFile:
            case kAdvancedCoupledA:
            case kAdvancedMaster:
                UpdateEnabledStates();
                return TRUE;
            case kAdvancedColour:
                onColourClicked();
                return TRUE;
            case kAdvancedCoupledB: {
                const bool on = IsDlgButtonChecked(kAdvancedCoupledB) == BST_CHECKED;
                // Unchecking B forces A on and locks it, so the pair cannot end up with both boxes
                // clear.
                if (!on) CheckDlgButton(kAdvancedCoupledA, BST_CHECKED);
                if (CWnd* coupled = GetDlgItem(kAdvancedCoupledA))
                    coupled->EnableWindow(on ? TRUE : FALSE);
                return TRUE;
            }
            default:
                break;
        }
    }
    if (id == kAdvancedFileName && code == CBN_SELCHANGE) {
        const int selected = m_files.GetCurSel();
        if (selected >= 0) {
            std::string text;
            // When CBN_SELCHANGE arrives, the edit part still holds the previous text. The chosen
            // entry is copied in first, since UpdateEnabledStates stores whatever the field's
            // window text says.
            m_files.GetLBText(selected, text);
            m_files.SetWindowText(text);
        }
        UpdateEnabledStates();
        return TRUE;
    }
    if (id == kAdvancedFileName && code == CBN_EDITCHANGE) {
        UpdateEnabledStates();
        return TRUE;
    }
    if ((id == kAdvancedPageRange || id == kAdvancedSecondaryRange || id == kAdvancedChapterRange ||
         id == kAdvancedVolumeRange) &&
        (code == CBN_SELCHANGE || code == CBN_EDITCHANGE)) {
        // Two marks are needed: m_ranges_edited covers the secondary, chapter and volume ranges
        // when saving, while the shared mark decides about the page range. An edit in any of the
        // four fields sets both.
        m_ranges_edited = TRUE;
        GetUIInterface()->SetRangeTextEdited(kRangeEditedByAdvanced);
        return TRUE;
    }
    if (id == kAdvancedPaperFeed && code == CBN_SELCHANGE) {
        const int selected = m_feed.GetCurSel();
        if (selected >= 0) GetUIInterface()->SetPaperFeedCode(static_cast<DWORD>(selected));
        return TRUE;
    }
    return CPrintPropertyPage::OnCommand(wparam, lparam);
}

LRESULT CPrintAdvancedPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // Saved before the message is passed on, while the child combo boxes still exist: a parent
    // gets WM_DESTROY before its children are destroyed.
    if (message == WM_DESTROY) saveHistories();
    return CPrintPropertyPage::WindowProc(message, wparam, lparam);
}

}  // namespace pressroom
