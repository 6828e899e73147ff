// The document print object's DEVMODE work: the settings merged into a printer's working
// DEVMODE and read back from one, the printer contexts, and the envelope values kept under the
// printer's key.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "../printers/locked.h"
#include "engine/doc_print.h"
#include "foundation/print_reg_key.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

namespace {

constexpr REGSAM kEnvelopeAccess = 0x2001F;
// Also sizes the local buffer in readEnvelope, so it must stay the largest of the envelope value
// sizes.
constexpr DWORD kZipBoxSize = 34;
constexpr DWORD kFarEastSize = 16;

// Layout kinds 1 to 4 take the page definition held in the settings; other values take the
// document's own. GetSettingsPageDefinition repeats this range and must agree with it.
bool ownPageDefinitionSource(INT source) { return source >= 1 && source <= 4; }

// Mode 1 follows the page arrangement: side by side gives 2, above each other gives 3, otherwise
// 1. Modes 4 and 5 give 2 and 3 whatever the arrangement, and other modes give single-sided 1.
// ReadDevModeIntoSettings turns 2 and 3 back into 4 and 5, so a mode 1 does not come back as 1.
INT duplexForDevMode(INT mode, INT arrangement) {
    if (mode == 1) {
        if (arrangement == kArrangementSideBySide) return 2;
        if (arrangement == kArrangementAboveEachOther) return 3;
        return 1;
    }
    if (mode == 4) return 2;
    if (mode == 5) return 3;
    return 1;
}

}  // namespace

// Returns what Validate says, or 0 without settings or on an exception. The setters work directly
// on the printer's working DEVMODE, so an exception part way leaves the earlier fields changed;
// callers stop on 0 and do not use the result.
BOOL CDocPrint::MergeSettingsIntoDevMode(CPrinter& printer) {
    if (!m_settings) return 0;
    try {
        CDevMode& devmode = printer.GetWorkingDevMode();
        PageDefinitionRecord own{};
        INT layout1 = 0, layout2 = 0, arrangement = 0;
        // Builds the default page definition if the document has none yet. The arrangement read
        // here steers the duplex value below even when the page itself comes from the settings.
        GetPageDefinition(&own, &layout1, &layout2, &arrangement, 0);
        const PrintSettingsValues& values = m_settings->values();
        const PageDefinitionRecord& wanted =
            ownPageDefinitionSource(values.LayoutKind) ? values.PageDefinition : own;
        tagFORM form{};
        BOOL matched = 0;
        MatchPageForm(&wanted.form, &form, &matched);
        // Without a match the document's own form is used, not the one asked for in the settings.
        if (!matched) form = own.form;

        devmode.SetOrientation(form.orientation == 1 ? 1 : 2);
        devmode.SetPaperLength(form.height);
        devmode.SetPaperWidth(form.width);
        devmode.SetPaperSize(form.paperId);
        // A source of 0 means no choice, so the bin already in the working DEVMODE stays.
        if (form.paperSource != 0) devmode.SetDefaultSource(form.paperSource);
        std::string name(recordName(form));
        const WORD paper = static_cast<WORD>(form.paperId & 0xFFFF);
        std::string paper_name;
        // The printer's own name for the paper replaces the form's name when the printer lists
        // that id.
        if (printer.IndexOfPaper(paper) != -1 && printer.GetPaperNameById(paper, paper_name))
            name = paper_name;
        {
            // The printer's forms change only under the form list manager's lock.
            std::optional<Locked> lock;
            if (CFormListManager* forms = formListManager()) lock.emplace(*forms);
            CForm known;
            // The form name is set only if the printer knows a form by it; otherwise the field
            // keeps what it had.
            if (printer.FindFormByName(name.c_str(), &known)) devmode.SetFormName(name.c_str());
        }

        INT copies = values.Copies;
        const INT max_copies = printer.GetMaxCopies();
        // A maximum of 0 or less sets no cap. With a maximum of 99, 250 copies become 99, and a
        // count of 0 becomes 1 on the next line.
        if (max_copies > 0 && copies > max_copies) copies = max_copies;
        devmode.SetCopies(copies < 1 ? 1 : copies);
        devmode.SetColor(values.Color ? 2 : 1);
        devmode.SetDuplex(duplexForDevMode(values.Duplex, arrangement));
        devmode.SetCollate(values.Collate ? 1 : 0);
        return devmode.Validate();
    } catch (...) {
        return 0;
    }
}

// The reverse of MergeSettingsIntoDevMode. The result tells only whether the paper matched a known
// page; copies, colour, duplex and collation are taken over even when it is 0.
BOOL CDocPrint::ReadDevModeIntoSettings(const CDevMode& devmode) {
    if (!m_settings) return 0;
    PrintSettingsValues& values = m_settings->values();
    const PageDefinitionRecord old = values.PageDefinition;
    // Starts from the old record so that everything outside the form, such as the margins,
    // survives the update.
    PageDefinitionRecord next = old;
    tagFORM& form = next.form;
    const DWORD fields = devmode.GetFields();
    // A field whose bit is not set in the DEVMODE counts as 0, or as an empty name, so a stale
    // value in it cannot influence the match.
    form.height = fields & DM_PAPERLENGTH ? devmode.GetPaperLength() : 0;
    form.width = fields & DM_PAPERWIDTH ? devmode.GetPaperWidth() : 0;
    form.paperId = fields & DM_PAPERSIZE ? devmode.GetPaperSize() : 0;
    SetRecordName(form, fields & DM_FORMNAME ? devmode.GetFormName() : std::string());
    tagFORM found{};
    BOOL matched = 0;
    MatchPageForm(&form, &found, &matched);
    if (matched) form = found;
    // Set after the match because a match replaces the whole form, including orientation and paper
    // source.
    form.orientation = devmode.GetOrientation() == 1 ? 1 : 2;
    form.paperSource = fields & DM_DEFAULTSOURCE ? devmode.GetDefaultSource() : 0;
    const tagFORM& before = old.form;
    // The 64-bit difference cannot overflow. A width that moves from 21000 to 21099 counts as
    // unchanged, while 21100 counts as a change. A source of 0 is no change by itself.
    const bool changed = std::llabs(std::int64_t{form.width} - before.width) >= 100 ||
                         std::llabs(std::int64_t{form.height} - before.height) >= 100 ||
                         form.paperId != before.paperId || form.orientation != before.orientation ||
                         (form.paperSource != 0 && form.paperSource != before.paperSource);
    if (matched && changed) values.PageDefinition = next;

    m_settings->SetCopies(devmode.GetCopies());
    values.Color = devmode.GetColor() == 2 ? 1 : 0;
    const INT duplex = devmode.GetDuplex();
    // Values other than 2 and 3 are stored as 0, which merges back as single-sided.
    values.Duplex = duplex == 2 ? 4 : duplex == 3 ? 5 : 0;
    values.Collate = devmode.GetCollate() == 1 ? 1 : 0;
    return matched;
}

// Returns 0 on success and 1 on failure. The caller's buffer must have room for the working
// DEVMODE's full GetSize() bytes, as no length is passed in.
HRESULT CDocPrint::GetDevMode(BYTE* buffer) {
    const PrinterRef printer = currentPrinter();
    if (!printer || !buffer) return 1;
    makeCurrent();
    if (!MergeSettingsIntoDevMode(*printer.get())) return 1;
    CDevMode& devmode = printer->GetWorkingDevMode();
    const DEVMODEA* copy = devmode.GetBuffer();
    if (!copy) return 1;
    std::memcpy(buffer, copy, devmode.GetSize());
    devmode.FreeScratch();
    return 0;
}

// Merges the settings, shows the driver's dialog and reads the outcome back. The settings change
// only after ShowProperties succeeds, and then the result is 0 even if the chosen paper matched no
// page.
INT CDocPrint::EditPrinterProperties(HWND parent) {
    const PrinterRef printer = currentPrinter();
    if (!printer || !m_settings) return 1;
    // The page list is made before the driver's dialog, and no other thread changes the
    // printers while the dialog edits the working DEVMODE.
    FormListRef pages;
    if (CFormListManager* forms = formListManager()) pages = forms->GetPageList();
    CPrinterManager* manager = printerManager();
    if (manager) manager->HoldLock();
    // Releases the hold on each return path and on exceptions that the catch below does not take.
    // Being declared after the printer and page references, it is destroyed before them.
    const struct Hold {
        CPrinterManager* manager;
        ~Hold() {
            if (manager) manager->HoldUnlock();
        }
    } hold{manager};
    if (!MergeSettingsIntoDevMode(*printer.get())) return 1;
    CDevMode& devmode = printer->GetWorkingDevMode();
    try {
        if (!devmode.ShowProperties(parent)) return 1;
    } catch (const std::exception&) {
        return 1;
    }
    ReadDevModeIntoSettings(devmode);
    return 0;
}

// Clears the output before any other check can fail, so a failed call leaves a null handle behind.
// The settings are merged first so that the context is created from an up-to-date working DEVMODE.
HRESULT CDocPrint::createContext(HDC* out, bool information) {
    if (!out) return 1;
    *out = nullptr;
    const PrinterRef printer = currentPrinter();
    if (!printer) return 1;
    makeCurrent();
    if (!MergeSettingsIntoDevMode(*printer.get())) return 1;
    *out = information ? printer->CreateIC(nullptr) : printer->CreateDC(nullptr);
    return *out ? 0 : 1;
}

HRESULT CDocPrint::CreatePrinterDC(HDC* out) { return createContext(out, false); }

HRESULT CDocPrint::CreatePrinterIC(HDC* out) { return createContext(out, true); }

// Gives null when there is no current printer. One trailing backslash is dropped from the
// printer's key so that the path gets a single separator, as in key\Envelope\Far East.
std::unique_ptr<foundation::CPrintRegKey> CDocPrint::envelopeKey(const char* subkey) {
    const PrinterRef printer = currentPrinter();
    if (!printer) return nullptr;
    std::string path = printer->GetRegistryKey();
    if (!path.empty() && path.back() == '\\') path.pop_back();
    path += std::string("\\Envelope\\") + subkey;
    return std::make_unique<foundation::CPrintRegKey>(path.c_str(), kEnvelopeAccess);
}

HRESULT CDocPrint::writeEnvelope(const char* value, const char* subkey, const BYTE* data,
                                 DWORD size) {
    if (!value || !data) return 1;
    const auto key = envelopeKey(subkey);
    return key && key->SetBinary(value, data, size) ? 0 : 1;
}

// Reads into a local buffer first and copies only when the stored size is exactly the expected
// one. A 20-byte value under Far East therefore fails with 1 and leaves the caller's data
// untouched.
HRESULT CDocPrint::readEnvelope(const char* value, const char* subkey, BYTE* data, DWORD size) {
    if (!value || !data) return 1;
    const auto key = envelopeKey(subkey);
    BYTE stored[kZipBoxSize] = {};
    DWORD stored_size = sizeof stored;
    if (!key || !key->GetBinary(value, stored, &stored_size) || stored_size != size) return 1;
    std::memcpy(data, stored, size);
    return 0;
}

namespace {

// Mailing and return boxes have separate subkeys, so one value name can exist in both.
const char* zipBoxKey(BOOL mailing) { return mailing ? "Mailing ZipBox" : "Return ZipBox"; }

}  // namespace

HRESULT CDocPrint::SetEnvelopeZipBox(const char* value, BOOL mailing, const BYTE* data) {
    return writeEnvelope(value, zipBoxKey(mailing), data, kZipBoxSize);
}

HRESULT CDocPrint::SetEnvelopeFarEast(const char* value, const BYTE* data) {
    return writeEnvelope(value, "Far East", data, kFarEastSize);
}

HRESULT CDocPrint::GetEnvelopeZipBox(const char* value, BOOL mailing, BYTE* data) {
    return readEnvelope(value, zipBoxKey(mailing), data, kZipBoxSize);
}

// The size output is optional and is written only on success; the data buffer must hold
// kFarEastSize bytes regardless.
HRESULT CDocPrint::GetEnvelopeFarEast(const char* value, BYTE* data, DWORD* size) {
    const HRESULT hr = readEnvelope(value, "Far East", data, kFarEastSize);
    if (hr == 0 && size) *size = kFarEastSize;
    return hr;
}

}  // namespace pressroom
