/*
 * Lets the user save, apply, delete or reset named print settings. The chosen or typed name is
 * held in m_name, while the tree's checks and the printer-value buttons are read from the controls
 * whenever compare needs them. What the handlers change goes through the UI interface, and
 * updateButtons then compares the controls with the named setting and the document to decide which
 * buttons are enabled. Where both are needed, fillNames runs before loadTree, because the tree is
 * loaded for the name left in m_name.
 */
#include "ui/named_settings_dialog.h"

#include "engine/texts.h"
#include "settings/print_settings.h"
#include "ui/print_ui_interface.h"

namespace pressroom {
namespace {

// The two radio buttons, kFollowPrinter and kKeepPrinterValues, must stay neighbours:
// CheckRadioButton clears every button in the range between them.
enum : int {
    kSaveButton = 1027,
    kCloseButton = 1028,
    kApplyButton = 1029,
    kDeleteButton = 1030,
    kNameCombo = 1032,
    kTree = 1033,
    kPrinterValues = 1034,
    kFollowPrinter = 1035,
    kKeepPrinterValues = 1036,
};

constexpr UINT kTextDelete = 19;
constexpr UINT kTextReset = 20;
constexpr UINT kTextDeleteQuestion = 63;
constexpr UINT kTextCaption = 66;

}  // namespace

BEGIN_MESSAGE_MAP(CPrintNamedSettingsDialog, CPrintBaseDialog)
ON_BN_CLICKED(kSaveButton, OnSave)
ON_BN_CLICKED(kApplyButton, OnApply)
ON_BN_CLICKED(kDeleteButton, OnDeleteOrReset)
ON_BN_CLICKED(kCloseButton, OnClose)
ON_BN_CLICKED(kPrinterValues, OnPrinterMode)
ON_BN_CLICKED(kFollowPrinter, OnPrinterMode)
ON_BN_CLICKED(kKeepPrinterValues, OnPrinterMode)
ON_CBN_EDITCHANGE(kNameCombo, OnNameEdited)
ON_CBN_SELCHANGE(kNameCombo, OnNameChosen)
ON_NOTIFY(kNamedSettingsTreeToggled, kTree, OnTreeToggled)
END_MESSAGE_MAP()

CPrintNamedSettingsDialog::CPrintNamedSettingsDialog(CPrintUIInterface* ui, CWnd* parent)
    : CPrintBaseDialog(kNamedSettingsTemplate, parent),
      CPrintUIInterfaceProvider(ui),
      m_delete_text(loadText(kTextDelete)),
      m_reset_text(loadText(kTextReset)) {}

CPrintNamedSettingsDialog::~CPrintNamedSettingsDialog() = default;

// The controls must be attached before they are filled, and the buttons come last because their
// state depends on the name, the tree and the printer mode.
BOOL CPrintNamedSettingsDialog::OnInitDialog() {
    CPrintBaseDialog::OnInitDialog();
    m_tree.SubclassDlgItem(kTree, this);
    m_tree.LoadImages();
    m_names.SubclassDlgItem(kNameCombo, this);
    fillNames(nullptr);
    loadTree();
    updateButtons();
    return TRUE;
}

// 0 when printer values are off, 1 to follow the printer, 2 to keep the values. The radio buttons
// count only while the check box is set.
INT CPrintNamedSettingsDialog::GetPrinterMode() const {
    if (!IsDlgButtonChecked(kPrinterValues)) return 0;
    return IsDlgButtonChecked(kKeepPrinterValues) ? 2 : 1;
}

void CPrintNamedSettingsDialog::showPrinterMode(INT mode) {
    CheckDlgButton(kPrinterValues, mode != 0 ? 1 : 0);
    // Mode 0 also selects the follow button, so that ticking the check box afterwards gives mode
    // 1.
    CheckRadioButton(kFollowPrinter, kKeepPrinterValues,
                     mode == 2 ? kKeepPrinterValues : kFollowPrinter);
}

// A null name selects the one the UI interface reports as current.
void CPrintNamedSettingsDialog::fillNames(const char* select) {
    CPrintUIInterface* ui = GetUIInterface();
    CStringArray names;
    ui->GetNamedSettingNames(names);
    // The printer-only entry is the list's own; the user never picks it here.
    const std::string printer_only = loadText(kTextPrinterOnlySetting);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
        if (names[i] == printer_only) {
            names.RemoveAt(i);
            break;
        }
    }
    m_name = select ? select : ui->GetCurrentNamedSettingName();
    m_names.ResetContent();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) m_names.AddString(names[i].c_str());
    const int at = m_names.FindStringExact(-1, m_name.c_str());
    // A name missing from the list is still shown, as text in the edit field.
    if (at >= 0)
        m_names.SetCurSel(at);
    else
        m_names.SetWindowText(m_name);
}

void CPrintNamedSettingsDialog::loadTree() {
    CPrintUIInterface* ui = GetUIInterface();
    CPrintSettings* named = ui->FindNamedSetting(m_name.c_str());
    // For an unknown name the tree and printer mode stay as they are.
    if (!named) return;
    MaskSet document_masks{};
    MaskSet offered{};
    INT document_mode = 0;
    ui->GetSettingsMasks(document_masks, offered, document_mode);
    DWORD masks[3] = {};
    named->GetMasks(masks[0], masks[1], masks[2]);
    m_tree.DeleteAllItems();
    m_tree.FillTree(masks, offered.data(), offered.data());
    showPrinterMode(named->GetDeviceValueMode());
}

// Hands back the masks and mode it read, so that OnSave stores exactly the values that were
// compared.
SettingsComparison CPrintNamedSettingsDialog::compare(MaskSet& masks, INT& mode) {
    DWORD checked[3] = {};
    m_tree.GetCheckedMasks(checked);
    masks = {checked[0], checked[1], checked[2]};
    mode = GetPrinterMode();
    return GetUIInterface()->CompareNamedSettingWithDocument(m_name.c_str(), masks, mode);
}

void CPrintNamedSettingsDialog::updateButtons() {
    MaskSet masks{};
    INT mode = 0;
    const SettingsComparison c = compare(masks, mode);
    CWnd* remove = GetDlgItem(kDeleteButton);
    // One button serves both purposes: the default setting can only be reset, the others deleted.
    remove->SetWindowText(c.isDefault ? m_reset_text : m_delete_text);
    GetDlgItem(kSaveButton)->EnableWindow(c.isNewName || c.namedDiffers);
    GetDlgItem(kApplyButton)->EnableWindow(!c.isNewName && !m_name.empty() && c.documentDiffers);
    remove->EnableWindow(c.isOtherNamed || (c.isDefault && c.defaultChanged));
    const BOOL printer_values = IsDlgButtonChecked(kPrinterValues) ? TRUE : FALSE;
    GetDlgItem(kFollowPrinter)->EnableWindow(printer_values);
    GetDlgItem(kKeepPrinterValues)->EnableWindow(printer_values);
    const CWnd* focus = CWnd::GetFocus();
    // Disabling the focused button would leave the keyboard without a usable control, so focus
    // goes to Close, which is not disabled here.
    if (!focus || !focus->IsWindowEnabled()) GetDlgItem(kCloseButton)->SetFocus();
}

void CPrintNamedSettingsDialog::OnSave() {
    CPrintUIInterface* ui = GetUIInterface();
    CPrintSettings* document = ui->GetDocumentSettings();
    if (!document || m_name.empty()) return;
    MaskSet masks{};
    INT mode = 0;
    const SettingsComparison c = compare(masks, mode);
    // The calls below take only a name, so the dialog's values are put into the document's
    // settings first.
    document->SetMasks(masks[0], masks[1], masks[2]);
    document->SetDeviceValueMode(mode);
    if (c.isNewName) {
        // fillNames assigns m_name, so it gets its text from a separate copy.
        const std::string name = m_name;
        ui->SaveNamedSetting(name.c_str());
        fillNames(name.c_str());
    } else {
        ui->UpdateNamedSetting(m_name.c_str());
    }
    updateButtons();
}

void CPrintNamedSettingsDialog::OnApply() {
    GetUIInterface()->SelectNamedSettingForDocument(m_name.c_str());
    loadTree();
    updateButtons();
}

void CPrintNamedSettingsDialog::OnDeleteOrReset() {
    CPrintUIInterface* ui = GetUIInterface();
    MaskSet masks{};
    INT mode = 0;
    const SettingsComparison c = compare(masks, mode);
    // Resetting a changed default happens without a question; deleting asks first. Either way,
    // even after a No, the list returns to the current setting.
    if (c.isDefault && c.defaultChanged) {
        ui->ResetDefaultNamedSetting();
    } else {
        const int answer = MessageBox(formatText(kTextDeleteQuestion, {m_name}).c_str(),
                                      loadText(kTextCaption).c_str(), MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) ui->DeleteNamedSetting(m_name.c_str());
    }
    fillNames(nullptr);
    loadTree();
    updateButtons();
}

void CPrintNamedSettingsDialog::OnClose() { EndDialog(IDCANCEL); }

void CPrintNamedSettingsDialog::OnPrinterMode() { updateButtons(); }

// The tree is not reloaded while typing, so the checks made so far can be saved under a new name.
void CPrintNamedSettingsDialog::OnNameEdited() {
    m_name = m_names.windowText();
    updateButtons();
}

void CPrintNamedSettingsDialog::OnNameChosen() {
    int selected = m_names.GetCurSel();
    if (selected < 0)
        selected =
            m_names.FindStringExact(-1, GetUIInterface()->GetCurrentNamedSettingName().c_str());
    if (selected < 0) return;
    // The name comes from the list because the edit field still holds the old text when the
    // selection change is notified.
    m_names.GetLBText(selected, m_name);
    loadTree();
    updateButtons();
}

void CPrintNamedSettingsDialog::OnTreeToggled(NMHDR*, LRESULT* result) {
    *result = 0;
    updateButtons();
}

}  // namespace pressroom
