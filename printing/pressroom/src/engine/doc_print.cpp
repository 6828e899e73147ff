// The document print object: life cycle, interfaces, Initialize, printer questions and dialogs.
#include "engine/doc_print.h"

#include <algorithm>
#include <cstring>

#include "engine/module.h"
#include "engine/module_state.h"
#include "engine/press_room_engine.h"
#include "engine/texts.h"
#include "platform/base/global_memory.h"
#include "platform/ui/print_dialog.h"
#include "platform/ui/property_classes.h"
#include "platform/window/message_box.h"
#include "platform/window/window.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"
#include "printers/printer_paper_feed.h"
#include "settings/print_settings_list.h"
#include "settings/utilities.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

namespace {

constexpr std::uint32_t kTextNoPrinters = 30048;
constexpr std::uint32_t kTextPrintCaption = 30104;

}  // namespace

CDocPrint::CDocPrint(IPressRoomEngine* engine) : m_engine(engine) { ModuleObjectCreated(); }

CDocPrint::~CDocPrint() {
    // The settings go while the engine is still held. The facade is reached through m_engine as
    // well, so the check below also has to come before the engine's release.
    m_settings.reset();
    // The facade must not keep a document that is gone.
    if (CPrintUIInterface* ui = facade(); ui && ui->GetCurrentDocument() == this)
        ui->SetCurrentDocument(nullptr);
    ModuleObjectDestroyed();
    m_engine.reset();  // the engine goes last of all, once this object is out of the count
}

// IUnknown is answered with the IDocPrint pointer, so a client that compares identities gets the
// same address whichever interface it asks through. The casts matter because the two bases lie at
// different addresses within the object.
HRESULT CDocPrint::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDocPrint) {
        *ppvObject = static_cast<IDocPrint*>(this);
    } else if (riid == IID_IPrinterInfoUpdateServer) {
        *ppvObject = static_cast<IPrinterInfoUpdateServer*>(this);
    } else {
        *ppvObject = nullptr;
        return E_NOINTERFACE;
    }
    // The reference belongs to the caller, who must release it; the E_NOINTERFACE path returns
    // before this and takes none.
    AddRef();
    return S_OK;
}

HRESULT CDocPrint::Advise(IPrinterInfoUpdate* sink) {
    CPrinterManager* manager = printerManager();
    return manager ? manager->Advise(sink) : E_UNEXPECTED;
}

HRESULT CDocPrint::Unadvise(IPrinterInfoUpdate* sink) {
    CPrinterManager* manager = printerManager();
    return manager ? manager->Unadvise(sink) : E_UNEXPECTED;
}

CPrinterManager* CDocPrint::printerManager() const {
    return m_engine ? m_engine->GetPrinterManager() : nullptr;
}
CFormListManager* CDocPrint::formListManager() const {
    return m_engine ? m_engine->GetFormListManager() : nullptr;
}
CPrintSettingsList* CDocPrint::settingsList() const {
    return m_engine ? m_engine->GetSettingsList() : nullptr;
}
CPrintUIInterface* CDocPrint::facade() const {
    return m_engine ? m_engine->GetUIInterface() : nullptr;
}

// The result is empty when there is no manager, so callers test it before use. The reference they
// hold lasts for their own scope.
PrinterRef CDocPrint::currentPrinter(BOOL complete) const {
    CPrinterManager* manager = printerManager();
    return manager ? manager->GetSelectedPrinter(complete) : PrinterRef();
}

void CDocPrint::makeCurrent() {
    if (CPrintUIInterface* ui = facade()) ui->SetCurrentDocument(this);
}

// May be called again: the application code is stored and the engine's Start is called each time,
// but settings that exist are kept, and the printer choice below is then skipped.
HRESULT CDocPrint::Initialize(INT, const char* language, DWORD appCode, const char* printerName,
                              BOOL select) {
    if (!m_engine) return E_UNEXPECTED;
    m_app_code = appCode;
    if (!m_engine->Start(appCode, language ? language : "")) return E_UNEXPECTED;
    if (m_settings) return S_OK;

    CFormListManager* forms = formListManager();
    CPrintSettingsList* list = settingsList();
    CPrinterManager* manager = printerManager();
    // Still a success, but m_settings stays null, which is why the other methods test it before
    // use.
    if (!forms || !list || !manager) return S_OK;
    tagFORM form{};
    forms->GetDefaultForm(&form);
    m_settings = list->CreateDocumentSettings(&form, "");
    if (!select || !m_settings) return S_OK;

    // The printer is taken in this order: the caller's name, the name in the new settings, the
    // manager's default. A caller's name is written to the settings; the default is just selected,
    // so the settings' own name stays empty in that case.
    std::string name = m_settings->GetPrinterName();
    if (printerName && *printerName) {
        name = printerName;
        m_settings->SetPrinterName(name);
    }
    if (name.empty()) name = manager->GetDefaultPrinterName();
    manager->SelectPrinter(name.c_str());
    if (m_settings->GetDeviceValueMode() == 1) {
        // The facade is told of this document before it is asked to apply the printer's defaults
        // to the document's settings.
        makeCurrent();
        if (CPrintUIInterface* ui = facade()) ui->ApplyPrinterDefaults(m_settings.get());
    }
    return S_OK;
}

HRESULT CDocPrint::SetPageSizeLimits(INT limit1, INT limit2) {
    // Both limits are tested before either is stored, so a refused call leaves the former pair in
    // place.
    if (limit1 < 1 || limit2 < 1) return E_INVALIDARG;
    m_page_size_limit1 = limit1;
    m_page_size_limit2 = limit2;
    return S_OK;
}

// Answers 0 once a dialog was run, with its outcome in *result, and 1 when none could be shown,
// with *result left as it was. As 1 is not a negative HRESULT, SUCCEEDED holds for it too; callers
// must compare with 0.
HRESULT CDocPrint::PrintDialog(INT* result) {
    if (!result) return 1;
    const HWND active = GetActiveWindow();
    INT count = 0;
    // The answer can be ignored: without a manager GetPrinterCount stores 0, and the test below
    // catches that.
    GetPrinterCount(&count);
    CPrinterManager* manager = printerManager();
    CPrintUIInterface* ui = facade();
    if (count <= 0 || !manager || !ui || !m_settings) {
        std::string text = loadText(kTextNoPrinters);
        if (text.empty()) text = "There are no printers installed";
        MessageBoxA(nullptr, text.c_str(), loadText(kTextPrintCaption).c_str(), MB_ICONEXCLAMATION);
        return 1;
    }
    makeCurrent();
    if (m_use_system_dialog) {
        *result = runSystemPrintDialog();
        return 0;
    }
    // A snapshot taken before the dialog, not a copy that the dialog edits: m_settings may change
    // during the run, and this is what it is set back to when the dialog asks for a restore.
    CPrintSettings working(*m_settings);
    std::string printer = working.GetPrinterName();
    // Settings without a printer name mean the default printer, so the name is resolved now and
    // the restore below has a definite printer to select.
    if (printer.empty()) printer = manager->GetDefaultPrinterName();
    // The setter returns the former wait time. It is put back as soon as the dialog ends, before
    // the restore, so that selecting the old printer again runs with the normal wait.
    const DWORD old_wait = manager->SetSelectWaitTime(0);
    BOOL restore = FALSE;
    *result = ui->RunPrintDialog(&m_print_pages, m_parent_window, &restore);
    manager->SetSelectWaitTime(old_wait);
    if (restore) {
        m_settings->Assign(working);
        manager->SelectPrinter(printer.c_str());
    }
    // Gives activation back to the window that had it before the dialog; there may have been none.
    if (active) SetActiveWindow(active);
    return 0;
}

HRESULT CDocPrint::PrintDialogFromClient(INT* result) {
    // A named local, so it lives until PrintDialog has returned; an unnamed temporary would end
    // before the dialog opened.
    const ModuleStateGuard guard;
    return PrintDialog(result);
}

// The dialog works directly on this document's page definition, layouts and arrangement, which are
// passed by address, while m_layout3 and m_layout4 go in by value and cannot be changed by it.
HRESULT CDocPrint::PageSetupDialog(INT* result) {
    if (!result) return 1;
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!ui) return 1;
    ui->SetIgnoreDocumentSizeLimits(0);
    // A definition already marked as built is shown as it stands; building it again here would
    // replace what the user set earlier.
    if (!m_page_definition_built) buildPageDefinition();
    *result = ui->RunPageSetup(&m_page_definition, &m_layout1, &m_layout2, &m_arrangement,
                               m_layout3, m_layout4, &m_page_setup_pages);
    // Answer 1 marks the edited definition as the document's own, so the next call opens with it.
    if (*result == 1) m_page_definition_built = 1;
    return 0;
}

HRESULT CDocPrint::EditPageDefinition(const char* formName, INT mode, INT* answer, INT* where,
                                      INT* what, INT extra) {
    makeCurrent();
    CPrintUIInterface* ui = facade();
    if (!formName || !answer || !where || !what || !ui) return 1;
    // The dialog edits the whole form of that name; only an unknown name starts from nothing.
    tagFORM record{};
    // The record was zeroed above, so an unknown name gives an otherwise empty form that carries
    // just that name.
    if (!ui->FindFormByName(formName, 0, &record)) SetRecordName(record, formName);
    *answer = ui->RunPageDefinitionDialog(&record, mode, extra, where, what);
    // What the user made or changed is kept in the list the user chose (a definition found in
    // both lists stays in both).
    if (*answer == IDOK)
        ui->SaveEditedForm(&record, mode != 0 ? TRUE : FALSE, *what != 0 ? TRUE : FALSE);
    return 0;
}

HRESULT CDocPrint::ShowStatusWindow() {
    makeCurrent();
    if (CPrintUIInterface* ui = facade()) ui->OpenJobStatusWindow();
    return 0;
}

HRESULT CDocPrint::SetParentWindow(HWND window) {
    m_parent_window = window;
    return 0;
}

HRESULT CDocPrint::GetPrinterCount(INT* count) {
    if (!count) return 1;
    CPrinterManager* manager = printerManager();
    *count = manager ? manager->GetPrinterCount() : 0;
    return manager ? 0 : 1;
}

// Either array may be null. One that is null or not a CStringArray by run-time class is skipped
// without an error, so 0 does not prove that both were filled. A list that is filled is emptied
// first, so old entries do not mix with new ones.
HRESULT CDocPrint::GetPrinterNameLists(CStringArray* names, CStringArray* ports) {
    CPrinterManager* manager = printerManager();
    if (!manager) return 1;
    if (names && names->IsKindOf(RUNTIME_CLASS(CStringArray))) {
        names->RemoveAll();
        manager->GetPrinterNames(*names);
    }
    if (ports && ports->IsKindOf(RUNTIME_CLASS(CStringArray))) {
        ports->RemoveAll();
        manager->GetPortNames(*ports);
    }
    return 0;
}

// Asks for the selected printer even when it is not complete yet, since the name is all that is
// needed. Without a printer the caller gets empty text and still the answer 0.
HRESULT CDocPrint::GetPrinterName(INT size, char* buffer) {
    const PrinterRef printer = currentPrinter(FALSE);
    copyToBuffer(printer ? printer->GetName() : std::string(), buffer, callerBufferSize(size));
    return 0;
}

// Without a manager or default printer the buffer is left untouched and the answer is still 0, so
// the caller should empty it beforehand. GetPrinterName, in contrast, passes on empty text.
HRESULT CDocPrint::QueryDefaultPrinterName(INT size, char* buffer) {
    CPrinterManager* manager = printerManager();
    if (!manager) return 0;
    const PrinterRef printer = manager->GetDefaultPrinter();
    if (printer) copyToBuffer(printer->GetName(), buffer, callerBufferSize(size));
    return 0;
}

namespace {

// A printer string for the caller's buffer: emptied first, then the text when the printer
// answers; the printer's answer, or 1 without a printer.
template <typename Read>
HRESULT copyPrinterText(const PrinterRef& printer, UINT size, char* buffer, Read read) {
    if (buffer && size > 0) buffer[0] = '\0';
    if (!printer) return 1;
    std::string text;
    const HRESULT hr = read(*printer.get(), text);
    // The text is read into a local string first, so a failed read leaves the caller's buffer
    // empty rather than half filled.
    if (SUCCEEDED(hr)) copyToBuffer(text, buffer, size);
    return hr;
}

}  // namespace

HRESULT CDocPrint::GetDriverName(UINT size, char* buffer) {
    return copyPrinterText(currentPrinter(), size, buffer,
                           [](CPrinter& p, std::string& out) { return p.GetDriverName(out); });
}

HRESULT CDocPrint::GetPort(UINT size, char* buffer) {
    return copyPrinterText(currentPrinter(), size, buffer,
                           [](CPrinter& p, std::string& out) { return p.GetPort(out); });
}

HRESULT CDocPrint::GetDriverFile(UINT size, char* buffer) {
    return copyPrinterText(currentPrinter(), size, buffer,
                           [](CPrinter& p, std::string& out) { return p.GetDriverFile(out); });
}

HRESULT CDocPrint::GetDevModeSize(DWORD* size) {
    if (!size) return 1;
    const PrinterRef printer = currentPrinter();
    *size = printer ? printer->GetWorkingDevMode().GetSize() : 0;
    return printer ? 0 : 1;
}

namespace {

// A printer value for the caller, or `fallback` and 1 without a printer.
template <typename T, typename Read>
HRESULT readPrinterValue(const PrinterRef& printer, T* out, T fallback, Read read) {
    // A null pointer is refused before the printer is looked at. Without a printer the caller gets
    // a usable fallback together with the answer 1, which tells it from a real reading.
    if (!out) return 1;
    if (!printer) {
        *out = fallback;
        return 1;
    }
    *out = static_cast<T>(read(*printer.get()));
    return 0;
}

}  // namespace

HRESULT CDocPrint::GetLandscapeAngle(INT* out) {
    // The pointer and the fallback both determine T, so their types must agree: an INT pointer
    // takes a plain 90, but a DWORD pointer would need a DWORD fallback to compile.
    return readPrinterValue(currentPrinter(), out, 90,
                            [](CPrinter& p) { return p.GetLandscapeAngle(); });
}

HRESULT CDocPrint::GetDuplexCapable(BOOL* out) {
    return readPrinterValue(currentPrinter(), out, 0,
                            [](CPrinter& p) { return p.IsDuplexCapable(); });
}

HRESULT CDocPrint::GetMoreThanTwoColours(BOOL* out) {
    return readPrinterValue(currentPrinter(), out, 1,
                            [](CPrinter& p) { return p.HasMoreThanTwoColors(); });
}

HRESULT CDocPrint::GetCopiesField(BOOL* out) {
    return readPrinterValue(currentPrinter(), out, 1,
                            [](CPrinter& p) { return p.HasCopiesField(); });
}

HRESULT CDocPrint::GetGraphicsModeKnown(BOOL* out) {
    return readPrinterValue(currentPrinter(), out, 1,
                            [](CPrinter& p) { return p.IsGraphicsModeKnown(); });
}

HRESULT CDocPrint::GetEPSPrinting(BOOL* out) {
    return readPrinterValue(currentPrinter(), out, 0,
                            [](CPrinter& p) { return p.SupportsEpsPrinting(); });
}

HRESULT CDocPrint::GetPixelsPerInchX(INT* out) {
    return readPrinterValue(currentPrinter(), out, 300,
                            [](CPrinter& p) { return p.GetPixelsPerInchX(); });
}

HRESULT CDocPrint::GetPixelsPerInchY(INT* out) {
    return readPrinterValue(currentPrinter(), out, 300,
                            [](CPrinter& p) { return p.GetPixelsPerInchY(); });
}

HRESULT CDocPrint::GetPrintQuality(INT* out) {
    return readPrinterValue(currentPrinter(), out, -4,
                            [](CPrinter& p) { return p.GetWorkingDevMode().GetPrintQuality(); });
}

// Tells a resolution in dpi from one of DEVMODE's quality levels, which are negative: 600 gives 1,
// -4 gives 0.
HRESULT CDocPrint::IsPrintQualityDpi(BOOL* out) {
    if (!out) return 1;
    INT quality = 0;
    // Without a printer the answer is set outright to 1; judging by GetPrintQuality's fallback of
    // -4 would give 0.
    if (GetPrintQuality(&quality) != 0) {
        *out = 1;
        return 1;
    }
    *out = quality > 0 ? 1 : 0;
    return 0;
}

// Success is reported through *ok, not the return value: a missing printer or null buffer gives
// *ok 0 and the answer 0. SetInitialFont follows the same rule.
HRESULT CDocPrint::GetInitialFont(BOOL native, INT size, BYTE* buffer, BOOL* ok) {
    if (!ok) return 1;
    const PrinterRef printer = currentPrinter();
    *ok = printer && buffer
              ? printer->GetInitialFont(native, static_cast<DWORD>(callerBufferSize(size)), buffer)
              : 0;
    return 0;
}

HRESULT CDocPrint::SetInitialFont(BOOL native, INT size, const BYTE* data, BOOL* ok) {
    if (!ok) return 1;
    const PrinterRef printer = currentPrinter();
    *ok = printer && data
              ? printer->SetInitialFont(native, static_cast<DWORD>(callerBufferSize(size)), data)
              : 0;
    return 0;
}

HRESULT CDocPrint::GetLanguage(UINT size, char* buffer) {
    return m_engine ? m_engine->GetLanguage(size, buffer) : E_UNEXPECTED;
}

// Kinds other than 1 and 2 are not passed to the printer. They give 0, as a missing printer does,
// and the answer is 0 as well, so a zero in *out does not say which case it was.
HRESULT CDocPrint::GetDriverFlags(INT which, DWORD* out) {
    if (!out) return 1;
    const PrinterRef printer = currentPrinter();
    *out = printer && (which == 1 || which == 2) ? printer->GetDriverFlags(which) : 0;
    return 0;
}

HRESULT CDocPrint::GetFormPrintableArea(INT rect[4], const tagFORM* form) {
    const PrinterRef printer = currentPrinter();
    if (!printer || !rect || !form) return 1;
    // The printer works on a CForm, so the caller's record is loaded into a temporary one. The
    // result is stored in the order left, top, right, bottom; on the early return rect is not
    // written.
    CForm temporary;
    temporary.FromRecord(*form);
    FormRect area;
    printer->GetFormPrintableArea(area, temporary);
    rect[0] = area.left;
    rect[1] = area.top;
    rect[2] = area.right;
    rect[3] = area.bottom;
    return 0;
}

// An empty name stands for the default printer, while a null one is refused. The settings take the
// name after the manager has accepted it, so a failed selection leaves them as they were. The
// resolved default is stored too, which Initialize does not do.
HRESULT CDocPrint::SelectPrinter(const char* name) {
    CPrinterManager* manager = printerManager();
    if (!name || !manager) return 1;
    const std::string chosen = *name ? std::string(name) : manager->GetDefaultPrinterName();
    if (!manager->SelectPrinter(chosen.c_str())) return 1;
    if (m_settings) m_settings->SetPrinterName(chosen);
    return 0;
}

namespace {

// Sets a working DEVMODE value; 1 without a printer.
template <typename Set>
HRESULT setDevModeValue(const PrinterRef& printer, Set set) {
    // The setters built on this change the printer's working DEVMODE and leave this document's
    // settings alone. The change is made through a reference, so there is nothing to write back.
    if (!printer) return 1;
    set(printer->GetWorkingDevMode());
    return 0;
}

}  // namespace

HRESULT CDocPrint::SetPrintQualityX(INT dpi) {
    return setDevModeValue(currentPrinter(), [dpi](CDevMode& dm) { dm.SetPrintQualityX(dpi); });
}

HRESULT CDocPrint::SetResolutionY(INT dpi) {
    return setDevModeValue(currentPrinter(), [dpi](CDevMode& dm) { dm.SetResolutionY(dpi); });
}

HRESULT CDocPrint::SetPrintQuality(INT quality) {
    return setDevModeValue(currentPrinter(),
                           [quality](CDevMode& dm) { dm.SetPrintQuality(quality); });
}

// Works from the model name alone and needs no current printer. A null or unknown model gives code
// 0 with S_OK.
HRESULT CDocPrint::GetPaperFeed(const char* model, INT* code) {
    if (!code) return E_POINTER;
    *code = 0;
    DWORD feed = 0;
    CPrinterPaperFeed table;
    if (model && table.GetFeed(model, &feed)) *code = static_cast<INT>(feed);
    return S_OK;
}

// Three answers: E_FAIL without a complete printer, 0 when it is reachable, 1 when it is not. The
// printer is fetched as it stands, which is why completeness is tested here.
HRESULT CDocPrint::IsPrinterReachable() {
    const PrinterRef printer = currentPrinter(FALSE);
    if (!printer || !printer->IsComplete()) return E_FAIL;
    return printer->IsReachable() ? 0 : 1;
}

HRESULT CDocPrint::SetUseSystemDialog(BOOL value) {
    m_use_system_dialog = value;
    return 0;
}

namespace {

// The print dialog's pages are the class library's property pages, told apart by run-time class.
CPropertyPage* asPropertyPage(CObject* object) {
    // The run-time class test has to come first, because static_cast does not check what the
    // object really is.
    if (!object || !object->IsKindOf(RUNTIME_CLASS(CPropertyPage))) return nullptr;
    return static_cast<CPropertyPage*>(object);
}

}  // namespace

// Kind 1 adds to the print dialog's pages, kind 0 to those of page setup. A page already in the
// list is not added twice and still answers 0. Just the pointer is kept and the destructor does
// not delete it, so the caller must keep the page alive while this document may use it.
HRESULT CDocPrint::AddExtraPropertyPage(CObject* page, INT which) {
    CPropertyPage* property_page = asPropertyPage(page);
    if (!property_page || (which != 0 && which != 1)) return 1;
    std::vector<CPropertyPage*>& pages = which == 1 ? m_print_pages : m_page_setup_pages;
    if (std::find(pages.begin(), pages.end(), property_page) == pages.end())
        pages.push_back(property_page);
    return 0;
}

HRESULT CDocPrint::GetExtraPropertyPage(INT* cursor, CPropertyPage** out, INT which) {
    if (!cursor || !out || (which != 0 && which != 1)) return 1;
    const std::vector<CPropertyPage*>& pages = which == 1 ? m_print_pages : m_page_setup_pages;
    *out = *cursor >= 0 && static_cast<std::size_t>(*cursor) < pages.size()
               ? pages[static_cast<std::size_t>(*cursor)]
               : nullptr;
    // The cursor moves on even past the end. With two pages and a start at 0, successive calls
    // give the first page, the second, then null, leaving the cursor at 3. The caller stops at the
    // null page, as the answer stays 0.
    ++*cursor;
    return 0;
}

namespace {

// The first three are range kinds for the settings; the two after them are the answers of
// runSystemPrintDialog, which PrintDialog hands on in *result.
constexpr INT kRangeAll = 1;
constexpr INT kRangePages = 3;
constexpr INT kRangeSelection = 4;
constexpr INT kSystemDialogOk = 1;
constexpr INT kSystemDialogCancelled = 3;
constexpr std::size_t kPageRangeTextSize = 260;

// The dialog's two blocks, freed however the dialog ends.
struct DialogBlocks {
    // Held by reference because PrintDlgA fills in the handles after this object is made; copies
    // taken at that time would still be null. GlobalFree ignores a null handle, so a cancelled
    // dialog needs no special case.
    PRINTDLGA& dialog;
    ~DialogBlocks() {
        GlobalFree(dialog.hDevMode);
        GlobalFree(dialog.hDevNames);
    }
};

}  // namespace

// The system's print dialog: the printer, pages and copies chosen there become this document's
// settings.
INT CDocPrint::runSystemPrintDialog() {
    CPrintUIInterface* ui = facade();
    CPrinterManager* manager = printerManager();
    if (!ui || !manager || !m_settings) return kSystemDialogCancelled;
    // Both handles start out null, which makes the system dialog allocate the blocks itself and
    // begin with the default printer.
    PRINTDLGA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_parent_window;
    // The Selection choice is offered when the facade reports that there is a selection, and
    // disabled otherwise.
    dialog.Flags = PD_COLLATE | (ui->GetSelectionAvailable() ? PD_SELECTION : PD_NOSELECTION);
    dialog.nFromPage = 1;
    // The low word of the document's page count: 12 gives 12, and the initial -1 gives 65535,
    // which equals nMaxPage and so is still a valid last page.
    dialog.nToPage = static_cast<WORD>(m_extra_value2 & 0xFFFF);
    dialog.nMinPage = 1;
    dialog.nMaxPage = 65535;
    dialog.nCopies = static_cast<WORD>(m_settings->GetCopies());
    const DialogBlocks blocks{dialog};
    // PrintDlgA returns zero for a cancel and for an error alike, so both count as cancelled.
    // Nothing in the settings has changed by then.
    if (!PrintDlgA(&dialog)) return kSystemDialogCancelled;

    const std::string name = platform::ui::devNamesDevice(dialog.hDevNames);
    // The selection must come before currentPrinter below, or the dialog's DEVMODE would be put
    // into the printer that was selected earlier.
    manager->SelectPrinter(name.c_str());
    m_settings->SetPrinterName(name);
    const PrinterRef printer = currentPrinter(TRUE);
    // When the chosen printer is not complete, the DEVMODE is skipped, but its name and the page
    // range are still taken over.
    if (printer && printer->IsComplete()) {
        CDevMode& devmode = printer->GetWorkingDevMode();
        // The handle has to be locked to get an address. The block itself stays allocated until
        // blocks goes out of scope.
        devmode.SetFromBuffer(static_cast<const DEVMODEA*>(GlobalLock(dialog.hDevMode)));
        GlobalUnlock(dialog.hDevMode);
        ReadDevModeIntoSettings(devmode);
    }
    INT range = kRangeAll;
    if (dialog.Flags & PD_PAGENUMS) {
        // The page numbers must be stored before GetPageRangeText runs, as the text is made from
        // them. If the user did not choose a page range, both fields keep their former values.
        m_first_page = dialog.nFromPage;
        m_last_page = dialog.nToPage;
        // The text is made from the pages just chosen, not the one a former choice stored.
        m_settings->SetOutputText1(std::string());
        // Zero-filled, so that SetPageRangeText gets a terminated string even if nothing is
        // written to it.
        char text[kPageRangeTextSize] = {};
        GetPageRangeText(static_cast<INT>(sizeof text), text);
        SetPageRangeText(text);
        range = kRangePages;
    } else if (dialog.Flags & PD_SELECTION) {
        range = kRangeSelection;
    }
    m_settings->SetRangeKind(range);
    return kSystemDialogOk;
}

}  // namespace pressroom
