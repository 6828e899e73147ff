// The dialog facade: its values, the current document, the dialog runners, named settings and
// printer defaults.
#include "ui/print_ui_interface.h"

#include <cstdio>

#include "engine/press_room_com.h"
#include "engine/press_room_engine.h"
#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"
#include "printers/standard_form_list.h"
#include "settings/utilities.h"
#include "status/print_status_dialog.h"
#include "ui/print_dialog_runners.h"

namespace pressroom {

namespace {

constexpr INT kMetricUnit = 3;
constexpr INT kLandscape = 2;
// The Page Setup caption: "%s" with the printer's name, inside the caption text.
constexpr std::uint32_t kTextPageSetupPrinter = 1624;
constexpr std::uint32_t kTextPageSetupCaption = 1617;

}  // namespace

CPrintUIInterface::CPrintUIInterface(IPressRoomEngine* engine)
    : CPrinterInfoUpdateServer(engine ? engine->GetPrinterManager() : nullptr, OwnedByMember{}),
      m_engine(engine) {}

CPrintUIInterface::~CPrintUIInterface() {
    FreeControlLibrary();
    m_print_records.RemoveAll();
    m_page_ranges.clear();
}

// This accessor and the two below ask the engine at each call and give null without one, which is
// why their callers test the result.
CPrinterManager* CPrintUIInterface::printerManager() const {
    return m_engine ? m_engine->GetPrinterManager() : nullptr;
}

CPrintSettingsList* CPrintUIInterface::settingsList() const {
    return m_engine ? m_engine->GetSettingsList() : nullptr;
}

CFormListManager* CPrintUIInterface::formListManager() const {
    return m_engine ? m_engine->GetFormListManager() : nullptr;
}

// Reads the wait time used when a named setting selects a printer, then loads the control library.
// Only the library decides the result; a registry key that does not open leaves the wait time at
// its present value.
BOOL CPrintUIInterface::Init() {
    const std::string path = GetPressRoomRegistryPath() + kTimeoutsKey;
    foundation::CPrintRegKey key(path.c_str(), KEY_READ | KEY_WRITE);
    if (key.handle()) {
        DWORD wait = 0;
        if (key.GetDWORD(kNamedSettingWaitValue, &wait)) {
            m_named_setting_wait = wait;
        } else {
            // A missing value is written back with the default, so that it can be found and
            // changed in the registry.
            m_named_setting_wait = kDefaultNamedSettingWait;
            key.SetDWORD(kNamedSettingWaitValue, kDefaultNamedSettingWait);
        }
    }
    return LoadControlLibrary();
}

BOOL CPrintUIInterface::LoadControlLibrary() {
    // A repeated call succeeds without loading again, so one FreeControlLibrary is enough to
    // balance any number of calls.
    if (m_control_library) return 1;
    m_control_library = platform::loadBundle("widgetkit");
    return m_control_library ? 1 : 0;
}

void CPrintUIInterface::FreeControlLibrary() {
    if (!m_control_library) return;
    platform::freeBundle(m_control_library);
    // Cleared so that a later call, such as the destructor's, does not free the bundle a second
    // time.
    m_control_library = nullptr;
}

// Returns the document it replaces, so a caller can put that one back when its dialog ends.
// Neither is deleted here, and null is accepted: the getters then give their empty values.
CPrintUIDocument* CPrintUIInterface::SetCurrentDocument(CPrintUIDocument* document) {
    CPrintUIDocument* previous = m_document;
    m_document = document;
    return previous;
}

CPrintSettings* CPrintUIInterface::GetDocumentSettings() const {
    return m_document ? m_document->GetSettings() : nullptr;
}

std::string CPrintUIInterface::GetCaptionText() const {
    return m_engine ? m_engine->GetCaptionText() : std::string();
}

DWORD CPrintUIInterface::GetApplicationCode() const {
    return m_document ? m_document->GetApplicationCode() : 0;
}

std::string CPrintUIInterface::GetDocumentFileName() const {
    return m_document ? m_document->GetDocumentFileNameText() : std::string();
}

std::string CPrintUIInterface::GetDocumentFolder() const {
    return m_document ? m_document->GetOutputFolder() : std::string();
}

// Gives the width as the page is turned. A form stored as 10200 by 13200 with landscape
// orientation yields 13200 here and 10200 from GetPageHeight, so both methods must swap under the
// same condition.
INT CPrintUIInterface::GetPageWidth() const {
    const CPrintSettings* settings = GetDocumentSettings();
    if (!settings) return kNoPageSizeLimit;
    const tagFORM& form = settings->values().PageDefinition.form;
    return form.orientation == kLandscape ? form.height : form.width;
}

INT CPrintUIInterface::GetPageHeight() const {
    const CPrintSettings* settings = GetDocumentSettings();
    if (!settings) return kNoPageSizeLimit;
    const tagFORM& form = settings->values().PageDefinition.form;
    return form.orientation == kLandscape ? form.width : form.height;
}

BOOL CPrintUIInterface::IsCollateAvailable() const {
    // A count the application never gave may be any number of pages: collation is offered.
    if (m_document && m_document->GetDocumentPageCount() > 1) return 1;
    // Reached with a known count of 0 or 1, where the settings' output value decides, or without a
    // document, where the answer is 0.
    const CPrintSettings* settings = GetDocumentSettings();
    return settings ? settings->GetOutputValue() : 0;
}

BOOL CPrintUIInterface::IsRangeKindTwo() const {
    const CPrintSettings* settings = GetDocumentSettings();
    return settings && settings->GetRangeKind() == 2 ? 1 : 0;
}

INT CPrintUIInterface::GetDocumentPrintFileMode() const {
    return m_document ? m_document->GetPrintFileMode() : 0;
}

std::string CPrintUIInterface::GetPrinterNameOfSettings() const {
    const CPrintSettings* settings = GetDocumentSettings();
    return settings ? settings->GetPrinterName() : std::string();
}

void CPrintUIInterface::SetPrinterNameOfSettings(const char* name) {
    // A null name is stored as an empty one, which ApplyNamedSetting treats as a request for the
    // default printer.
    if (CPrintSettings* settings = GetDocumentSettings())
        settings->SetPrinterName(name ? name : "");
}

void CPrintUIInterface::SetCopies(INT copies) {
    if (CPrintSettings* settings = GetDocumentSettings()) settings->SetCopies(copies);
}

void CPrintUIInterface::GetPageDefinition(PageDefinitionRecord* out, INT* layout1, INT* layout2,
                                          INT* binding) {
    // Without a document nothing is written, so callers should initialise their variables first,
    // as the preview source does.
    if (m_document && out) m_document->QueryPageDefinition(out, layout1, layout2, binding);
}

void CPrintUIInterface::GetAlternatePageDefinition(PageDefinitionRecord* out) {
    if (m_document && out) m_document->QueryAlternatePageDefinition(out);
}

BOOL CPrintUIInterface::EditPrinterProperties(HWND parent) {
    return m_document && m_document->EditPrinterProperties(parent) == 0 ? 1 : 0;
}

std::string CPrintUIInterface::GetDefaultFormName() const {
    CFormListManager* forms = formListManager();
    if (!forms) return {};
    return forms->GetStandardList().GetDefaultFormName();
}

INT CPrintUIInterface::GetMaxPageWidth() const {
    // The ignore flag lifts the limits even when the document has its own.
    if (m_ignore_size_limits || !m_document) return kNoPageSizeLimit;
    return m_document->GetPageSizeLimit1();
}

INT CPrintUIInterface::GetMaxPageHeight() const {
    if (m_ignore_size_limits || !m_document) return kNoPageSizeLimit;
    return m_document->GetPageSizeLimit2();
}

// Codes come in pairs: an even code turns a switch on and the odd one after it turns the same
// switch off. Code 3 clears switch 1 (3 / 2 = 1, odd), and code 4 sets switch 2. The range test
// keeps the index within the three switches.
void CPrintUIInterface::SetOptionSwitch(INT code) {
    if (code < 0 || code > 5) return;
    m_option_switches[code / 2] = code % 2 == 0 ? 1 : 0;
}

void CPrintUIInterface::GetOptionSwitches(INT out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m_option_switches[i];
}

void CPrintUIInterface::SetUnit(INT unit) {
    m_unit = unit;
    // A separate flag is needed because 0 is itself a valid unit and cannot stand for "not set".
    m_unit_set = 1;
}

// Until SetUnit is called the unit follows the locale at each call. A CPrintPropertyPage takes the
// unit in its constructor, so the choice should be made before the pages are created.
INT CPrintUIInterface::GetUnit() const {
    if (m_unit_set) return m_unit;
    return IsMetricLocale() ? kMetricUnit : 0;
}

INT CPrintUIInterface::RunPrintDialog(const PropertyPageArray* extraPages, HWND parent,
                                      BOOL* keepOrRestore) {
    if (!parent) parent = GetActiveWindow();
    // Nothing has been written to keepOrRestore at this point; it is set only when the dialog was
    // actually run.
    if (!parent || !extraPages) return kDialogNotShown;
    BOOL restore = 0;
    const INT result = RunPrintMainDialog(this, GetApplicationCode(), extraPages,
                                          CWnd::FromHandle(parent), &restore);
    if (keepOrRestore) *keepOrRestore = restore;
    return result;
}

// Runs the Page Setup sheet on a local copy of the values. The caller's record and values change
// only on IDOK, so any other result leaves them as they were.
INT CPrintUIInterface::RunPageSetup(PageDefinitionRecord* record, INT* value, INT* documentValue1,
                                    INT* documentValue2, INT value3, INT value4,
                                    const PropertyPageArray* extraPages) {
    const HWND parent = GetActiveWindow();
    if (!parent || !record || !extraPages) return kDialogNotShown;
    std::string printer = GetPrinterName();
    // The name is first wrapped in its own text and then put into the caption. An empty name skips
    // the first step, so the caption carries no wrapping around nothing.
    if (!printer.empty()) printer = formatText(kTextPageSetupPrinter, {printer});
    const std::string caption = formatText(kTextPageSetupCaption, {printer});
    PageSetupValues values{};
    values.record = *record;
    // The starting state is the one last accepted in this facade, not the content of `value`,
    // which is used for output only.
    values.pageSetupState = m_page_setup_state;
    values.pairedPages = documentValue1 ? *documentValue1 : 0;
    values.duplexChoice = documentValue2 ? *documentValue2 : 0;
    const INT result = RunPrintPageSetupDialog(caption, this, GetApplicationCode(), value3, value4,
                                               extraPages, CWnd::FromHandle(parent), values);
    if (result == IDOK) {
        *record = values.record;
        if (value) *value = values.pageSetupState;
        if (documentValue1) *documentValue1 = values.pairedPages;
        if (documentValue2) *documentValue2 = values.duplexChoice;
        // Kept for the next run, so the sheet opens again in the state the user last accepted.
        m_page_setup_state = values.pageSetupState;
    }
    return result;
}

INT CPrintUIInterface::RunPageDefinitionDialog(tagFORM* record, INT mode, INT extra, INT* origin,
                                               INT* newOrigin) {
    if (!record) return kDialogNotShown;
    INT where = 1;
    const std::string name(recordName(*record));
    if (!LookUpFormName(name.c_str(), &where)) where = 1;
    // Both origins are filled in before the parent window is looked for, so they hold the form's
    // present location even when the dialog is not shown or is cancelled.
    if (origin) *origin = where;
    if (newOrigin) *newOrigin = where;
    const HWND parent = GetActiveWindow();
    if (!parent) return kDialogNotShown;
    BOOL standard = 0;
    const INT result = RunPrintPageDefinitionDialog(CWnd::FromHandle(parent), mode, record, this,
                                                    extra, &standard);
    // A form in both lists stays in both. Otherwise the dialog's choice decides: a form with
    // origin 0 that is accepted as standard gets the new origin 1.
    if (result == IDOK && newOrigin) *newOrigin = where == 2 ? 2 : (standard ? 1 : 0);
    return result;
}

BOOL CPrintUIInterface::OpenJobStatusWindow() {
    HWND parent = m_document ? m_document->GetParentWindow() : nullptr;
    // The application's own parent window comes first, then the engine's main window. With
    // neither, the status window is opened with a null parent.
    if (parent == nullptr)
        if (CPressRoomCom* engine = PressRoomEngine()) parent = engine->GetMainWindow();
    return ShowJobStatusWindow(parent != nullptr ? CWnd::FromHandle(parent) : nullptr);
}

void CPrintUIInterface::GetNamedSettingNames(CStringArray& out) const {
    if (CPrintSettingsList* list = settingsList()) list->GetNames(out);
}

std::string CPrintUIInterface::GetCurrentNamedSettingName() const {
    CPrintSettingsList* list = settingsList();
    return list ? list->GetCurrentName() : std::string();
}

CPrintSettings* CPrintUIInterface::FindNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (!list || !name) return nullptr;
    CPrintSettings* found = list->Find(name);
    // In device value mode 1 the printer's defaults are filled in on each lookup. They are written
    // through the list's own pointer, not into a copy, so the entry found is itself changed.
    if (found && found->GetDeviceValueMode() == 1) ApplyPrinterDefaults(found);
    return found;
}

// Makes the named setting current in the list, selects its printer if it carries one, and then
// assigns its values to the document. The selection in the list happens even when there is no
// document to assign to.
void CPrintUIInterface::ApplyNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    CPrintSettings* document = GetDocumentSettings();
    if (!list || !name) return;
    const CPrintSettings* named = list->Select(name);
    if (!named || !document) return;
    // Working on a copy keeps the printer defaults added below out of the named setting itself.
    CPrintSettings copy(*named);
    if (copy.CarriesPrinterName()) {
        if (CPrinterManager* manager = printerManager()) {
            std::string printer = copy.GetPrinterName();
            // An empty name means the default printer. Only the local variable is replaced, so the
            // copy keeps its empty name and the document receives it that way.
            if (printer.empty()) printer = manager->GetDefaultPrinterName();
            // The wait time is changed for this one selection and put back straight after, so
            // other selections keep the manager's usual one.
            const DWORD previous = manager->SetSelectWaitTime(m_named_setting_wait);
            manager->SelectPrinter(printer.c_str());
            manager->SetSelectWaitTime(previous);
        }
    }
    // Done after the printer has been selected and before the assignment, so the document receives
    // the device values together with the rest.
    if (copy.GetDeviceValueMode() == 1) ApplyPrinterDefaults(&copy);
    document->Assign(copy);
}

// Unlike ApplyNamedSetting this does not select a printer, and it selects the entry in the list
// only once the document has received the values. If the name is not found, neither the document
// nor the list changes.
void CPrintUIInterface::SelectNamedSettingForDocument(const char* name) {
    CPrintSettingsList* list = settingsList();
    CPrintSettings* document = GetDocumentSettings();
    CPrintSettings* found = FindNamedSetting(name);
    if (!list || !document || !found) return;
    document->Assign(*found);
    list->Select(name);
}

void CPrintUIInterface::SaveNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (list && name) list->AddNamed(GetDocumentSettings(), name);
}

void CPrintUIInterface::UpdateNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    CPrintSettings* document = GetDocumentSettings();
    if (!list || !name || !document) return;
    DeviceValuesRecord snapshot{};
    // Stays null unless the document is in device value mode 2 and the manager delivers a summary.
    // When set, it points to the local record above, so it is valid only for the duration of
    // UpdateNamed.
    const DeviceValuesRecord* passed = nullptr;
    CPrinterManager* manager = printerManager();
    if (document->GetDeviceValueMode() == 2 && manager &&
        manager->GetPrinterSummary(*document, &snapshot))
        passed = &snapshot;
    list->UpdateNamed(document, name, passed);
}

void CPrintUIInterface::DeleteNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (list && name) list->DeleteNamed(name);
}

void CPrintUIInterface::ResetDefaultNamedSetting() {
    if (CPrintSettingsList* list = settingsList()) list->ResetDefault();
}

SettingsComparison CPrintUIInterface::CompareNamedSettingWithDocument(const char* name,
                                                                      const MaskSet& masks,
                                                                      INT mode) {
    CPrintSettingsList* list = settingsList();
    // A missing list or name gives a value-initialised comparison instead of an error.
    if (!list || !name) return {};
    return list->CompareWithDocument(GetDocumentSettings(), name, masks, mode, this);
}

const CPrintSettings* CPrintUIInterface::GetNamedSettingForDisplay(
    const CPersistentPrintSettings& entry) {
    // Goes through FindNamedSetting rather than using the entry directly, so that an entry in
    // device value mode 1 is displayed with the printer's defaults filled in.
    return FindNamedSetting(entry.GetValueName().c_str());
}

std::string CPrintUIInterface::GetApplicationFolderName() const {
    CPrintSettingsList* list = settingsList();
    return list ? list->GetFolder() : std::string();
}

std::string CPrintUIInterface::GetSharedSettingsFolderName() const {
    CPrintSettingsList* list = settingsList();
    return list ? list->GetSharedSettingsPath() : std::string();
}

void CPrintUIInterface::GetSettingsMasks(MaskSet& masks, MaskSet& offered, INT& mode) const {
    // All outputs are reset first, so without a document the caller gets empty masks and mode 0
    // rather than old values. The offered masks come from the list and do not depend on the
    // document.
    masks = {};
    offered = {};
    mode = 0;
    if (const CPrintSettings* settings = GetDocumentSettings()) {
        settings->GetMasks(masks[0], masks[1], masks[2]);
        mode = settings->GetDeviceValueMode();
    }
    if (CPrintSettingsList* list = settingsList()) offered = list->GetOfferedMasks();
}

// Fills in the printer's device values for settings in mode 1 and leaves other modes alone. The
// values are collected in a local record and set only after the manager has delivered them, so a
// failure returns 0 with the settings unchanged.
BOOL CPrintUIInterface::ApplyPrinterDefaults(CPrintSettings* settings) {
    if (!settings || settings->GetDeviceValueMode() != 1) return 0;
    CPrinterManager* manager = printerManager();
    DeviceValuesRecord values{};
    if (!manager || !manager->GetPrinterSummary(*settings, &values)) return 0;
    settings->SetDeviceValues(values);
    return 1;
}

}  // namespace pressroom
