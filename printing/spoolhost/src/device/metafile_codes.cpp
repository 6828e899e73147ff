/*
 * Collects a metafile from a series of queue records and plays it through GDI. The begin record
 * sizes a buffer in the drawing state, data records fill it in order, and the closing record takes
 * the block out of the state and plays it on the drawing object's DC. A data record that fails
 * discards the block, so later data records are reported and the closing record draws nothing.
 * Payloads arrive either in the record buffer or still unread in the source, and the handlers skip
 * unread remainders to reach the next record. Windows metafiles get a mapping and a record filter
 * of their own, while enhanced ones are fitted to a frame by GDI.
 */
#include "device/metafile_codes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "drawkit/base.h"
#include "engine/translator.h"
#include "job_file.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/wmf_records.h"
#include "printing/byte_fields.h"
#include "printing/queue_codes.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr DWORD kMessageGdiFailed = 32862;
constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableHeader = 22;
constexpr DWORD kOptionPlayPaletteRecords = 0x4000;  // first option word of code 158
constexpr LONG kPageUnitsPerInch = 1200;

namespace wmf = platform::gdi::wmf;

// Records of a Windows metafile that the page's mapping and palette must not take from it.
constexpr std::array<WORD, 8> kSkippedRecords = {
    wmf::META_REALIZEPALETTE, wmf::META_SETPALENTRIES,  wmf::META_RESIZEPALETTE,
    wmf::META_SETVIEWPORTORG, wmf::META_SETVIEWPORTEXT, wmf::META_OFFSETVIEWPORTORG,
    wmf::META_SELECTPALETTE,  wmf::META_ANIMATEPALETTE};

// The first `count` payload bytes into `out`, from the record buffer or from the file (the rest
// of an unloaded payload is skipped). False, reported, when the payload is shorter.
bool payloadHead(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length, BYTE* out,
                 DWORD count) {
    // Tested before either copy, so a short record is never read past its end. An unloaded payload
    // is still skipped, which leaves the source at the next record.
    if (length < count) {
        t.ReportError(kMessageShortRecord);
        if (loaded == 0 && t.Source() != nullptr) t.Source()->SkipPayloadBytes(length);
        return false;
    }
    if (loaded != 0) {
        std::memcpy(out, record + kRecordHeadSize, count);
        return true;
    }
    PayloadSource* source = t.Source();
    if (source == nullptr || source->ReadPayloadBytes(out, count) != count) {
        t.ReportError(kMessageShortRecord);
        return false;
    }
    source->SkipPayloadBytes(length - count);
    return true;
}

void discard(MetafileBlock& block) { block = MetafileBlock{}; }

// Code 89: kind, frame rectangle and total size.
void qcMetafileBegin(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    MetafileBlock& block = t.DrawingState().metafile;
    // The previous block goes first, so a begin record that is refused below leaves nothing that
    // later data could be added to.
    discard(block);
    // One byte of kind, four 32-bit coordinates from offset 1 and the 32-bit total at offset 17
    // make 21 bytes.
    BYTE head[21];
    if (!payloadHead(t, record, loaded, length, head, sizeof head)) return;
    const DWORD total = platform::u32At(head, 17);
    // The bits come from the job file: a total beyond what the file still holds cannot be met.
    const ULONGLONG left = t.Source() != nullptr ? t.Source()->PayloadBytesLeft() : kMaxPayloadCopy;
    // Checked before the buffer is allocated, so a false total in the record cannot ask for more
    // than the limit.
    if (total > left || total > kMaxPayloadCopy) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    block.kind = head[0];
    block.x1 = static_cast<LONG>(platform::u32At(head, 1));
    block.y1 = static_cast<LONG>(platform::u32At(head, 5));
    block.x2 = static_cast<LONG>(platform::u32At(head, 9));
    block.y2 = static_cast<LONG>(platform::u32At(head, 13));
    // The full size is allocated here and data records only copy into it. While the block is open,
    // written plus expected equals this total.
    block.bits.assign(total, 0);
    block.expected = total;
    block.open = true;
}

// Code 90: the next chunk of bits. A chunk that the record does not hold, that is longer than
// the bytes still expected, or that cannot be read discards the metafile.
void qcMetafileData(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    MetafileBlock& block = t.DrawingState().metafile;
    // Null for a loaded payload, so the skip further down applies only to bytes still in the
    // source.
    PayloadSource* source = loaded == 0 ? t.Source() : nullptr;
    DWORD chunk = 0, consumed = 0;
    bool ok = length >= 4;
    if (ok && loaded != 0) {
        chunk = loadLe32(record + kRecordHeadSize);
    } else if (ok) {
        BYTE head[4];
        ok = source != nullptr && source->ReadPayloadBytes(head, 4) == 4;
        consumed = ok ? 4 : 0;
        chunk = platform::u32At(head, 0);
    }
    // The order matters: ok already implies a length of at least 4, so the subtraction cannot
    // wrap. The limit on expected keeps the copy inside the buffer.
    ok = ok && block.open && chunk <= length - 4 && chunk <= block.expected;
    if (ok && loaded != 0) {
        std::memcpy(block.bits.data() + block.written, record + kRecordHeadSize + 4, chunk);
    } else if (ok) {
        ok = source->ReadPayloadBytes(block.bits.data() + block.written, chunk) == chunk;
        consumed += ok ? chunk : 0;
    }
    // Covers bytes after the chunk as well as a chunk refused by the checks, so the next record is
    // still found.
    if (source != nullptr && consumed < length) source->SkipPayloadBytes(length - consumed);
    if (!ok) {
        t.ReportError(kMessageShortRecord);
        discard(block);
        return;
    }
    // For a total of 100, a chunk of 60 leaves written 60 and expected 40. A second chunk of 40
    // completes the block, while one of 50 would have been refused.
    block.written += chunk;
    block.expected -= chunk;
}

struct FilterState {
    bool play_palette_records;
};

// Called by EnumMetaFile for each record. Every path returns 1, because 0 would end the
// enumeration: a dropped record must not stop the ones after it.
int filterRecord(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    const auto* state = reinterpret_cast<const FilterState*>(data);
    if (!state->play_palette_records) {
        if (std::find(kSkippedRecords.begin(), kSkippedRecords.end(), record->rdFunction) !=
            kSkippedRecords.end())
            return 1;
        // The record size counts 16-bit words, three of them for the size and function fields, so
        // more than 3 means that the first parameter exists. An escape that the device reports as
        // supported is dropped; others are played.
        if (record->rdFunction == wmf::META_ESCAPE && record->rdSize > 3) {
            // The escape number is the record's first parameter.
            const int escape = record->rdParm[0];
            if (Escape(hdc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<const char*>(&escape),
                       nullptr) > 0)
                return 1;
        }
    }
    PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects));
    return 1;
}

// Each GDI call of the play that fails is reported with the GDI failure message and its name.
struct GdiReport {
    CQueueCodeTranslator& t;
    void check(bool ok, const char* call) const {
        if (!ok) t.ReportError(kMessageGdiFailed, true, call);
    }
};

// The text settings a metafile starts from: an opaque background, alignment 0 and black; the
// page's own are kept to be put back after it.
struct TextSettings {
    int bk_mode;
    UINT align;
    COLORREF colour;
};

TextSettings readyText(const GdiReport& report, HDC dc) {
    // Each setter returns the previous value, or its own error value when it fails. The structure
    // therefore also records which settings were really changed.
    const TextSettings old{SetBkMode(dc, OPAQUE), SetTextAlign(dc, 0),
                           SetTextColor(dc, 0x02000000)};
    report.check(old.bk_mode != 0, "SetBkMode");
    report.check(old.align != GDI_ERROR, "SetTextAlign");
    report.check(old.colour != CLR_INVALID, "SetTextColor");
    return old;
}

// An error value in the structure is not a setting of the page, so it is skipped and not handed
// back to GDI.
void restoreText(const GdiReport& report, HDC dc, const TextSettings& old) {
    if (old.bk_mode != 0) report.check(SetBkMode(dc, old.bk_mode) != 0, "SetBkMode");
    if (old.align != GDI_ERROR)
        report.check(SetTextAlign(dc, old.align) != GDI_ERROR, "SetTextAlign");
    if (old.colour != CLR_INVALID)
        report.check(SetTextColor(dc, old.colour) != CLR_INVALID, "SetTextColor");
}

void playWindowsMetafile(CQueueCodeTranslator& t, HDC dc, const MetafileBlock& block,
                         const RECT& source, const RECT& device) {
    const BYTE* bits = block.bits.data();
    // Counts the bytes received, which can be fewer than the buffer holds when data records are
    // missing.
    DWORD size = block.written;
    RECT window = source;
    // The size test comes first, so a tiny block is not read past its end. A placeable header
    // carries its own bounding rectangle, which replaces the record's frame as the window.
    if (size >= kPlaceableHeader && platform::u32At(block.bits, 0) == kPlaceableKey) {
        const auto field = [&](std::size_t at) {
            // The fields are signed 16-bit values; without the middle cast 0xFFFF would become
            // 65535 and not -1.
            return static_cast<LONG>(static_cast<std::int16_t>(platform::u16At(block.bits, at)));
        };
        window = RECT{field(6), field(8), field(10), field(12)};
        // SetMetaFileBitsEx expects the standard metafile header, which follows the placeable one.
        bits += kPlaceableHeader;
        size -= kPlaceableHeader;
    }
    HMETAFILE metafile = SetMetaFileBitsEx(size, bits);
    // Returning here is harmless to the DC, since none of its settings has been changed yet.
    if (metafile == nullptr) {
        t.ReportError(kMessageGdiFailed, true, "SetMetaFileBitsEx");
        return;
    }
    const GdiReport report{t};
    // Must precede the extents below, because GDI ignores window and viewport extents in the fixed
    // mapping modes.
    const int old_map = SetMapMode(dc, MM_ANISOTROPIC);
    report.check(old_map != 0, "SetMapMode");
    const TextSettings text = readyText(report, dc);
    // An empty or inverted target gives no usable viewport, so nothing is played, but the map mode
    // and text settings are still put back.
    if (device.right > device.left && device.bottom > device.top) {
        POINT old_window_org{}, old_viewport_org{};
        SIZE old_window_ext{}, old_viewport_ext{};
        // Maps the window onto the target. With a window of (0, 0) to (1000, 500) and a target of
        // (100, 200) to (600, 450), the window's far corner lands on x = 100 + 1000 * 500 / 1000 =
        // 600 and y = 200 + 500 * 250 / 500 = 450.
        report.check(SetWindowOrgEx(dc, window.left, window.top, &old_window_org),
                     "SetWindowOrgEx");
        report.check(SetWindowExtEx(dc, window.right - window.left, window.bottom - window.top,
                                    &old_window_ext),
                     "SetWindowExtEx");
        report.check(SetViewportOrgEx(dc, device.left, device.top, &old_viewport_org),
                     "SetViewportOrgEx");
        report.check(SetViewportExtEx(dc, device.right - device.left, device.bottom - device.top,
                                      &old_viewport_ext),
                     "SetViewportExtEx");
        // Without job settings the palette and viewport records are filtered out. The state can
        // live on the stack because EnumMetaFile calls the filter before it returns.
        FilterState state{(t.JobSettings() != nullptr &&
                           (t.JobSettings()->deviceOptionsA & kOptionPlayPaletteRecords) != 0)};
        if (!EnumMetaFile(dc, metafile, filterRecord, reinterpret_cast<LPARAM>(&state)))
            t.ReportError(kMessageGdiFailed, true, "EnumMetaFile");
        // Origins and extents go back before the map mode, while a mode that accepts extents is
        // meant to be in force.
        report.check(SetWindowOrgEx(dc, old_window_org.x, old_window_org.y, nullptr),
                     "SetWindowOrgEx");
        report.check(SetWindowExtEx(dc, old_window_ext.cx, old_window_ext.cy, nullptr),
                     "SetWindowExtEx");
        report.check(SetViewportOrgEx(dc, old_viewport_org.x, old_viewport_org.y, nullptr),
                     "SetViewportOrgEx");
        report.check(SetViewportExtEx(dc, old_viewport_ext.cx, old_viewport_ext.cy, nullptr),
                     "SetViewportExtEx");
    }
    if (old_map != 0) report.check(SetMapMode(dc, old_map) != 0, "SetMapMode");
    restoreText(report, dc, text);
    DeleteMetaFile(metafile);
}

void playEnhancedMetafile(CQueueCodeTranslator& t, HDC dc, const MetafileBlock& block,
                          const RECT& frame) {
    HENHMETAFILE metafile = SetEnhMetaFileBits(block.written, block.bits.data());
    if (metafile == nullptr) {
        t.ReportError(kMessageGdiFailed, true, "SetEnhMetaFileBits");
        return;
    }
    const GdiReport report{t};
    const TextSettings text = readyText(report, dc);
    // GDI fits the picture to the frame, given in the DC's logical units, so this path needs no
    // window or viewport set-up and applies no record filter.
    if (!PlayEnhMetaFile(dc, metafile, &frame))
        t.ReportError(kMessageGdiFailed, true, "PlayEnhMetaFile");
    restoreText(report, dc, text);
    DeleteEnhMetaFile(metafile);
}

// Code 91: plays the collected metafile on the drawing object's DC and frees it.
void qcMetafile(CQueueCodeTranslator& t, const BYTE*, int loaded, DWORD length) {
    if (loaded == 0 && t.Source() != nullptr) t.Source()->SkipPayloadBytes(length);
    // Moved to a local and cleared in the state, so every return below frees the bits and a second
    // closing record finds no open block.
    MetafileBlock block = std::move(t.DrawingState().metafile);
    discard(t.DrawingState().metafile);
    CDKBASE* dk = t.GetGraphicsInterface();
    if (!block.open || dk == nullptr) return;
    HDC dc = dk->DCQuery();
    if (dc == nullptr) return;
    const RECT source{std::min(block.x1, block.x2), std::min(block.y1, block.y2),
                      std::max(block.x1, block.x2), std::max(block.y1, block.y2)};
    if (block.kind == 0) {
        // Corners are transformed first and ordered afterwards, since a mirroring or rotating
        // transform can swap left with right or top with bottom. An unordered rectangle would
        // count as empty in playWindowsMetafile.
        tagWTFMPOINT corners[2] = {{block.x1, block.y1}, {block.x2, block.y2}};
        dk->PointsTransform(corners, 2, 1);
        const RECT device{
            std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
            std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
        playWindowsMetafile(t, dc, block, source, device);
    } else {
        // At 600 dpi, 2400 page units become 2400 * 600 / 1200 = 1200 pixels. The product is
        // formed in 64 bits because a coordinate of 10,000,000 would already exceed 32 bits at
        // that resolution.
        const auto scale = [](LONG v, int dpi) {
            return static_cast<LONG>(static_cast<LONGLONG>(v) * dpi / kPageUnitsPerInch);
        };
        const int dpi_x = GetDeviceCaps(dc, LOGPIXELSX), dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
        playEnhancedMetafile(t, dc, block,
                             RECT{scale(source.left, dpi_x), scale(source.top, dpi_y),
                                  scale(source.right, dpi_x), scale(source.bottom, dpi_y)});
    }
}

}  // namespace

// Plays a block at a place chosen by the caller and leaves it unchanged, so it can be played
// again. The target is used as given: it becomes the viewport for kind 0 and the logical frame for
// other kinds. Neither the open flag nor the DC is tested here, so the caller must supply a
// complete block and a valid DC.
void playMetafileAt(CQueueCodeTranslator& t, HDC dc, const MetafileBlock& block,
                    const RECT& target) {
    const RECT source{std::min(block.x1, block.x2), std::min(block.y1, block.y2),
                      std::max(block.x1, block.x2), std::max(block.y1, block.y2)};
    if (block.kind == 0)
        playWindowsMetafile(t, dc, block, source, target);
    else
        playEnhancedMetafile(t, dc, block, target);
}

void installMetafileCodes(QueueCodeTable& table) {
    table.records[kCodeMetafileBegin] = qcMetafileBegin;
    table.records[kCodeMetafileData] = qcMetafileData;
    table.records[kCodeMetafile] = qcMetafile;
}

}  // namespace spoolhost
