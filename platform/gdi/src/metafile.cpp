// Enhanced metafiles: the recorder behind metafile DCs and a player of the same records.
#include "metafile.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "dib.h"
#include "emf_records.h"
#include "font_object.h"
#include "platform/base/byte_io.h"
#include "platform/base/font_record.h"
#include "platform/base/gcc_warnings.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "state.h"

namespace platform::gdi {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) { appendLittle(out, v, 4); }

// A monochrome or colour pattern brush as a packed DIB, for the brush records.
std::vector<std::uint8_t> packedDibOf(const Brush& b, bool mono) {
    // Pattern brushes come out at 1 or 24 bits a pixel whatever depth the device has, so a palette
    // is needed only in the monochrome case.
    const int bpp = mono ? 1 : 24;
    const std::int32_t stride = Surface::strideFor(b.pattern_width, bpp);
    std::vector<std::uint8_t> out;
    const BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER),
                             b.pattern_width,
                             b.pattern_height,
                             1,
                             static_cast<WORD>(bpp),
                             BI_RGB,
                             static_cast<DWORD>(stride * b.pattern_height),
                             0,
                             0,
                             0,
                             0};
    // The header goes first, then the colour table if there is one, then the rows. The brush
    // records take the packed DIB as one block, so these parts must follow each other without
    // gaps.
    out.resize(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    // A 1-bit DIB needs its two colours between header and pixels: bit 0 stands for black and bit
    // 1 for white. At 24 bits there is no table and the pixels start right after the header.
    if (mono) {
        put32(out, 0x00000000);
        put32(out, 0x00FFFFFF);
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(stride) * b.pattern_height, 0);
    // A positive biHeight means the bottom row is stored first. With a height of 8, pattern row 0
    // is written to stored row 7 and row 7 to stored row 0.
    for (int y = 0; y < b.pattern_height; ++y) {
        std::uint8_t* row =
            out.data() + start + static_cast<std::size_t>(b.pattern_height - 1 - y) * stride;
        for (int x = 0; x < b.pattern_width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * b.pattern_width + x;
            if (mono) {
                // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20
                // in byte 1. The rows start as zeros, so only set pixels need writing.
                if (b.mono[i])
                    row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
            } else {
                // A COLORREF holds red in its low byte, while 24-bit DIB pixels are stored as
                // blue, green, red.
                const COLORREF c = b.colours[i];
                row[3 * x] = GetBValue(c);
                row[3 * x + 1] = GetGValue(c);
                row[3 * x + 2] = GetRValue(c);
            }
        }
    }
    return out;
}

}  // namespace

// The reference size must not be zero in either unit: finish() divides by the millimetres and
// text() by the pixels.
MetaRecorder::MetaRecorder(RECT frame, int ref_width_px, int ref_height_px, int ref_width_mm,
                           int ref_height_mm)
    : m_frame(frame),
      m_ref_px{ref_width_px, ref_height_px},
      m_ref_mm{ref_width_mm, ref_height_mm} {}

// The other recording methods end here, so this is the one place where the record layout and the
// count that finish() puts in the header are kept. The parameters must not include the type and
// size, which are added here.
void MetaRecorder::raw(DWORD type, const std::vector<std::uint8_t>& params) {
    // Records are whole 32-bit units, and the stored size counts the 8 bytes of type and size plus
    // the padding. Five parameter bytes are padded to 8 and give a size of 16.
    const std::size_t padded = (params.size() + 3) & ~std::size_t{3};
    put32(m_records, type);
    put32(m_records, static_cast<std::uint32_t>(8 + padded));
    m_records.insert(m_records.end(), params.begin(), params.end());
    m_records.resize(m_records.size() + (padded - params.size()), 0);
    ++m_count;
}

void MetaRecorder::values(DWORD type, std::initializer_list<std::int32_t> args) {
    std::vector<std::uint8_t> params;
    for (std::int32_t v : args) put32(params, static_cast<std::uint32_t>(v));
    raw(type, params);
}

namespace {

// Writes the smallest rectangle around the points with right and bottom inclusive, taken straight
// from the coordinates given, without any transform. No points give 0, 0, -1, -1, the empty
// rectangle, and pts is then not read.
void putBounds(std::vector<std::uint8_t>& out, const POINT* pts, int count) {
    RECTL r{0, 0, -1, -1};
    if (count > 0) {
        r = RECTL{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
        for (int i = 1; i < count; ++i) {
            r.left = std::min(r.left, pts[i].x);
            r.top = std::min(r.top, pts[i].y);
            r.right = std::max(r.right, pts[i].x);
            r.bottom = std::max(r.bottom, pts[i].y);
        }
    }
    for (LONG v : {r.left, r.top, r.right, r.bottom}) put32(out, static_cast<std::uint32_t>(v));
}

}  // namespace

// The count must agree with the points that follow, since a reader finds the end of the list only
// through it. A count of 0 still makes a valid record with empty bounds.
void MetaRecorder::points(DWORD type, const POINT* pts, int count) {
    std::vector<std::uint8_t> params;
    putBounds(params, pts, count);
    put32(params, static_cast<std::uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        put32(params, static_cast<std::uint32_t>(pts[i].x));
        put32(params, static_cast<std::uint32_t>(pts[i].y));
    }
    raw(type, params);
}

// The points of all polygons lie one after another in pts, so it must hold as many as the counts
// add up to. Counts of 3 and 4 mean 7 points, the second polygon starting at pts[3]. The record
// puts all counts before the first point.
void MetaRecorder::polyPolygon(const POINT* pts, const INT* counts, int polygons) {
    int total = 0;
    for (int i = 0; i < polygons; ++i) total += counts[i];
    std::vector<std::uint8_t> params;
    putBounds(params, pts, total);
    put32(params, static_cast<std::uint32_t>(polygons));
    put32(params, static_cast<std::uint32_t>(total));
    for (int i = 0; i < polygons; ++i) put32(params, static_cast<std::uint32_t>(counts[i]));
    for (int i = 0; i < total; ++i) {
        put32(params, static_cast<std::uint32_t>(pts[i].x));
        put32(params, static_cast<std::uint32_t>(pts[i].y));
    }
    raw(EMR_POLYPOLYGON, params);
}

// A creation record is written only the first time an object is seen; later calls find its index
// by id until forget() drops it. The caller still has to record the selection itself with the
// index returned.
std::uint32_t MetaRecorder::select(const Object& object) {
    if (object.stock >= 0) return kStockObjectFlag | static_cast<std::uint32_t>(object.stock);
    if (auto it = m_objects.find(object.id); it != m_objects.end()) return it->second;
    std::uint32_t index;
    // Indices given back by forget() are used again before new ones are made, which keeps the
    // handle table small. New ones start at 1 because entry 0 of a metafile's handle table stands
    // for the metafile itself.
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = m_next_index++;
    }
    m_objects[object.id] = index;
    std::vector<std::uint8_t> params;
    put32(params, index);
    if (object.kind == Kind::Font) {
        // The font record holds the wide LOGFONTW, so the numeric fields are copied one by one and
        // only the face name is converted.
        const LOGFONTA& a = static_cast<const FontObject&>(object).logfont;
        LOGFONTW w{a.lfHeight,         a.lfWidth,
                   a.lfEscapement,     a.lfOrientation,
                   a.lfWeight,         a.lfItalic,
                   a.lfUnderline,      a.lfStrikeOut,
                   a.lfCharSet,        a.lfOutPrecision,
                   a.lfClipPrecision,  a.lfQuality,
                   a.lfPitchAndFamily, {}};
        // A face name may fill all LF_FACESIZE bytes without a terminator, hence the bounded
        // length.
        const std::u16string face = platform::cp1252ToUtf16(
            std::string_view(a.lfFaceName, strnlen(a.lfFaceName, LF_FACESIZE)));
        // At most LF_FACESIZE - 1 units are copied into the zeroed array, so a terminating zero is
        // left even for the longest name.
        std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1),
                    w.lfFaceName);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&w);
        // GCC 12 misjudges the room the pushes above left in the vector.
        PLATFORM_GCC_IGNORE_BEGIN("-Warray-bounds")
        PLATFORM_GCC_IGNORE_BEGIN("-Wstringop-overflow")
        params.insert(params.end(), bytes, bytes + sizeof w);
        PLATFORM_GCC_IGNORE_END
        PLATFORM_GCC_IGNORE_END
        raw(EMR_EXTCREATEFONTINDIRECTW, params);
        return index;
    }
    if (object.kind == Kind::Pen) {
        const auto& p = static_cast<const Pen&>(object);
        // The pen's width is a POINT in this record, of which only x counts; the 0 is its y and
        // must stay to keep the colour in place.
        for (std::uint32_t v : {p.style, static_cast<std::uint32_t>(p.width), 0u, p.colour})
            put32(params, v);
        raw(EMR_CREATEPEN, params);
        return index;
    }
    // Whatever is neither a font nor a pen is taken for a brush here, so callers must not pass
    // objects of other kinds.
    const auto& b = static_cast<const Brush&>(object);
    // These three styles need no bitmap. The hatch field means something only for BS_HATCHED and
    // is written as 0 for the others.
    if (b.style == BS_SOLID || b.style == BS_NULL || b.style == BS_HATCHED) {
        const auto hatch = static_cast<std::uint32_t>(b.style == BS_HATCHED ? b.hatch : 0);
        for (std::uint32_t v : {b.style, b.colour, hatch}) put32(params, v);
        raw(EMR_CREATEBRUSHINDIRECT, params);
        return index;
    }
    const bool mono = !b.mono.empty();
    // A brush that still has its packed DIB is recorded with those bytes and their own colour
    // usage. Otherwise the DIB is built from the pattern, and its colours are plain RGB.
    const std::vector<std::uint8_t> dib =
        b.packed_dib.empty() ? packedDibOf(b, mono) : b.packed_dib;
    const UINT usage = b.packed_dib.empty() ? DIB_RGB_COLORS : b.dib_usage;
    // This size must take in the colour table as well as the header, because the pixels are said
    // to start at offset + header. If the DIB cannot be read, the plain 40-byte header is assumed.
    const auto info = readDibInfo(reinterpret_cast<const BITMAPINFO*>(dib.data()), usage);
    const std::uint32_t header = info ? static_cast<std::uint32_t>(info->header_bytes) : 40u;
    // Offsets in a record count from its start, so the 8 bytes of type and size, which are not in
    // params, are added.
    const std::uint32_t offset = 8 + kDibPatternBrushParams;
    for (std::uint32_t v :
         {usage, offset, header, offset + header, static_cast<std::uint32_t>(dib.size()) - header})
        put32(params, v);
    params.insert(params.end(), dib.begin(), dib.end());
    raw(mono ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT, params);
    return index;
}

// An object that was never selected has no index, and nothing is recorded for it. For the others
// the delete record must come before the index is reused; otherwise a later creation record would
// name an entry that is still taken during playback.
void MetaRecorder::forget(const Object& object) {
    auto it = m_objects.find(object.id);
    if (it == m_objects.end()) return;
    values(EMR_DELETEOBJECT, {static_cast<std::int32_t>(it->second)});
    m_free.push_back(it->second);
    m_objects.erase(it);
}

// Recorded as a BITBLT without a source: the bitmap offsets and sizes at the end are all 0.
// 0x3F800000 is the bit pattern of the float 1.0, so the source transform is the identity. The
// bounds include their last pixel: x = 10 and w = 5 give a right edge of 14.
void MetaRecorder::patBlt(int x, int y, int w, int h, DWORD rop) {
    values(EMR_BITBLT,
           {x, y, x + w - 1,  y + h - 1, x, y,          w, h, static_cast<std::int32_t>(rop),
            0, 0, 0x3F800000, 0,         0, 0x3F800000, 0, 0, 0,
            0, 0, 0,          0,         0});
}

// The destination's position stands before the source rectangle, but its size comes last, after
// the raster operation. The header and colour table are copied from info and the pixels from bits,
// so bits must hold at least dib.image_bytes() bytes.
void MetaRecorder::stretchDibits(int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                                 const BITMAPINFO* info, const DibInfo& dib, const void* bits,
                                 UINT usage, DWORD rop) {
    std::vector<std::uint8_t> params;
    const std::uint32_t header = static_cast<std::uint32_t>(dib.header_bytes);
    const std::uint32_t image = static_cast<std::uint32_t>(dib.image_bytes());
    // The header follows the fixed parameters and the pixels follow the header, in the same order
    // as the two inserts below.
    const std::uint32_t offset = 8 + kStretchDibitsParams;
    for (std::int32_t v : {x, y, x + w - 1, y + h - 1, x, y, sx, sy, sw, sh})
        put32(params, static_cast<std::uint32_t>(v));
    for (std::uint32_t v : {offset, header, offset + header, image, usage, rop}) put32(params, v);
    put32(params, static_cast<std::uint32_t>(w));
    put32(params, static_cast<std::uint32_t>(h));
    const auto* head = reinterpret_cast<const std::uint8_t*>(info);
    params.insert(params.end(), head, head + header);
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    params.insert(params.end(), pixels, pixels + image);
    raw(EMR_STRETCHDIBITS, params);
}

void MetaRecorder::clipRegion(const RegionData* region, int mode) {
    std::vector<std::uint8_t> params;
    // Without a region the record has a data size of 0 and the mode alone. With RGN_COPY this is
    // how a metafile says that the clip is removed.
    if (!region) {
        put32(params, 0);
        put32(params, static_cast<std::uint32_t>(mode));
        raw(EMR_EXTSELECTCLIPRGN, params);
        return;
    }
    const auto boxes = region->boxes();
    const RECT bound = region->box();
    const auto n = static_cast<std::uint32_t>(boxes.size());
    // The size covers the region header and 16 bytes a box: the header is eight 32-bit values, so
    // two boxes give 32 + 32 = 64.
    put32(params, static_cast<std::uint32_t>(kRgnDataHeader) + 16 * n);
    put32(params, static_cast<std::uint32_t>(mode));
    // The 1 is the region type RDH_RECTANGLES; the box count and the bytes the boxes take follow
    // it.
    for (std::uint32_t v : {static_cast<std::uint32_t>(kRgnDataHeader), 1u, n, 16 * n})
        put32(params, v);
    for (LONG v : {bound.left, bound.top, bound.right, bound.bottom})
        put32(params, static_cast<std::uint32_t>(v));
    for (const auto& b : boxes)
        for (std::int32_t v : {b.x1, b.y1, b.x2, b.y2})
            put32(params, static_cast<std::uint32_t>(v));
    raw(EMR_EXTSELECTCLIPRGN, params);
}

void MetaRecorder::text(int x, int y, UINT options, const RECT* rect, const std::u16string& units,
                        const std::vector<std::int32_t>& advances, RECTL bounds) {
    std::vector<std::uint8_t> params;
    const auto count = static_cast<std::uint32_t>(units.size());
    const std::uint32_t string_at = 8 + kExtTextOutParams;
    // The advances must start on a 32-bit boundary, so the string's bytes are rounded up: 3 units
    // take 6 bytes and the advances begin 8 bytes after string_at.
    const std::uint32_t dx_at = string_at + ((2 * count + 3) & ~3u);
    for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom})
        put32(params, static_cast<std::uint32_t>(v));
    // Compatible graphics mode, with the scale of a device unit in hundredths of a millimetre.
    const float x_scale = 100.0f * m_ref_mm[0] / m_ref_px[0];
    const float y_scale = 100.0f * m_ref_mm[1] / m_ref_px[1];
    std::uint32_t x_bits = 0, y_bits = 0;
    // The record stores the scales as floats, so their bits are copied unchanged; a conversion to
    // integer would lose the fraction.
    std::memcpy(&x_bits, &x_scale, 4);
    std::memcpy(&y_bits, &y_scale, 4);
    for (std::uint32_t v : {1u, x_bits, y_bits, static_cast<std::uint32_t>(x),
                            static_cast<std::uint32_t>(y), count, string_at, options})
        put32(params, v);
    // Without a rectangle an empty one is written, because the field has a fixed place in the
    // record.
    const RECT box = rect ? *rect : RECT{0, 0, -1, -1};
    for (LONG v : {box.left, box.top, box.right, box.bottom})
        put32(params, static_cast<std::uint32_t>(v));
    put32(params, dx_at);
    for (char16_t u : units) {
        params.push_back(static_cast<std::uint8_t>(u));
        params.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    // Fills the gap after a string of odd length. dx_at counts from the record's start and params
    // begins 8 bytes later. This works only while the values pushed before the string add up to
    // kExtTextOutParams bytes.
    params.resize(dx_at - 8, 0);
    // The record has no count of its own for the advances; there must be one for each unit of the
    // string.
    for (std::int32_t a : advances) put32(params, static_cast<std::uint32_t>(a));
    raw(EMR_EXTTEXTOUTW, params);
}

// Reads the recorder without changing it. The header can only be made now, as it holds the totals
// of records, handles and bytes.
std::vector<std::uint8_t> MetaRecorder::finish() {
    EmfHeader h{};
    h.iType = EMR_HEADER;
    h.nSize = sizeof(EmfHeader);
    // Bounds in reference-device pixels from the frame (hundredths of a millimetre).
    h.rclBounds = RECTL{m_frame.left * m_ref_px[0] / (m_ref_mm[0] * 100),
                        m_frame.top * m_ref_px[1] / (m_ref_mm[1] * 100),
                        m_frame.right * m_ref_px[0] / (m_ref_mm[0] * 100),
                        m_frame.bottom * m_ref_px[1] / (m_ref_mm[1] * 100)};
    h.rclFrame = RECTL{m_frame.left, m_frame.top, m_frame.right, m_frame.bottom};
    h.dSignature = kEmfSignature;
    h.nVersion = 0x10000;
    // The header and the EOF record do not pass through raw(), so they are added to the count
    // here.
    h.nRecords = m_count + 2;
    // The table must have room for the highest index used and for entry 0, which is what the next
    // unused index amounts to: three objects alive at once give 4. The field has only 16 bits,
    // hence the limit.
    h.nHandles = static_cast<std::uint16_t>(std::min<std::uint32_t>(m_next_index, 0xFFFF));
    h.szlDevice = SIZEL{m_ref_px[0], m_ref_px[1]};
    h.szlMillimeters = SIZEL{m_ref_mm[0], m_ref_mm[1]};
    h.nBytes = static_cast<std::uint32_t>(sizeof h + m_records.size() + 20);
    std::vector<std::uint8_t> out(h.nBytes, 0);
    std::memcpy(out.data(), &h, sizeof h);
    std::copy(m_records.begin(), m_records.end(), out.begin() + sizeof h);
    std::vector<std::uint8_t> eof;
    // The EOF record is 20 bytes: type, size, no palette entries, the offset where they would be,
    // and its size again, by which a reader can find its start from the end of the file.
    for (std::uint32_t v : {static_cast<std::uint32_t>(EMR_EOF), 20u, 0u, 16u, 20u}) put32(eof, v);
    std::copy(eof.begin(), eof.end(), out.end() - 20);
    return out;
}

}  // namespace platform::gdi

using namespace platform::gdi;

HDC CreateEnhMetaFileA(HDC reference, const char* file, const RECT* frame,
                       const char* description) {
    Lock lock(registry().mutex);
    (void)description;
    if (file) return nullptr;  // metafiles are kept in memory; GetEnhMetaFileBits writes them out
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Metafile;
    // The reference DC only lends its profile; a handle that is not a DC fails. Without a
    // reference the registered screen is used, or display24() if there is none.
    if (reference) {
        Dc* ref = findDc(reference);
        if (!ref) return nullptr;
        dc->profile = ref->profile;
    } else {
        dc->profile = registry().screen.value_or(display24());
    }
    const DeviceProfile& p = dc->profile;
    // An inch is 25.4 mm, kept in integers by scaling both sides by ten: 960 pixels at 96 dpi give
    // 960 * 254 / 960 = 254 mm. The minimum of 1 keeps finish() from dividing by zero on a tiny
    // device.
    const int mm_w = std::max(1, p.horz_res * 254 / (p.logpixels_x * 10));
    const int mm_h = std::max(1, p.vert_res * 254 / (p.logpixels_y * 10));
    // Frames are in hundredths of a millimetre, so by default the frame is the whole reference
    // device.
    const RECT whole{0, 0, mm_w * 100, mm_h * 100};
    dc->recorder =
        std::make_unique<MetaRecorder>(frame ? *frame : whole, p.horz_res, p.vert_res, mm_w, mm_h);
    return addDc(std::move(dc));
}

// Works only on a DC that has a recorder; other DCs are left as they are and the result is null.
// The bytes must be taken before DeleteDC, since the DC owns the recorder. DeleteDC runs with the
// registry's lock held.
HENHMETAFILE CloseEnhMetaFile(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->recorder) return nullptr;
    const std::uint64_t id = registry().newId();
    registry().metafiles[id] = dc->recorder->finish();
    DeleteDC(hdc);
    return handleOf<HENHMETAFILE>(id);
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile) {
    Lock lock(registry().mutex);
    return registry().metafiles.erase(idOf(metafile)) ? TRUE : FALSE;
}

// A null buffer asks for the size needed. A buffer that is too small gets nothing, not a part, and
// the result is 0 as for an unknown handle.
UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, BYTE* out) {
    Lock lock(registry().mutex);
    auto it = registry().metafiles.find(idOf(metafile));
    if (it == registry().metafiles.end()) return 0;
    const auto& bytes = it->second;
    if (!out) return static_cast<UINT>(bytes.size());
    if (size < bytes.size()) return 0;
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<UINT>(bytes.size());
}

HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* bytes) {
    // The shortest metafile is a header followed by the 20-byte EOF record.
    if (!bytes || size < sizeof(EmfHeader) + 20) return nullptr;
    const std::span<const std::uint8_t> in(bytes, size);
    // Offset 40 is the signature's place in the header, after type, size and the two rectangles.
    if (platform::u32At(in, 0) != EMR_HEADER || platform::u32At(in, 40) != kEmfSignature)
        return nullptr;
    // The header may be longer than EmfHeader, as long as it lies within the data and ends on a
    // 32-bit boundary, where the next record begins.
    const std::uint32_t header_size = platform::u32At(in, 4);
    if (header_size < sizeof(EmfHeader) || header_size > size || header_size % 4) return nullptr;
    Lock lock(registry().mutex);
    const std::uint64_t id = registry().newId();
    // The bytes are copied, so the caller may release its buffer afterwards.
    registry().metafiles[id] = std::vector<std::uint8_t>(bytes, bytes + size);
    return handleOf<HENHMETAFILE>(id);
}
