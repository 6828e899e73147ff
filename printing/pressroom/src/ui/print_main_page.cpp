// The Print sheet's main page.
#include "ui/print_main_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/wait_cursor.h"
#include "platform/window/message_box.h"
#include "printers/printer_manager.h"
#include "settings/page_ranges.h"
#include "settings/print_settings.h"
#include "settings/utilities.h"
#include "ui/named_settings_dialog.h"
#include "ui/print_main_dialog.h"

namespace pressroom {

// Moves the print settings between the document's settings object and the page's controls, loading
// them when the page becomes active and writing them back when it is left. Between those two
// points, commands and printer notifications change the controls, and UpdateControls works out
// from them what is enabled, then refreshes the preview and the Print button. A printer choice is
// applied first and its details are shown on the sheet's pages afterwards. The named-setting list
// is kept in step by saving the controls and comparing the result with the named setting. A
// loading flag separates changes made by code from the user's typing. Controls may be absent from
// the template, so most access is guarded by a lookup.
IMPLEMENT_DYNAMIC(CPrintMainPage, CPrintPropertyPage)

namespace {

constexpr std::uint32_t kTextDefaultPrinterEntry = 30401;
constexpr std::uint32_t kTextRangeInvalid = 30052;
constexpr std::uint32_t kTextRangeInvalidCaption = 30053;
constexpr std::uint32_t kTextSheetCaption = 1622;
constexpr std::uint32_t kTextDateCaption = 1618;
// Indexed by the range kind minus kRangeKindDatedFirst, so the order must follow that of the dated
// kinds.
constexpr std::uint32_t kTextDateKinds[3] = {1612, 1619, 1620};
// Shown in the named-setting list as an extra entry when the settings no longer match the named
// one. It is not the name of a setting and must not be applied as one.
constexpr std::uint32_t kTextSettingsDiffer = 1623;
constexpr int kCollatedPictures[3] = {1179, 1180, 1181};
constexpr int kUncollatedPictures[3] = {1182, 1183, 1184};
// The date field's selector button: its picture and second value in the language bundle.
constexpr UINT kDateSelectorBitmap = 105;
constexpr UINT kDateSelectorValue = 106;

// The number fields and their limits (the copies' maximum follows the printer).
struct NumberField {
    // A pointer to member, so that OnInitDialog can set up the fields in one loop over a table.
    WSpinCtrl CPrintMainPage::*spin;
    int id;
    double minimum;
    double maximum;
};

bool isRangeButton(int id) {
    return std::find(std::begin(kRangeKindButtons), std::end(kRangeKindButtons), id) !=
           std::end(kRangeKindButtons);
}

}  // namespace

CPrintMainPage::CPrintMainPage(CPrintMainDialog* sheet, CPrintUIInterface* ui,
                               CPrintDlgPreviewDataSrc* preview, INT defaultRange, UINT templateId)
    : CPrintPropertyPage(templateId, ui),
      m_preview(preview),
      m_default_range(defaultRange),
      m_sheet(sheet) {
    // Registers the page for the printer callbacks. The destructor withdraws it again, under the
    // same null test.
    if (ui != nullptr) ui->Advise(this);
}

// The preview's pointer is cleared only when it still points here, so a page registered since then
// stays registered.
CPrintMainPage::~CPrintMainPage() {
    if (m_preview != nullptr && m_preview->GetMainPage() == this) m_preview->SetMainPage(nullptr);
    if (GetUIInterface() != nullptr) GetUIInterface()->Unadvise(this);
}

BOOL CPrintMainPage::OnInitDialog() {
    // Must be loaded before fillPrinterCombo, which puts this text at the top of the list.
    m_default_printer_entry = loadText(kTextDefaultPrinterEntry);
    if (GetDlgItem(kMainPrinterCombo) != nullptr)
        m_printer_combo.SubclassDlgItem(kMainPrinterCombo, this);
    if (GetDlgItem(kMainNamedSettingCombo) != nullptr)
        m_named_combo.SubclassDlgItem(kMainNamedSettingCombo, this);
    m_max_copies = std::max(0, GetUIInterface()->GetPrinterMaxCopies());
    const NumberField fields[] = {
        {&CPrintMainPage::m_copies, kMainCopies, 1, static_cast<double>(m_max_copies)},
        {&CPrintMainPage::m_value1, kMainValue1, 1, 1000},
        {&CPrintMainPage::m_value2, kMainValue2, 1, 365},
        {&CPrintMainPage::m_slides, kMainSlideCount, 1, 16},
    };
    for (const NumberField& field : fields) {
        // A field missing from the template stays without a window. numberOf then returns its
        // fallback, and SaveToSettings leaves the stored value alone.
        if (GetDlgItem(field.id) == nullptr) continue;
        WSpinCtrl& spin = this->*field.spin;
        spin.SubclassDlgItem(field.id, this);
        spin.SetUnit(0);
        spin.SetNumDecimalPlaces(0);
        spin.SetRange(field.minimum, field.maximum);
    }
    CPrintPropertyPage::OnInitDialog();
    fillPrinterCombo();
    fillNamedSettingCombo(nullptr);
    if (auto* date = GetDlgItem(kMainDate)) {
        m_date.SubclassWindow(date->GetSafeHwnd());
        m_date.SetOwnerWindow(this);
        m_date.SetupSelector(kDateSelectorBitmap, kDateSelectorValue, std::string(), FALSE);
        m_date.SetDate(COleDateTime::GetCurrentTime());
    }
    // Where the other suite is installed, its own printers folder takes the place of ours.
    if (foundation::CPrintRegKey::IsTruesheetInstalled())
        if (CWnd* folder = GetDlgItem(kMainPrintersFolderButton)) folder->ShowWindow(SW_HIDE);
    return TRUE;
}

// Sorts the printer names by byte value, so capitals come before small letters, and puts the
// default entry in front after sorting. Index 0 therefore means "the default printer" and real
// printers start at 1, which LoadFromSettings, applyPrinterSelection and OnPrinterListChanged rely
// on.
void CPrintMainPage::fillPrinterCombo() {
    CComboBox* box = combo(kMainPrinterCombo);
    if (box == nullptr) return;
    CStringArray names;
    GetUIInterface()->GetPrinterNames(names);
    std::vector<std::string> sorted;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) sorted.push_back(names[i]);
    std::sort(sorted.begin(), sorted.end());
    CStringArray items;
    items.Add(m_default_printer_entry);
    for (std::string& name : sorted) items.Add(std::move(name));
    FillComboFromList(box->GetSafeHwnd(), items, nullptr);
}

// Fills the list and asks for `name` to be selected, or the current named setting when `name` is
// null. The text the box ends up showing is remembered, so that applyNamedSettingChoice can tell a
// new choice from picking the same entry again.
void CPrintMainPage::fillNamedSettingCombo(const char* name) {
    CComboBox* box = combo(kMainNamedSettingCombo);
    if (box == nullptr) return;
    CStringArray names;
    GetUIInterface()->GetNamedSettingNames(names);
    const std::string current =
        name != nullptr ? std::string(name) : GetUIInterface()->GetCurrentNamedSettingName();
    FillComboFromList(box->GetSafeHwnd(), names, current.c_str());
    m_named_setting_text = box->windowText();
}

BOOL CPrintMainPage::OnSetActive() {
    LoadFromSettings();
    return CPrintPropertyPage::OnSetActive();
}

BOOL CPrintMainPage::OnKillActive() {
    SaveToSettings();
    return CPrintPropertyPage::OnKillActive();
}

// Fills the controls from the document settings and does nothing before the window exists. It also
// writes: applyPrinterSelection stores the printer entry that was chosen here.
void CPrintMainPage::LoadFromSettings() {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    if (settings == nullptr || GetSafeHwnd() == nullptr) return;
    // While set, text changes caused by filling the range field do not count as the user's edits
    // in OnCommand.
    m_loading = TRUE;
    if (CComboBox* box = combo(kMainPrinterCombo)) {
        int entry = 0;
        if (!settings->GetPrinterName().empty()) {
            const int found = box->FindStringExact(-1, GetUIInterface()->GetPrinterName().c_str());
            // Index 0 is the default entry, so only a result above 0 is a real match. A printer
            // that is not in the list gives -1 and falls back to the default entry.
            entry = found > 0 ? found : 0;
        }
        box->SetCurSel(entry);
    }
    applyPrinterSelection();
    INT kind = settings->GetRangeKind();
    // A stored "selection" range cannot be shown when the document has no selection, so the first
    // kind takes its place.
    if (kind == kRangeKindSelection && GetUIInterface()->GetSelectionAvailable() == 0)
        kind = kRangeKindFirst;
    SetRangeKind(kind);
    SetDlgItemText(kMainRangeText, settings->GetOutputText1().c_str());
    GetUIInterface()->SetRangeTextEdited(0);
    CheckDlgButton(kMainPrintToFile, settings->GetOptionA20() ? BST_CHECKED : BST_UNCHECKED);
    // The printer's information, read right after the first load, sets the copies' limit to
    // 9999: stored copies load within that limit, not cut to the printer's maximum meanwhile.
    if (m_copies.GetSafeHwnd() != nullptr) m_copies.SetRange(1, kMaxCopiesShown);
    m_copies.SetValue(settings->GetOutputOption400() ? 1 : settings->GetCopies());
    m_value1.SetValue(settings->GetRangeValue1());
    SetDlgItemText(kMainSelectionText, settings->GetRangeText1().c_str());
    SetDlgItemText(kMainSecondRangeText, settings->GetRangeText2().c_str());
    if (m_date.GetSafeHwnd() != nullptr) {
        COleDateTime date(settings->GetRangeDate().date);
        // The status travels with the value, because a COleDateTime can be null or invalid
        // whatever number it holds.
        date.SetStatus(static_cast<COleDateTime::DateTimeStatus>(settings->GetRangeDate().status));
        m_date.SetDate(date);
    }
    m_value2.SetValue(settings->GetRangeValue2());
    CheckDlgButton(kMainCollate, settings->GetCollate() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kMainOption, settings->GetOptionA10() ? BST_CHECKED : BST_UNCHECKED);
    m_slides.SetValue(settings->GetRangeValue3());
    UpdateControls();
    if (m_preview != nullptr) m_preview->SetMainPage(this);
    m_loading = FALSE;
}

// Rounds to the nearest whole number instead of cutting off, so a value held as 2.9999 gives 3 and
// not 2. The fallback stands in for a field the template lacks.
INT CPrintMainPage::numberOf(const WSpinCtrl& spin, INT fallback) {
    if (spin.GetSafeHwnd() == nullptr) return fallback;
    return static_cast<INT>(std::lround(spin.GetValue()));
}

void CPrintMainPage::SaveToSettings() {
    CPrintSettings* settings = GetUIInterface()->GetDocumentSettings();
    // Without the loaded test, controls that were never filled would overwrite the stored settings
    // with their initial state.
    if (settings == nullptr || !IsLoaded() || GetSafeHwnd() == nullptr) return;
    // In state 2 the stored range kind and text are kept as they are. The page itself sets only 0,
    // after a load, and 1, when the user types.
    if (GetUIInterface()->GetRangeTextEdited() != 2) {
        settings->SetRangeKind(GetRangeKind());
        std::string text;
        GetDlgItemText(kMainRangeText, text);
        settings->SetOutputText1(text);
    }
    settings->SetOptionA20(IsDlgButtonChecked(kMainPrintToFile) == BST_CHECKED);
    if (m_copies.GetSafeHwnd() != nullptr) GetUIInterface()->SetCopies(numberOf(m_copies, 1));
    if (m_value1.GetSafeHwnd() != nullptr) settings->SetRangeValue1(numberOf(m_value1, 1));
    if (m_value2.GetSafeHwnd() != nullptr) settings->SetRangeValue2(numberOf(m_value2, 1));
    if (m_slides.GetSafeHwnd() != nullptr) settings->SetRangeValue3(numberOf(m_slides, 1));
    std::string text;
    // An absent control would read as empty text or as unchecked, so the lookup protects the
    // stored value. The same holds for the fields tested below.
    if (GetDlgItem(kMainSelectionText) != nullptr) {
        GetDlgItemText(kMainSelectionText, text);
        settings->SetRangeText1(text);
    }
    if (GetDlgItem(kMainSecondRangeText) != nullptr) {
        GetDlgItemText(kMainSecondRangeText, text);
        settings->SetRangeText2(text);
    }
    if (m_date.GetSafeHwnd() != nullptr) {
        const COleDateTime date = m_date.GetDate();
        settings->SetRangeDate(DateTimeValue{static_cast<DATE>(date), date.GetStatus()});
    }
    if (GetDlgItem(kMainCollate) != nullptr)
        settings->SetCollate(IsDlgButtonChecked(kMainCollate) == BST_CHECKED);
    if (GetDlgItem(kMainOption) != nullptr)
        settings->SetOptionA10(IsDlgButtonChecked(kMainOption) == BST_CHECKED);
}

void CPrintMainPage::UpdatePrinterInfo() {
    CPrintUIInterface* ui = GetUIInterface();
    if (m_sheet != nullptr && m_sheet->GetSafeHwnd() != nullptr)
        m_sheet->SetWindowText(formatText(kTextSheetCaption, {ui->GetPrinterName()}));
    SetDlgItemText(kMainDriverText, ui->GetPrinterDriverName().c_str());
    SetDlgItemText(kMainStatusText, ui->GetPrinterStatusText().c_str());
    SetDlgItemText(kMainPortText, ui->GetPrinterPortName().c_str());
    SetDlgItemText(kMainCommentText, ui->GetPrinterComment().c_str());
    m_max_copies = kMaxCopiesShown;
    if (m_copies.GetSafeHwnd() != nullptr) {
        // A number still being typed counts, lowered to the new maximum with the rest.
        m_copies.CommitText();
        m_copies.SetRange(1, kMaxCopiesShown);
    }
}

// Returns the first checked button in kind order. When none is checked the result is
// kRangeKindFirst, so callers get a usable kind even then.
INT CPrintMainPage::GetRangeKind() const {
    for (INT kind = kRangeKindFirst; kind <= kRangeKindLast; ++kind)
        if (GetDlgItem(rangeKindButton(kind)) != nullptr &&
            IsDlgButtonChecked(rangeKindButton(kind)) == BST_CHECKED)
            return kind;
    return kRangeKindFirst;
}

// Checks the button of `kind` and unchecks the others, in at most two passes. If the wanted button
// is missing, disabled or hidden, the first pass leaves none checked and the second tries
// m_default_range. If that fails as well, none stays checked and GetRangeKind reports
// kRangeKindFirst.
void CPrintMainPage::SetRangeKind(INT kind) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool switched = false;
        for (INT each = kRangeKindFirst; each <= kRangeKindLast; ++each) {
            CWnd* button = GetDlgItem(rangeKindButton(each));
            if (button == nullptr) continue;
            // Windows reports a child as not visible while its parent is hidden, so a button's
            // visibility counts only once the page itself is visible. Otherwise loading a page
            // that is not yet shown would reject every button.
            const bool on = each == kind && button->IsWindowEnabled() &&
                            (button->IsWindowVisible() || !IsWindowVisible());
            CheckDlgButton(rangeKindButton(each), on ? BST_CHECKED : BST_UNCHECKED);
            switched = switched || on;
        }
        if (switched) return;
        kind = m_default_range;
    }
}

// Checks the text field that belongs to the chosen range kind. Kinds without a text field, and
// templates lacking it, count as valid. On bad text the user is taken to the field and told, and
// FALSE is returned.
BOOL CPrintMainPage::ValidateRangeText() {
    const INT kind = GetRangeKind();
    int id = 0;
    if (kind == kRangeKindPages)
        id = kMainRangeText;
    else if (kind >= kRangeKindSecondText && kind <= kRangeKindLast)
        id = kMainSecondRangeText;
    if (id == 0 || GetDlgItem(id) == nullptr) return TRUE;
    std::string text;
    GetDlgItemText(id, text);
    if (ParsePageRanges(text, GetUIInterface()->GetPageRanges())) return TRUE;
    // The page has to be in front before its edit field can usefully take the focus. The message
    // after that selects the whole text, so typing replaces it.
    if (m_sheet != nullptr) m_sheet->SetActivePage(this);
    CWnd* edit = GetDlgItem(id);
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    MessageBox(loadText(kTextRangeInvalid).c_str(), loadText(kTextRangeInvalidCaption).c_str(),
               MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

void CPrintMainPage::showCollatePictures() {
    const bool collated = IsDlgButtonChecked(kMainCollate) == BST_CHECKED;
    for (int i = 0; i < 3; ++i) {
        if (CWnd* on = GetDlgItem(kCollatedPictures[i]))
            on->ShowWindow(collated ? SW_SHOW : SW_HIDE);
        if (CWnd* off = GetDlgItem(kUncollatedPictures[i]))
            off->ShowWindow(collated ? SW_HIDE : SW_SHOW);
    }
}

// Sets enabled states in layers: general rules first, then exceptions that switch controls off
// again, so later blocks must stay after earlier ones. Call it after any change to the copies, the
// range kind or the printer.
void CPrintMainPage::UpdateControls() {
    CWaitCursor wait;
    CPrintUIInterface* ui = GetUIInterface();
    const auto enable = [this](int id, bool on) {
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
    };
    // The fallback 0 keeps collating disabled when there is no copies field. With 1 copy the test
    // 1 > 1 fails too, so at least 2 copies are needed.
    enable(kMainCollate, numberOf(m_copies, 0) > 1 && ui->IsCollateAvailable());
    enable(kMainOption, true);
    enable(rangeKindButton(kRangeKindUncollated), ui->GetDocumentPrintFileMode() == 0);
    enable(rangeKindButton(kRangeKindOption5), ui->GetOption5Available() != 0);
    enable(rangeKindButton(kRangeKindPages), true);
    const INT kind = GetRangeKind();
    const bool selection = ui->GetSelectionAvailable() != 0;
    enable(kMainRangeText, kind == kRangeKindPages);
    enable(kMainSecondRangeText, kind >= kRangeKindSecondText);
    enable(kMainSlideCount, kind >= kPrintWhatSlidesFirst);
    // A selection range that is already chosen keeps its controls enabled even when no selection
    // is available.
    enable(kMainSelectionText, kind == kRangeKindSelection || selection);
    enable(rangeKindButton(kRangeKindSelection), kind == kRangeKindSelection || selection);
    if (kind == kRangeKindUncollated) {
        enable(kMainCollate, false);
        enable(kMainOption, false);
    }
    if (kind >= kRangeKindDatedFirst && kind <= kRangeKindDatedLast) {
        CWnd* caption = GetDlgItem(kMainDateCaption);
        // The caption names the kind of date. For the second dated kind the index is 1, so text
        // 1619 is inserted into text 1618.
        if (caption != nullptr && caption->IsWindowVisible())
            caption->SetWindowText(formatText(
                kTextDateCaption, {loadText(kTextDateKinds[kind - kRangeKindDatedFirst])}));
    }
    INT switches[3] = {};
    ui->GetOptionSwitches(switches);
    // Overrides the states set from the range kind above: with the first switch off, the second
    // range text and the slide count are disabled whatever kind is chosen.
    if (switches[0] == 0) {
        enable(kMainSecondRangeText, false);
        enable(kMainSlideCount, false);
    }
    for (INT each = kRangeKindSecondText; each <= kRangeKindLast; ++each)
        enable(rangeKindButton(each), switches[0] != 0);
    // A disabled option must not stay checked, or SaveToSettings would store it as on.
    if (CWnd* option = GetDlgItem(kMainOption); option && !option->IsWindowEnabled())
        CheckDlgButton(kMainOption, BST_UNCHECKED);
    enable(kMainPropertiesButton, ui->IsPrinterReady() != 0);
    showCollatePictures();
    refreshPreview();
    RestoreFocus();
    if (m_sheet != nullptr) m_sheet->UpdatePrintButton();
}

// Any id other than the printer list's gives the named-setting list. The result is null until
// OnInitDialog has attached the control, hence the null tests in the callers.
CComboBox* CPrintMainPage::combo(int id) {
    CComboBox* box = id == kMainPrinterCombo ? &m_printer_combo : &m_named_combo;
    return box->GetSafeHwnd() != nullptr ? box : nullptr;
}

void CPrintMainPage::refreshPreview() {
    if (m_preview != nullptr) m_preview->Refresh();
}

void CPrintMainPage::applyPrinterSelection() {
    CComboBox* box = combo(kMainPrinterCombo);
    CPrintUIInterface* ui = GetUIInterface();
    const int entry = box ? box->GetCurSel() : -1;
    std::string name;
    if (entry == 0)
        name = ui->GetDefaultPrinterName();
    else if (entry > 0)
        box->GetLBText(entry, name);
    ui->SelectPrinter(name.c_str());
    // For the default entry the default printer's real name is selected, but an empty name is
    // stored. LoadFromSettings reads that empty name back as entry 0, so the document follows the
    // default printer instead of being tied to its present name.
    if (CPrintSettings* settings = ui->GetDocumentSettings())
        settings->SetPrinterName(entry == 0 ? std::string() : name);
}

void CPrintMainPage::applyNamedSettingChoice() {
    CWaitCursor wait;
    CComboBox* box = combo(kMainNamedSettingCombo);
    if (box == nullptr) return;
    std::string chosen;
    const int entry = box->GetCurSel();
    if (entry >= 0) box->GetLBText(entry, chosen);
    // Picking the entry already shown, or the text saying that the settings differ, applies
    // nothing.
    if (chosen != m_named_setting_text && chosen != loadText(kTextSettingsDiffer)) {
        GetUIInterface()->ApplyNamedSetting(chosen.c_str());
        // The controls must be reloaded before RefreshNamedSettingState, which saves them first.
        // Without this, the old control values would overwrite the setting just applied.
        LoadFromSettings();
        refreshPreview();
    }
    m_named_setting_text = chosen;
    RefreshNamedSettingState();
}

// Saves the controls, then compares the document's settings with the current named setting and
// shows either its name or the "differ" text. With no settings or no matching named setting,
// nothing counts as different.
void CPrintMainPage::RefreshNamedSettingState() {
    SaveToSettings();
    CPrintUIInterface* ui = GetUIInterface();
    CPrintSettings* settings = ui->GetDocumentSettings();
    const std::string name = ui->GetCurrentNamedSettingName();
    CPrintSettings* named = ui->FindNamedSetting(name.c_str());
    bool differ = false;
    if (settings != nullptr && named != nullptr) {
        // Works on copies, because the fields levelled out below must not change in the document
        // or in the named setting.
        CPrintSettings document = *settings;
        CPrintSettings reference = *named;
        document.SetFileInfoText(reference.GetFileInfoText());
        document.SetOutputText5(reference.GetOutputText5());
        // A named setting whose printer is unknown here takes the document's printer for the
        // comparison, so that name alone does not make the two differ.
        if (!ui->IsPrinterNameKnown(reference.GetPrinterName().c_str()))
            reference.SetPrinterName(document.GetPrinterName());
        differ = !document.IsEqual(reference, FALSE, FALSE);
    }
    fillNamedSettingCombo(name.c_str());
    if (!differ) return;
    CComboBox* box = combo(kMainNamedSettingCombo);
    if (box == nullptr) return;
    const std::string text = loadText(kTextSettingsDiffer);
    int entry = box->FindStringExact(-1, text.c_str());
    if (entry < 0) entry = box->AddString(text.c_str());
    box->SetCurSel(entry);
    // Remembering the "differ" text makes picking the named setting again count as a new choice.
    // It is then applied again, which replaces the user's edits.
    m_named_setting_text = text;
}

BOOL CPrintMainPage::IsPrintToFileChecked() const {
    return GetSafeHwnd() != nullptr && IsDlgButtonChecked(kMainPrintToFile) == BST_CHECKED;
}

// Describes to the preview what the controls show now, including changes not yet saved. The slide
// kinds take the alternate page definition, the others the normal one.
void CPrintMainPage::GetPreviewPageSetup(PrintPreviewSnapshot* record, PageDefinitionRecord* page) {
    const INT kind = GetRangeKind();
    record->printWhat = kind;
    record->slideCount = numberOf(m_slides, 1);
    if (kind >= kPrintWhatSlidesFirst && kind <= kPrintWhatSlidesLast)
        GetUIInterface()->GetAlternatePageDefinition(page);
    else
        GetUIInterface()->GetPageDefinition(page, nullptr, nullptr, nullptr);
}

// Keeps the chosen printer by name, since indexes shift when the list is rebuilt. With the default
// entry, A and C, choosing C is index 2; once B is added, C is found at 3. A chosen printer that
// has gone gives way to the default entry, which applyPrinterSelection then selects and stores.
HRESULT CPrintMainPage::OnPrinterListChanged() {
    CComboBox* box = combo(kMainPrinterCombo);
    if (box == nullptr) return 0;
    const int entry = box->GetCurSel();
    std::string remembered;
    if (entry > 0) box->GetLBText(entry, remembered);
    const std::string wanted = entry > 0 ? remembered : GetUIInterface()->GetDefaultPrinterName();
    fillPrinterCombo();
    GetUIInterface()->SelectPrinter(wanted.c_str());
    const int found = entry > 0 ? box->FindStringExact(-1, remembered.c_str()) : 0;
    box->SetCurSel(found > 0 ? found : 0);
    applyPrinterSelection();
    return 0;
}

HRESULT CPrintMainPage::OnPrinterStatusChanged() {
    if (m_sheet != nullptr) {
        for (int i = 0; i < m_sheet->GetPageCount(); ++i) {
            auto* page = dynamic_cast<CPrintPropertyPage*>(m_sheet->GetPage(i));
            // Pages get their window when first shown, and the application's own pages may be of
            // another class, so both are tested before the update.
            if (page != nullptr && page->GetSafeHwnd() != nullptr) page->UpdatePrinterInfo();
        }
    } else if (GetSafeHwnd() != nullptr) {
        UpdatePrinterInfo();
    }
    if (GetSafeHwnd() != nullptr) UpdateControls();
    return 0;
}

BOOL CPrintMainPage::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(static_cast<DWORD>(wparam));
    const int code = HIWORD(static_cast<DWORD>(wparam));
    CPrintUIInterface* ui = GetUIInterface();
    if (code == BN_CLICKED) {
        switch (id) {
            case kMainPropertiesButton:
                // The properties are edited on the stored settings, so the controls are saved
                // before and reloaded after. Otherwise the dialog would miss pending edits, or the
                // next save would undo its changes.
                SaveToSettings();
                ui->EditPrinterProperties(m_sheet ? m_sheet->GetSafeHwnd() : GetSafeHwnd());
                LoadFromSettings();
                return TRUE;
            case kMainPrintersFolderButton:
                CPrinterManager::OpenPrintersFolder();
                return TRUE;
            case kMainJobStatusButton:
                ui->OpenJobStatusWindow();
                return TRUE;
            case kMainNamedSettingsButton: {
                // Saves the other pages as well, so that the named-settings dialog works with what
                // the whole sheet shows.
                if (m_sheet != nullptr) m_sheet->SavePages(CPrintMainDialog::kAllPages);
                CPrintNamedSettingsDialog dialog(ui, this);
                dialog.DoModal();
                LoadFromSettings();
                RefreshNamedSettingState();
                refreshPreview();
                return TRUE;
            }
            case kMainCollate:
                showCollatePictures();
                RefreshNamedSettingState();
                return TRUE;
            case kMainPrintToFile:
                SaveToSettings();
                // The new state is stored first and the sheet's pages are then loaded again, so
                // they show what follows from printing to a file.
                if (m_sheet != nullptr) m_sheet->LoadPages(CPrintMainDialog::kAllPages);
                RefreshNamedSettingState();
                return TRUE;
            case kMainOption:
                RefreshNamedSettingState();
                return TRUE;
            default:
                if (isRangeButton(id)) {
                    UpdateControls();
                    return TRUE;
                }
                break;
        }
    }
    if (id == kMainPrinterCombo && code == CBN_SELCHANGE) {
        // The printer has to be selected before the status update, which reads the name, driver
        // and port from the UI interface.
        applyPrinterSelection();
        OnPrinterStatusChanged();
        if (!m_loading) {
            if (m_sheet != nullptr) m_sheet->SavePages(CPrintMainDialog::kAllPages);
            RefreshNamedSettingState();
        }
        return TRUE;
    }
    if (id == kMainNamedSettingCombo && code == CBN_SELCHANGE) {
        applyNamedSettingChoice();
        return TRUE;
    }
    if (id == kMainRangeText && code == EN_CHANGE) {
        if (!m_loading) ui->SetRangeTextEdited(1);
        return TRUE;
    }
    // The number fields commit a typed value themselves when they lose the focus.
    if (id == kMainCopies && code == WSPN_VALUECHANGED) {
        // The number of copies decides whether collating is enabled, so all states are worked out
        // again. The slide count below affects only the picture.
        UpdateControls();
        return TRUE;
    }
    if (id == kMainSlideCount && code == WSPN_VALUECHANGED) {
        refreshPreview();
        return TRUE;
    }
    return CPrintPropertyPage::OnCommand(wparam, lparam);
}

LRESULT CPrintMainPage::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The window goes before the page object does. The preview reads this page's controls, so it
    // is detached here while they still exist.
    if (message == WM_DESTROY && m_preview != nullptr && m_preview->GetMainPage() == this)
        m_preview->SetMainPage(nullptr);
    return CPrintPropertyPage::WindowProc(message, wparam, lparam);
}

}  // namespace pressroom
