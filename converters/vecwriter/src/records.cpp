/*
 * Turns picture coordinates and attribute blocks into SRV2 records. A caller fills a Body, usually
 * with the object header first, and points are mapped and optionally added to the bounds as they
 * go in. The write functions then put out class, type, extension size, body size and the body, in
 * that order. Nothing reaches the output before that, and counting the record is left to the
 * caller.
 */
#include "records.h"

#include <algorithm>

namespace vecwriter {

using fixmath::Fix;
using fixmath::FixPoint;

FixPoint mapPoint(const ExportState& state, FixPoint p) {
    return state.has_scale ? fixmath::FixTransformPoint(state.scale, p.x, p.y) : p;
}

Fix mapLengthX(const ExportState& state, Fix length) {
    return state.has_scale ? fixmath::FixTransformVector(state.scale, length, 0).x : length;
}

Fix mapLengthY(const ExportState& state, Fix length) {
    return state.has_scale ? fixmath::FixTransformVector(state.scale, 0, length).y : length;
}

// The 16-bit form keeps the whole part, rounding down: 2.75 is written as 2 and -0.5 as -1.
void Body::SRV2WriteCoord(Fix v) {
    if (m_context.coords32())
        u32(static_cast<std::uint32_t>(v));
    else
        u16(static_cast<std::uint16_t>(v >> 16));
}

void Body::point(FixPoint p) { outputPoint(mapPoint(m_context.state, p)); }

void Body::outputPoint(FixPoint q) {
    // The bounds take the full value, before SRV2WriteCoord drops any fraction. They start
    // inverted, so the first point sets all four sides.
    if (m_context.state.flags & kCollectBounds) {
        auto& b = m_context.state.bounds;
        b.left = std::min(b.left, q.x);
        b.right = std::max(b.right, q.x);
        b.bottom = std::min(b.bottom, q.y);
        b.top = std::max(b.top, q.y);
    }
    SRV2WriteCoord(q.x);
    SRV2WriteCoord(q.y);
}

// At a depth of 4 only the low byte of each component is written, so the four take four bytes
// instead of eight.
void Body::colour(const Colour& c) {
    for (std::uint16_t component : c) {
        if (m_context.state.colour_depth == 4)
            u8(static_cast<std::uint8_t>(component));
        else
            u16(component);
    }
}

namespace {

void SRV2WriteRecordHeader(Context& c, std::uint8_t cls, std::uint8_t type) {
    c.out.u8(cls);
    c.out.u8(type);
}

}  // namespace

// With a 20-byte body and 80 bytes of points to follow, extra is 80 and the size written is 100.
void writeRecord(Context& c, std::uint8_t cls, std::uint8_t type, std::uint32_t ext,
                 const Body& body, std::uint32_t extra) {
    SRV2WriteRecordHeader(c, cls, type);
    c.out.SRV2WriteVarSize(ext);
    c.out.SRV2WriteVarSize(body.size() + extra);
    c.out.bytes(body.bytes());
}

// The returned position is that of a five-byte size, to be filled in with patchSize.
std::uint32_t writeRecordOpenExt(Context& c, std::uint8_t cls, std::uint8_t type,
                                 const Body& body) {
    SRV2WriteRecordHeader(c, cls, type);
    const std::uint32_t at = c.out.openSize();
    c.out.SRV2WriteVarSize(body.size());
    c.out.bytes(body.bytes());
    return at;
}

std::uint32_t writeRecordOpenSize(Context& c, std::uint8_t cls, std::uint8_t type,
                                  std::uint32_t ext, const Body& body) {
    SRV2WriteRecordHeader(c, cls, type);
    c.out.SRV2WriteVarSize(ext);
    const std::uint32_t at = c.out.openSize();
    c.out.bytes(body.bytes());
    return at;
}

// The order of the tests decides which container counts when several are open; with none open the
// record is not counted.
void countRecord(ExportState& s) {
    if (s.flags & kPictureStartOpen)
        ++s.picture_start_records;
    else if (s.flags & kTextBlockOpen)
        ++s.text_block_count;
    else if (s.flags & kPolygonSetOpen)
        ++s.polygon_set_count;
    else if (s.group_depth > 0)
        ++s.group_count[s.group_depth];
}

void SRV2WriteObjectHeader(Context& c, Body& body) {
    using namespace wcvt_attr;
    const Fields a = c.block;
    const std::uint32_t attr = platform::u32At(a, kFlags);
    std::uint16_t flags = 0;
    // The fill flag sets two bits and the outline flag one, so a block with just these two gives
    // 0xE000.
    if (attr & (1u | kFlagFill)) flags |= 0x4000;
    if (attr & kFlagOutline) flags |= 0x8000;
    if (attr & kFlagFill) flags |= 0x2000;
    if (a[kFillFlags] & 1) flags |= 0x1000;
    if (attr & 0x80) flags |= 0x0800;
    if (attr & 0x8000) flags |= 0x0200;

    // The transform: a flags word, then Fix64 values a, b, c, d, e, f and three perspective
    // terms, each stored as a little-endian 64-bit number of 2^-32 units.
    const std::uint16_t transform = platform::u16At(a, kTransform);
    const auto element = [&](int index) {
        const std::size_t at = kTransform + 2 + 8 * index;
        return fixmath::Fix64{static_cast<std::int32_t>(platform::u32At(a, at + 4)),
                              platform::u32At(a, at)};
    };
    const auto fixOf = [&](int index) { return fixmath::Fix64ToFix(element(index)); };
    // Tests the values after conversion to Fix, so a term too small for Fix counts as zero.
    const auto nonZero = [&](std::initializer_list<int> indices) {
        return std::any_of(indices.begin(), indices.end(), [&](int i) { return fixOf(i) != 0; });
    };
    // A part is announced only if the block has its flag and some value is not zero; the values
    // written below must match these bits exactly. Rotation writes all of a, b, c and d, scale
    // terms included, so scale is left out beside it.
    const bool rotation = (transform & 0x10) && nonZero({0, 1, 2, 3});
    const bool scale = !rotation && (transform & 0x08) && nonZero({0, 3});
    const bool translation = (transform & 0x04) && nonZero({4, 5});
    const bool perspective = (transform & 0x02) && nonZero({6, 7});
    flags |= (rotation ? 0x10 : 0) | (scale ? 0x08 : 0) | (translation ? 0x04 : 0) |
             (perspective ? 0x02 : 0);
    body.u16(flags);
    if (rotation) {
        for (int i = 0; i < 4; ++i) body.u32(static_cast<std::uint32_t>(fixOf(i)));
        body.u32(0);
    }
    if (scale) {
        body.u32(static_cast<std::uint32_t>(fixOf(0)));
        body.u32(static_cast<std::uint32_t>(fixOf(3)));
    }
    if (translation) {
        const fixmath::FixPoint moved = mapPoint(c.state, {fixOf(4), fixOf(5)});
        body.u32(static_cast<std::uint32_t>(moved.x));
        body.u32(static_cast<std::uint32_t>(moved.y));
    }
    // Only the first two perspective terms are carried over; the third is written as zero.
    if (perspective) {
        for (int i = 6; i < 8; ++i) body.u32(static_cast<std::uint32_t>(fixOf(i)));
        body.u32(0);
    }
}

}  // namespace vecwriter
