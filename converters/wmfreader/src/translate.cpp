/*
 * Turns metafile records, one per call, into changes of the import state or into output records.
 * translateRecord picks a handler by function number and hands it a reader over the parameters.
 * Create records add objects to the handle table, and selecting one writes its attributes into the
 * state's attribute block, text state or palette. Shape handlers read their numbers, convert them
 * to output coordinates, build a record from the state with drawingRecord and emit it. Since
 * handles, window, palette and current position all carry over from earlier records, the calls
 * must follow file order.
 */
#include "translate.h"

#include <algorithm>
#include <cstdlib>

#include "objects.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/types.h"
#include "platform/gdi/wmf_records.h"

namespace wmfreader {

namespace wmf = platform::gdi::wmf;
namespace {

using namespace wcvt_attr;
using namespace wcvt_rec;

// polyPolygon refuses a higher count as a bad record before it makes room for the point counts.
constexpr std::uint16_t kMaxPolygons = 128;
// Longer polygons are spread over several point records: 1000 points go out as 341, 341 and 318.
constexpr std::size_t kPointsPerRecord = 341;
// Set for polygons, pies and chords and cleared for polylines and arcs. It shares the flags word
// with kFlagFill and kFlagOutline.
constexpr std::uint32_t kFlagClosed = 1;

void setBlock16(ImportState& s, std::size_t at, std::uint16_t v) {
    platform::putU16(s.block, at, v);
}

// The cast keeps the bit pattern, so a negative value is stored in two's complement.
void setBlockFix(ImportState& s, std::size_t at, Fix v) {
    platform::putU32(s.block, at, static_cast<std::uint32_t>(v));
}

std::uint32_t blockFlags(const ImportState& s) { return platform::u32At(s.block, kFlags); }

void setBlockFlags(ImportState& s, std::uint32_t flags) {
    platform::putU32(s.block, kFlags, flags);
}

// Fills eight bytes from `at`: three 16-bit components and a zero fourth.
void setBlockColour(ImportState& s, std::size_t at, const Rgb& rgb) {
    for (int i = 0; i < 3; ++i) setBlock16(s, at + 2 * i, rgb[i]);
    setBlock16(s, at + 6, 0);
}

// A colour of a pen or brush; flags 1 names an entry of the current palette, and an entry
// that is not there gives black.
Rgb resolveColour(const ImportState& s, const Rgb& rgb, std::uint8_t flags) {
    if (flags != 1) return rgb;
    // With flags 1 the first two bytes are a little-endian index, not red and green: bytes 2 and 1
    // name entry 258.
    const std::size_t index = rgb[0] | rgb[1] << 8;
    if (!s.palette || index >= s.palette->size()) return Rgb{};
    return (*s.palette)[index];
}

Rgb readRgb(platform::ByteReader& in) {
    // Each declarator is evaluated in full before the next, so the bytes are taken in the order
    // red, green, blue.
    const std::uint8_t red = in.u8(), green = in.u8(), blue = in.u8();
    return Rgb{red, green, blue};
}

// ---- objects

WcvtCode added(MetaObject* object) { return object == nullptr ? kBadData : kWcvtOk; }

WcvtCode createPalette(Context& c, platform::ByteReader& in) {
    in.u16();
    const std::uint16_t count = in.u16();
    // Each entry takes four bytes, so the count is held against the bytes left before any entry is
    // read.
    if (!in.ok() || in.remaining() / 4 < count) return kBadData;
    MetaObject object;
    object.kind = ObjectKind::Palette;
    for (std::uint16_t i = 0; i < count; ++i) {
        object.palette.push_back(readRgb(in));
        // The fourth byte of an entry is not kept, but must be read to reach the next one.
        in.u8();
    }
    return added(addObject(c.state, std::move(object)));
}

WcvtCode createPen(Context& c, platform::ByteReader& in) {
    MetaObject object;
    object.kind = ObjectKind::Pen;
    object.style = in.u16();
    object.width = in.i16();
    // The second width value is read past and dropped; selectObject uses the first for both axes.
    in.i16();
    const Rgb rgb = readRgb(in);
    const std::uint8_t flags = in.u8();
    // Checked before addObject, so a short record takes no handle.
    if (!in.ok()) return kBadData;
    // The colour is looked up now, in the palette selected at creation. A palette selected later
    // does not recolour this pen.
    object.colour = resolveColour(c.state, rgb, flags);
    return added(addObject(c.state, std::move(object)));
}

WcvtCode createBrush(Context& c, platform::ByteReader& in) {
    MetaObject object;
    object.kind = ObjectKind::Brush;
    object.style = in.u16();
    const Rgb rgb = readRgb(in);
    const std::uint8_t flags = in.u8();
    // Kept for every style, but selectObject looks at it only for style 2.
    object.hatch = in.u16();
    if (!in.ok()) return kBadData;
    object.colour = resolveColour(c.state, rgb, flags);
    return added(addObject(c.state, std::move(object)));
}

WcvtCode createFont(Context& c, platform::ByteReader& in) {
    // The fields before the name take 18 bytes, which leaves a name of 1 to 32 bytes.
    if (in.size() < 19 || in.size() > 50) return kWcvtBadRecord;
    MetaObject object;
    object.kind = ObjectKind::Font;
    FontObject& f = object.font;
    f.height = in.i16();
    f.width = in.i16();
    f.escapement = in.i16();
    in.i16();
    f.weight = in.i16();
    f.italic = in.u8();
    f.underline = in.u8();
    f.strike_out = in.u8();
    f.char_set = in.u8();
    in.skip(3);
    f.pitch_and_family = in.u8();
    // The name ends at its first zero byte or, when it has none, at the end of the record.
    while (in.remaining() > 0) {
        const char ch = static_cast<char>(in.u8());
        if (ch == '\0') break;
        f.face_name += ch;
    }
    if (!in.ok()) return kBadData;
    return added(addObject(c.state, std::move(object)));
}

// Stands in for objects that are not translated. Selecting one changes nothing, but it occupies a
// place in the handle table, which keeps the handles of later objects in step with the file.
WcvtCode createOther(Context& c) {
    MetaObject object;
    object.kind = ObjectKind::Other;
    return added(addObject(c.state, std::move(object)));
}

std::uint8_t dashOfPen(std::uint16_t style) {
    // Only the low four bits choose the dash, so style 0x0102 counts as 2 and gives 6. Styles
    // without a dash of their own give 0.
    switch (style & 0x0F) {
        case 1:
            return 2;
        case 2:
            return 6;
        case 3:
            return 8;
        case 4:
            return 9;
        default:
            return 0;
    }
}

// Hatches outside 0 to 5 give 0, the same pattern id that selectObject stores for an unhatched
// brush.
std::uint16_t patternOfHatch(std::uint16_t hatch) {
    switch (hatch) {
        case 0:
            return 9;
        case 1:
            return 11;
        case 2:
            return 14;
        case 3:
            return 13;
        case 4:
            return 4;
        case 5:
            return 7;
        default:
            return 0;
    }
}

// Writes the object's attributes into the state and keeps no pointer to the object. The flags are
// read once, changed by the pen and brush cases, and written back at the end; fonts and palettes
// leave them as they were.
void selectObject(Context& c, const MetaObject& o) {
    ImportState& s = c.state;
    std::uint32_t flags = blockFlags(s);
    switch (o.kind) {
        case ObjectKind::Pen:
            // Style 5 is the null pen: it turns the outline off and leaves the dash id alone,
            // while width and colour are still stored.
            if ((o.style & 0x0F) == 5) {
                flags &= ~kFlagOutline;
            } else {
                flags |= kFlagOutline;
                s.block[kDashId] = dashOfPen(o.style);
            }
            setBlockFix(s, kPenWidthX, fixmath::IntToFix(o.width));
            setBlockFix(s, kPenWidthY, fixmath::IntToFix(o.width));
            setBlockColour(s, kLineColour, o.colour);
            break;
        case ObjectKind::Brush:
            // Style 1 is the null brush. It only clears the fill flag, so the pattern id stays
            // until another brush replaces it.
            if (o.style == 1) {
                flags &= ~kFlagFill;
            } else {
                flags |= kFlagFill;
                // Style 2 is the hatched brush; the remaining styles fill with pattern 0.
                setBlock16(s, kFillPatternId, o.style == 2 ? patternOfHatch(o.hatch) : 0);
            }
            setBlockColour(s, kFillColour1, o.colour);
            break;
        case ObjectKind::PatternBrush:
            flags |= kFlagFill;
            setBlock16(s, kFillPatternId, o.pattern_id);
            setBlockColour(s, kFillColour1, o.colour);
            // META_SETBKCOLOR writes this second colour too, so whichever of the two records comes
            // later decides it.
            setBlockColour(s, kFillColour2, o.colour2);
            break;
        case ObjectKind::Font: {
            const FontObject& f = o.font;
            TextState& t = s.text;
            t.char_set = f.char_set;
            t.italic = f.italic != 0;
            t.underline = f.underline != 0;
            t.strike_out = f.strike_out != 0;
            // A weight of 500 is not yet bold; 700 is.
            t.bold = f.weight > 500;
            // Whole turns of 3600 tenths of a degree drop out and the sign stays: -3700 becomes
            // -100.
            t.escapement = static_cast<std::int16_t>(f.escapement % 3600);
            t.face_name = f.face_name;
            // At least 1, because the height below is divided by it.
            const std::int64_t res = std::max<Fix>(s.font_resolution, 1);
            // Gives the height in 1/3600 inch. The shift matches the 16 fraction bits of the
            // resolution: height 12 at 96 units an inch is 12 * 3600 / 96 = 450. The product needs
            // 64 bits, and the sign of the height is dropped, so -12 gives 450 as well.
            t.height = static_cast<std::uint32_t>(std::min<std::int64_t>(
                (static_cast<std::int64_t>(std::abs(f.height)) * 3600 << 16) / res, 0xFFFFFF));
            break;
        }
        case ObjectKind::Palette:
            // createPen and createBrush look up their indexed colours here from now on.
            s.palette = o.palette;
            break;
        case ObjectKind::Other:
            break;
    }
    setBlockFlags(s, flags);
}

// ---- shapes

WcvtCode emitPolygon(Context& c, platform::ByteReader& in, std::uint16_t count, bool closed) {
    ImportState& s = c.state;
    // An empty polygon emits nothing and uses up no record id.
    if (count == 0) return kWcvtOk;
    // A point takes four bytes. Checking them all first means no polygon record goes out without
    // its points.
    if (in.remaining() / 4 < count) return kBadData;
    Bytes record = drawingRecord(s, kPointListSize);
    std::uint32_t flags = attributeFlags(record);
    // A polyline is never filled, whatever brush is selected. A polygon keeps the fill flag as the
    // brush left it.
    flags = closed ? flags | kFlagClosed : flags & ~(kFlagFill | kFlagClosed);
    setAttributeFlags(record, flags);
    put16(record, kCount, count);
    // The polygon record and all its point records carry this one id.
    const std::uint16_t id = s.record_id++;
    if (const WcvtCode code = emitRecord(c, kWcvtPolygon, id, record)) return code;
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min<std::size_t>(kPointsPerRecord, count - done);
        Bytes points(points::kPoints + kPointSize * n, 0);
        put16(points, points::kCount, static_cast<std::uint16_t>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const std::int16_t x = in.i16(), y = in.i16();
            putPoint(points, points::kPoints + kPointSize * i, WmfToOutputX(s, x),
                     WmfToOutputY(s, y));
        }
        if (const WcvtCode code = emitRecord(c, kWcvtPoints, id, points)) return code;
        done += n;
    }
    return kWcvtOk;
}

WcvtCode polyPolygon(Context& c, platform::ByteReader& in) {
    ImportState& s = c.state;
    const std::uint16_t polygons = in.u16();
    if (!in.ok()) return kBadData;
    if (polygons > kMaxPolygons) return kWcvtBadRecord;
    std::vector<std::uint16_t> counts(polygons);
    std::uint64_t total = 0;
    // Stores each count and adds it to the total in one step.
    for (auto& n : counts) total += n = in.u16();
    // All points of all polygons must be present before the set is begun.
    if (!in.ok() || total * 4 > in.remaining()) return kBadData;
    // Raised before the begin record is built and lowered before the end record is emitted, so the
    // begin record and every member polygon go out with it set.
    s.poly_polygon = true;
    Bytes begin = drawingRecord(s, kBoxRecordSize);
    // Reads the counter without advancing it. The value is kept for the end record, because
    // emitPolygon moves the counter on.
    const std::uint16_t set_id = s.record_id;
    if (const WcvtCode code = emitRecord(c, kWcvtBeginPolygonSet, set_id, begin)) return code;
    for (std::uint16_t n : counts) {
        if (const WcvtCode code = emitPolygon(c, in, n, true)) return code;
    }
    s.poly_polygon = false;
    return emitRecord(c, kWcvtEndPolygonSet, set_id, {});
}

// Two opposite corners in output coordinates. They are not sorted, so x1 may be greater than x2.
struct Box {
    Fix x1, y1, x2, y2;
};

Box readBox(const ImportState& s, platform::ByteReader& in) {
    // The record holds the corners in the order bottom, right, top, left. The reads are not
    // checked here; callers test in.ok() before they use the box.
    const std::int16_t bottom = in.i16(), right = in.i16(), top = in.i16(), left = in.i16();
    return {WmfToOutputX(s, left), WmfToOutputY(s, top), WmfToOutputX(s, right),
            WmfToOutputY(s, bottom)};
}

void putBox(Bytes& b, const Box& box) {
    putFix(b, kBox + kX1, box.x1);
    putFix(b, kBox + kY1, box.y1);
    putFix(b, kBox + kX2, box.x2);
    putFix(b, kBox + kY2, box.y2);
}

// Adds in 64 bits, since two large coordinates of the same sign can overflow 32.
Fix half(Fix a, Fix b) { return static_cast<Fix>((static_cast<std::int64_t>(a) + b) / 2); }
// Half the distance between two edges, whichever comes first: 4 and 10 give 3, as do 10 and 4.
// Used for radii, which must not turn negative when a box is mirrored.
Fix halfSpan(Fix a, Fix b) {
    return static_cast<Fix>(
        std::min<std::int64_t>(std::llabs(static_cast<std::int64_t>(b) - a) / 2, 0x7FFFFFFF));
}

WcvtCode rectangle(Context& c, platform::ByteReader& in, bool round) {
    std::int16_t corner_h = 0, corner_w = 0;
    // A rounded rectangle's corner size comes before its box, so it has to be read first. A plain
    // rectangle keeps corners of 0.
    if (round) {
        corner_h = in.i16();
        corner_w = in.i16();
    }
    const Box box = readBox(c.state, in);
    if (!in.ok()) return kBadData;
    Bytes b = drawingRecord(c.state, rectangle::kSize);
    putBox(b, box);
    // Corner sizes are stored with 16 fraction bits: 20 becomes 0x140000. The cast to unsigned
    // comes before the shift.
    put32(b, rectangle::kCornerHeight, static_cast<std::uint32_t>(corner_h) << 16);
    put32(b, rectangle::kCornerWidth, static_cast<std::uint32_t>(corner_w) << 16);
    return emitObject(c, kWcvtRectangle, b);
}

WcvtCode ellipse(Context& c, platform::ByteReader& in) {
    const Box box = readBox(c.state, in);
    if (!in.ok()) return kBadData;
    Bytes b = drawingRecord(c.state, ellipse::kSize);
    putBox(b, box);
    // The record carries centre and radii besides the box: edges at 10 and 30 give centre 20 and
    // radius 10.
    putPoint(b, ellipse::kCentre, half(box.x1, box.x2), half(box.y1, box.y2));
    putFix(b, ellipse::kRadiusX, halfSpan(box.x1, box.x2));
    putFix(b, ellipse::kRadiusY, halfSpan(box.y1, box.y2));
    return emitObject(c, kWcvtEllipse, b);
}

WcvtCode arc(Context& c, platform::ByteReader& in, std::uint16_t function) {
    const ImportState& s = c.state;
    // The end point comes before the start point, and y before x in both.
    const std::int16_t y_end = in.i16(), x_end = in.i16(), y_start = in.i16(), x_start = in.i16();
    const Box box = readBox(s, in);
    if (!in.ok()) return kBadData;
    Bytes b = drawingRecord(s, arc::kSize);
    std::uint32_t flags = attributeFlags(b);
    // An arc is an open line and loses its fill. Pies and chords are closed and keep the fill flag
    // of the current brush.
    flags = function == wmf::META_ARC ? flags & ~(kFlagFill | kFlagClosed) : flags | kFlagClosed;
    setAttributeFlags(b, flags);
    putBox(b, box);
    // Pie and arc both store 0 here; the closed flag set above tells them apart.
    put16(b, arc::kKind, function == wmf::META_CHORD ? 1 : 0);
    putPoint(b, arc::kCentre, half(box.x1, box.x2), half(box.y1, box.y2));
    putFix(b, arc::kRadiusX, halfSpan(box.x1, box.x2));
    putFix(b, arc::kRadiusY, halfSpan(box.y1, box.y2));
    putPoint(b, arc::kStart, WmfToOutputX(s, x_start), WmfToOutputY(s, y_start));
    putPoint(b, arc::kEnd, WmfToOutputX(s, x_end), WmfToOutputY(s, y_end));
    return emitObject(c, kWcvtArc, b);
}

WcvtCode lineTo(Context& c, platform::ByteReader& in) {
    ImportState& s = c.state;
    const std::int16_t y = in.i16(), x = in.i16();
    if (!in.ok()) return kBadData;
    Bytes b = drawingRecord(s, line::kSize);
    // The current position is kept in metafile units and converted only now, so a window change
    // since the last move also shifts where the line starts.
    putPoint(b, line::kFrom, WmfToOutputX(s, s.position_x), WmfToOutputY(s, s.position_y));
    putPoint(b, line::kTo, WmfToOutputX(s, x), WmfToOutputY(s, y));
    // Moved only after the start point has been written, so that the next line continues from this
    // end.
    s.position_x = x;
    s.position_y = y;
    return emitObject(c, kWcvtLine, b);
}

WcvtCode setPixel(Context& c, platform::ByteReader& in) {
    const Rgb rgb = readRgb(in);
    in.u8();
    const std::int16_t y = in.i16(), x = in.i16();
    if (!in.ok()) return kBadData;
    // The pixel becomes a filled square reaching one unit to each side of its converted point: x 5
    // covers 4 to 6.
    const Fix cx = WmfToOutputX(c.state, x), cy = WmfToOutputY(c.state, y);
    // A point at the edge of the coordinate range must not wrap to the other side.
    using fixmath::FixAdd;
    using fixmath::kFixOne;
    return emitFilledRectangle(c, FixAdd(cx, -kFixOne), FixAdd(cy, -kFixOne), FixAdd(cx, kFixOne),
                               FixAdd(cy, kFixOne), &rgb);
}

WcvtCode patBlt(Context& c, platform::ByteReader& in) {
    const std::uint32_t rop = in.u32();
    const std::int16_t height = in.i16(), width = in.i16(), y = in.i16(), x = in.i16();
    if (!in.ok()) return kBadData;
    static constexpr Rgb kBlack{0, 0, 0}, kWhite{0xFF, 0xFF, 0xFF};
    // Null means the fill of the selected brush, as emitFilledRectangle takes it.
    const Rgb* colour = nullptr;
    switch (rop) {
        // These four are drawn alike, as a plain fill with the current brush; nothing is combined
        // with what lies beneath.
        case PATCOPY:
        case PATINVERT:
        case PATPAINT:
        case DSTINVERT:
            break;
        case BLACKNESS:
            colour = &kBlack;
            break;
        case WHITENESS:
            colour = &kWhite;
            break;
        default:
            // Other raster operations draw nothing and still count as success, so the import goes
            // on.
            return kWcvtOk;
    }
    const ImportState& s = c.state;
    return emitFilledRectangle(c, WmfToOutputX(s, x), WmfToOutputY(s, y),
                               WmfToOutputX(s, x + width), WmfToOutputY(s, y + height), colour);
}

// Reads a y, x pair for the window origin, window extent or current position. On a short record
// both targets keep their values.
WcvtCode windowPair(platform::ByteReader& in, std::int16_t& x, std::int16_t& y, bool offset) {
    const std::int16_t dy = in.i16(), dx = in.i16();
    if (!in.ok()) return kBadData;
    // The sum is cut back to 16 bits, so 32767 moved by 1 becomes -32768.
    x = static_cast<std::int16_t>(offset ? x + dx : dx);
    y = static_cast<std::int16_t>(offset ? y + dy : dy);
    return kWcvtOk;
}

}  // namespace

// The same eight-byte layout as setBlockColour, written into a record instead of the state's
// block.
void putColour(Bytes& b, std::size_t at, const Rgb& rgb) {
    for (int i = 0; i < 3; ++i) put16(b, at + 2 * i, rgb[i]);
    put16(b, at + 6, 0);
}

WcvtCode emitFilledRectangle(Context& c, Fix x1, Fix y1, Fix x2, Fix y2, const Rgb* colour) {
    Bytes b = drawingRecord(c.state, rectangle::kSize);
    // Replaces the flags outright: the rectangle is filled even under a null brush and gets no
    // outline from the current pen.
    setAttributeFlags(b, kFlagFill);
    if (colour != nullptr) {
        putColour(b, kFillColour1, *colour);
        // Pattern 0 makes the given colour solid; otherwise the hatch of the selected brush would
        // stay in the record. With a null colour, both colour and pattern remain the brush's.
        put16(b, kFillPatternId, 0);
    }
    putBox(b, {x1, y1, x2, y2});
    return emitObject(c, kWcvtRectangle, b);
}

WcvtCode translateRecord(Context& c, std::uint16_t function, std::span<const std::uint8_t> params) {
    ImportState& s = c.state;
    platform::ByteReader in(params);
    switch (function) {
        case wmf::META_CREATEPALETTE:
            return createPalette(c, in);
        case wmf::META_SETMAPMODE:
            s.map_mode = in.u16();
            return kWcvtOk;
        case wmf::META_SETPOLYFILLMODE: {
            const std::uint16_t mode = in.u16();
            if (!in.ok()) return kBadData;
            // Mode 1, alternate filling, clears the lowest bit, and every other mode sets it. The
            // other bits of the byte are kept.
            if (mode == 1)
                s.block[kFillFlags] &= ~1u;
            else
                s.block[kFillFlags] |= 1u;
            return kWcvtOk;
        }
        case wmf::META_SELECTOBJECT:
        case wmf::META_SELECTPALETTE: {
            // Both records share one handle table, and selectObject goes by the kind of the object
            // found, not by which record named it.
            const std::uint16_t handle = in.u16();
            if (!in.ok()) return kBadData;
            // An unknown handle selects nothing and leaves the handle numbering alone.
            if (const MetaObject* o = findObject(s, handle)) selectObject(c, *o);
            return kWcvtOk;
        }
        case wmf::META_SETTEXTALIGN:
            s.text.align = in.u16();
            return in.ok() ? kWcvtOk : kBadData;
        case wmf::META_DIBCREATEPATTERNBRUSH:
            return createPatternBrush(c, params);
        case wmf::META_DELETEOBJECT: {
            const std::uint16_t handle = in.u16();
            if (!in.ok()) return kBadData;
            deleteObject(s, handle);
            return kWcvtOk;
        }
        // A pattern brush of a device-dependent bitmap still takes a handle.
        case wmf::META_CREATEPATTERNBRUSH:
            return createOther(c);
        case wmf::META_SETBKCOLOR: {
            const Rgb rgb = readRgb(in);
            if (!in.ok()) return kBadData;
            s.background = rgb;
            // The background colour serves as the line's second colour and as the second fill
            // colour, so both parts of the block follow it.
            setBlockColour(s, kLineBackground, rgb);
            setBlockColour(s, kFillColour2, rgb);
            return kWcvtOk;
        }
        case wmf::META_SETTEXTCOLOR:
            s.text_colour = readRgb(in);
            return in.ok() ? kWcvtOk : kBadData;
        case wmf::META_SETWINDOWORG:
            return windowPair(in, s.window_org_x, s.window_org_y, false);
        case wmf::META_OFFSETWINDOWORG:
            return windowPair(in, s.window_org_x, s.window_org_y, true);
        case wmf::META_SETWINDOWEXT: {
            // An extent of 0 would divide every later coordinate by zero; GDI refuses it and
            // keeps the extent it had, and so does the reader.
            std::int16_t x = s.window_ext_x, y = s.window_ext_y;
            // Read into copies, so the state changes only when both values are nonzero: an extent
            // of 0 by 500 alters neither axis.
            if (const WcvtCode code = windowPair(in, x, y, false)) return code;
            if (x != 0 && y != 0) s.window_ext_x = x, s.window_ext_y = y;
            return kWcvtOk;
        }
        case wmf::META_LINETO:
            return lineTo(c, in);
        case wmf::META_MOVETO:
            // Emits nothing; it sets the point where the next lineTo starts.
            return windowPair(in, s.position_x, s.position_y, false);
        case wmf::META_CREATEPENINDIRECT:
            return createPen(c, in);
        case wmf::META_CREATEFONTINDIRECT:
            return createFont(c, in);
        case wmf::META_CREATEBRUSHINDIRECT:
            return createBrush(c, in);
        case wmf::META_POLYGON:
        case wmf::META_POLYLINE: {
            const std::uint16_t count = in.u16();
            if (!in.ok()) return kBadData;
            return emitPolygon(c, in, count, function == wmf::META_POLYGON);
        }
        case wmf::META_ELLIPSE:
            return ellipse(c, in);
        case wmf::META_RECTANGLE:
            return rectangle(c, in, false);
        case wmf::META_ROUNDRECT:
            return rectangle(c, in, true);
        case wmf::META_SETPIXEL:
            return setPixel(c, in);
        case wmf::META_TEXTOUT:
        case wmf::META_EXTTEXTOUT:
            // Text, like bitmaps and pattern brushes, is passed the raw parameters instead of the
            // reader made above.
            return translateText(c, function, params);
        case wmf::META_PATBLT:
            return patBlt(c, in);
        case wmf::META_CREATEREGION:
            // Regions are not translated, but each still takes a handle.
            return createOther(c);
        case wmf::META_POLYPOLYGON:
            return polyPolygon(c, in);
        case wmf::META_ARC:
        case wmf::META_PIE:
        case wmf::META_CHORD:
            return arc(c, in, function);
        case wmf::META_DIBBITBLT:
        case wmf::META_DIBSTRETCHBLT:
        case wmf::META_STRETCHDIB:
            return translateBitmap(c, function, params);
        default:
            // Records without a case are passed over as success, so they do not stop the import.
            return kWcvtOk;
    }
}

}  // namespace wmfreader
