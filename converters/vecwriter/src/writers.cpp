/*
 * Turns intermediate records, one per call, into SRV2 records in the output stream.
 * SRV2DispatchRecord picks a writer by record type; a writer typically checks the data size and
 * the state, builds a Body and hands it to one of the writeRecord functions. What must survive
 * between calls sits in ExportState: open containers, the point sequence still to come, the record
 * type expected next, and stream positions whose sizes or counts are patched once known. Records
 * therefore depend on their order, with the picture begun first and begin and end records paired.
 * An embedded picture runs on its own ExportState, chained to the outer one.
 */
#include "writers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "attributes.h"
#include "records.h"

namespace vecwriter {
namespace {

using fixmath::Fix;
using fixmath::FixPoint;
using namespace wcvt_attr;
using namespace wcvt_rec;

// Returned both for a record that arrives in the wrong state and for one whose data is too short
// or null.
constexpr WcvtCode kWrongState = kWcvtWrongState;

// Guards the reads at fixed offsets, so it has to be asked for the full byte count before a field
// is touched. A null pointer fails even when size is 0.
bool has(const Context& c, std::uint32_t size) {
    return c.record.data_size >= size && c.record.data != nullptr;
}
Fields data(const Context& c) { return recordData(c); }

// Writes the two opposite corners as points. This relies on each x in the record being directly
// followed by its y.
void pointsOfRect(Body& body, Fields d, std::size_t at) {
    body.point(pointAt(d, at + wcvt_rec::kX1));
    body.point(pointAt(d, at + wcvt_rec::kX2));
}

// ---- picture start and end

void setUpScale(ExportState& s, Fix xres, Fix yres, const fixmath::FixRect& frame) {
    const Fix upi = fixmath::IntToFix(s.units_per_inch);
    // A resolution of zero or less counts as equal to the output units, which gives that axis a
    // factor of 1 and keeps such a value out of the divisions below.
    if (xres <= 0) xres = upi;
    if (yres <= 0) yres = upi;
    // When neither axis is coarser than the output units, has_scale stays unset. Otherwise both
    // axes get a factor: at 1000 units per inch, a resolution of 500 gives 1000 / 500 = 2, while
    // 2000 on the other axis gives 0.5.
    if (xres >= upi && yres >= upi) return;
    fixmath::Fix64 sx = fixmath::Fix64Div(fixmath::FixToFix64(upi), fixmath::FixToFix64(xres));
    fixmath::Fix64 sy = fixmath::Fix64Div(fixmath::FixToFix64(upi), fixmath::FixToFix64(yres));
    // Keep every coordinate of the frame within ±32760 output units.
    const auto extent = [](Fix a, Fix b) { return std::max(std::llabs(a), std::llabs(b)); };
    const auto scaled = [&](Fix a, Fix b, fixmath::Fix64 factor) {
        // The magnitude of the most negative Fix is 0x80000000, one more than a Fix can hold,
        // hence the clamp.
        const auto e = static_cast<Fix>(std::min<long long>(extent(a, b), 0x7FFFFFFF));
        return fixmath::Fix64Mul(fixmath::FixToFix64(e), factor);
    };
    const fixmath::Fix64 wide = scaled(frame.left, frame.right, sx),
                         tall = scaled(frame.top, frame.bottom, sy);
    // A result of 4 is taken to mean that the first operand is the greater; on a tie either value
    // would do.
    const fixmath::Fix64 largest = fixmath::Fix64Compare(wide, tall) == 4 ? wide : tall;
    const fixmath::Fix64 limit{32760, 0};
    if (fixmath::Fix64Compare(largest, limit) == 4) {
        // Both factors shrink by the same ratio, so the proportions of the picture are kept. A
        // frame extent of 20000 at factor 2 would reach 40000; shrink is then 32760 / 40000 =
        // 0.819, the factor drops to 1.638 and the extent lands on 32760.
        const fixmath::Fix64 shrink = fixmath::Fix64Div(limit, largest);
        sx = fixmath::Fix64Mul(sx, shrink);
        sy = fixmath::Fix64Mul(sy, shrink);
    }
    fixmath::FixMatrixIdentity(s.scale);
    fixmath::FixMatrixScale(s.scale, sx, sy);
    s.has_scale = true;
}

WcvtCode beginPicture(Context& c) {
    ExportState& s = c.state;
    if (s.picture_open) {
        // An embedded picture being converted: a fresh state that shares the output.
        void* memory = nullptr;
        // The state is built in place in memory from the service allocator, so endPicture has to
        // run the destructor itself and free the block through the same services.
        if (const WcvtCode code = g_services.allocate(&memory, sizeof(ExportState))) return code;
        auto* inner = new (memory) ExportState();
        inner->outer = &s;
        inner->out = s.out;
        inner->scale = s.scale;
        inner->has_scale = s.has_scale;
        inner->group_depth = s.group_depth;
        // The inner picture writes to the same output, so it keeps the outer coordinate width.
        // kCollectBounds is not inherited, and widenByTextExtent therefore does nothing for an
        // embedded picture.
        inner->flags = s.flags & (kCoords32 | kSkipObject);
        inner->picture_open = true;
        c.driver.export_state = inner;
        return kWcvtOk;
    }
    if (!has(c, begin_picture::kSize)) return kWrongState;
    const Fields d = data(c);
    const std::uint32_t flags = platform::u32At(d, 0);
    s.units_per_inch = d[begin_picture::kUnits] == begin_picture::kThousandths ? 1000 : 1200;
    s.colour_depth = static_cast<std::uint8_t>(d[begin_picture::kColourBits] / 2);
    // Both bits are inverted: a clear bit 0 asks for a bounding box and a clear bit 1 for 32-bit
    // coordinates. A value of 1 thus means 32-bit coordinates without a box. The flags must be
    // settled before the first Body is built, because they decide the coordinate width.
    if (!(flags & 1)) s.flags |= kCollectBounds;
    if (!(flags & 2)) s.flags |= kCoords32;
    const Fix xres = fixAt(d, begin_picture::kResolutionX),
              yres = fixAt(d, begin_picture::kResolutionY);
    constexpr std::size_t kFrame = begin_picture::kFrame;
    const fixmath::FixRect frame{fixAt(d, kFrame + kX1), fixAt(d, kFrame + kY2),
                                 fixAt(d, kFrame + kX2), fixAt(d, kFrame + kY1)};
    if (!(flags & 2)) setUpScale(s, xres, yres, frame);

    Body body(c);
    // Rounding and then shifting leaves whole units. The value comes straight from the record:
    // setUpScale works on copies, so its replacement for a non-positive resolution does not show
    // up here.
    body.u16(static_cast<std::uint16_t>(fixmath::FixRound(xres) >> 16));
    body.u16(static_cast<std::uint16_t>(fixmath::FixRound(yres) >> 16));
    body.u8(c.coords32() ? 1 : 0);
    pointsOfRect(body, d, begin_picture::kFrame);
    // Remembers where the bounds lie inside the body. The values written now are provisional when
    // a bounding box is collected, and endPicture overwrites them.
    const std::uint32_t bounds_offset = body.size();
    pointsOfRect(body, d, begin_picture::kBounds);
    body.u16(0);
    // The header is written piece by piece instead of through writeRecord because two stream
    // positions inside it are needed later: that of the first variable-size field and that of the
    // bounds. The latter can be computed only after both size fields are out, since their lengths
    // shift the start of the body.
    c.out.u8(c.record.record_class);
    c.out.u8(kSrv2PictureStart);
    s.picture_start_ext_at = c.out.tell();
    c.out.SRV2WriteVarSize(1);
    c.out.SRV2WriteVarSize(body.size());
    s.bounds_rect_at = c.out.tell() + bounds_offset;
    c.out.bytes(body.bytes());

    Body units(c);
    units.u8(d[begin_picture::kUnits]);
    // Of the options, bit 1 alone survives, so the result is 0x1000000 or 0x1000002.
    units.u32((platform::u32At(d, begin_picture::kOptions) & 2) + 0x1000000);
    writeRecord(c, 3, kSrv2Units, 0, units);

    s.flags |= kPictureStartOpen;
    // Starts at the same 1 that was written at picture_start_ext_at; the header writers below call
    // countRecord after each further record.
    s.picture_start_records = 1;
    s.picture_object = c.record.object_id;
    // 2731 / 65536 is about 1/24, so a resolution of 1200 gives an arrow base of about 50.006.
    s.arrow_base = fixmath::FixMul(yres, 2731);
    const FixPoint a = mapPoint(s, pointAt(d, kFrame + kX1)),
                   b = mapPoint(s, pointAt(d, kFrame + kX2));
    // Measures a distance in whole units. The subtraction is done in 64 bits because a span such
    // as -30000 to 30000 is 60000 units, more than a signed Fix can hold although it fits the
    // 16-bit result.
    const auto span = [](Fix from, Fix to) {
        return static_cast<std::uint16_t>(
            std::min<long long>(std::llabs(static_cast<long long>(to) - from) >> 16, 0xFFFF));
    };
    s.picture_size = {span(a.x, b.x), span(a.y, b.y)};
    s.picture_open = true;
    return kWcvtOk;
}

// Ends either kind of picture. For an embedded one it only drops the inner state and writes
// nothing; for the outermost one it writes the end record and then fills in what was unknown at
// the start.
WcvtCode endPicture(Context& c) {
    ExportState& s = c.state;
    if (s.outer != nullptr) {
        // The outer state must be restored before the destructor runs, because the pointer to it
        // lives in the object being destroyed. Nothing may use c.state after the free, so that is
        // the last step.
        c.driver.export_state = s.outer;
        s.~ExportState();
        void* memory = &s;
        return g_services.free(&memory);
    }
    // Groups, polygon sets and text blocks still wait for a patch of their size or count, so the
    // picture cannot end while one is open.
    if (!s.picture_open || s.group_depth > 0 || (s.flags & (kPolygonSetOpen | kTextBlockOpen)))
        return kWrongState;
    Body body(c);
    writeRecord(c, c.record.record_class, kSrv2PictureEnd, 0, body);
    // An inverted box, left greater than right, means that nothing was collected; the bounds
    // copied from the begin record then stay in place.
    if ((s.flags & kCollectBounds) && s.bounds.left <= s.bounds.right) {
        const std::uint32_t here = c.out.tell();
        c.out.seek(s.bounds_rect_at);
        Body bounds(c);
        // The order matches the two corner points written by beginPicture. Four coordinates of the
        // same width replace four others, so the bytes that follow are not disturbed, and the
        // stream then returns to its end.
        for (Fix v : {s.bounds.left, s.bounds.bottom, s.bounds.right, s.bounds.top})
            bounds.SRV2WriteCoord(v);
        c.out.bytes(bounds.bytes());
        c.out.seek(here);
    }
    const WcvtEntryBlock* entry = c.driver.export_entry;
    if (entry != nullptr && (entry->options & kWcvtReportSize) &&
        c.driver.host_picture != nullptr && c.driver.host_picture->size != nullptr)
        *c.driver.host_picture->size = s.picture_size;
    s.picture_open = false;
    return kWcvtOk;
}

// Like the other two header writers, accepted only while kPictureStartOpen is set, that is, while
// the picture start can still take further header records.
WcvtCode headerValues(Context& c) {
    if (!(c.state.flags & kPictureStartOpen) || !has(c, header_values::kSize)) return kWrongState;
    Body body(c);
    for (int i = 0; i < 6; ++i) body.SRV2WriteCoord(fixAt(data(c), header_values::kValues + 4 * i));
    body.u16(platform::u16At(data(c), header_values::kWord));
    writeRecord(c, c.record.record_class, kSrv2HeaderValues, 0, body);
    countRecord(c.state);
    return kWcvtOk;
}

// Checks the size in two steps: first the fixed part, so that the length can be read, then the
// whole record including its characters.
WcvtCode headerText(Context& c) {
    if (!(c.state.flags & kPictureStartOpen) || !has(c, header_text::kCharacters))
        return kWrongState;
    const Fields d = data(c);
    const std::uint16_t n = platform::u16At(d, header_text::kLength);
    // Two bytes a character plus one trailing byte: a length of 3 needs 7 bytes after the fixed
    // part.
    if (!has(c, header_text::kCharacters + 2u * n + 1u)) return kWrongState;
    Body body(c);
    body.SRV2WriteCoord(fixAt(d, header_text::kFirst));
    body.SRV2WriteCoord(fixAt(d, header_text::kSecond));
    body.u16(platform::u16At(d, header_text::kWord));
    for (int i = 0; i < 4; ++i) body.SRV2WriteCoord(fixAt(d, header_text::kValues + 4 * i));
    body.u16(n);
    // A character that fails to map ends the writer before writeRecord, so no partial record
    // reaches the output.
    for (std::uint16_t i = 0; i < n; ++i) {
        std::uint16_t mapped = 0;
        if (const WcvtCode code = g_services.map_character(
                0, platform::u16At(d, header_text::kCharacters + 2 * i), &mapped))
            return code;
        body.u16(mapped);
    }
    // The trailing byte directly follows the last character, so its offset depends on n.
    body.u8(d[header_text::kCharacters + 2 * n]);
    writeRecord(c, c.record.record_class, kSrv2HeaderText, 0, body);
    countRecord(c.state);
    return kWcvtOk;
}

WcvtCode headerFlags(Context& c) {
    if (!(c.state.flags & kPictureStartOpen) || !has(c, header_flags::kSize)) return kWrongState;
    const Fields d = data(c);
    Body body(c);
    body.u8(d[header_flags::kFirst]);
    for (int i = 0; i < 6; ++i) body.SRV2WriteCoord(fixAt(d, header_flags::kValues + 4 * i));
    body.u8(d[header_flags::kLast]);
    body.u8(d[header_flags::kLast + 1]);
    writeRecord(c, c.record.record_class, kSrv2HeaderFlags, 0, body);
    countRecord(c.state);
    return kWcvtOk;
}

// Clears the remembered values between the two calls, so that writeFillAttributes does not start
// from those of an earlier record.
WcvtCode fillStyle(Context& c) {
    if (!has(c, kSize)) return kWrongState;
    writeValueRecord(c);
    c.state.last.values = {};
    writeFillAttributes(c, true);
    return kWcvtOk;
}

// ---- containers

WcvtCode beginGroup(Context& c) {
    ExportState& s = c.state;
    if (s.group_depth >= kMaxGroupDepth || !has(c, kBoxRecordSize)) return kWrongState;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    pointsOfRect(body, data(c), kBox);
    // The depth is raised after this call, so the state still describes the parent while the
    // group's own record is written.
    const std::uint32_t at = writeRecordOpenExt(c, c.record.record_class, kSrv2Group, body);
    ++s.group_depth;
    s.group_at[s.group_depth] = at;
    s.group_count[s.group_depth] = 0;
    return kWcvtOk;
}

// Patches the innermost group's header with the count gathered since beginGroup, then returns to
// the parent level.
WcvtCode endGroup(Context& c) {
    ExportState& s = c.state;
    if (s.group_depth == 0) return kWrongState;
    c.out.patchSize(s.group_at[s.group_depth], s.group_count[s.group_depth]);
    --s.group_depth;
    return kWcvtOk;
}

// Polygon sets cannot nest: there is a single position and a single count, so a second begin
// before the end is refused.
WcvtCode beginPolygonSet(Context& c) {
    ExportState& s = c.state;
    if ((s.flags & kPolygonSetOpen) || !has(c, kSize)) return kWrongState;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    s.polygon_set_at = writeRecordOpenExt(c, c.record.record_class, kSrv2PolygonSet, body);
    s.polygon_set_count = 0;
    s.flags |= kPolygonSetOpen;
    return kWcvtOk;
}

WcvtCode endPolygonSet(Context& c) {
    ExportState& s = c.state;
    if (!(s.flags & kPolygonSetOpen)) return kWrongState;
    s.flags &= ~kPolygonSetOpen;
    c.out.patchSize(s.polygon_set_at, s.polygon_set_count);
    return kWcvtOk;
}

// ---- shapes

// Marker points are drawn as shapes; every other sequence is copied as coordinates. The marker
// flag is set per sequence so that an empty marker run cannot turn the next figure's points into
// markers.
void expectPoints(Context& c, std::uint8_t type, std::uint32_t count, bool markers = false) {
    c.state.flags &= ~kMarkerPoints;
    // With no points to come, nothing is marked as pending, and the next record is not taken for a
    // sequence that was never announced.
    if (count == 0) return;
    if (markers) c.state.flags |= kMarkerPoints;
    c.state.flags |= kSequencePending;
    c.state.pending_type = type;
    c.state.pending_count = count;
}

// A line carries both its points, so it is written whole as a two-point polyline and no sequence
// is left pending. In line::kSize the name before the colons is looked up among namespaces and
// types, so it finds the record layout and not this function.
WcvtCode line(Context& c) {
    if (!has(c, line::kSize)) return kWrongState;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.u16(2);
    body.point(pointAt(data(c), line::kFrom));
    body.point(pointAt(data(c), line::kTo));
    writeRecord(c, c.record.record_class, kSrv2Polyline, 0, body);
    // The end points are kept unmapped, as read from the record, and are in place before
    // setUpArrows is called.
    c.state.last_points[0] = pointAt(data(c), line::kFrom);
    c.state.last_points[1] = pointAt(data(c), line::kTo);
    c.state.line_points_seen = 2;
    setUpArrows(c);
    return kWcvtOk;
}

// Writes the header of a figure whose points arrive in a later record. coords_per_item is 2 for a
// point and 6 for a triple of points; count stays a number of items in both cases.
WcvtCode polyline(Context& c, std::uint8_t srv2_type, std::uint8_t point_type,
                  std::uint32_t coords_per_item) {
    if (!has(c, kPointListSize)) return kWrongState;
    const std::uint16_t count = platform::u16At(data(c), kCount);
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.u16(count);
    // The announced size must already include the points to come. With 4-byte coordinates, 3
    // points add 3 * 2 * 4 = 24 bytes and 3 triples add 3 * 6 * 4 = 72.
    writeRecord(c, c.record.record_class, srv2_type, 0, body,
                count * coords_per_item * c.coordSize());
    c.state.line_points_seen = 0;
    expectPoints(c, point_type, count);
    setUpArrows(c);
    return kWcvtOk;
}

WcvtCode rectangle(Context& c) {
    if (!has(c, rectangle::kSize)) return kWrongState;
    const Fields d = data(c);
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    pointsOfRect(body, d, kBox);
    // The corner sizes are lengths, not positions, so they go through the length mapping of their
    // own axis.
    body.SRV2WriteCoord(mapLengthX(c.state, fixAt(d, rectangle::kCornerWidth)));
    body.SRV2WriteCoord(mapLengthY(c.state, fixAt(d, rectangle::kCornerHeight)));
    writeRecord(c, c.record.record_class, kSrv2Rectangle, 0, body);
    return kWcvtOk;
}

WcvtCode ellipse(Context& c) {
    if (!has(c, ellipse::kSize)) return kWrongState;
    const Fields d = data(c);
    const Fix rx = mapLengthX(c.state, fixAt(d, ellipse::kRadiusX)),
              ry = mapLengthY(c.state, fixAt(d, ellipse::kRadiusY));
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.point(pointAt(d, ellipse::kCentre));
    body.SRV2WriteCoord(rx);
    body.SRV2WriteCoord(ry);
    // The same record type serves arcs, which store start and end as offsets from the centre. A
    // full ellipse gives the same offset twice, (rx, 0), so it starts and ends at its rightmost
    // point.
    for (Fix v : {rx, 0, rx, 0}) body.SRV2WriteCoord(v);
    body.u16(1);
    writeRecord(c, c.record.record_class, kSrv2Ellipse, 0, body);
    return kWcvtOk;
}

WcvtCode arc(Context& c) {
    if (!has(c, arc::kSize)) return kWrongState;
    const Fields d = data(c);
    const FixPoint centre = mapPoint(c.state, pointAt(d, arc::kCentre));
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.point(pointAt(d, arc::kCentre));
    body.SRV2WriteCoord(mapLengthX(c.state, fixAt(d, arc::kRadiusX)));
    body.SRV2WriteCoord(mapLengthY(c.state, fixAt(d, arc::kRadiusY)));
    // Start and end are stored relative to the centre. Both points are mapped before the
    // subtraction, which is done unsigned so that far-apart points wrap around instead of
    // overflowing a signed value.
    for (std::size_t at : {arc::kStart, arc::kEnd}) {
        const FixPoint p = mapPoint(c.state, pointAt(d, at));
        body.SRV2WriteCoord(static_cast<Fix>(static_cast<std::uint32_t>(p.x) -
                                             static_cast<std::uint32_t>(centre.x)));
        body.SRV2WriteCoord(static_cast<Fix>(static_cast<std::uint32_t>(p.y) -
                                             static_cast<std::uint32_t>(centre.y)));
    }
    body.u16(platform::u16At(d, arc::kKind) & 1);
    writeRecord(c, c.record.record_class, kSrv2Ellipse, 0, body);
    return kWcvtOk;
}

// Writes no record of its own. It saves the attribute block, the kind and the size, then announces
// the points with the marker flag, so the shapes are drawn when the points arrive.
WcvtCode markers(Context& c) {
    if (!has(c, kPointListSize)) return kWrongState;
    ExportState& s = c.state;
    std::copy(c.block.begin(), c.block.end(), s.marker_look.begin());
    s.marker_kind = c.block[kDashId];
    // The size is a hundredth of the mapped pen height: a pen of 1000 gives 10, and kind 1 reduces
    // that to 2.5. It is mapped here, so it must not be scaled again when the marker is drawn.
    s.marker_size =
        fixmath::FixDiv(mapLengthY(s, fixAt(c.block, kPenWidthY)), fixmath::IntToFix(100));
    if (s.marker_kind == 1) s.marker_size /= 4;
    expectPoints(c, kWcvtPoints, platform::u16At(data(c), kCount), true);
    return kWcvtOk;
}

// ---- text

// The file's vertical alignment code for a record's: text writes it alone, a text frame adds it to
// its flags word.
std::uint8_t verticalAlignment(std::uint8_t v) {
    // The results stay within 0 to 4 and so fit the three lowest bits, which textFrame relies on.
    // Code 2 and unknown codes give 0.
    switch (v) {
        case 0:
            return 3;
        case 1:
            return 1;
        case 3:
            return 4;
        case 4:
            return 2;
        default:
            return 0;
    }
}

// Writes the text object's header alone; the characters come in the text stream record that
// expected_next asks for.
WcvtCode text(Context& c) {
    if (!has(c, text::kSize)) return kWrongState;
    const Fields d = data(c);
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.u16(0);
    body.point(pointAt(d, text::kOrigin));
    // Horizontal code 3 has no counterpart of its own here and is written as 1; other codes pass
    // unchanged.
    body.u8(d[text::kHorizontal] == 3 ? 1 : d[text::kHorizontal]);
    body.u8(verticalAlignment(d[text::kVertical]));
    body.u32(0);
    writeRecord(c, c.record.record_class, kSrv2Text, 0, body);
    c.state.flags |= kTextObjectOpen;
    c.state.expected_next = kWcvtTextStream;
    return kWcvtOk;
}

WcvtCode textFrame(Context& c) {
    if (!has(c, text_frame::kSize) || (c.state.flags & kTextBlockOpen)) return kWrongState;
    const Fields d = data(c);
    // Builds the word from fields that do not overlap: the kept flag bits, the horizontal code in
    // bits 3 and 4, and the vertical code below them. Flags 0x4100 with horizontal 2 and vertical
    // 3 give 0x4100 + 0x10 + 4 = 0x4114. A horizontal code outside 1 to 3 adds nothing.
    std::uint16_t value = platform::u16At(d, text_frame::kFlags) & 0xC300;
    static constexpr std::uint16_t kHorizontal[4] = {0, 8, 0x10, 0x18};
    if (const std::uint8_t h = d[text_frame::kHorizontal]; h >= 1 && h <= 3)
        value = static_cast<std::uint16_t>(value + kHorizontal[h]);
    value = static_cast<std::uint16_t>(value + verticalAlignment(d[text_frame::kVertical]));
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    body.u16(value);
    body.u16(platform::u16At(d, text_frame::kWord));
    c.state.text_block_at = writeRecordOpenExt(c, c.record.record_class, kSrv2TextFrame, body);
    c.state.text_block_count = 0;
    // The frame stays open until textStream has succeeded and patched its count, which is why a
    // second frame is refused in the meantime.
    c.state.flags |= kTextBlockOpen;
    return kWcvtOk;
}

WcvtCode textBox(Context& c) {
    if (!has(c, kBoxRecordSize)) return kWrongState;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    pointsOfRect(body, data(c), kBox);
    writeRecord(c, c.record.record_class, kSrv2TextBox, 0, body);
    c.state.flags |= kTextObjectOpen;
    c.state.expected_next = kWcvtTextStream;
    return kWcvtOk;
}

// Widens the bounding box by a rough extent of the text: 115 units a character, 600 a line.
void widenByTextExtent(Context& c, Fields p, std::uint32_t size) {
    std::uint32_t characters = 0;
    for (std::uint32_t i = 0; i < size;) {
        const std::uint8_t b = p[i];
        // Bytes 1 to 126 count as one character each; everything else is skipped without being
        // counted.
        if (b >= 1 && b <= 126) {
            ++characters;
            ++i;
        } else if (b >= 0xD0 && b <= 0xE2 && i + 4 <= size) {
            // These codes hold a 16-bit length two bytes in, which does not cover the four leading
            // bytes: a length of 6 skips 10 bytes. If fewer than four bytes are left, the length
            // cannot be read and the scan moves on by one.
            i += 4 + platform::u16At(p, i + 2);
        } else if (b >= 0xF0) {
            // The low three bits set the length, capped at 7 bytes: 0xF3 skips 5, while 0xF7 would
            // give 9 and skips 7.
            i += std::min<std::uint32_t>(2 + (b & 0x07), 7);
        } else {
            ++i;
        }
    }
    ExportState& s = c.state;
    // An empty box has no edge to extend, so text alone does not create one.
    if (!(s.flags & kCollectBounds) || s.bounds.left > s.bounds.right) return;
    // Converts thousandths of an inch to output units: at 1200 units per inch, ten characters give
    // 1150 * 1.2 = 1380. The cap keeps the count within the whole-number range of a Fix; it takes
    // effect from 261 characters on.
    const auto units = [&](std::uint32_t n) {
        return fixmath::FixMul(
            fixmath::IntToFix(static_cast<std::int32_t>(std::min<std::uint32_t>(n, 30000))),
            fixmath::FixDiv(fixmath::IntToFix(s.units_per_inch), fixmath::IntToFix(1000)));
    };
    // The sum is formed in 64 bits and clamped, so an edge near the limit cannot wrap to a
    // negative value. The height grows by a single line however long the text is.
    s.bounds.right = static_cast<Fix>(std::min<long long>(
        static_cast<long long>(s.bounds.right) + units(characters * 115), 0x7FFFFFFF));
    s.bounds.top = static_cast<Fix>(
        std::min<long long>(static_cast<long long>(s.bounds.top) + units(600), 0x7FFFFFFF));
}

// Copies a converted stream into the output as the body of a record already headed.
WcvtCode copyConverted(Context& c, WcvtStream converted, std::uint32_t size) {
    // A failure while writing the header shows up in the output's own code, so it is checked
    // before anything is appended.
    if (c.out.code() != kWcvtOk) return c.out.code();
    if (const WcvtCode code = g_services.seek(converted, 0, 0)) return code;
    return g_services.copy_stream(converted, c.state.out, size);
}

// Converts the text through the embedded conversion and copies the result into one record. The
// conversion is called twice with the same input: with 0 to get the converted stream and with 2 to
// finish.
WcvtCode textStream(Context& c) {
    if (!has(c, 4) || g_embedded_conversion == nullptr) return kWrongState;
    const WcvtStream input = platform::u32At(data(c), stream::kHandle);
    WcvtStream converted = 0;
    WcvtCode code = g_embedded_conversion(&c.driver, input, 4, 0, &converted);
    std::uint32_t size = 0;
    if (code == kWcvtOk) code = g_services.size(converted, &size);
    // The converted text is read into memory only to estimate its extent; the copy to the output
    // goes from stream to stream, which is why copyConverted rewinds first.
    if (code == kWcvtOk && (c.state.flags & (kTextObjectOpen | kTextBlockOpen))) {
        std::vector<std::uint8_t> bytes(size);
        std::uint32_t got = 0;
        code = g_services.seek(converted, 0, 0);
        if (code == kWcvtOk && size > 0)
            code = g_services.read_block(converted, bytes.data(), size, &got);
        if (code == kWcvtOk) widenByTextExtent(c, {bytes.data(), got}, got);
    }
    if (code == kWcvtOk) {
        Body none(c);
        writeRecord(c, c.record.record_class, kSrv2TextStream, 0, none, size);
        code = copyConverted(c, converted, size);
    }
    // Runs before the error check, so the conversion is finished even when a step above failed. An
    // earlier error takes precedence over the code returned here.
    const WcvtCode finish = g_embedded_conversion(&c.driver, input, 4, 2, &converted);
    if (code != kWcvtOk) return code;
    if (c.state.flags & kTextBlockOpen) {
        c.out.patchSize(c.state.text_block_at, c.state.text_block_count);
        c.state.flags &= ~kTextBlockOpen;
    }
    c.state.flags &= ~kTextObjectOpen;
    return finish;
}

// ---- embedded pictures

WcvtCode pictureFrame(Context& c) {
    if (!has(c, picture_frame::kSize)) return kWrongState;
    const Fields d = data(c);
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    pointsOfRect(body, d, kBox);
    for (std::size_t i = 0; i < 3; ++i) body.u8(d[picture_frame::kBytes + i]);
    writeRecord(c, c.record.record_class, kSrv2PictureFrame, 3, body);
    c.state.saved_frame = {fixAt(d, kBox + kX1), fixAt(d, kBox + kY2), fixAt(d, kBox + kX2),
                           fixAt(d, kBox + kY1)};
    c.state.expected_next = kWcvtPicture755;
    return kWcvtOk;
}

// Converts one embedded stream and writes it as a record whose size is known beforehand. Format
// 755 puts the saved frame in front of the data; format 756 does not, but is followed by a group
// record with that frame.
WcvtCode nestedPicture(Context& c, std::uint16_t format) {
    if (!has(c, 4)) return kWrongState;
    const WcvtStream input = platform::u32At(data(c), stream::kHandle);
    WcvtStream converted = 0;
    WcvtCode code = g_services.nested_conversion(&c.driver, input, format, 0, &converted);
    // Reaching the end of the stream counts as success. After a real failure the conversion is
    // still finished, and the original code is the one returned.
    if (code != kWcvtOk && code != kWcvtEndOfStream) {
        g_services.nested_conversion(&c.driver, input, format, 2, &converted);
        return code;
    }
    std::uint32_t size = 0;
    code = g_services.size(converted, &size);
    if (code == kWcvtOk) {
        Body body(c);
        const auto& f = c.state.saved_frame;
        if (format == 755) {
            body.u16(0);
            body.point({f.left, f.top});
            body.point({f.right, f.bottom});
        }
        body.u8(2);
        writeRecord(c, c.record.record_class, format == 755 ? kSrv2Picture755 : kSrv2Picture756, 0,
                    body, size);
        code = copyConverted(c, converted, size);
    }
    const WcvtCode finish = g_services.nested_conversion(&c.driver, input, format, 2, &converted);
    if (code != kWcvtOk) return code;
    if (format == 755) {
        c.state.expected_next = kWcvtPicture756;
    } else {
        Body group(c);
        group.u16(0);
        group.point({c.state.saved_frame.left, c.state.saved_frame.top});
        group.point({c.state.saved_frame.right, c.state.saved_frame.bottom});
        writeRecord(c, c.record.record_class, kSrv2Group, 0, group);
    }
    return finish;
}

// Writes an image list with a single entry in the layout embedHeader uses. Its flag byte 192 is
// 0xC0, the value embedHeader computes when all entry flags are clear.
WcvtCode imageFrame(Context& c) {
    if (!has(c, image_frame::kSize)) return kWrongState;
    const Fields d = data(c);
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    pointsOfRect(body, d, kBox);
    body.u16(1);
    body.u8(platform::u16At(d, image_frame::kForm) != 0 ? 10 : 25);
    body.u8(0);
    body.u8(192);
    body.u8(0);
    body.u16(0);
    body.u16(0);
    writeRecord(c, c.record.record_class, kSrv2ImageList, 1, body);
    c.state.flags |= kBitmapFrameOpen;
    c.state.expected_next = kWcvtBitmapDataBegin;
    return kWcvtOk;
}

WcvtCode embedHeader(Context& c) {
    ExportState& s = c.state;
    if (s.image_list_open || !has(c, embed_header::kEntries)) return kWrongState;
    const Fields d = data(c);
    const std::uint16_t count = platform::u16At(d, embed_header::kCount);
    // The count has to be read before the size of the entry table can be checked; an empty list is
    // refused.
    if (count == 0 || !has(c, embed_header::kEntries + embed_header::kEntrySize * count))
        return kWrongState;
    Body body(c);
    SRV2WriteObjectHeader(c, body);
    pointsOfRect(body, d, kBox);
    body.u16(count);
    s.image_list.assign(count, {});
    std::vector<std::uint32_t> bitmap_in_body(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::size_t e = embed_header::kEntries + embed_header::kEntrySize * i;
        const std::uint8_t kind = d[e] == 0 ? 2 : d[e];
        const std::uint16_t entry_flags = platform::u16At(d, e + 1);
        // Two of the flags are inverted: a clear 0x4000 sets 0x80 and a clear 0x8000 sets 0x40,
        // while a set 0x2000 sets 4. Entry flags of 0 thus give 0xC0, and 0xA000 gives 0x84.
        std::uint8_t flag_byte = (entry_flags & 0x4000) ? 0 : 0x80;
        if (!(entry_flags & 0x8000)) flag_byte |= 0x40;
        if (entry_flags & 0x2000) flag_byte |= 4;
        body.u8(kind);
        body.u8(0);
        body.u8(flag_byte);
        bitmap_in_body[i] = body.size();
        body.u8(0);
        body.u16(platform::u16At(d, e + 3));
        body.u16(platform::u16At(d, e + 5));
        s.image_list[i].kind = kind;
    }
    writeRecord(c, c.record.record_class, kSrv2ImageList, count, body);
    // Right after the write the stream stands at the end of the body, so going back by its size
    // gives the start. Adding the offsets noted in the loop turns them into stream positions: a
    // body at 500 with an entry byte at offset 21 gives 521.
    const std::uint32_t body_at = c.out.tell() - body.size();
    for (std::uint16_t i = 0; i < count; ++i)
        s.image_list[i].bitmap_at = body_at + bitmap_in_body[i];
    s.image_list_open = true;
    s.next_image = 0;
    return kWcvtOk;
}

// Takes the next entry of the list, provided the data of the previous one has been finished. Kinds
// 10 and 25 write nothing yet and wait for an image frame; other kinds open a data record that
// rawData fills.
WcvtCode embedBegin(Context& c) {
    ExportState& s = c.state;
    if (!s.image_list_open || s.next_image >= s.image_list.size() || s.data_type != kNoType)
        return kWrongState;
    const std::uint8_t kind = s.image_list[s.next_image++].kind;
    s.image_entry_open = true;
    if (kind == 10 || kind == 25) {
        c.state.expected_next = kWcvtImageFrame;
        return kWcvtOk;
    }
    Body body(c);
    body.u16(0);
    // The length is unknown until all chunks have arrived, so its position is kept for finishData
    // to patch.
    s.data_length_at = writeRecordOpenSize(c, c.record.record_class, kSrv2Data, 0, body);
    s.data_type = kWcvtRawData;
    return kWcvtOk;
}

// Appends a chunk to the data record opened by embedBegin; successive chunks simply follow one
// another.
WcvtCode rawData(Context& c) {
    if (c.state.data_type != kWcvtRawData) return kWrongState;
    c.out.bytes({c.record.data, c.record.data_size});
    return kWcvtOk;
}

// Finishes the entry's data and closes the list after its last entry. With two entries, the second
// embedBegin moves next_image to 2, so the end that follows closes the list.
WcvtCode embedEnd(Context& c) {
    ExportState& s = c.state;
    if (!s.image_list_open) return kWrongState;
    finishData(c);
    s.image_entry_open = false;
    if (s.next_image >= s.image_list.size()) s.image_list_open = false;
    return kWcvtOk;
}

}  // namespace

// Returns the writer's code unchanged. Some writers are shared and differ in their arguments: a
// polygon and a curve take 2 coordinates an item, curve triples take 6.
WcvtCode SRV2DispatchRecord(Context& c) {
    switch (c.record.type) {
        case kWcvtBeginPicture:
            return beginPicture(c);
        case kWcvtEndPicture:
            return endPicture(c);
        case kWcvtHeaderValues:
            return headerValues(c);
        case kWcvtHeaderText:
            return headerText(c);
        case kWcvtHeaderFlags:
            return headerFlags(c);
        case kWcvtFillStyle:
            return fillStyle(c);
        case kWcvtPictureFrame:
            return pictureFrame(c);
        case kWcvtPicture755:
            return nestedPicture(c, 755);
        case kWcvtPicture756:
            return nestedPicture(c, 756);
        case kWcvtBeginGroup:
            return beginGroup(c);
        case kWcvtEndGroup:
        case kWcvtEndGroupAlt:
            return endGroup(c);
        case kWcvtBeginPolygonSet:
            return beginPolygonSet(c);
        case kWcvtEndPolygonSet:
            return endPolygonSet(c);
        case kWcvtLine:
            return line(c);
        case kWcvtPolygon:
            return polyline(c, kSrv2Polyline, kWcvtPoints, 2);
        case kWcvtCurve:
            return polyline(c, kSrv2Curve, kWcvtPoints, 2);
        case kWcvtCurveTriples:
            return polyline(c, kSrv2CurveTriples, kWcvtPointTriples, 6);
        case kWcvtRectangle:
            return rectangle(c);
        case kWcvtEllipse:
            return ellipse(c);
        case kWcvtArc:
            return arc(c);
        case kWcvtMarkers:
            return markers(c);
        case kWcvtText:
            return text(c);
        case kWcvtTextFrame:
            return textFrame(c);
        case kWcvtTextBox:
            return textBox(c);
        case kWcvtTextStream:
            return textStream(c);
        case kWcvtImageFrame:
            return imageFrame(c);
        case kWcvtBitmap:
            return writeBitmap(c);
        case kWcvtColourTable:
            return writeColourTable(c);
        case kWcvtColourEntries:
            return writeColourEntries(c);
        case kWcvtEmbedHeader:
            return embedHeader(c);
        case kWcvtEmbedBegin:
            return embedBegin(c);
        case kWcvtEmbedEnd:
            return embedEnd(c);
        case kWcvtBitmapDataBegin:
            return writeBitmapDataBegin(c);
        case kWcvtBitmapData:
            return writeBitmapRow(c);
        case kWcvtRawData:
            return rawData(c);
        case kWcvtPoints:
            return writePoints(c);
        case kWcvtPointTriples:
            return writePointTriples(c);
        case kWcvtPatternBrush:
            return writePatternBrush(c);
        default:
            return kWcvtOk;  // 13, 30, 39 and unknown types carry nothing to write
    }
}

}  // namespace vecwriter
