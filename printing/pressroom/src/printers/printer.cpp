/*
 * Keeps one printer's data in memory. Records from the spooler and the driver are unpacked into
 * fields, m_load_flags notes what has been loaded, and the getters hand out copies under the
 * printer's operation lock. Some getters check their flag and fail while the value is not loaded;
 * others return the field as it stands. Driver name, port and driver file together name the
 * printer's registry key, so the printer and driver records have to be applied before that key is
 * first asked for. The page list is built by the form list manager and only held and shared here.
 */
#include "printers/printer.h"

#include <algorithm>
#include <cstring>

#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "locked.h"
#include "printers/printer_form_list.h"
#include "printers/printer_paper_feed.h"
#include "settings/utilities.h"

namespace pressroom {

namespace {

// The last `count` bytes of `text`, not starting inside a UTF-8 sequence.
std::string lastCharacters(const std::string& text, std::size_t count) {
    if (text.size() <= count) return text;
    // The start moves forward past continuation bytes, so the result may be shorter than `count`.
    // For the three bytes 61 C3 A9 and a count of 1, start 2 lies on A9, moves to 3, and the
    // result is empty.
    std::size_t start = text.size() - count;
    while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
    return text.substr(start);
}

// The strings in spooler and driver records may be null; they become empty strings here, since
// building a std::string from null is undefined.
std::string textOf(const char* text) { return text ? std::string(text) : std::string(); }

// The part of a path behind its last backslash (the whole path when it has none).
std::string afterLastBackslash(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Turns a comment of several lines into one line, in two passes: first each line feed becomes ".
// ", then each carriage return becomes "..". So "A\r\nB" becomes "A\r. B" and then "A... B".
std::string cleanPrinterComment(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += ". ";
        else
            out += c;
    }
    std::string done;
    for (char c : out) {
        if (c == '\r')
            done += "..";
        else
            done += c;
    }
    return done;
}

// Makes one registry key name of at most 194 bytes: three parts of up to 64 and two underscores.
// Driver "Laser 5", port "LPT1:" and file "drv.dll" give "Laser_5_LPT1__drv_dll". Changing the cut
// or the replaced characters would leave settings stored under the old names unfound.
std::string printerKeyName(const std::string& driver, const std::string& port,
                           const std::string& driverFile) {
    std::string name = lastCharacters(driver, 64) + "_" + lastCharacters(port, 64) + "_" +
                       lastCharacters(driverFile, 64);
    for (char& c : name) {
        // A backslash left in the name would split it into nested keys. strchr also finds the
        // terminating zero of its list, so a zero byte has to be excluded separately.
        if (std::strchr("\\[]/:. ?*", c) != nullptr && c != '\0') c = '_';
    }
    return name;
}

CPrinter::CPrinter(IPrintSpooler* spooler)
    : m_spooler(spooler),
      m_working(std::make_unique<CDevMode>()),
      m_default(std::make_unique<CDevMode>()),
      m_printer_forms(std::make_unique<CPrinterFormList>(spooler)) {
    m_working->Bind(this);
}

CPrinter::~CPrinter() = default;

void CPrinter::AddRef() {
    Locked lock(*this);
    ++m_references;
}

// Only the step from one reference to none deletes the printer; a call with the count already at
// zero changes nothing. Locked is not used, as its destructor would unlock a printer that is
// already gone.
void CPrinter::Release() {
    Lock();
    if (m_references == 0) {
        Unlock();
        return;
    }
    // The outcome is kept in a local, because the count may not be read once the lock is open.
    const bool last = --m_references == 0;
    // The lock is left before the printer goes: it is part of the printer.
    Unlock();
    if (last) delete this;
}

std::string CPrinter::GetRegistryKey() {
    Locked lock(*this);
    // Built on the first call from the names as they are then, and kept; records applied later do
    // not change it. The closing backslash lets callers append a subkey directly.
    if (m_registry_key.empty())
        m_registry_key = GetPressRoomRegistryPath() +
                         printerKeyName(m_driver_name, m_port, m_driver_file) + "\\";
    return m_registry_key;
}

void CPrinter::setStatusText(const std::string& text) {
    Locked lock(*this);
    m_status_text = text;
}

// Unpacks a spooler record of the given level; the caller must pass a buffer that really holds
// that level, since no size is checked. The record's strings are reached through its pointers, so
// they must stay valid during the call. Level 1 is accepted only on Windows 95 and level 4 only
// elsewhere. FALSE leaves the printer unchanged.
BOOL CPrinter::ApplyPrinterInfo(DWORD level, const BYTE* info) {
    if (!info) return FALSE;
    const INT kind = m_os_version.GetKind();
    switch (level) {
        case 1: {
            if (kind != DADVersion::kWindows95) return FALSE;
            // Copying the record out means the byte buffer need not be aligned for the structure.
            PRINTER_INFO_1A record;
            std::memcpy(&record, info, sizeof record);
            Locked lock(*this);
            m_name = textOf(record.pName);
            m_comment = cleanPrinterComment(textOf(record.pComment));
            m_load_flags |= kLoadedName;
            return TRUE;
        }
        case 2: {
            PRINTER_INFO_2A record;
            std::memcpy(&record, info, sizeof record);
            {
                Locked lock(*this);
                m_server_name = textOf(record.pServerName);
                m_name = textOf(record.pPrinterName);
                m_port = textOf(record.pPortName);
                m_driver_name = textOf(record.pDriverName);
                m_comment = cleanPrinterComment(textOf(record.pComment));
                m_location = textOf(record.pLocation);
                m_load_flags |= 0x77;
                // A record without a DEVMODE leaves the driver version and its flag as they were.
                if (record.pDevMode) {
                    m_driver_version = record.pDevMode->dmDriverVersion;
                    m_load_flags |= kLoadedDriverVersion;
                }
                m_network = (record.Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
                m_load_flags |= kLoadedNetwork;
                // The default attribute is meaningful only on Windows 95; elsewhere the value
                // given to SetDefault is kept.
                if (kind == DADVersion::kWindows95)
                    m_is_default = (record.Attributes & PRINTER_ATTRIBUTE_DEFAULT) != 0;
            }
            // Done after the locked block has ended, as setStatusText takes the lock itself.
            setStatusText(GetStatusText(m_access_status.load(), record.Status));
            return TRUE;
        }
        case 4: {
            if (kind == DADVersion::kWindows95) return FALSE;
            PRINTER_INFO_4A record;
            std::memcpy(&record, info, sizeof record);
            Locked lock(*this);
            m_name = textOf(record.pPrinterName);
            m_server_name = textOf(record.pServerName);
            m_network = (record.Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
            // Flags are only added, so what an earlier record of another level loaded still counts
            // as loaded.
            m_load_flags |= kLoadedName | kLoadedServerName | kLoadedNetwork;
            return TRUE;
        }
        case 5: {
            PRINTER_INFO_5A record;
            std::memcpy(&record, info, sizeof record);
            Locked lock(*this);
            m_name = textOf(record.pPrinterName);
            m_port = textOf(record.pPortName);
            m_network = (record.Attributes & PRINTER_ATTRIBUTE_NETWORK) != 0;
            m_load_flags |= kLoadedName | kLoadedPort | kLoadedNetwork;
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// Level 1 gives the driver's name, level 2 only its files. Both the name and the files are needed
// for the registry key.
BOOL CPrinter::ApplyDriverInfo(DWORD level, const BYTE* info) {
    if (!info) return FALSE;
    if (level == 1) {
        DRIVER_INFO_1A record;
        std::memcpy(&record, info, sizeof record);
        Locked lock(*this);
        m_driver_name = textOf(record.pName);
        m_load_flags |= kLoadedDriverName;
        return TRUE;
    }
    if (level == 2) {
        DRIVER_INFO_2A record;
        std::memcpy(&record, info, sizeof record);
        const std::string data = afterLastBackslash(textOf(record.pDataFile));
        // The dot is looked for after the folders are cut off, so a dot in a folder name does no
        // harm. "C:\drv.1\model.ppd" gives "model", while the driver file below keeps its
        // extension.
        const auto dot = data.rfind('.');
        Locked lock(*this);
        m_driver_file = afterLastBackslash(textOf(record.pDriverPath));
        m_data_file = dot == std::string::npos ? data : data.substr(0, dot);
        m_load_flags |= kLoadedDriverFiles;
        return TRUE;
    }
    return FALSE;
}

BOOL CPrinter::GetInitialFont(BOOL native, DWORD size, BYTE* buffer) {
    const std::string path = GetRegistryKey() + "Initial Font\\";
    foundation::CPrintRegKey key(path.c_str(), foundation::kDefaultKeyAccess);
    if (!key.handle() || !buffer) return FALSE;
    DWORD got = size;
    const char* name = native ? "Initial Font Native" : "Initial Font";
    // A font record counts only at its exact length: asked for 60 bytes with 48 reported, the
    // result is FALSE.
    return key.GetBinary(name, buffer, &got) && got == size;
}

// Uses the same subkey and value names as GetInitialFont, so the two must be changed together.
BOOL CPrinter::SetInitialFont(BOOL native, DWORD size, const BYTE* data) {
    const std::string path = GetRegistryKey() + "Initial Font\\";
    foundation::CPrintRegKey key(path.c_str(), foundation::kDefaultKeyAccess);
    if (!key.handle() || !data) return FALSE;
    return key.SetBinary(native ? "Initial Font Native" : "Initial Font", data, size);
}

// Copies the form through a tagFORM record; with a null `out` it only tells whether the form
// exists. The printer's lock is not taken: changes to these forms are guarded by the form list
// manager's EditLock.
BOOL CPrinter::FindFormById(WORD paperId, CForm* out) {
    const CForm* form = m_printer_forms->FindById(paperId);
    if (!form) return FALSE;
    if (out) {
        tagFORM record{};
        form->ToRecord(record);
        out->FromRecord(record);
    }
    return TRUE;
}

// A null name, an unknown name and a standard exception during search or copy all end as FALSE.
BOOL CPrinter::FindFormByName(const char* name, CForm* out) {
    try {
        const CForm* form = name ? m_printer_forms->FindByName(name) : nullptr;
        if (!form) return FALSE;
        if (out) {
            tagFORM record{};
            form->ToRecord(record);
            out->FromRecord(record);
        }
        return TRUE;
    } catch (const std::exception&) {
        return FALSE;
    }
}

BOOL CPrinter::HasPaperList() {
    Locked lock(*this);
    return m_has_papers;
}

INT CPrinter::GetPaperCount() {
    Locked lock(*this);
    return static_cast<INT>(m_papers.size());
}

// Searches from the end, so the last of several equal ids wins: ids 9, 1, 9 give index 2 for 9.
INT CPrinter::IndexOfPaper(WORD id) {
    Locked lock(*this);
    for (INT i = static_cast<INT>(m_papers.size()) - 1; i >= 0; --i)
        if (m_papers[static_cast<std::size_t>(i)].id == id) return i;
    return -1;
}

BOOL CPrinter::GetPaperId(INT index, WORD* id) {
    Locked lock(*this);
    if (index < 0 || static_cast<std::size_t>(index) >= m_papers.size() || !id) return FALSE;
    *id = m_papers[static_cast<std::size_t>(index)].id;
    return TRUE;
}

BOOL CPrinter::GetPaperSize(INT index, SHORT* width, SHORT* height) {
    Locked lock(*this);
    if (index < 0 || static_cast<std::size_t>(index) >= m_papers.size() || !width || !height)
        return FALSE;
    // Only the low 16 bits are handed out: 2970 stays 2970, while 70000 would come back as 4464.
    const PrinterPaper& paper = m_papers[static_cast<std::size_t>(index)];
    *width = static_cast<SHORT>(paper.width & 0xFFFF);
    *height = static_cast<SHORT>(paper.height & 0xFFFF);
    return TRUE;
}

BOOL CPrinter::GetPaperName(INT index, std::string& name) {
    Locked lock(*this);
    if (index < 0 || static_cast<std::size_t>(index) >= m_papers.size()) return FALSE;
    name = m_papers[static_cast<std::size_t>(index)].name;
    return TRUE;
}

BOOL CPrinter::GetPaperSizeById(WORD id, SHORT* width, SHORT* height) {
    // An unknown id arrives as index -1, which the range check in GetPaperSize turns into FALSE.
    return GetPaperSize(IndexOfPaper(id), width, height);
}

BOOL CPrinter::GetPaperNameById(WORD id, std::string& name) {
    return GetPaperName(IndexOfPaper(id), name);
}

// Loads the paper list when there is none yet; the other paper lookups here work only on what is
// already present.
BOOL CPrinter::HasPaper(WORD id) {
    if (!HasPaperList()) LoadPaperList();
    return IndexOfPaper(id) >= 0;
}

HRESULT CPrinter::GetBinNames(CStringArray& out) {
    Locked lock(*this);
    // Emptied before the flag is checked, so a failed call leaves no old names with the caller.
    out.RemoveAll();
    if (!(m_load_flags & kLoadedBinNames)) return E_FAIL;
    for (const std::string& name : m_bin_names) out.Add(name.c_str());
    return S_OK;
}

HRESULT CPrinter::GetBins(std::vector<WORD>& out) {
    Locked lock(*this);
    out.clear();
    if (!(m_load_flags & kLoadedBinIds)) return E_FAIL;
    out = m_bins;
    return S_OK;
}

// E_FAIL means the bins are not loaded, S_FALSE that they are but lack this id. S_FALSE passes
// SUCCEEDED, so callers must compare with S_OK before using `index`, which is written only on a
// match.
HRESULT CPrinter::FindBin(WORD id, INT* index) {
    Locked lock(*this);
    if (!(m_load_flags & kLoadedBinIds)) return E_FAIL;
    const auto at = std::find(m_bins.begin(), m_bins.end(), id);
    if (at == m_bins.end()) return S_FALSE;
    if (index) *index = static_cast<INT>(at - m_bins.begin());
    return S_OK;
}

// The code is stored by driver name, so printers with the same driver share it. The result 0
// stands both for no entry and for a stored 0.
DWORD CPrinter::GetPaperFeed() {
    const std::string model = GetDriverName();
    CPrinterPaperFeed feed;
    DWORD code = 0;
    return feed.GetFeed(model.c_str(), &code) ? code : 0;
}

void CPrinter::SetPaperFeed(DWORD code) {
    const std::string model = GetDriverName();
    CPrinterPaperFeed feed;
    feed.SetFeed(model.c_str(), code);
}

DWORD CPrinter::GetDriverFlags(INT which) {
    Locked lock(*this);
    return m_driver_data.GetFlags(which);
}

HRESULT CPrinter::GetName(std::string& out) {
    Locked lock(*this);
    out = m_name;
    return S_OK;
}

std::string CPrinter::GetName() {
    Locked lock(*this);
    return m_name;
}

HRESULT CPrinter::GetStatusMessage(std::string& out) {
    Locked lock(*this);
    if (m_status_text.empty()) m_status_text = loadText(kTextAsking);
    out = m_status_text;
    return S_OK;
}

namespace {

// Tells "not loaded" from "loaded but empty": the first clears `out` and fails, the second
// succeeds with an empty string. Callers hold the printer's lock, as `value` refers to a field.
HRESULT loadedText(DWORD flags, DWORD flag, const std::string& value, std::string& out) {
    if (!(flags & flag)) {
        out.clear();
        return E_FAIL;
    }
    out = value;
    return S_OK;
}

}  // namespace

HRESULT CPrinter::GetPort(std::string& out) {
    Locked lock(*this);
    return loadedText(m_load_flags, kLoadedPort, m_port, out);
}

HRESULT CPrinter::GetDriverName(std::string& out) {
    Locked lock(*this);
    return loadedText(m_load_flags, kLoadedDriverName, m_driver_name, out);
}

std::string CPrinter::GetDriverName() {
    std::string out;
    (void)GetDriverName(out);  // empty while not loaded
    return out;
}

HRESULT CPrinter::GetDriverFile(std::string& out) {
    Locked lock(*this);
    return loadedText(m_load_flags, kLoadedDriverFiles, m_driver_file, out);
}

HRESULT CPrinter::GetComment(std::string& out) {
    Locked lock(*this);
    return loadedText(m_load_flags, kLoadedComment, m_comment, out);
}

HRESULT CPrinter::GetDriverVersion(DWORD* out) {
    Locked lock(*this);
    const bool loaded = (m_load_flags & kLoadedDriverVersion) != 0;
    if (out) *out = loaded ? m_driver_version : 0;
    return loaded ? S_OK : E_FAIL;
}

// Each getter made here returns a copy taken under the lock and does not say whether the value was
// ever loaded; GetLoadFlags gives the bits for that.
#define PRESSROOM_PRINTER_GETTER(type, name, field) \
    type CPrinter::name() {                         \
        Locked lock(*this);                         \
        return field;                               \
    }
PRESSROOM_PRINTER_GETTER(INT, GetMaxCopies, m_max_copies)
PRESSROOM_PRINTER_GETTER(INT, GetLandscapeAngle, m_landscape_angle)
PRESSROOM_PRINTER_GETTER(BOOL, IsNetworkPrinter, m_network)
PRESSROOM_PRINTER_GETTER(BOOL, IsColorCapable, m_color)
PRESSROOM_PRINTER_GETTER(BOOL, HasMoreThanTwoColors, m_more_than_two_colours)
PRESSROOM_PRINTER_GETTER(BOOL, IsGraphicsModeKnown, m_graphics_mode_known)
PRESSROOM_PRINTER_GETTER(BOOL, IsDuplexCapable, m_duplex)
PRESSROOM_PRINTER_GETTER(BOOL, HasCollateField, m_collate_field)
PRESSROOM_PRINTER_GETTER(BOOL, HasCopiesField, m_copies_field)
PRESSROOM_PRINTER_GETTER(INT, GetPixelsPerInchX, m_pixels_x)
PRESSROOM_PRINTER_GETTER(INT, GetPixelsPerInchY, m_pixels_y)
PRESSROOM_PRINTER_GETTER(BOOL, SupportsEpsPrinting, m_eps_printing)
PRESSROOM_PRINTER_GETTER(BOOL, IsDefault, m_is_default)
PRESSROOM_PRINTER_GETTER(DWORD, GetLoadFlags, m_load_flags)
#undef PRESSROOM_PRINTER_GETTER

void CPrinter::SetDefault(BOOL value) {
    Locked lock(*this);
    m_is_default = value;
}

std::vector<std::pair<INT, INT>> CPrinter::GetResolutions() {
    Locked lock(*this);
    return m_resolutions;
}

void CPrinter::SetTimings(DWORD stepBudget, DWORD jobInterval, DWORD devModeAge) {
    // The three values change under one lock, so a reader holding it never sees a mixed set.
    Locked lock(*this);
    m_step_budget = stepBudget;
    m_jobs_interval = jobInterval;
    m_devmode_age = devModeAge;
}

// Replaces the pointer, not the list's contents, so a caller holding the former list through
// SharePageList keeps it whole.
void CPrinter::SetPageList(std::unique_ptr<CFormList> list) {
    Locked lock(*this);
    m_page_list = std::move(list);
}

std::shared_ptr<CFormList> CPrinter::SharePageList() {
    Locked lock(*this);
    return m_page_list;
}

std::shared_ptr<CFormList> CPrinter::TakePageList() {
    Locked lock(*this);
    // The move leaves the printer without a page list, so SharePageList gives null until the next
    // SetPageList. The printer's share passes to the caller, who releases it outside this lock.
    return std::move(m_page_list);
}

}  // namespace pressroom
