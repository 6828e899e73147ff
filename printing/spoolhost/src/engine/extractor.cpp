/*
 * Reads the records at the head of a job file one at a time and turns them into fields of the
 * running job's settings, or of the engine's settings for the DEVMODE, print settings, page
 * definition and PDF options. ParsePreamble drives the loop, parseRecord picks the action by code,
 * and the helpers decode strings and numbers. The loop depends on the file standing at the next
 * record after each step, so a payload is either skipped or consumed, not both. Payloads left in
 * the file are read into one shared buffer, which the next such read replaces.
 */
#include "engine/extractor.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/page_codes.h"
#include "engine/payload_fields.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "platform/iokit/strings.h"
#include "printing/queue_codes.h"
#include "printing/queue_records.h"
#include "status_reporter.h"

namespace spoolhost {

using namespace printing;

namespace {

// The first mask contains both bits of the second, so neither a device state record nor a printer
// record leaves those bits set.
constexpr DWORD kDeviceStateClearedByCode156 = 0x187;
constexpr DWORD kDeviceStateClearedByPrinter = 0x6;
// Byte offsets of 16-bit fields in an ANSI DEVMODE, whose device name fills the first 32 bytes.
// The paper width ends at byte 52, hence kDevModeMinimum.
constexpr std::size_t kDevModeSize = 36;
constexpr std::size_t kDevModeDriverExtra = 38;
constexpr std::size_t kDevModePaperLength = 48;
constexpr std::size_t kDevModePaperWidth = 50;

template <std::size_t N>
void storeString(std::array<char, N>& field, std::string_view text) {
    // Clearing first leaves zeros behind the text, and copying at most N - 1 bytes keeps the last
    // one as terminator. The text must not be a view of the field itself.
    field = {};
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
}

// Zero-terminated byte strings one after the other; none when one of the `count` strings runs
// past the payload.
std::optional<std::vector<std::string_view>> terminatedStrings(std::span<const BYTE> payload,
                                                               std::size_t count) {
    std::vector<std::string_view> out;
    const auto* at = reinterpret_cast<const char*>(payload.data());
    const auto* end = at + payload.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto* zero = std::find(at, end, '\0');
        if (zero == end) return std::nullopt;
        // The views point into the payload and live no longer than it does. An empty string counts
        // as one of the strings.
        out.emplace_back(at, static_cast<std::size_t>(zero - at));
        at = zero + 1;
    }
    return out;
}

// A counted string at `offset`: its bytes and where the next field starts; none when it runs
// past the payload.
std::optional<std::pair<CountedString, std::size_t>> countedString(const PayloadFields& fields,
                                                                   std::size_t offset) {
    if (!fields.holds(offset, 2)) return std::nullopt;
    const WORD length = fields.u16(offset);
    const auto text = fields.bytes(offset + 2, length);
    // A shorter result means the text was cut by the payload's end. With a length of 3 at offset
    // 0, the text takes bytes 2 to 4 and the next field starts at 5.
    if (text.size() != length) return std::nullopt;
    return std::pair{CountedString(text.begin(), text.end()), offset + 2 + length};
}

// The job's folders end in the separator, so that a file name can follow them directly.
void addTrailingSeparator(std::array<char, 260>& path) {
    // An empty path stays empty, since a lone separator would name the root folder. A path of 259
    // characters has index 258 overwritten, and byte 259 keeps the terminating zero.
    const std::size_t length = std::string_view(path.data()).size();
    if (length == 0 || path[length - 1] == '/') return;
    // A path that fills the field gives up its last character for the separator.
    path[std::min(length, path.size() - 2)] = '/';
}

std::u16string defaultDocumentName() {
    char16_t* text = WresLoadString(nullptr, kTextDefaultDocumentName);
    std::u16string name = text != nullptr ? std::u16string(text) : std::u16string();
    WresFreeString(text);
    return name;
}

}  // namespace

IMPLEMENT_DYNAMIC(CQueueCodeExtractor, CPrintSettingsProvider)

void applySectionPayload(std::span<const BYTE> payload, SectionSetup& section) {
    const PayloadFields p(payload);
    section.setValue(SectionSetup::kIdentifier, p.u32(0));
    // Each pair is the field's offset in the setup, then its offset in the payload. The gap from
    // 24 to 31 holds the narrower fields read after the loop.
    constexpr std::pair<std::size_t, std::size_t> kValues[] = {
        {SectionSetup::kPageLength, 4},  {SectionSetup::kPageWidth, 8},
        {SectionSetup::kValue3, 12},     {SectionSetup::kValue4, 16},
        {SectionSetup::kValue5, 20},     {SectionSetup::kLabelOrientation, 32},
        {SectionSetup::kLabelWidth, 36}, {SectionSetup::kLabelLength, 40},
        {SectionSetup::kValue9, 44},     {SectionSetup::kOrientation, 48},
    };
    for (const auto& [to, from] : kValues) section.setValue(to, p.u32(from));
    WORD source = p.u16(24);
    // Bit 7 is traded for 256, so 0x85 becomes 5 + 256 = 261; values without that bit pass
    // unchanged.
    if ((source & 0x80) != 0) source = static_cast<WORD>((source & ~0x80u) + 256);
    storeLe16(section.bytes.data() + SectionSetup::kPaperSource, source);
    for (std::size_t i = 0; i < 4; ++i) section.bytes[SectionSetup::kFormType + i] = p.u8(26 + i);
    storeLe16(section.bytes.data() + SectionSetup::kTrailingValue, p.u16(30));

    // The name: n bytes at 54; 16-bit characters when the byte after them is 1, else ANSI.
    const WORD length = p.u16(52);
    std::u16string name;
    if (length != 0 && p.u8(54 + std::size_t{length}) == 1) {
        // The bound leaves out the odd last byte of an odd length, which is no full character.
        for (std::size_t i = 0; i + 1 < length; i += 2) {
            const char16_t c = static_cast<char16_t>(p.u16(54 + i));
            if (c == 0) break;
            name += c;
        }
    } else {
        // The declared length is cut to what the payload holds, so a record that overstates its
        // name yields the part that is there.
        const auto bytes = p.rest(54).first(std::min<std::size_t>(length, p.rest(54).size()));
        name = platform::cp1252ToUtf16(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    setSectionName(section, name);
}

void setSectionName(SectionSetup& section, std::u16string_view name) {
    BYTE* field = section.bytes.data() + SectionSetup::kName;
    std::fill_n(field, SectionSetup::kNameSize, BYTE{0});
    // One 16-bit unit is held back for the terminating zero that the fill above has already
    // written.
    const std::size_t kept = std::min(name.size(), SectionSetup::kNameSize / 2 - 1);
    for (std::size_t i = 0; i < kept; ++i) storeLe16(field + 2 * i, name[i]);
}

void CQueueCodeExtractor::jobFileError(const JobFileError& error) {
    ReportError(error.message, error.flush, std::string(), messageSuppressible(error.message));
}

void CQueueCodeExtractor::jobFileProgress(WORD percent) {
    // The percentage is kept in the job when there is one, but is reported in either case.
    if (CSpoolHostSettings* job = JobSettings()) job->percent = percent;
    Services().ReportStatus(kKindPercent, percent);
}

int CQueueCodeExtractor::ParsePreamble(QueueCodeRecord& record) {
    if (JobSettings() == nullptr) return 0;
    // What the engine's settings keep for the job starts from nothing at every job.
    EngineSettings().ResetJobInputs();
    // A first record with code 0 means there is nothing to parse: the loop is not entered and the
    // result is 0.
    LONGLONG length = record.code() != 0 ? LONGLONG{record.payloadLength()} : -1;
    while (length >= 0) {
        // Messages are pumped before the test, so that a cancel arriving through them stops the
        // job before another record changes its settings.
        Services().PumpMessages();
        if (IsCancelled()) return 0;
        int result = 0;
        const bool go_on = parseRecord(record, result);
        if (!go_on) return result;
        length = m_file.ReadNextRecord(record);
    }
    return 0;
}

// The result is a view, either of the record's own buffer or of m_long_payload, so it must be used
// before the next record or the next long read. A failed read gives an empty span.
std::span<const BYTE> CQueueCodeExtractor::payloadOf(QueueCodeRecord& record, DWORD limit) {
    if (record.loaded)
        return record.payload().first(std::min<std::size_t>(limit, record.payload().size()));
    const DWORD length = record.payloadLength();
    // With a payload of 100 bytes and a limit of 60, 60 bytes are read and the file is then moved
    // on by the other 40, to the next record.
    const DWORD wanted = std::min(length, limit);
    auto read = m_file.ReadPayload(wanted);
    m_long_payload = read ? std::move(*read) : std::vector<BYTE>();
    // The rest of a payload longer than the limit stays unused.
    if (read && wanted < length)
        m_file.Seek(std::min(m_file.Tell() + (length - wanted), m_file.Size()));
    return m_long_payload;
}

bool CQueueCodeExtractor::parseRecord(QueueCodeRecord& record, int& result) {
    CSpoolHostSettings& job = *JobSettings();
    CSpoolHostSettings& engine = EngineSettings();
    const BYTE code = record.code();
    // Set by the cases that take their payload through payloadOf or the file itself. It stops the
    // common skip at the end, which would otherwise move the file a second time.
    bool consumed = false;
    const auto longPayload = [&](DWORD limit) {
        consumed = true;
        return payloadOf(record, limit);
    };
    const PayloadFields p(record.payload());

    switch (code) {
        case kCodeDocumentName:
            documentName(record.payload());
            // Skipped here because returning leaves out the common skip; whoever reads on finds
            // the file behind the document name record.
            m_file.SkipPayload(record);
            result = 1;
            return false;
        case kCodeGrid:
            if (engine.LayoutKind() == kLayoutPoster) break;
            if (p.i32(0) <= 0 || p.i32(4) <= 0) {
                // A grid without cells cannot place a page: the record is left out.
                ReportError(kMessageShortRecord);
                break;
            }
            // The grid is decoded before preambleTail, which reads the section record into the
            // same record object.
            layoutGrid(record.payload());
            return preambleTail(record) ? true : (result = 0, false);
        case kCodeScale: {
            job.jobFlags |= kJobFlagScaled;
            job.scaleValue = p.i32(0);
            // -1 becomes 100 and then 0, leaving the grid flag as it was; 100 also ends as 0 but
            // clears the flag. 75 stays 75. A 0 in the record asks for fitting and, like a grid,
            // needs a section record next.
            if (job.scaleValue == -1)
                job.scaleValue = 100;
            else
                job.gridFlag = 0;
            if (job.scaleValue == 100) {
                job.scaleValue = 0;
            } else if (job.scaleValue == 0) {
                job.fitFlag = 1;
                return preambleTail(record) ? true : (result = 0, false);
            }
            break;
        }
        case kCodeOrientation:
            job.orientationCode = p.u8(0);
            break;
        case kCodeUnits:
            job.unitsCode = p.u8(0);
            break;
        case kCodePaper:
            paper(longPayload(kMaxPayloadCopy));
            break;
        case kCodePairA:
        case kCodePairB: {
            const PayloadFields both(longPayload(kMaxPayloadCopy));
            const auto first = countedString(both, 0);
            // The second string starts where the first ended. Nothing is stored until both are
            // whole, so a short record leaves the old pair in place.
            const auto second = first ? countedString(both, first->second) : std::nullopt;
            if (!second) {
                ReportError(kMessageShortRecord);
                break;
            }
            auto& pair = code == kCodePairA ? job.pairA : job.pairB;
            pair[0] = first->first;
            pair[1] = second->first;
            break;
        }
        case kCodeStringC:
        case kCodeStringD: {
            const auto text = countedString(p, 0);
            if (!text) {
                ReportError(kMessageShortRecord);
                break;
            }
            (code == kCodeStringC ? job.stringC : job.stringD) = text->first;
            break;
        }
        case kCodePrinterStrings:
            printerStrings(record.payload());
            break;
        case kCodePaths:
            paths(record.payload());
            break;
        case kCodeResolution:
            job.resolutionX = p.i32(0);
            job.resolutionY = p.i32(4);
            break;
        case kCode138:
            job.code138 = {p.i32(0), p.i32(4)};
            break;
        case kCodeBinding:
            job.bindingFlags = p.u8(0);
            job.bindingDistance = p.u16(1);
            break;
        case kCodeCharsetMode:
            job.charsetMode = p.u8(0);
            if (job.charsetMode >= 1 && job.charsetMode <= 4) {
                job.doubleByte = 1;
                job.deviceState |= kDeviceStateDoubleByte;
            }
            break;
        case kCodeDeviceState:
            // The whole field is replaced, less the masked bits: 0x18F in the record is stored as
            // 0x8.
            job.deviceState = p.u32(0) & ~kDeviceStateClearedByCode156;
            break;
        case kCodeFlagsAndCopies:
            job.jobFlags = p.u32(0);
            // A count of 0 is taken as one copy. The copy mode changes only when bit 0x100 is set:
            // 0x300 gives 2, 0x100 gives 1.
            job.jobCopies = std::max<WORD>(p.u16(4), 1);
            if ((job.jobFlags & 0x100) != 0) job.copyMode = (job.jobFlags & 0x200) != 0 ? 2 : 1;
            break;
        case kCodeDeviceOptions:
            job.deviceOptionsA = p.u32(0);
            job.deviceOptionsB = p.u32(4);
            break;
        case kCode159:
            // Values other than 1 and 2 leave the flag as it is.
            if (p.u8(0) == 1) job.jobFlags &= ~kJobFlagCode159;
            if (p.u8(0) == 2) job.jobFlags |= kJobFlagCode159;
            break;
        case kCodePrintSettings: {
            PrintSettingsBlock block;
            // The limit is the block's own size, so the copy below cannot run past the block,
            // however long the record is.
            const auto bytes = longPayload(PrintSettingsBlock::kSize);
            std::copy(bytes.begin(), bytes.end(), block.bytes.begin());
            engine.SetPrintSettings(block);
            break;
        }
        case kCodePageDefinition: {
            PageDefinition definition;
            // Marked before the call because CopyPageDefinition handles the payload itself, even
            // when it fails; the engine then keeps the definition it had.
            consumed = true;
            if (m_file.CopyPageDefinition(record, definition.bytes))
                engine.SetPageDefinition(definition);
            break;
        }
        case kCodePdfOptions: {
            engine.PdfSettings().Load(longPayload(kMaxPayloadCopy));
            break;
        }
        default:
            break;
    }
    if (!consumed) m_file.SkipPayload(record);
    return true;
}

bool CQueueCodeExtractor::preambleTail(QueueCodeRecord& record) {
    CSpoolHostSettings& job = *JobSettings();
    job.documentBegun = 0;
    m_file.SkipPayload(record);
    // The layout record's payload has to be skipped first, or its bytes would be read as the next
    // record's head. Reading replaces the record's content, so earlier views of its payload no
    // longer hold.
    if (m_file.ReadNextRecord(record) < 0 || record.code() != kCodeSection) return false;
    applySectionPayload(record.payload(), job.preambleSection);
    m_file.SkipPayload(record);
    return true;
}

void CQueueCodeExtractor::documentName(std::span<const BYTE> payload) {
    CSpoolHostSettings& job = *JobSettings();
    std::u16string name;
    if (payload.size() > 1) {
        // The last byte is the encoding mark: 1 for 16-bit text, anything else for ANSI text that
        // ends at its first zero. A payload of one byte or none has no text and gets the default
        // name.
        const auto text = payload.first(payload.size() - 1);
        if (payload.back() == 1) {
            name = platform::loadText16(text);
        } else {
            const auto* bytes = reinterpret_cast<const char*>(text.data());
            name = platform::cp1252ToUtf16(
                std::string_view(bytes, std::find(bytes, bytes + text.size(), '\0')));
        }
    }
    if (name.empty()) name = defaultDocumentName();
    name.resize(std::min(name.size(), job.documentName.size() - 1));
    job.documentName = {};
    std::copy(name.begin(), name.end(), job.documentName.begin());
    // Converted from the name already cut to its field, so that the ANSI and 16-bit forms start
    // from the same text.
    const std::string ansi = platform::utf16ToCp1252(name);
    storeString(job.documentNameAnsi, ansi);
    storeString(job.statusTitle, statusTitle(job.documentNameAnsi.data(), Services().JobId(),
                                             job.statusTitle.size()));
    Services().DocumentNamed(name);
}

void CQueueCodeExtractor::layoutGrid(std::span<const BYTE> payload) {
    CSpoolHostSettings& job = *JobSettings();
    const PayloadFields p(payload);
    job.gridFlag = 1;
    job.gridColumns = p.i32(0);
    job.gridRows = p.i32(4);
    for (std::size_t i = 0; i < 4; ++i) job.gridValues[i] = p.i32(8 + 4 * i);
    for (std::size_t i = 0; i < 3; ++i) job.gridFlags[i] = p.u8(24 + i);
    job.gridOrder = p.u8(27);

    const CSpoolHostSettings& engine = EngineSettings();
    if (!engine.GridCounterOn()) {
        // The first cell of a sheet: the cells are taken from the last one back in reverse
        // order, and a sheet starts only at its first cell.
        const bool reverse = job.gridFlags[2] != 0;
        job.cellColumn = reverse ? job.gridColumns : 1;
        job.cellRow = reverse ? job.gridRows : 1;
        return;
    }
    // Both factors are positive, as parseRecord has checked, so the modulus is not zero; 64 bits
    // hold the product of any two LONG values.
    const ULONGLONG columns = static_cast<ULONGLONG>(job.gridColumns);
    const ULONGLONG rows = static_cast<ULONGLONG>(job.gridRows);
    // With 3 columns and 2 rows, a counter of 8 gives r = 2 and k = 1: column 2, row 1 when
    // filling along rows, or column 1, row 2 when filling down columns. A counter of 6 gives r =
    // 0, the last cell.
    const ULONGLONG r = engine.GridCounter() % (columns * rows);
    if (r == 0) {
        job.cellColumn = job.gridColumns;
        job.cellRow = job.gridRows;
        return;
    }
    const ULONGLONG k = r - 1;
    if (job.gridOrder == 0) {
        job.cellColumn = static_cast<LONG>(k % columns + 1);
        job.cellRow = static_cast<LONG>(k / columns + 1);
    } else {
        job.cellColumn = static_cast<LONG>(k / rows + 1);
        job.cellRow = static_cast<LONG>(k % rows + 1);
    }
}

void CQueueCodeExtractor::paper(std::span<const BYTE> payload) {
    CSpoolHostSettings& engine = EngineSettings();
    // A copy too short for its own fields, or smaller than the sizes it declares, would send the
    // paper swap and the printer driver past its end: it counts as no DEVMODE.
    const PayloadFields p(payload);
    if (payload.size() < kDevModeMinimum ||
        std::size_t{p.u16(kDevModeSize)} + p.u16(kDevModeDriverExtra) > payload.size()) {
        // An empty payload clears the job's DEVMODE without a report; a damaged one is reported as
        // well.
        if (!payload.empty()) ReportError(kMessageShortRecord);
        engine.SetJobDevMode({});
        return;
    }
    std::vector<BYTE> copy(payload.begin(), payload.end());
    // For this application code a length smaller than the width is exchanged with it: 2100 by 2970
    // becomes length 2970, width 2100. The swap works on the copy, as the payload is read-only.
    if (Services().ApplicationCode() == applicationCode("KV9") &&
        p.u16(kDevModePaperLength) < p.u16(kDevModePaperWidth)) {
        std::swap_ranges(copy.begin() + kDevModePaperLength, copy.begin() + kDevModePaperLength + 2,
                         copy.begin() + kDevModePaperWidth);
    }
    engine.SetJobDevMode(std::move(copy));
}

void CQueueCodeExtractor::printerStrings(std::span<const BYTE> payload) {
    CSpoolHostSettings& job = *JobSettings();
    const auto strings = terminatedStrings(payload, 5);
    if (!strings) {
        ReportError(kMessageShortRecord);
        return;
    }
    // Reached only with all five strings present, so the job does not end up with a mix of old and
    // new printer names.
    storeString(job.printerName, (*strings)[0]);
    storeString(job.printerString2, (*strings)[1]);
    storeString(job.port, (*strings)[2]);
    storeString(job.driverName, (*strings)[3]);
    storeString(job.printerString5, (*strings)[4]);
    job.deviceState &= ~kDeviceStateClearedByPrinter;
}

void CQueueCodeExtractor::paths(std::span<const BYTE> payload) {
    CSpoolHostSettings& job = *JobSettings();
    const auto strings = terminatedStrings(payload, 2);
    if (!strings) {
        ReportError(kMessageShortRecord);
        return;
    }
    storeString(job.firstPath, (*strings)[0]);
    storeString(job.secondPath, (*strings)[1]);
    // Without a first path neither folder gets a separator, and the second stays as the record
    // gave it.
    if (job.firstPath[0] == '\0') return;
    addTrailingSeparator(job.firstPath);
    addTrailingSeparator(job.secondPath);
}

}  // namespace spoolhost
