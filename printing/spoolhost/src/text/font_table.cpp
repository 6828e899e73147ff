// The font table: definitions (code 144), lookups, the layout and output selections, releasing.
#include "text/font_table.h"

#include <algorithm>
#include <cstring>

#include "job_file.h"
#include "platform/gdi/gdi.h"
#include "printing/byte_fields.h"
#include "printing/queue_records.h"

namespace spoolhost {

using namespace printing;

namespace {

// Code 144: offsets from the start of the record.
constexpr std::size_t kIdentifier = 6;
constexpr std::size_t kSize = 10;
constexpr std::size_t kWidth = 12;
constexpr std::size_t kValue2 = 14;
constexpr std::size_t kValue3 = 16;
constexpr std::size_t kValue4 = 18;
constexpr std::size_t kValue5 = 22;
constexpr std::size_t kValue6 = 24;
constexpr std::size_t kKind = 26;
constexpr std::size_t kStyle = 27;
constexpr std::size_t kFlagsA = 28;
constexpr std::size_t kFlagsB = 30;
constexpr std::size_t kClass = 31;  // 16 bits: its high byte is the pitch class
constexpr std::size_t kPitchClass = 32;
constexpr std::size_t kFaceName = 33;
constexpr std::size_t kFaceNameChars = 128;
// The face name before it takes 128 characters of 16 bits from offset 33, and 33 + 256 = 289.
constexpr std::size_t kPieceCount = 289;
constexpr std::size_t kDirectory = 290;  // piece offsets count from here
constexpr std::size_t kDirectoryEntry = 10;

// A LOGFONTA piece: five 32-bit values, eight bytes, then the face name.
constexpr std::size_t kLogFontFixed = 28;

constexpr DWORD kTurnedPages = 0x100000;

// Moves four bits to the places the description uses and drops the rest: 0x41 becomes 0x08 | 0x04
// = 0x0C.
BYTE mapFlagsA(BYTE in) {
    return static_cast<BYTE>(((in & 0x01) ? 0x08 : 0) | ((in & 0x40) ? 0x04 : 0) |
                             ((in & 0x10) ? 0x02 : 0) | ((in & 0x04) ? 0x01 : 0));
}

// Bit 0x10 chooses between 0x20 and 0x10, so one of those two is set in any result. An input of
// 0x05 becomes 0x10 | 0x01 | 0x08 = 0x19.
BYTE mapFlagsB(BYTE in) {
    return static_cast<BYTE>(((in & 0x10) ? 0x20 : 0x10) | ((in & 0x01) ? 0x01 : 0) |
                             ((in & 0x02) ? 0x02 : 0) | ((in & 0x04) ? 0x08 : 0) |
                             ((in & 0x08) ? 0x04 : 0));
}

// Gives quarter turns counted in the opposite sense to the angle, so 90 is 3 and 270 is 1. Turned
// pages add half a turn first: 270 becomes 450, wraps to 90 and gives 3. DefineFont multiplies the
// result by 900 for LOGFONT angles.
BYTE rotationOf(LONG angle, DWORD job_flags) {
    if (job_flags & kTurnedPages) {
        angle += 180;
        if (angle > 360) angle -= 360;
    }
    switch (angle) {
        case 90:
            return 3;
        case 180:
            return 2;
        case 270:
            return 1;
        default:
            return 0;  // 0, 360 and every other angle
    }
}

struct Piece {
    WORD type;
    DWORD length;
    DWORD offset;  // from kDirectory
};

// The piece directory, every piece inside the record, of a known type and, for a LOGFONTA, at
// least its fixed part with a face name of at most LF_FACESIZE bytes; nothing when any is not.
std::optional<std::vector<Piece>> readPieces(std::span<const BYTE> record) {
    // The caller has checked that the record reaches past the count byte. One bad piece refuses
    // the whole record, so DefineFont can use the offsets without testing them again.
    const BYTE count = record[kPieceCount];
    if (kDirectory + std::size_t{count} * kDirectoryEntry > record.size()) return std::nullopt;
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* entry = record.data() + kDirectory + i * kDirectoryEntry;
        Piece piece{loadLe16(entry), loadLe32(entry + 2), loadLe32(entry + 6)};
        // Summed in 64 bits, because a 32-bit offset and length near their limit could wrap round
        // and pass the test.
        const std::uint64_t end = std::uint64_t{kDirectory} + piece.offset + piece.length;
        if (piece.type >= kPieceTypes || end > record.size()) return std::nullopt;
        if (piece.type == 1 && piece.length < 3) return std::nullopt;
        if (piece.type == 2 && piece.length < 2) return std::nullopt;
        if (piece.type == 3) {
            if (piece.length < kLogFontFixed) return std::nullopt;
            const BYTE* name = record.data() + kDirectory + piece.offset + kLogFontFixed;
            const std::size_t room = piece.length - kLogFontFixed;
            // A name of 31 bytes passes and one of 32 does not, which leaves room for the closing
            // zero in lfFaceName. A name that ends with the piece instead of a zero is accepted.
            const std::size_t length = std::find(name, name + room, 0) - name;
            if (length >= LF_FACESIZE) return std::nullopt;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// The length must be at least kLogFontFixed, which readPieces has ensured, or room would wrap to a
// huge value. The structure starts as zeros and at most 31 name bytes are copied, so the face name
// ends in a zero.
LOGFONTA decodeLogFont(const BYTE* at, std::size_t length) {
    LOGFONTA lf{};
    lf.lfHeight = static_cast<LONG>(loadLe32(at));
    lf.lfWidth = static_cast<LONG>(loadLe32(at + 4));
    lf.lfEscapement = static_cast<LONG>(loadLe32(at + 8));
    lf.lfOrientation = static_cast<LONG>(loadLe32(at + 12));
    lf.lfWeight = static_cast<LONG>(loadLe32(at + 16));
    lf.lfItalic = at[20];
    lf.lfUnderline = at[21];
    lf.lfStrikeOut = at[22];
    lf.lfCharSet = at[23];
    lf.lfOutPrecision = at[24];
    lf.lfClipPrecision = at[25];
    lf.lfQuality = at[26];
    lf.lfPitchAndFamily = at[27];
    const std::size_t room = length - kLogFontFixed;
    const BYTE* name = at + kLogFontFixed;
    const std::size_t n =
        std::min<std::size_t>(std::find(name, name + room, 0) - name, LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, name, n);
    return lf;
}

}  // namespace

// The buffer opens with its own size in 16 bits; SelectFont writes 0 there when there are no
// usable extended metrics.
DWORD extendedMetricsSize(const FontRecord& record) {
    return loadLe16(record.extendedMetrics.data());
}
void setExtendedMetricsSize(FontRecord& record, DWORD size) {
    storeLe16(record.extendedMetrics.data(), static_cast<WORD>(size));
}

bool CFontTable::DoubleByteMode() const {
    const CSpoolHostSettings* job = JobSettings();
    return job && job->charsetMode >= 1 && job->charsetMode <= 4;
}

HDC CFontTable::PrinterDC() const {
    const CSpoolHostSettings* job = JobSettings();
    return job ? job->printerDC : nullptr;
}

// Decodes one definition and files it in m_records without touching the printer; FindFont realises
// the font at first use. A record that is too short or has a bad piece is reported and dropped.
// The result is 1 in those cases too, so it does not tell whether the font was defined.
int CFontTable::DefineFont(LONG angle, std::span<const BYTE> record) {
    if (record.size() <= kPieceCount) {
        ReportError(kMessageShortRecord);
        return 1;
    }
    const auto pieces = readPieces(record);
    if (!pieces) {
        ReportError(kMessageShortRecord);
        return 1;
    }
    const CSpoolHostSettings* job = JobSettings();
    const DWORD job_flags = job ? job->jobFlags : 0;
    auto made = std::make_unique<FontRecord>();
    FontRecord& r = *made;
    r.identifier = static_cast<LONG>(loadLe32(record.data() + kIdentifier));
    auto& d = r.description;
    // Sizes arrive in 1/3600 inch and are kept in 1/1200: 600 becomes 200, which is 12 points.
    d.size = static_cast<WORD>(loadLe16(record.data() + kSize) / 3);
    for (std::size_t i = 0; i + 1 < kFaceNameChars; ++i) {
        const char16_t c = static_cast<char16_t>(loadLe16(record.data() + kFaceName + 2 * i));
        if (c == 0) break;
        d.face_name[i] = c;
    }
    d.width = loadLe16(record.data() + kWidth);
    d.value2 = loadLe16(record.data() + kValue2);
    d.value3 = loadLe16(record.data() + kValue3);
    d.value4 = loadLe16(record.data() + kValue4);
    d.value5 = static_cast<SHORT>(loadLe16(record.data() + kValue5));
    d.value6 = loadLe16(record.data() + kValue6);
    d.kind = record[kKind];
    d.style = record[kStyle];
    d.flags_a = mapFlagsA(record[kFlagsA]);
    d.flags_b = mapFlagsB(record[kFlagsB]);
    // The class's high byte is the pitch class byte: a class is kept only beside pitch class 0.
    const WORD font_class = loadLe16(record.data() + kClass);
    // For example, pitch class 1 above a low byte of 5 reads as 0x0105, or 261, which is out of
    // range and gives 0.
    d.font_class = font_class >= 1 && font_class <= 14 ? font_class : 0;
    switch (record[kPitchClass]) {
        case 1:
            d.pitch_class = 16;
            break;
        case 2:
            d.pitch_class = 20;
            break;
        default:
            d.pitch_class = 0;
            break;
    }
    d.not_16 = d.pitch_class == 16 ? 0 : 1;
    d.rotation = rotationOf(angle, job_flags);

    // When a type occurs twice, the later piece takes the index; the test against pieceIndex[3]
    // below makes sure that the LOGFONT decoded is that same piece.
    for (std::size_t i = 0; i < pieces->size(); ++i)
        r.pieceIndex[(*pieces)[i].type] = static_cast<BYTE>(i);
    const bool has_logfont = r.hasPiece(3);
    r.pieceCount = static_cast<BYTE>(pieces->size() + (has_logfont ? 0 : 1));
    r.pieces.resize(r.pieceCount);
    for (std::size_t i = 0; i < pieces->size(); ++i) {
        const Piece& p = (*pieces)[i];
        const BYTE* data = record.data() + kDirectory + p.offset;
        if (p.type == 1 || p.type == 2) r.pieces[i].assign(data, data + p.length);
        if (p.type == 3 && r.pieceIndex[3] == i) r.pieceLogFont = decodeLogFont(data, p.length);
    }

    if (has_logfont) {
        LOGFONTA& lf = r.pieceLogFont;
        // The word processor's escapement stands as the job gives it on a landscape page too:
        // the page is drawn in its own axes.
        if (Services().ApplicationCode() == applicationCode("SR9")) {
            // In tenths of a degree, 2700 on a turned page becomes 4500 and wraps to 900.
            if (job_flags & kTurnedPages) {
                lf.lfEscapement += 1800;
                if (lf.lfEscapement > 3600) lf.lfEscapement -= 3600;
                lf.lfOrientation = lf.lfEscapement;
            }
        } else {
            // Here the angle comes from the description's rotation and replaces the one in the
            // piece. A width of 0 leaves GDI to choose one that suits the height; kind 3 keeps the
            // width it was given.
            lf.lfEscapement = lf.lfOrientation = d.rotation * 900;
            if (d.kind != 3) lf.lfWidth = 0;
        }
    }
    // After every record whose identifier is less or equal: lookups find the first definition.
    const auto at = std::upper_bound(m_records.begin(), m_records.end(), r.identifier,
                                     [](LONG id, const auto& rec) { return id < rec->identifier; });
    // The container owns the records through pointers, so m_current and results of FindFont stay
    // valid when an insertion moves the entries.
    m_records.insert(at, std::move(made));
    return 1;
}

// Returns the record with its font selected in the printer context, or null when the identifier is
// unknown or the font cannot be realised or selected. With check nonzero, a change of orientation
// or resolution since the last realisation has the font built anew; with 0 the earlier one is used
// again.
FontRecord* CFontTable::FindFont(LONG identifier, int check) {
    FontRecord* record = nullptr;
    if (m_current && m_current->identifier == identifier) {
        record = m_current;
    } else {
        for (const auto& r : m_records) {
            // The records are sorted by identifier, so the search can stop at the first larger
            // one.
            if (r->identifier > identifier) break;
            if (r->identifier == identifier) {
                record = r.get();
                break;
            }
        }
    }
    if (!record) return nullptr;
    const CSpoolHostSettings* job = JobSettings();
    if (!record->actualFont) return SelectFont(*record) ? record : nullptr;
    const bool changed =
        job && (record->landscape != job->landscape ||
                record->resolution[0] != static_cast<DWORD>(job->pageResolutionX) ||
                record->resolution[1] != static_cast<DWORD>(job->pageResolutionY));
    if (check && changed) {
        // These tables belong to the former page and must go before SelectFont builds them for the
        // new one.
        ReleaseKerningPairs(*record);
        ReleaseCharTables(*record);
        record->font = nullptr;
        return SelectFont(*record) ? record : nullptr;
    }
    record->font = platform::fonts::tztdocGetFontHandle(m_document, record->actualFont);
    if (!record->font || !PrinterDC() || !SelectObject(PrinterDC(), record->font)) return nullptr;
    return record;
}

// The message names the font the job asked for: its face when the job defined it, else its
// identifier, which no font record of the job carries.
void CFontTable::reportUnknownFont(LONG identifier) {
    const auto it = std::find_if(m_records.begin(), m_records.end(),
                                 [&](const auto& r) { return r->identifier == identifier; });
    std::string detail = " (font " + std::to_string(identifier);
    if (it == m_records.end()) {
        detail += ": the job defines no such font)";
    } else {
        const LOGFONTA& font = (*it)->hasPiece(3) ? (*it)->pieceLogFont : (*it)->logFont;
        // strnlen bounds the read in case the face fills its array without a closing zero.
        const std::string face(font.lfFaceName, strnlen(font.lfFaceName, sizeof font.lfFaceName));
        detail +=
            (face.empty() ? std::string() : ", \"" + face + "\"") + ": the printer cannot use it)";
    }
    ReportError(kMessageUnknownFont, true, detail, true);
}

// Makes the font current for measuring text. m_layout_ready says that the default widths are set
// for m_current. SelectOutputFont clears it when it changes the selection, so layout then sets the
// widths again, without a lookup if the font is still the right one. After a failure m_current is
// null and the next call searches again.
int CFontTable::SelectLayoutFont(LONG identifier) {
    if (m_current && m_current->identifier == identifier && m_layout_ready) return 1;
    if (!m_current || m_current->identifier != identifier) {
        m_current = FindFont(identifier, 1);
        if (!m_current) {
            reportUnknownFont(identifier);
            return 0;
        }
    }
    m_current->noKerning = 0;
    SetDefaultWidths();
    m_layout_ready = true;
    return 1;
}

// Makes the font current for drawing. A font that is already current returns at once unless one of
// the low 16 flag bits is set; bit 0 is handed to FindFont as check. A failure shows in the report
// and in a null m_current, as there is no result.
void CFontTable::SelectOutputFont(LONG identifier, DWORD flags) {
    if (m_current && m_current->identifier == identifier && (flags & 0xFFFF) == 0) return;
    m_current = FindFont(identifier, static_cast<int>(flags & 1));
    m_layout_ready = false;
    if (!m_current) {
        reportUnknownFont(identifier);
        return;
    }
    if (PrinterDC()) SetTextAlign(PrinterDC(), 0);
}

// Converts a LOGFONT from the reference resolution to the page's: a height of -50 at reference 300
// and page 600 becomes -100. The width is scaled when the page's two resolutions differ; a width
// of 0 would stay 0, so default_width stands in for it. Without a job or with a zero reference the
// font is left as it is.
void CFontTable::ScaleLogFont(LOGFONTA& logfont, LONG reference_x, LONG reference_y,
                              WORD default_width) const {
    const CSpoolHostSettings* job = JobSettings();
    if (!job || reference_x == 0 || reference_y == 0) return;
    logfont.lfHeight =
        static_cast<LONG>(std::int64_t{job->pageResolutionY} * logfont.lfHeight / reference_y);
    if (job->pageResolutionX != job->pageResolutionY) {
        if (logfont.lfWidth == 0) logfont.lfWidth = default_width;
        logfont.lfWidth =
            static_cast<LONG>(std::int64_t{job->pageResolutionX} * logfont.lfWidth / reference_x);
    }
}

void CFontTable::ReleaseKerningPairs(FontRecord& record) {
    if (record.noKerning) return;
    record.kerningPairs.clear();
    record.kerningCount = 0;
}

// The table entries are reset together with the arrays, so that they do not go on describing
// cleared elements.
void CFontTable::ReleaseCharTables(FontRecord& record) {
    record.widthArray.clear();
    record.ansiArray.clear();
    record.zeroWidthArray.clear();
    record.table(kWidthTable) = platform::fonts::SrfmCharTable{};
    record.table(kAnsiTable) = platform::fonts::SrfmCharTable{};
    record.table(kZeroWidthTable).array = nullptr;
}

// m_current refers to a record that m_records owns, so it must be cleared along with them.
void CFontTable::FreeAllFonts() {
    m_records.clear();
    m_current = nullptr;
    m_layout_ready = false;
}

}  // namespace spoolhost
