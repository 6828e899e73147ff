// The dialog facade: its values, the current document, named settings and printer defaults.
// The Print, Page Setup and page definition sheets are not part of this library yet, so each
// runner answers that its dialog was not shown.
#include "pressroom/print_ui_interface.h"

#include "foundation/print_reg_key.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "pressroom/doc_print.h"
#include "pressroom/press_room_com.h"
#include "pressroom/press_room_engine.h"
#include "pressroom/print_status_dialog.h"
#include "pressroom/printer_manager.h"
#include "pressroom/utilities.h"

namespace pressroom {

namespace {

// Answers print dialog requests from three sources: the engine, the current document and values
// kept in the object itself. Engine and document may each be absent, so small accessors give null
// for them and the methods fall back to a default or do nothing. Named settings flow from the
// engine's list into the document's settings, their device values refilled through the printer
// manager when their mode is 1. Init loads the control library, and the destructor releases it.
constexpr INT kMetricUnit = 3;

}  // namespace

// Tests the engine directly because the base is built before m_engine is set, so printerManager()
// cannot be used yet.
CPrintUIInterface::CPrintUIInterface(IPressRoomEngine* engine)
    : CPrinterInfoUpdateServer(engine ? engine->GetPrinterManager() : nullptr), m_engine(engine) {}

CPrintUIInterface::~CPrintUIInterface() {
    FreeControlLibrary();
    m_print_records.RemoveAll();
    m_page_ranges.clear();
}

CPrinterManager* CPrintUIInterface::printerManager() const {
    return m_engine ? m_engine->GetPrinterManager() : nullptr;
}

CPrintSettingsList* CPrintUIInterface::settingsList() const {
    return m_engine ? m_engine->GetSettingsList() : nullptr;
}

// The result tells only whether the control library loaded; a registry key that does not open
// leaves the wait time as it was.
BOOL CPrintUIInterface::Init() {
    const std::string path = GetPressRoomRegistryPath() + kTimeoutsKey;
    foundation::CPrintRegKey key(path.c_str(), KEY_READ | KEY_WRITE);
    if (key.handle()) {
        DWORD wait = 0;
        if (key.GetDWORD(kNamedSettingWaitValue, &wait)) {
            m_named_setting_wait = wait;
        } else {
            m_named_setting_wait = kDefaultNamedSettingWait;
            // Storing the default puts the value in the registry, where a later Init finds it.
            key.SetDWORD(kNamedSettingWaitValue, kDefaultNamedSettingWait);
        }
    }
    return LoadControlLibrary();
}

BOOL CPrintUIInterface::LoadControlLibrary() {
    // A repeated call keeps the bundle already held, so one FreeControlLibrary balances any number
    // of loads.
    if (m_control_library) return 1;
    m_control_library = platform::loadBundle("widgetkit");
    return m_control_library ? 1 : 0;
}

void CPrintUIInterface::FreeControlLibrary() {
    if (!m_control_library) return;
    platform::freeBundle(m_control_library);
    m_control_library = nullptr;
}

// Hands back the previous document so that a caller can restore it later; neither one is deleted
// here, and null leaves no current document.
CDocPrint* CPrintUIInterface::SetCurrentDocument(CDocPrint* document) {
    CDocPrint* previous = m_document;
    m_document = document;
    return previous;
}

CPrintSettings* CPrintUIInterface::GetDocumentSettings() const {
    return m_document ? m_document->GetSettings() : nullptr;
}

INT CPrintUIInterface::GetMaxPageWidth() const {
    if (m_ignore_size_limits || !m_document) return kNoPageSizeLimit;
    return m_document->GetPageSizeLimit1();
}

INT CPrintUIInterface::GetMaxPageHeight() const {
    if (m_ignore_size_limits || !m_document) return kNoPageSizeLimit;
    return m_document->GetPageSizeLimit2();
}

// Codes come in pairs, one pair to a switch: the even code turns it on, the odd one off. Code 4
// sets switch 2 to 1, code 3 sets switch 1 to 0; codes outside 0 to 5 change nothing.
void CPrintUIInterface::SetOptionSwitch(INT code) {
    if (code < 0 || code > 5) return;
    m_option_switches[code / 2] = code % 2 == 0 ? 1 : 0;
}

void CPrintUIInterface::GetOptionSwitches(INT out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m_option_switches[i];
}

void CPrintUIInterface::SetUnit(INT unit) {
    m_unit = unit;
    m_unit_set = 1;
}

// The separate flag lets 0 count as an explicit choice; without one, the locale decides between 3
// and 0.
INT CPrintUIInterface::GetUnit() const {
    if (m_unit_set) return m_unit;
    return IsMetricLocale() ? kMetricUnit : 0;
}

INT CPrintUIInterface::RunPrintDialog(const PropertyPageArray* extraPages, HWND parent,
                                      BOOL* keepOrRestore) {
    if (!parent) parent = GetActiveWindow();
    if (!parent || !extraPages) return kDialogNotShown;
    if (keepOrRestore) *keepOrRestore = 0;
    return kDialogNotShown;
}

INT CPrintUIInterface::RunPageSetup(PageDefinitionRecord* record, INT*, INT*, INT*, INT, INT,
                                    const PropertyPageArray* extraPages) {
    if (!GetActiveWindow() || !record || !extraPages) return kDialogNotShown;
    return kDialogNotShown;
}

INT CPrintUIInterface::RunPageDefinitionDialog(tagFORM* record, INT, INT, INT* origin,
                                               INT* newOrigin) {
    if (!record) return kDialogNotShown;
    INT where = 1;
    if (m_document) {
        const std::string name(recordName(*record));
        // Sets 1 again after a failed lookup, so nothing the lookup may have written reaches the
        // caller.
        if (!m_document->FindFormLocation(name.c_str(), &where)) where = 1;
    }
    if (origin) *origin = where;
    if (newOrigin) *newOrigin = where;
    return kDialogNotShown;
}

BOOL CPrintUIInterface::OpenJobStatusWindow() {
    HWND parent = m_document ? m_document->GetParentWindow() : nullptr;
    // The engine's main window stands in when there is no document or it has no window; failing
    // both, the status window gets no parent.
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

// Device values are refilled through the pointer the list returned, not in a copy as
// ApplyNamedSetting does.
CPrintSettings* CPrintUIInterface::FindNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    if (!list || !name) return nullptr;
    CPrintSettings* found = list->Find(name);
    if (found && found->GetDeviceValueMode() == 1) ApplyPrinterDefaults(found);
    return found;
}

void CPrintUIInterface::ApplyNamedSetting(const char* name) {
    CPrintSettingsList* list = settingsList();
    CPrintSettings* document = GetDocumentSettings();
    if (!list || !name) return;
    // Selects before the document is checked, so the list's choice can change even with no
    // document to receive the settings.
    const CPrintSettings* named = list->Select(name);
    if (!named || !document) return;
    // Works on a copy, so the printer defaults filled in below do not alter the list's own entry.
    CPrintSettings copy(*named);
    if (copy.CarriesPrinterName()) {
        if (CPrinterManager* manager = printerManager()) {
            std::string printer = copy.GetPrinterName();
            if (printer.empty()) printer = manager->GetDefaultPrinterName();
            // The named-setting wait holds for this one selection; the manager's earlier wait time
            // is put back right after it.
            const DWORD previous = manager->SetSelectWaitTime(m_named_setting_wait);
            manager->SelectPrinter(printer.c_str());
            manager->SetSelectWaitTime(previous);
        }
    }
    // Runs after the printer selection and before Assign, so the document receives the refilled
    // values.
    if (copy.GetDeviceValueMode() == 1) ApplyPrinterDefaults(&copy);
    document->Assign(copy);
}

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
    const DeviceValuesRecord* passed = nullptr;
    CPrinterManager* manager = printerManager();
    // Only mode 2 with a successful summary passes device values along; otherwise the list gets
    // null. The snapshot is a local, so the pointer is good only during the UpdateNamed call.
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

// Returns 1 only when values were written; a mode other than 1, no manager or a failed summary
// leaves the settings untouched.
BOOL CPrintUIInterface::ApplyPrinterDefaults(CPrintSettings* settings) {
    if (!settings || settings->GetDeviceValueMode() != 1) return 0;
    CPrinterManager* manager = printerManager();
    DeviceValuesRecord values{};
    if (!manager || !manager->GetPrinterSummary(*settings, &values)) return 0;
    settings->SetDeviceValues(values);
    return 1;
}

}  // namespace pressroom
