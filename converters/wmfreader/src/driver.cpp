// The import driver's entries and the conversion around the record translation: pre-pass,
// headers, defaults, frame and scale, the record loop and the embed options.
#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>

#include "emit.h"
#include "objects.h"
#include "picture_import.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/wmf_records.h"
#include "text_measure.h"
#include "translate.h"
#include "wmfreader/wmfreader.h"

namespace wmfreader {

namespace wmf = platform::gdi::wmf;

// Sets up an import driver and takes one metafile from input bytes to host records. WcvtDrvrInitFr
// installs the callbacks and builds an ImportState in host memory; convert resets that state,
// reads the whole input, parses the header, fixes frame and scale, and passes the records one by
// one to translateRecord. Output reaches the host through emitRecord and emitObject. Host
// functions are called through g_services, a single global table that each initialisation refills,
// so WcvtDrvrInitFr has to run before the other entries. A record stream that is cut short still
// ends in a closed picture.
WcvtHostServices g_services{};

namespace {

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
// Two little-endian words read as one: the low word is the metafile type, the high word the header
// size of 9 words, or 18 bytes.
constexpr std::uint32_t kMemoryMetafile = 0x00090001;
constexpr std::uint32_t kDiskMetafile = 0x00090002;
constexpr std::uint32_t kMaxInput = 256u << 20;
constexpr std::uint32_t kRawBlock = 4096;

bool isDoubleByteCodePage(std::uint16_t cp) {
    return cp == 932 || cp == 934 || cp == 936 || cp == 938 || cp == 949 || cp == 950;
}

// Copies member by member onto a cleared table, so a service not listed here stays null in
// g_services. Code that starts using another service needs a line here too.
void copyServices(const WcvtHostServices& from) {
    WcvtHostServices& to = g_services;
    to = WcvtHostServices{};
    to.create_stream = from.create_stream;
    to.close_stream = from.close_stream;
    to.tell = from.tell;
    to.seek = from.seek;
    to.read_byte = from.read_byte;
    to.write_byte = from.write_byte;
    to.read_word = from.read_word;
    to.write_word = from.write_word;
    to.read_dword = from.read_dword;
    to.skip = from.skip;
    to.clear_memory = from.clear_memory;
    to.set_host_setting = from.set_host_setting;
    to.flush_stream = from.flush_stream;
    to.hand_over_record = from.hand_over_record;
    to.compare_memory = from.compare_memory;
    to.map_character = from.map_character;
    to.allocate = from.allocate;
    to.free = from.free;
    to.read_block = from.read_block;
    to.write_block = from.write_block;
    to.size = from.size;
    to.text_state = from.text_state;
}

ImportState* stateOf(WcvtDriver* driver) {
    return driver == nullptr ? nullptr : static_cast<ImportState*>(driver->import_state);
}

// Returns the state to its initial values before a conversion, so that one driver can convert
// several times. The object is destroyed and rebuilt in the same memory, which keeps
// driver.import_state valid.
void reset(WcvtDriver& driver, ImportState& s) {
    const WcvtStream original = s.original_input;
    s.~ImportState();
    new (&s) ImportState();
    s.original_input = original;
    driver.current_record->record_class = 4;
    // emitRecord points the record at a temporary buffer for long data and uses this saved pointer
    // to put the host's own buffer back.
    s.host_buffer = driver.current_record->data;
    Bytes identity(wcvt_attr::kSize, 0);
    putFix64(identity, wcvt_attr::kTransform + 2, fixmath::kFix64One);
    // The second one lies 24 bytes, or three Fix64 values, after the first; the rest of the block
    // stays zero.
    putFix64(identity, wcvt_attr::kTransform + 2 + 24, fixmath::kFix64One);
    std::copy(identity.begin(), identity.end(), s.block.begin());
    // Kept for cleanup, which hands it back to the host under the same selector, 2.
    s.saved_code_page = driver.import_entry->code_page;
    if (!isDoubleByteCodePage(s.saved_code_page)) g_services.set_host_setting(&driver, -1, 2);
}

// Loads the whole stream into s.input, which the later passes index by byte offset. The stream is
// sought again afterwards with the same arguments, so it is left where the reading began.
WcvtCode readInput(WcvtDriver& driver, ImportState& s) {
    std::uint32_t size = 0;
    if (const WcvtCode code = g_services.size(driver.input_stream, &size)) return code;
    if (size > kMaxInput) return kBadData;
    if (const WcvtCode code = g_services.seek(driver.input_stream, 0, 2)) return code;
    s.input.resize(size);
    std::uint32_t got = 0;
    if (size > 0) {
        if (const WcvtCode code =
                g_services.read_block(driver.input_stream, s.input.data(), size, &got))
            return code;
    }
    // A short read stops the conversion before any record is emitted, unlike the same code coming
    // from WmfRecordLoop.
    if (got != size) return kWcvtEndOfInput;
    return g_services.seek(driver.input_stream, 0, 2);
}

// Accepts a metafile with or without the 22-byte placeable prefix and sets records_start just past
// the 18-byte header: offset 18 without the prefix, 40 with it.
WcvtCode WmfReadHeader(ImportState& s) {
    platform::ByteReader in(s.input);
    std::uint32_t key = in.u32();
    if (key == kPlaceableKey) {
        in.u16();
        s.placeable.left = in.i16();
        s.placeable.top = in.i16();
        s.placeable.right = in.i16();
        s.placeable.bottom = in.i16();
        s.placeable.units_per_inch = in.u16();
        in.u32();
        in.u16();
        s.placeable.present = true;
        // With a prefix, the metafile's own first four bytes come after it, so the key is read
        // again before the check below.
        key = in.u32();
    }
    if (!in.ok() || (key != kMemoryMetafile && key != kDiskMetafile)) return kWcvtNotMetafile;
    in.u16();  // version
    in.u32();  // size in words
    in.u16();  // object count
    in.u32();  // largest record
    in.u16();
    if (!in.ok()) return kWcvtNotMetafile;
    s.records_start = in.offset();
    return kWcvtOk;
}

// Edits a copy, because the put helpers take a Bytes vector, and then writes it back. Fields not
// set here, such as the transform from reset, keep their values.
void WmfSetDefaults(ImportState& s) {
    Bytes b(s.block.begin(), s.block.end());
    put32(b, wcvt_attr::kFlags, 0);
    for (int i = 0; i < 4; ++i) put16(b, wcvt_attr::kLineColour + 2 * i, 0);
    for (std::size_t at :
         {wcvt_attr::kLineBackground, wcvt_attr::kFillColour1, wcvt_attr::kFillColour2}) {
        for (int i = 0; i < 3; ++i) put16(b, at + 2 * i, 0xFFFF);
        put16(b, at + 6, 0);
    }
    b[wcvt_attr::kDashId] = 0;
    putFix(b, wcvt_attr::kPenWidthX, fixmath::kFixOne);
    putFix(b, wcvt_attr::kPenWidthY, fixmath::kFixOne);
    b[wcvt_attr::kLineEndStart] = 0;
    b[wcvt_attr::kLineEndEnd] = 0;
    put16(b, wcvt_attr::kFillPatternId, 0);
    std::copy(b.begin(), b.end(), s.block.begin());
    s.text = TextState{};
    s.palette.reset();
}

// The window records that fix the frame, found in a first pass over the records.
struct FirstWindow {
    // Empty means that no such record was found, which WmfComputeScale treats differently from a
    // stored zero.
    std::optional<std::pair<std::int16_t, std::int16_t>> origin, extent;  // x, y
};

// Walks the record headers without translating anything and keeps the first origin and the first
// extent. A truncated record ends the search with whatever was found so far; a size below the
// three-word header is an error.
WcvtCode findFirstWindow(const ImportState& s, FirstWindow& found) {
    platform::ByteReader in(s.input);
    in.seek(s.records_start);
    while (in.remaining() >= 6) {
        const std::size_t at = in.offset();
        const std::uint32_t words = in.u32();
        const std::uint16_t function = in.u16();
        if (function == 0) break;
        if (words < 3) return kBadData;
        // Compares in words, because doubling first could wrap in 32 bits: 0x80000000 words would
        // become 0 bytes.
        if (words > (in.size() - at) / 2) break;
        platform::ByteReader params(std::span(s.input).subspan(at + 6, words * 2 - 6));
        if (function == wmf::META_SETWINDOWORG && !found.origin) {
            // The record stores y before x, and the two declarators are evaluated left to right,
            // so their order matters.
            const std::int16_t y = params.i16(), x = params.i16();
            if (params.ok()) found.origin = {x, y};
        } else if (function == wmf::META_SETWINDOWEXT && !found.extent) {
            const std::int16_t y = params.i16(), x = params.i16();
            if (params.ok()) found.extent = {x, y};
        }
        in.seek(at + words * 2);
    }
    return kWcvtOk;
}

// Chooses the frame and the units per inch, stores them in the state for the coordinate functions,
// then emits the begin-picture record. Window records take precedence over the placeable box, and
// the box over the 5000 by 5000 default.
WcvtCode WmfComputeScale(Context& c) {
    ImportState& s = c.state;
    FirstWindow window;
    if (const WcvtCode code = findFirstWindow(s, window)) return code;
    Placeable& p = s.placeable;
    Fix res_x = s.screen_resolution, res_y = s.screen_resolution;
    if (p.present) {
        // The value is a divisor further down, so zero is replaced.
        if (p.units_per_inch == 0) p.units_per_inch = 1000;
        // A box with no width or height counts as absent, which leaves the screen resolution in
        // force.
        if (p.left == p.right || p.top == p.bottom)
            p.present = false;
        else
            res_x = res_y = fixmath::IntToFix(p.units_per_inch);
    }
    std::int32_t org_x = 0, org_y = 0, ext_x = 5000, ext_y = 5000;
    if (!window.origin && !window.extent) {
        if (p.present) {
            org_x = std::min(p.left, p.right);
            org_y = std::min(p.top, p.bottom);
            ext_x = std::abs(p.right - p.left);
            ext_y = std::abs(p.bottom - p.top);
        }
    } else {
        if (window.origin) std::tie(org_x, org_y) = *window.origin;
        if (window.extent) {
            std::tie(ext_x, ext_y) = *window.extent;
        } else if (p.present) {
            // The sign is kept here, unlike in the branch above, so a reversed box gives a
            // negative extent and the mirroring that goes with it.
            ext_x = p.right - p.left;
            ext_y = p.bottom - p.top;
        }
        if (p.present) {
            const double inches_x =
                std::abs(p.right - p.left) / static_cast<double>(p.units_per_inch);
            const double inches_y =
                std::abs(p.bottom - p.top) / static_cast<double>(p.units_per_inch);
            if (inches_x < 26 && inches_y < 26) {
                // Units per inch are the window extent divided by the box's size in inches. An
                // extent of 3000 over a box 2880 wide at 1440 units per inch is 3000 / 2 = 1500.
                res_x =
                    fixmath::FixDiv(fixmath::IntToFix(std::abs(ext_x)),
                                    fixmath::FixDiv(fixmath::IntToFix(std::abs(p.right - p.left)),
                                                    fixmath::IntToFix(p.units_per_inch)));
                res_y =
                    fixmath::FixDiv(fixmath::IntToFix(std::abs(ext_y)),
                                    fixmath::FixDiv(fixmath::IntToFix(std::abs(p.bottom - p.top)),
                                                    fixmath::IntToFix(p.units_per_inch)));
            } else {
                // For a box of 26 inches or more on either side, the longer extent is spread over
                // 25 inches and both axes share the result: 10000 by 5000 gives 400 units per
                // inch.
                res_x = res_y =
                    fixmath::FixDiv(fixmath::IntToFix(std::max(std::abs(ext_x), std::abs(ext_y))),
                                    fixmath::IntToFix(25));
            }
        }
    }
    // The coordinate functions divide by the extent, so it must not be zero.
    if (ext_x == 0) ext_x = 1;
    if (ext_y == 0) ext_y = 1;
    s.window_org_x = static_cast<std::int16_t>(org_x);
    s.window_org_y = static_cast<std::int16_t>(org_y);
    // Extents from a window record already fit 16 bits, but the difference of two placeable edges
    // can reach 65535, which the bare cast would wrap.
    s.window_ext_x = static_cast<std::int16_t>(std::clamp(ext_x, -32768, 32767));
    s.window_ext_y = static_cast<std::int16_t>(std::clamp(ext_y, -32768, 32767));
    // The frame is normalised while window_ext_x keeps its sign. Origin 100 with extent -400 gives
    // left -300 and right 100, and WmfToOutputX then maps x = 100 to -300, the left edge.
    s.frame_left = fixmath::IntToFix(std::min(org_x, org_x + ext_x));
    s.frame_right = fixmath::IntToFix(std::max(org_x, org_x + ext_x));
    s.frame_top = fixmath::IntToFix(std::min(org_y, org_y + ext_y));
    s.frame_bottom = fixmath::IntToFix(std::max(org_y, org_y + ext_y));
    s.resolution_x = res_x;
    s.resolution_y = res_y;
    // The sum is taken in 64 bits because two large Fix values could overflow 32.
    s.font_resolution = static_cast<Fix>((static_cast<std::int64_t>(res_x) + res_y) / 2);

    s.measured_heights = WmfMeasureText(s);

    using namespace wcvt_rec;
    Bytes b = drawingRecord(s, begin_picture::kSize);
    setAttributeFlags(b, 1);
    b[begin_picture::kUnits] = begin_picture::kThousandths;
    put16(b, begin_picture::kColourBits, 8);
    for (std::size_t at : {begin_picture::kFrame, begin_picture::kBounds}) {
        putFix(b, at + kX1, s.frame_left);
        putFix(b, at + kY1, s.frame_top);
        putFix(b, at + kX2, s.frame_right);
        putFix(b, at + kY2, s.frame_bottom);
    }
    putFix(b, begin_picture::kResolutionX, res_x);
    putFix(b, begin_picture::kResolutionY, res_y);
    // Uses up a record id, so the records that follow carry a later one.
    return emitObject(c, kWcvtBeginPicture, b);
}

// The input embedded as it is: a picture header, then its bytes in raw data blocks.
WcvtCode embedInput(Context& c, bool also_convert) {
    ImportState& s = c.state;
    using namespace wcvt_rec;
    // Room for ten entries; the input is the one entry used.
    Bytes header = drawingRecord(s, embed_header::kEntries + 10 * embed_header::kEntrySize);
    putFix(header, kBox + kX1, s.frame_left);
    putFix(header, kBox + kY1, s.frame_top);
    putFix(header, kBox + kX2, s.frame_right);
    putFix(header, kBox + kY2, s.frame_bottom);
    // The second entry is the converted drawing, which WmfRecordLoop adds after the embedded
    // bytes.
    put16(header, embed_header::kCount, also_convert ? 2 : 1);
    header[embed_header::kEntries] = 31;  // the entry's kind: this metafile
    // emitRecord does not advance the id, so the header, the data blocks and the end record share
    // this one.
    const std::uint16_t id = s.record_id;
    if (const WcvtCode code = emitRecord(c, kWcvtEmbedHeader, id, header)) return code;
    if (const WcvtCode code = emitRecord(c, kWcvtEmbedBegin, id, {})) return code;
    // The last block carries the remainder: 10000 bytes go out as 4096, 4096 and 1808.
    for (std::size_t at = 0; at < s.input.size(); at += kRawBlock) {
        const std::size_t n = std::min<std::size_t>(kRawBlock, s.input.size() - at);
        if (const WcvtCode code =
                emitRecord(c, kWcvtRawData, id, std::span(s.input).subspan(at, n)))
            return code;
    }
    if (const WcvtCode code = emitRecord(c, kWcvtEmbedEnd, id, {})) return code;
    // Opens the second entry; WmfRecordLoop closes it once the records are translated.
    if (also_convert) return emitRecord(c, kWcvtEmbedBegin, id, {});
    return kWcvtOk;
}

// Embeds the input if asked, then translates records up to the terminator. Running out of input is
// kept in result instead of returned at once, so an open embed entry still gets its end record.
WcvtCode WmfRecordLoop(Context& c) {
    ImportState& s = c.state;
    const std::uint32_t options = c.driver.import_entry->options;
    if ((options & kWcvtEmbedOnly) && (options & kWcvtEmbedAndConvert))
        return kWcvtBothEmbedOptions;
    if (options & (kWcvtEmbedOnly | kWcvtEmbedAndConvert)) {
        if (const WcvtCode code = embedInput(c, (options & kWcvtEmbedAndConvert) != 0)) return code;
    }
    WcvtCode result = kWcvtOk;
    if (!(options & kWcvtEmbedOnly)) {
        std::size_t at = s.records_start;
        for (;;) {
            // The subtraction cannot wrap, since at advances only by sizes already checked against
            // the input.
            if (s.input.size() - at < 6) {
                result = kWcvtEndOfInput;
                break;
            }
            platform::ByteReader in(std::span(s.input).subspan(at, 6));
            const std::uint32_t words = in.u32();
            const std::uint16_t function = in.u16();
            if (function == 0 && words >= 3) {
                freeObjects(s);
                break;
            }
            // A record shorter than its own header would never move the loop forward.
            if (words < 3) return kBadData;
            // Widened to 64 bits before doubling, so a huge word count cannot wrap to a small
            // size.
            const std::uint64_t params = static_cast<std::uint64_t>(words) * 2 - 6;
            if (params >= s.input.size() || params > s.input.size() - at - 6) {
                result = kWcvtEndOfInput;
                break;
            }
            if (const WcvtCode code =
                    translateRecord(c, function, std::span(s.input).subspan(at + 6, params)))
                return code;
            at += 6 + params;
        }
    }
    if (options & kWcvtEmbedAndConvert) {
        if (const WcvtCode code = emitRecord(c, kWcvtEmbedEnd, s.record_id, {})) return code;
    }
    return result;
}

// Runs the stages in order, each only if the one before succeeded, and then releases objects and
// any replacement stream whatever the outcome.
WcvtCode WmfConvert(WcvtDriver& driver, ImportState& s) {
    Context c{driver, s};
    // Saved before the pre-pass, so that the host's stream can be put back if another one takes
    // its place.
    s.original_input = driver.input_stream;
    WcvtCode code = WmfGdiplusPrepass(driver, s);
    if (code == kWcvtOk) code = readInput(driver, s);
    if (code == kWcvtOk) code = WmfReadHeader(s);
    if (code == kWcvtOk) {
        WmfSetDefaults(s);
        code = WmfComputeScale(c);
    }
    WcvtCode loop = kWcvtOk;
    if (code == kWcvtOk) {
        loop = WmfRecordLoop(c);
        // Truncated input still gets its end-picture record, so the host receives a complete
        // picture along with the error code.
        if (loop == kWcvtOk || loop == kWcvtEndOfInput) {
            code = emitRecord(c, kWcvtEndPicture, s.record_id, {});
        } else {
            code = loop;
        }
    }
    // After a normal terminator this is a second call, so freeObjects must accept a state whose
    // objects are already freed.
    freeObjects(s);
    if (s.replaced_input != 0) {
        g_services.close_stream(&s.replaced_input);
        driver.input_stream = s.original_input;
        s.replaced_input = 0;
    }
    // A failure in setup, translation or the closing record comes first; otherwise the loop's
    // end-of-input code is passed on.
    return code != kWcvtOk ? code : loop;
}

WcvtCode convert(WcvtDriver* driver) {
    ImportState* s = stateOf(driver);
    if (s == nullptr || driver->import_entry == nullptr || driver->current_record == nullptr)
        return kWcvtWrongState;
    reset(*driver, *s);
    return WmfConvert(*driver, *s);
}

// Restores the host setting and releases the state. The pointer is cleared at the end, so a
// repeated call finds no state and returns success.
WcvtCode cleanup(WcvtDriver* driver) {
    ImportState* s = stateOf(driver);
    if (s == nullptr) return kWcvtOk;
    const WcvtCode restore = g_services.set_host_setting(driver, s->saved_code_page, 2);
    // The state was built by placement new in host memory, so its destructor has to run by hand
    // before that memory goes back.
    s->~ImportState();
    void* memory = s;
    const WcvtCode freed = g_services.free(&memory);
    driver->import_state = nullptr;
    // Both steps are carried out even if the first fails, and the restore error is the one
    // reported when both do.
    return restore != kWcvtOk ? restore : freed;
}

}  // namespace
}  // namespace wmfreader

extern "C" WcvtCode WcvtDrvrInitFr(WcvtDriver* driver) {
    using namespace wmfreader;
    if (driver == nullptr || driver->import_entry == nullptr || driver->services == nullptr)
        return kWcvtWrongState;
    driver->import_entry->convert = &convert;
    driver->import_entry->cleanup = &cleanup;
    // Must come before the allocation below, which already goes through g_services.
    copyServices(*driver->services);
    void* memory = nullptr;
    if (const WcvtCode code = g_services.allocate(&memory, sizeof(ImportState))) return code;
    driver->import_state = new (memory) ImportState();
    return kWcvtOk;
}
