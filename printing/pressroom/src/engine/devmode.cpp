/*
 * Keeps two forms of one printer's settings in step: the raw buffer with the driver's private
 * bytes, and a mirror of the public fields that setters and getters work on. Data enters through
 * InitFromPrinter, SetFromBuffer or CopyFrom and is loaded or copied into the mirror; GetBuffer
 * and Validate write the mirror back into the buffer. An initialised wrapper must come first,
 * since SetFromBuffer ignores other ones and Validate throws on an empty buffer. Calls that let
 * the driver write into a buffer first compare its DEVMODE size with m_size. Each driver
 * conversation opens the printer anew and closes it on return.
 */
#include "engine/devmode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

#include "engine/engine_errors.h"
#include "platform/spooler/types.h"
#include "platform/window/message_box.h"
#include "printing/print_spooler.h"

namespace pressroom {
namespace {

// The public fields the wrapper mirrors: everything up to the display fields, and the fields
// from dmICMMethod on.
constexpr std::size_t kHeadEnd = offsetof(DEVMODEA, dmLogPixels);
// The display fields between the two ranges are not mirrored, so storeFields leaves their values
// in the buffer as they are.
constexpr std::size_t kTailStart = offsetof(DEVMODEA, dmICMMethod);

// With both buffer flags the driver reads the settings, corrects them and writes the result; the
// prompt mode adds its dialog in between.
constexpr DWORD kMergeMode = DM_IN_BUFFER | DM_OUT_BUFFER;
constexpr DWORD kPromptMode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;

// An open printer of the spooler object, closed when it goes.
class OpenedPrinter {
public:
    // std::string::copy adds no terminator; the zero fill and the limit of 259 characters provide
    // it. The open's own result is not looked at: valid() judges the handle, and callers must ask
    // it before using the printer.
    OpenedPrinter(IPrintSpooler& spooler, const std::string& name) : m_spooler(spooler) {
        std::memset(m_name.data(), 0, m_name.size());
        name.copy(m_name.data(), m_name.size() - 1);
        BOOL opened = FALSE;
        m_spooler.OpenPrinter(m_name.data(), &m_handle, nullptr, &opened);
    }
    ~OpenedPrinter() {
        if (valid()) {
            BOOL closed = FALSE;
            m_spooler.ClosePrinter(m_handle, &closed);
        }
    }
    OpenedPrinter(const OpenedPrinter&) = delete;
    OpenedPrinter& operator=(const OpenedPrinter&) = delete;

    bool valid() { return m_spooler.IsInvalidHandle(m_handle) == 0; }

    // DocumentProperties' answer, negative when the call failed.
    LONG properties(HWND owner, DEVMODEA* out, const DEVMODEA* in, DWORD mode) {
        // Starts negative so that a call that leaves the answer alone reads as a failure. A failed
        // HRESULT also forces a negative result, even if the driver's answer was 0 or more, so
        // callers need to test just one number.
        LONG answer = -1;
        if (FAILED(m_spooler.DocumentProperties(owner, m_handle, m_name.data(), out, in, mode,
                                                &answer)))
            return answer < 0 ? answer : -1;
        return answer;
    }

    // The DEVMODE of the printer's level-2 information; empty when there is none.
    std::vector<BYTE> infoDevMode() {
        DWORD needed = 0;
        BOOL done = FALSE;
        // A size query: with no buffer the call can only report the bytes needed, so its result is
        // ignored and `needed` decides.
        m_spooler.GetPrinter(m_handle, 2, nullptr, 0, &needed, &done);
        if (needed < sizeof(PRINTER_INFO_2A)) return {};
        std::vector<BYTE> info(needed);
        if (FAILED(m_spooler.GetPrinter(m_handle, 2, info.data(), needed, &needed, &done)))
            return {};
        const auto* record = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
        const auto* dm = reinterpret_cast<const BYTE*>(record->pDevMode);
        // The DEVMODE must start inside the answer with room for a whole public record before
        // dmSize and dmDriverExtra may be read from it.
        if (dm == nullptr || dm < info.data() ||
            static_cast<std::size_t>(dm - info.data()) + sizeof(DEVMODEA) > info.size())
            return {};
        const DEVMODEA* devmode = record->pDevMode;
        // The record's full length is the public part plus the private part. With dmSize 156 and
        // dmDriverExtra 1000 it is 1156 bytes; at offset 400 it ends at 1556, so an answer of 2000
        // bytes holds it and one of 1500 gives an empty result. Both numbers are kept in locals
        // because the erase below moves the bytes `devmode` points at.
        const std::size_t size = std::size_t{devmode->dmSize} + devmode->dmDriverExtra;
        const auto offset = static_cast<std::size_t>(dm - info.data());
        if (size > std::numeric_limits<WORD>::max() || offset + size > info.size()) return {};
        // The record is cut out of the answer by offsets, not copied from a pointer into it.
        info.erase(info.begin(), info.begin() + static_cast<std::ptrdiff_t>(offset));
        info.resize(size);
        return info;
    }

private:
    IPrintSpooler& m_spooler;
    std::array<char, 260> m_name{};
    HANDLE m_handle = nullptr;
};

IPrintSpooler& spoolerOf(IDevModePrinter* printer, IPrintSpooler* spooler) {
    if (printer == nullptr || spooler == nullptr)
        throw InvalidArgumentError("the DEVMODE has no printer");
    return *spooler;
}

// 1/1200 inch <-> 0.1 mm, truncated toward zero; kept within the record's 16 bits.
SHORT toTenthsMillimetre(INT value) {
    // 13200 (11 inches) becomes 2794 and converts back to 13200. Truncation can lose a unit on a
    // round trip: 2970 reads as 14031, which is stored as 2969. The clamp comes before the cast
    // because a double outside the range of SHORT has no defined conversion.
    const double tenths = static_cast<double>(value) * 254.0 / 1200.0;
    return static_cast<SHORT>(std::clamp(tenths, -32768.0, 32767.0));
}
INT toTwelveHundredths(SHORT value) {
    return static_cast<INT>(static_cast<double>(value) * 1200.0 / 254.0);
}

}  // namespace

// Keeps plain pointers without taking ownership, so the printer and its spooler must outlive their
// use here. No settings are read.
BOOL CDevMode::Bind(IDevModePrinter* printer) {
    if (printer == nullptr) return FALSE;
    m_printer = printer;
    m_spooler = printer->GetSpooler();
    return TRUE;
}

BOOL CDevMode::InitFromPrinter(IDevModePrinter* printer) {
    if (printer == nullptr) throw InvalidArgumentError("no printer to read a DEVMODE from");
    Bind(printer);
    OpenedPrinter opened(spoolerOf(m_printer, m_spooler), m_printer->GetName());
    bool read = false;
    if (opened.valid()) {
        // The driver is asked twice, first for the size and then for the data. The size must fit a
        // WORD because m_size is one. The answer goes into a local buffer, so a failed second call
        // leaves the members as they were.
        const LONG size = opened.properties(nullptr, nullptr, nullptr, 0);
        if (size > 0 && size <= std::numeric_limits<WORD>::max()) {
            Bytes buffer(static_cast<std::size_t>(size), 0);
            if (opened.properties(nullptr, reinterpret_cast<DEVMODEA*>(buffer.data()), nullptr,
                                  DM_OUT_BUFFER) == IDOK) {
                m_buffer = std::move(buffer);
                m_size = static_cast<WORD>(size);
                loadFields(m_buffer);
                read = true;
            }
        }
        // Fallback for a driver that does not deliver its DEVMODE directly: the one stored in the
        // printer's level-2 information is used.
        if (!read) {
            Bytes devmode = opened.infoDevMode();
            if (!devmode.empty()) {
                m_size = static_cast<WORD>(devmode.size());
                m_buffer = std::move(devmode);
                loadFields(m_buffer);
                read = true;
            }
        }
    }
    if (!read) return FALSE;
    // The snapshot is taken from the freshly loaded settings, before a caller can edit them.
    TakeSnapshot();
    m_initialized = TRUE;
    return TRUE;
}

void CDevMode::SetFromBuffer(const DEVMODEA* dm) {
    if (dm == nullptr || !m_initialized) return;
    // The caller's record must really hold this many bytes, as all of them are read. The sum is
    // formed in size_t: two WORD fields can add up to 131070, and what exceeds 65535 is refused.
    const std::size_t size = std::size_t{dm->dmSize} + dm->dmDriverExtra;
    if (size > std::numeric_limits<WORD>::max()) return;
    const auto* bytes = reinterpret_cast<const BYTE*>(dm);
    m_buffer.assign(bytes, bytes + size);
    m_size = static_cast<WORD>(size);
    loadFields(m_buffer);
}

BOOL CDevMode::CopyFrom(const CDevMode& other) {
    if (!other.m_initialized) return FALSE;
    m_size = other.m_size;
    m_buffer = other.m_buffer;
    m_scratch = other.m_scratch;
    m_snapshot = other.m_snapshot;
    m_version = other.m_version;
    m_fields = other.m_fields;
    m_initialized = other.m_initialized;
    // Unbound, the copy keeps its settings but has no capabilities to check against: SetCopies and
    // SetFormName refuse, and Validate throws until Bind is called.
    m_printer = nullptr;
    m_spooler = nullptr;
    return TRUE;
}

const DEVMODEA* CDevMode::GetBuffer() {
    if (!m_buffer.empty()) {
        storeFields(m_buffer);
        // Callers get a copy, so m_buffer never leaves the wrapper. The next call may reallocate
        // the scratch and leave earlier pointers dangling.
        m_scratch = m_buffer;
    }
    return m_scratch.empty() ? nullptr : reinterpret_cast<const DEVMODEA*>(m_scratch.data());
}

BOOL CDevMode::FreeScratch() {
    if (m_scratch.empty()) return FALSE;
    // Assigning an empty vector gives the memory back, where clear() would keep the capacity.
    m_scratch = Bytes();
    return TRUE;
}

BOOL CDevMode::TakeSnapshot() {
    if (GetBuffer() == nullptr) return FALSE;
    // GetBuffer has just built a current copy in the scratch; moving it out saves a second copy
    // but ends the life of the pointer GetBuffer returned before.
    m_snapshot = std::move(m_scratch);
    m_scratch = Bytes();
    return TRUE;
}

void CDevMode::RestoreSnapshot() {
    if (!m_snapshot.empty()) driverMerge(m_snapshot);
}

BOOL CDevMode::Validate() {
    // The order matters: pending edits go into the buffer, the driver corrects them there, and the
    // reload brings its corrections to the getters. If the driver refuses, the exception skips the
    // reload and the mirror keeps the edits.
    storeFields(m_buffer);
    if (!driverMerge(m_buffer)) throw DriverError("the printer's driver did not take the DEVMODE");
    loadFields(m_buffer);
    return TRUE;
}

BOOL CDevMode::driverMerge(Bytes& buffer) {
    if (m_printer == nullptr || buffer.empty()) throw InvalidArgumentError("nothing to merge");
    OpenedPrinter opened(spoolerOf(m_printer, m_spooler), m_printer->GetName());
    if (!opened.valid()) return FALSE;
    // A driver whose DEVMODE has another size (another private part) would read or write past
    // this buffer: it is not asked.
    const LONG size = opened.properties(nullptr, nullptr, nullptr, 0);
    // A failed size query is negative and so fails this comparison as well.
    if (size != m_size || buffer.size() != m_size) return FALSE;
    auto* dm = reinterpret_cast<DEVMODEA*>(buffer.data());
    // The same memory is input and output, so the driver's result replaces the settings in place.
    return opened.properties(nullptr, dm, dm, kMergeMode) >= 0 ? TRUE : FALSE;
}

BOOL CDevMode::ShowProperties(HWND owner) {
    if (m_printer == nullptr || m_spooler == nullptr)
        throw ResourceError("no printer to show the properties of");
    OpenedPrinter opened(*m_spooler, m_printer->GetName());
    if (!opened.valid()) return FALSE;
    LONG size = opened.properties(nullptr, nullptr, nullptr, 0);
    // Where the driver gives no size, the level-2 DEVMODE supplies it; if that is absent too, the
    // size becomes 0 and does not match a loaded buffer.
    if (size < 0) size = static_cast<LONG>(opened.infoDevMode().size());
    if (size != m_size || m_buffer.size() != m_size) return FALSE;
    auto* dm = reinterpret_cast<DEVMODEA*>(m_buffer.data());
    // Anything but IDOK, such as a cancelled dialog, returns before the reload, so the mirror
    // stays unchanged.
    if (opened.properties(owner, dm, dm, kPromptMode) != IDOK) return FALSE;
    loadFields(m_buffer);
    return TRUE;
}

// The buffer may be shorter than the public record (an old driver's dmSize): only what it has
// is read or written.
void CDevMode::loadFields(const Bytes& buffer) {
    // Zeroed first, so fields beyond the end of a short buffer read as 0.
    DEVMODEA record{};
    std::memcpy(&record, buffer.data(), std::min(buffer.size(), sizeof record));
    auto* fields = reinterpret_cast<BYTE*>(&m_fields);
    const auto* from = reinterpret_cast<const BYTE*>(&record);
    std::memcpy(fields, from, kHeadEnd);
    std::memcpy(fields + kTailStart, from + kTailStart, sizeof(DEVMODEA) - kTailStart);
    // A driver may fill a name to its last character; forcing the final byte to zero keeps later
    // string reads inside the array.
    m_fields.dmDeviceName[CCHDEVICENAME - 1] = '\0';
    m_fields.dmFormName[CCHFORMNAME - 1] = '\0';
}

void CDevMode::storeFields(Bytes& buffer) const {
    if (buffer.empty()) return;
    DEVMODEA record{};
    const std::size_t size = std::min(buffer.size(), sizeof record);
    // Reading the current bytes first preserves the display fields. The final copy is cut to the
    // buffer's length, and private bytes past the public record are not touched.
    std::memcpy(&record, buffer.data(), size);
    auto* to = reinterpret_cast<BYTE*>(&record);
    const auto* fields = reinterpret_cast<const BYTE*>(&m_fields);
    std::memcpy(to, fields, kHeadEnd);
    std::memcpy(to + kTailStart, fields + kTailStart, sizeof(DEVMODEA) - kTailStart);
    std::memcpy(buffer.data(), &record, size);
}

INT CDevMode::GetPaperLength() const { return toTwelveHundredths(m_fields.dmPaperLength); }
INT CDevMode::GetPaperWidth() const { return toTwelveHundredths(m_fields.dmPaperWidth); }

std::string CDevMode::GetFormName() const {
    return std::string(m_fields.dmFormName, strnlen(m_fields.dmFormName, CCHFORMNAME));
}

BOOL CDevMode::SetOrientation(INT orientation) {
    if (orientation != 1 && orientation != 2) return FALSE;
    m_fields.dmOrientation = static_cast<SHORT>(orientation);
    m_fields.dmFields |= DM_ORIENTATION;
    return TRUE;
}

BOOL CDevMode::SetPaperSize(INT paperSize) {
    const bool standard =
        (paperSize >= 1 && paperSize <= 68 && paperSize != 48 && paperSize != 49) ||
        paperSize == 256;
    // Numbers above 256 are the driver's own and need a bound printer that lists them. So 1 passes
    // without a printer, 48 and 100 are refused, and 300 depends on HasPaper.
    const bool printers = paperSize > 256 && paperSize <= std::numeric_limits<SHORT>::max() &&
                          m_printer != nullptr && m_printer->HasPaper(static_cast<WORD>(paperSize));
    if (!standard && !printers) return FALSE;
    m_fields.dmPaperSize = static_cast<SHORT>(paperSize);
    m_fields.dmFields |= DM_PAPERSIZE;
    // A driver's own paper carries its dimensions, so an explicit length and width must no longer
    // apply beside it.
    if (paperSize > 256) {
        m_fields.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        m_fields.dmPaperLength = 0;
        m_fields.dmPaperWidth = 0;
    }
    return TRUE;
}

BOOL CDevMode::SetPaperLength(INT length) {
    m_fields.dmPaperLength = toTenthsMillimetre(length);
    // An explicit dimension and a paper number compete, so the number's flag is cleared; its value
    // stays in dmPaperSize but is no longer marked as set.
    m_fields.dmFields = (m_fields.dmFields | DM_PAPERLENGTH) & ~DM_PAPERSIZE;
    return TRUE;
}

BOOL CDevMode::SetPaperWidth(INT width) {
    m_fields.dmPaperWidth = toTenthsMillimetre(width);
    m_fields.dmFields = (m_fields.dmFields | DM_PAPERWIDTH) & ~DM_PAPERSIZE;
    return TRUE;
}

BOOL CDevMode::SetCopies(INT copies) {
    // Needs a bound printer for the upper limit: with a maximum of 99, 99 is taken while 0 and 100
    // are refused.
    if (m_printer == nullptr || copies < 1 || copies > m_printer->GetMaxCopies() ||
        copies > std::numeric_limits<SHORT>::max())
        return FALSE;
    m_fields.dmCopies = static_cast<SHORT>(copies);
    m_fields.dmFields |= DM_COPIES;
    return TRUE;
}

BOOL CDevMode::SetDefaultSource(INT source) {
    bool accepted = source >= 1 && source <= 15;
    if (source >= 257 && source <= std::numeric_limits<SHORT>::max() && m_printer != nullptr) {
        INT index = -1;
        // Compared with S_OK exactly, because S_FALSE means the bin is absent and would still pass
        // SUCCEEDED. Sources 16 to 256 match neither range and are refused.
        accepted = m_printer->FindBin(static_cast<WORD>(source), &index) == S_OK;
    }
    if (!accepted) return FALSE;
    m_fields.dmDefaultSource = static_cast<SHORT>(source);
    m_fields.dmFields |= DM_DEFAULTSOURCE;
    return TRUE;
}

BOOL CDevMode::SetColor(INT colour) {
    if (colour != 1 && colour != 2) return FALSE;
    // Colour on a printer without it is not an error, only not taken.
    if (colour == 2 && (m_printer == nullptr || !m_printer->IsColorCapable())) return TRUE;
    m_fields.dmColor = static_cast<SHORT>(colour);
    m_fields.dmFields |= DM_COLOR;
    return TRUE;
}

BOOL CDevMode::SetDuplex(INT duplex) {
    if (duplex < 1 || duplex > 3) return FALSE;
    m_fields.dmDuplex = static_cast<SHORT>(duplex);
    m_fields.dmFields |= DM_DUPLEX;
    return TRUE;
}

BOOL CDevMode::SetCollate(INT collate) {
    // Turning collation off needs no printer; turning it on needs one that has the field.
    const bool accepted =
        collate == 0 || (collate == 1 && m_printer != nullptr && m_printer->HasCollateField());
    if (!accepted) return FALSE;
    m_fields.dmCollate = static_cast<SHORT>(collate);
    m_fields.dmFields |= DM_COLLATE;
    return TRUE;
}

BOOL CDevMode::SetFormName(const char* name) {
    // The null form asks just whether the name exists, without fetching the form.
    if (name == nullptr || m_printer == nullptr || !m_printer->FindFormByName(name, nullptr))
        return FALSE;
    std::memset(m_fields.dmFormName, 0, CCHFORMNAME);
    // At most 31 characters are kept, and the cleared last byte ends the string.
    std::strncpy(m_fields.dmFormName, name, CCHFORMNAME - 1);
    m_fields.dmFields |= DM_FORMNAME;
    return TRUE;
}

namespace {

// `pick` chooses the axis to compare. With the pairs (600, 600) and (1200, 600), 1200 is found as
// x but not as y.
template <class Pick>
bool hasResolution(IDevModePrinter* printer, INT dpi, Pick pick) {
    if (printer == nullptr || dpi <= 0) return false;
    const auto resolutions = printer->GetResolutions();
    return std::any_of(resolutions.begin(), resolutions.end(),
                       [&](const std::pair<INT, INT>& r) { return pick(r) == dpi; });
}

INT xOf(const std::pair<INT, INT>& r) { return r.first; }
INT yOf(const std::pair<INT, INT>& r) { return r.second; }

}  // namespace

BOOL CDevMode::SetPrintQualityX(INT dpi) {
    // The range test comes first so that the cast to SHORT below cannot change an accepted value.
    if (dpi > std::numeric_limits<SHORT>::max() || !hasResolution(m_printer, dpi, xOf))
        return FALSE;
    m_fields.dmPrintQuality = static_cast<SHORT>(dpi);
    m_fields.dmFields |= DM_PRINTQUALITY;
    return TRUE;
}

BOOL CDevMode::SetResolutionY(INT dpi) {
    if (dpi > std::numeric_limits<SHORT>::max() || !hasResolution(m_printer, dpi, yOf))
        return FALSE;
    m_fields.dmYResolution = static_cast<SHORT>(dpi);
    m_fields.dmFields |= DM_YRESOLUTION;
    return TRUE;
}

BOOL CDevMode::SetPrintQuality(INT quality) {
    // The named levels are negative and need no printer. Positive values are dots per inch and
    // must be among the printer's x resolutions; 0 is refused by hasResolution. SetPrintQualityX
    // writes the same field, so the later call wins.
    const bool named = quality >= -4 && quality <= -1;  // draft, low, medium, high
    if (!named &&
        (quality > std::numeric_limits<SHORT>::max() || !hasResolution(m_printer, quality, xOf)))
        return FALSE;
    m_fields.dmPrintQuality = static_cast<SHORT>(quality);
    m_fields.dmFields |= DM_PRINTQUALITY;
    return TRUE;
}

}  // namespace pressroom
