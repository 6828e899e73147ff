/*
 * Runs a modal dialog that creates or edits one page definition, with m_form as the working copy.
 * OnInitDialog fills the controls from it and from the UI interface, and the change handlers write
 * each choice back. A size change or a switch between the standard and printer lists goes through
 * selectMatchingPaper, which reads the lengths and picks the paper entry that fits them. Lengths
 * are converted between the record's units and the spin controls' base units on every crossing.
 * OnOK checks the name and hands the record to the interface, and RunPrintPageDefinitionDialog
 * copies the result out after IDOK.
 */
#include "ui/page_definition_dialog.h"

#include <cstdlib>

#include "engine/module_state.h"
#include "engine/texts.h"
#include "foundation/basekit.h"
#include "platform/window/help_info.h"
#include "ui/plug_in_routing.h"
#include "ui/print_base_dialog.h"
#include "ui/print_dialog_runners.h"
#include "ui/print_ui_interface.h"

namespace pressroom {
namespace {

enum : int {
    kNameField = 1223,
    kKindList = 1224,
    kHeight = 1225,
    kWidth = 1226,
    kHorizontalDirection = 1227,
    kSourceList = 1228,
    kNameLabel = 1229,
    kHorizontalAdjustment = 1236,
    kVerticalAdjustment = 1237,
    kPaperSizeList = 1238,
    kVerticalDirection = 1239,
    // CheckRadioButton clears every id from the first to the last it is given, so these two must
    // stay adjacent with nothing else between them.
    kStandardRadio = 1242,
    kPrinterRadio = 1243,
};

constexpr UINT kTextCustomSize = 401;
constexpr UINT kTextProposedName = 402;
constexpr UINT kTextNoName = 64;
constexpr UINT kTextNameUsed = 65;
constexpr UINT kTextNewTitle = 1615;
constexpr UINT kTextEditTitle = 1616;
constexpr UINT kTextPrinterPart = 1624;
constexpr UINT kTextDefaultSource = 30400;
constexpr UINT kTextKindOther = 30100;

// The kind list's order.
constexpr INT kKindOrder[] = {1, 5, 4, 2, 3, 6, 7, 8, 9, 255};

// A name as definitions keep it: at most the name field's length, trailing blanks removed.
std::string cutName(std::string_view text) {
    // Passing the text through a record applies the record's own length limit. A name made of
    // blanks comes out empty, which OnOK turns down.
    tagFORM form{};
    SetRecordName(form, text);
    std::string name(recordName(form));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

bool contains(const CStringArray& names, const std::string& name) {
    for (INT_PTR i = 0; i < names.GetSize(); ++i)
        if (names[i] == name) return true;
    return false;
}

}  // namespace

BEGIN_MESSAGE_MAP(CPrintPageDefinitionDialog, VtrTheming::CThemedDialog)
ON_CONTROL(WSPN_VALUECHANGED, kWidth, OnSizeChanged)
ON_CONTROL(WSPN_VALUECHANGED, kHeight, OnSizeChanged)
ON_CONTROL(WSPN_VALUECHANGED, kHorizontalAdjustment, OnAdjustmentChanged)
ON_CONTROL(WSPN_VALUECHANGED, kVerticalAdjustment, OnAdjustmentChanged)
ON_CBN_SELCHANGE(kHorizontalDirection, OnAdjustmentChanged)
ON_CBN_SELCHANGE(kVerticalDirection, OnAdjustmentChanged)
ON_CBN_SELCHANGE(kPaperSizeList, OnPaperSizeChosen)
ON_CBN_SELCHANGE(kKindList, OnKindChosen)
ON_CBN_SELCHANGE(kSourceList, OnPaperSourceChosen)
ON_BN_CLICKED(kStandardRadio, OnListChosen)
ON_BN_CLICKED(kPrinterRadio, OnListChosen)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMessage)
ON_MESSAGE(WM_HELP, OnHelpMessage)
END_MESSAGE_MAP()

CPrintPageDefinitionDialog::CPrintPageDefinitionDialog(CWnd* parent, BOOL newMode, const char* name,
                                                       const tagFORM* form, CPrintUIInterface* ui,
                                                       BOOL kindFixed)
    : VtrTheming::CThemedDialog(kPageDefinitionTemplate, parent),
      CPrintUIInterfaceProvider(ui),
      CDialogUnits(ui ? ui->GetUnit() : 0),
      m_name(cutName(name ? name : "")),
      m_custom_size_text(loadText(kTextCustomSize)),
      m_new_mode(newMode),
      m_default_source_text(loadText(kTextDefaultSource)),
      m_kind_fixed(kindFixed) {
    // Without a record m_form keeps its default values. The name shown when editing comes from the
    // separate name argument.
    if (form) m_form = *form;
}

CPrintPageDefinitionDialog::~CPrintPageDefinitionDialog() = default;

// m_standard is taken from the radio buttons in OnOK, so the values are meaningful after the
// dialog ended with IDOK. Either pointer may be null.
void CPrintPageDefinitionDialog::GetResult(tagFORM* out, BOOL* standard) const {
    if (out) *out = m_form;
    if (standard) *standard = m_standard;
}

UINT CPrintPageDefinitionDialog::KindTextId(INT kind) {
    switch (kind) {
        case 2:
            return 30111;
        case 3:
            return 30112;
        case 4:
            return 30102;
        case 5:
            return 30101;
        case 6:
            return 30113;
        case 7:
            return 30114;
        case 8:
            return 30115;
        case 9:
            return 30116;
        case 255:
            return 30117;
        default:
            // Kind 1 has no case of its own and shares this text with unknown kinds. A record of
            // kind 12, say, shows the first entry, yet keeps 12 until the user picks a kind.
            return kTextKindOther;
    }
}

std::string CPrintPageDefinitionDialog::ProposeName(const CStringArray& used) {
    // More numbers than names: one of the first used.size() + 1 is always free.
    for (INT_PTR number = 1;; ++number) {
        const std::string name = formatText(kTextProposedName, {std::to_string(number)});
        // If the names for 1 and 2 are taken, 3 is returned. The second test bounds the loop even
        // if the formatted text did not vary with the number.
        if (!contains(used, name) || number > used.GetSize()) return name;
    }
}

LRESULT CPrintPageDefinitionDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The factory reads m_help_id when it is called, not when the message arrives.
    const PlugInFactory make = [this]() -> WWndPlugIn* { return new WPlugInHelp(m_help_id); };
    // ClientWindowProc is handed over as the continuation; it in turn passes the themed base
    // class's WindowProc on as its own continuation.
    return RoutePlugInMessage(*this, *this, m_plugins, "CPrintPageDefinitionDialog", make, message,
                              wparam, lparam,
                              [&] { return ClientWindowProc(message, wparam, lparam); });
}

LRESULT CPrintPageDefinitionDialog::ClientWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    return RunClientWindowProc(*this, *this, message, wparam, lparam, [&] {
        return VtrTheming::CThemedDialog::WindowProc(message, wparam, lparam);
    });
}

// The order matters: the radio buttons decide what fillPaperSizes lists, and selectMatchingPaper
// at the end needs the radio buttons, the paper list and the lengths in place.
BOOL CPrintPageDefinitionDialog::OnInitDialog() {
    VtrTheming::CThemedDialog::OnInitDialog();
    // Must come before fillPaperSizes, which may set the flag again.
    m_store_on_printer = FALSE;
    // The interface is used without a null check from here on; RunPrintPageDefinitionDialog turns
    // a null one away before making the dialog.
    CPrintUIInterface* ui = GetUIInterface();
    m_kinds.SubclassDlgItem(kKindList, this);
    m_sources.SubclassDlgItem(kSourceList, this);
    m_horizontal_direction.SubclassDlgItem(kHorizontalDirection, this);
    m_vertical_direction.SubclassDlgItem(kVerticalDirection, this);
    m_paper_sizes.SubclassDlgItem(kPaperSizeList, this);
    m_horizontal_adjustment.SubclassDlgItem(kHorizontalAdjustment, this);
    m_vertical_adjustment.SubclassDlgItem(kVerticalAdjustment, this);
    m_height.SubclassDlgItem(kHeight, this);
    m_width.SubclassDlgItem(kWidth, this);
    // The direction lists' two entries: the sign of each adjustment.
    m_horizontal_direction.AddString("Right");
    // These entries are read by index, so they must keep this order: Left (1) and Up (0) stand for
    // negative adjustments, Right (0) and Down (1) for positive ones.
    m_horizontal_direction.AddString("Left");
    m_vertical_direction.AddString("Up");
    m_vertical_direction.AddString("Down");

    // Which list the definition belongs to.
    if (!ui->HasCurrentPrinter()) {
        // Without a current printer there is no second list to choose, so both buttons are fixed
        // on the standard one.
        GetDlgItem(kStandardRadio)->EnableWindow(FALSE);
        GetDlgItem(kPrinterRadio)->EnableWindow(FALSE);
        CheckRadioButton(kStandardRadio, kPrinterRadio, kStandardRadio);
    } else if (m_new_mode) {
        CheckRadioButton(kStandardRadio, kPrinterRadio, kPrinterRadio);
    } else {
        tagFORM known{};
        // Editing a name the interface does not know: the record takes that name, and OnOK adds it
        // to the standard list.
        if (!ui->FindFormByName(m_name.c_str(), 0, &known)) {
            m_add_to_standard_at_ok = TRUE;
            SetRecordName(m_form, m_name);
        }
        // Starting at 1 selects the standard list if the lookup leaves the value untouched.
        INT origin = 1;
        ui->LookUpFormName(m_name.c_str(), &origin);
        CheckRadioButton(kStandardRadio, kPrinterRadio,
                         origin == 1 ? kStandardRadio : kPrinterRadio);
    }
    fillPaperSizes();

    // Name and title.
    UINT title_format = kTextEditTitle;
    CWnd* name_field = GetDlgItem(kNameField);
    CWnd* name_label = GetDlgItem(kNameLabel);
    if (m_new_mode) {
        CStringArray used;
        ui->GetFormNames(used, TRUE, FALSE);
        name_field->SetWindowText(ProposeName(used));
        name_field->SendMessage(EM_LIMITTEXT, kFormNameMax);
        // The proposal is selected whole so that typing replaces it.
        name_field->SendMessage(EM_SETSEL, 0, -1);
        name_field->SetFocus();
        name_label->ShowWindow(SW_HIDE);
        title_format = kTextNewTitle;
    } else {
        name_field->ShowWindow(SW_HIDE);
        name_label->SetWindowText(m_name);
    }
    const std::string printer = ui->GetPrinterName();
    // With no printer name the title's printer part is left empty.
    const std::string printer_part =
        printer.empty() ? std::string() : formatText(kTextPrinterPart, {printer});
    SetWindowText(formatText(title_format, {printer_part}));

    // Lengths.
    const auto setup = [this](WSpinCtrl& spin, double minimum, double maximum, double value) {
        spin.SetUnit(BaseKitUnit());
        spin.SetNumDecimalPlaces(static_cast<UINT>(DecimalPlaces()));
        spin.SetIncrement(Increment());
        spin.SetRange(minimum, maximum);
        spin.SetValue(value);
    };
    // While the flag is set selectMatchingPaper returns at once. Otherwise a change notice from
    // the width would make it read the height control before that has its value, and overwrite
    // m_form.height.
    m_suppress_size_change = TRUE;
    // One increment is the smallest length, which keeps zero out of the range; the interface
    // supplies the largest.
    setup(m_width, Increment(), BaseFromTwelveHundredths(ui->GetMaxPageWidth()),
          BaseFromTwelveHundredths(m_form.width));
    setup(m_height, Increment(), BaseFromTwelveHundredths(ui->GetMaxPageHeight()),
          BaseFromTwelveHundredths(m_form.height));
    // Placeholders: showAdjustments sets the real ranges and values once the page size is known.
    setup(m_horizontal_adjustment, 0, 0, 0);
    setup(m_vertical_adjustment, 0, 0, 0);
    m_suppress_size_change = FALSE;

    // Paper sources: the printer's default source first.
    m_sources.AddString(m_default_source_text.c_str());
    CStringArray bins;
    ui->GetPrinterBinNames(bins);
    for (INT_PTR i = 0; i < bins.GetSize(); ++i) m_sources.AddString(bins[i].c_str());
    if (m_form.paperSource != 0)
        m_sources.SelectString(
            -1, ui->GetPrinterBinName(static_cast<WORD>(m_form.paperSource)).c_str());
    // Covers source 0 as well as a bin whose name is not in the list. In the second case the
    // record keeps its bin id until the user chooses a source.
    if (m_sources.GetCurSel() < 0) m_sources.SetCurSel(0);

    // Kinds.
    for (const INT kind : kKindOrder) {
        const int at = m_kinds.AddString(loadText(KindTextId(kind)).c_str());
        // The kind travels as item data at the index AddString returned, so OnKindChosen does not
        // depend on the position in the list.
        m_kinds.SetItemData(at, static_cast<DWORD_PTR>(kind));
    }
    m_kinds.SelectString(-1, loadText(KindTextId(m_form.kind)).c_str());
    m_kinds.EnableWindow(m_kind_fixed ? FALSE : TRUE);

    selectMatchingPaper();
    m_help_file = GetHelpFilePath();
    // FALSE tells the dialog manager that the focus was already set, here to the name field; TRUE
    // lets it choose the first control.
    return m_new_mode ? FALSE : TRUE;
}

BOOL CPrintPageDefinitionDialog::standardSelected() const {
    return IsDlgButtonChecked(kStandardRadio) ? TRUE : FALSE;
}

void CPrintPageDefinitionDialog::fillPaperSizes() {
    const BOOL standard = standardSelected();
    // Showing the standard list once marks the definition to be stored on the printer at OK as
    // well. Going back to the printer's list does not clear the mark.
    if (standard) m_store_on_printer = TRUE;
    CStringArray names;
    GetUIInterface()->GetFormNames(names, standard, FALSE);
    m_paper_sizes.ResetContent();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) m_paper_sizes.AddString(names[i].c_str());
    // The custom entry is added to either list, so selectMatchingPaper has something to show when
    // no paper fits.
    m_paper_sizes.AddString(m_custom_size_text.c_str());
}

void CPrintPageDefinitionDialog::readSize() {
    m_form.width = TwelveHundredthsFromBase(m_width.GetValue());
    m_form.height = TwelveHundredthsFromBase(m_height.GetValue());
}

// Falls back to the record's own name when the text is not listed. If that is missing too, the
// selection stays as it was.
void CPrintPageDefinitionDialog::selectPaperText(const std::string& text) {
    if (m_paper_sizes.FindStringExact(-1, text.c_str()) >= 0)
        m_paper_sizes.SelectString(-1, text.c_str());
    else
        m_paper_sizes.SelectString(-1, recordName(m_form).data());
}

void CPrintPageDefinitionDialog::selectMatchingPaper() {
    // Returning before readSize also keeps half-updated controls from reaching m_form.
    if (m_suppress_size_change) return;
    CPrintUIInterface* ui = GetUIInterface();
    readSize();
    const BOOL standard = standardSelected();
    const std::string own(recordName(m_form));
    tagFORM found{};
    tagFORM known{};
    const bool own_known = ui->FindFormByName(own.c_str(), 0, &known);
    std::string text;
    // The record's own name is preferred over another match as long as the definition known under
    // that name still has the same width, height and paper id. A record "Mine" that also matches
    // "A4" therefore stays "Mine", but turns to "A4" once its known height differs.
    if (ui->FindMatchingForm(m_form, &found, standard)) {
        const std::string found_name(recordName(found));
        if (found_name == own)
            text = own;
        else if (own_known && known.width == m_form.width && known.height == m_form.height &&
                 known.paperId == m_form.paperId)
            text = own;
        else
            text = found_name;
    } else if (own_known && known.width == m_form.width && known.height == m_form.height) {
        // Here the paper id may differ; equal width and height are enough to keep the own name.
        text = own;
    } else if (ui->FindFormBySize(m_form, &found, standard)) {
        text = recordName(found);
    } else {
        // No definition has this size, so the record can no longer claim a listed paper's id.
        text = m_custom_size_text;
        m_form.paperId = kUserDefinedPaperId;
    }
    selectPaperText(text);
    showAdjustments();
}

void CPrintPageDefinitionDialog::showAdjustments() {
    // The sign goes into the direction list and the magnitude into the spin control: -300
    // horizontally shows Left and 300, 150 vertically shows Down and 150, both in converted units.
    // Zero shows as Right and Down.
    m_horizontal_direction.SetCurSel(m_form.horizontalAdjustment < 0 ? 1 : 0);
    m_vertical_direction.SetCurSel(m_form.verticalAdjustment >= 0 ? 1 : 0);
    const auto magnitude = [](INT value) { return std::abs(static_cast<double>(value)); };
    // An adjustment can be no larger than the page itself, so its range follows the current width,
    // and the height below.
    m_horizontal_adjustment.SetRange(0, BaseFromTwelveHundredths(magnitude(m_form.width)));
    m_horizontal_adjustment.SetValue(
        BaseFromTwelveHundredths(magnitude(m_form.horizontalAdjustment)));
    m_vertical_adjustment.SetRange(0, BaseFromTwelveHundredths(magnitude(m_form.height)));
    m_vertical_adjustment.SetValue(BaseFromTwelveHundredths(magnitude(m_form.verticalAdjustment)));
}

void CPrintPageDefinitionDialog::OnSizeChanged() { selectMatchingPaper(); }

void CPrintPageDefinitionDialog::OnListChosen() {
    // The list is refilled first because the matching entry is then selected in it.
    fillPaperSizes();
    selectMatchingPaper();
}

void CPrintPageDefinitionDialog::OnAdjustmentChanged() {
    // The reverse of showAdjustments. All four controls are read whichever one changed, so Left
    // with 200 and Up with 100 give -200 and -100.
    INT horizontal = TwelveHundredthsFromBase(m_horizontal_adjustment.GetValue());
    INT vertical = TwelveHundredthsFromBase(m_vertical_adjustment.GetValue());
    if (m_horizontal_direction.GetCurSel() == 1) horizontal = -horizontal;
    if (m_vertical_direction.GetCurSel() == 0) vertical = -vertical;
    m_form.horizontalAdjustment = horizontal;
    m_form.verticalAdjustment = vertical;
}

void CPrintPageDefinitionDialog::OnPaperSizeChosen() {
    const int selected = m_paper_sizes.GetCurSel();
    if (selected < 0) return;
    std::string chosen;
    m_paper_sizes.GetLBText(selected, chosen);
    if (chosen == m_custom_size_text) {
        // A custom size keeps the current lengths and gives up only the paper id.
        m_form.paperId = kUserDefinedPaperId;
    } else {
        CPrintUIInterface* ui = GetUIInterface();
        // Copying the chosen paper replaces the whole record, so the name, source and kind are
        // saved here and put back. The adjustments are not: they come from the paper and are shown
        // at the end.
        const std::string kept_name(recordName(m_form));
        const INT kept_source = m_form.paperSource;
        const INT kept_kind = m_form.kind;
        tagFORM paper{};
        if (ui->FindFormByName(chosen.c_str(), 0, &paper)) m_form = paper;
        const bool kept_is_known = !ui->IsFormNameUnused(kept_name.c_str());
        // The paper's id survives only when the user picked the record's own, already known name.
        // Choosing "A4" while editing "Mine" takes the size of "A4" but marks the id as
        // user-defined.
        if (!(kept_is_known && kept_name == chosen)) m_form.paperId = kUserDefinedPaperId;
        SetRecordName(m_form, cutName(kept_name));
        m_form.paperSource = kept_source;
        m_form.kind = kept_kind;
        // Without the flag, the first SetValue could pair the new width with the old height in
        // m_form and select a different paper.
        m_suppress_size_change = TRUE;
        m_width.SetValue(BaseFromTwelveHundredths(m_form.width));
        m_height.SetValue(BaseFromTwelveHundredths(m_form.height));
        m_suppress_size_change = FALSE;
    }
    showAdjustments();
}

void CPrintPageDefinitionDialog::OnKindChosen() {
    const int selected = m_kinds.GetCurSel();
    if (selected >= 0) m_form.kind = static_cast<INT>(m_kinds.GetItemData(selected));
}

void CPrintPageDefinitionDialog::OnPaperSourceChosen() {
    const int selected = m_sources.GetCurSel();
    if (selected < 0) return;
    std::string text;
    m_sources.GetLBText(selected, text);
    if (text == m_default_source_text) {
        // Source 0 stands for the printer's default.
        m_form.paperSource = 0;
        return;
    }
    m_form.paperSource = GetUIInterface()->GetPrinterBinId(text.c_str());
    // Once set, the mark stays until OK even if the default source is chosen again afterwards.
    if (m_form.paperSource != 0 && m_form.printerOwn == 0) m_store_on_printer = TRUE;
}

void CPrintPageDefinitionDialog::OnOK() {
    CPrintUIInterface* ui = GetUIInterface();
    m_standard = standardSelected();
    const int selected = m_paper_sizes.GetCurSel();
    if (selected >= 0) {
        std::string chosen;
        m_paper_sizes.GetLBText(selected, chosen);
        if (chosen != m_custom_size_text) ui->StoreForm(&m_form, m_standard);
    }
    if (m_new_mode) {
        m_form.paperId = kUserDefinedPaperId;
        std::string typed;
        GetDlgItemText(kNameField, typed);
        const std::string name = cutName(typed);
        const std::string caption = loadText(kTextNewTitle);
        if (name.empty()) {
            MessageBox(loadText(kTextNoName).c_str(), formatText(caption, {""}).c_str(),
                       MB_OK | MB_ICONEXCLAMATION);
            // Returning without EndDialog keeps the dialog open for another name.
            return;
        }
        SetRecordName(m_form, name);
        tagFORM known{};
        // A name that is already known is refused, so a new definition does not take over an
        // existing one's name.
        if (ui->FindFormByName(name.c_str(), 0, &known)) {
            MessageBox(loadText(kTextNameUsed).c_str(), formatText(caption, {""}).c_str(),
                       MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    } else if (m_form.paperId != kUserDefinedPaperId &&
               ui->IsFormNameUnused(std::string(recordName(m_form)).c_str())) {
        // An edited record keeps its paper id only while its name is known to the interface.
        m_form.paperId = kUserDefinedPaperId;
    }
    if (m_add_to_standard_at_ok) {
        // Set in OnInitDialog when the edited name was not known; TRUE picks the standard list
        // whatever the radio buttons say.
        ui->AddForm(&m_form, TRUE);
        m_add_to_standard_at_ok = FALSE;
    }
    if (m_store_on_printer) {
        // If adding to the printer's list fails, the definition stored there under the same name
        // is replaced instead.
        if (!ui->AddForm(&m_form, FALSE))
            ui->ReplaceForm(std::string(recordName(m_form)).c_str(), &m_form, FALSE);
        m_store_on_printer = FALSE;
    }
    EndDialog(IDOK);
}

LRESULT CPrintPageDefinitionDialog::OnContextMenuMessage(WPARAM wparam, LPARAM lparam) {
    UTLStandardContextMenu(HelpResourceHandle(), m_help_file.c_str(), wparam, lparam, m_help_id);
    return 0;
}

LRESULT CPrintPageDefinitionDialog::OnHelpMessage(WPARAM wparam, LPARAM lparam) {
    UTLStandardHelp(HelpResourceHandle(), m_help_file.c_str(), wparam, lparam, m_help_id);
    // A non-zero result reports the help request as handled.
    return 1;
}

INT RunPrintPageDefinitionDialog(CWnd* parent, INT mode, tagFORM* record, CPrintUIInterface* ui,
                                 INT extra, BOOL* standard) {
    if (!record || !ui) return kDialogNotShown;
    const std::string name(recordName(*record));
    // Declared before the dialog so that it is destroyed after it and covers the dialog's whole
    // life.
    const ModuleWindowScope windows;
    CPrintPageDefinitionDialog dialog(parent, mode, name.c_str(), record, ui, extra);
    const INT result = static_cast<INT>(dialog.DoModal());
    // On any other result the caller's record and list flag stay untouched.
    if (result == IDOK) dialog.GetResult(record, standard);
    return result;
}

}  // namespace pressroom
