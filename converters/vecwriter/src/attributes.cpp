/*
 * Writes what must stand before a drawing record: dash and pattern definitions, then the
 * attributes that differ from those last written. Both stages work on the attribute block held in
 * the context. The definition stage stores the ids it assigns or finds back into that block, and
 * the attribute stage reads them from there, so definitions must run first. The export state
 * remembers known definitions and the last written values across records, which is what lets
 * repeated attributes be left out.
 */
#include "attributes.h"

#include <algorithm>

#include "records.h"

namespace vecwriter {
namespace {

using namespace wcvt_attr;

constexpr std::uint8_t kResourceClass = kSrv2ResourceClass;
// Limits how many lengths are read from the block, whatever count the host stored there.
constexpr std::size_t kMaxDashLengths = 20;

std::uint32_t attributeFlags(const Context& c) { return platform::u32At(c.block, kFlags); }

// Attribute records are written in the class of the record they precede and are counted.
void attributeRecord(Context& c, std::uint8_t type, const Body& body) {
    writeRecord(c, c.record.record_class, type, 0, body);
    countRecord(c.state);
}

// Finds or creates the definition for the block's dash lengths and puts its id in the block, where
// writeLineAttributes picks it up. The lengths themselves are the key, so two equal dashes share
// one id.
void writeDashDefinition(Context& c) {
    const std::span<std::uint8_t> a = c.block;
    const std::size_t count = std::min<std::size_t>(platform::u16At(a, kDash), kMaxDashLengths);
    std::vector<std::uint16_t> lengths(count);
    for (std::size_t i = 0; i < count; ++i) lengths[i] = platform::u16At(a, kDash + 2 + 2 * i);
    auto& dashes = c.state.dashes;
    const auto known = std::find_if(dashes.begin(), dashes.end(),
                                    [&](const DashDef& d) { return d.lengths == lengths; });
    if (known != dashes.end()) {
        a[kDashId] = known->id;
        return;
    }
    if (c.state.next_dash_id > 0xFF) return;  // no ids left: the record keeps its own dash id
    // The id must fit the single byte at kDashId, which is why ids stop at 0xFF.
    const auto id = static_cast<std::uint8_t>(c.state.next_dash_id++);
    Body body(c);
    body.u16(id);
    body.u16(static_cast<std::uint16_t>(count));
    for (std::uint16_t length : lengths) body.SRV2WriteCoord(fixmath::IntToFix(length));
    writeRecord(c, kResourceClass, kSrv2DashDefinition, 0, body);
    dashes.push_back({id, std::move(lengths)});
    a[kDashId] = id;
}

// A pattern is written once at 8 × 8 and once doubled to 16 × 16; later uses name its id.
std::uint16_t writePatternDefinition(Context& c, const std::uint8_t* rows) {
    // The eight row bytes are the key for finding a pattern that was defined before.
    PatternDef def{};
    std::copy(rows, rows + 8, def.rows.begin());
    auto& patterns = c.state.patterns;
    const auto known = std::find_if(patterns.begin(), patterns.end(),
                                    [&](const PatternDef& p) { return p.rows == def.rows; });
    if (known != patterns.end()) return known->id;
    def.id = c.state.next_pattern_id++;

    Body header(c);
    header.u16(def.id);
    header.u16(1);
    header.u16(300);
    // The 2 matches the two bitmap records that follow; they must come directly after this one.
    writeRecord(c, kResourceClass, kSrv2PatternDefinition, 2, header);

    Body small(c);
    small.u16(8);
    small.u16(8);
    small.u8(1);
    small.u8(0);
    for (std::uint8_t row : def.rows) small.u8(row);
    writeRecord(c, kResourceClass, kSrv2BitmapData, 0, small);

    static constexpr std::uint8_t kDoubleNibble[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33,
                                                       0x3C, 0x3F, 0xC0, 0xC3, 0xCC, 0xCF,
                                                       0xF0, 0xF3, 0xFC, 0xFF};
    Body large(c);
    large.u16(16);
    large.u16(16);
    large.u8(1);
    large.u8(0);
    // Doubling goes both ways: row 0xA5 splits into A and 5, giving CC 33, and that pair is
    // written twice to make two rows.
    for (std::uint8_t row : def.rows) {
        for (int twice = 0; twice < 2; ++twice) {
            large.u8(kDoubleNibble[row >> 4]);
            large.u8(kDoubleNibble[row & 0x0F]);
        }
    }
    writeRecord(c, kResourceClass, kSrv2BitmapData, 0, large);
    patterns.push_back(def);
    return def.id;
}

}  // namespace

// Must run before SRV2UpdateAttributes, because it replaces the ids in the block and because a
// definition has to precede the attribute record that names it. Each definition needs both its
// outline or fill flag and its own bit in the block.
void writeResourceDefinitions(Context& c) {
    const std::span<std::uint8_t> a = c.block;
    const std::uint32_t flags = attributeFlags(c);
    if ((flags & kFlagOutline) && (a[kDashFlags] & 1)) writeDashDefinition(c);
    if ((flags & kFlagOutline) && (platform::u16At(a, kLinePatternFlags) & 2))
        platform::putU16(a, kLinePatternId, writePatternDefinition(c, &a[kLinePattern]));
    if ((flags & kFlagFill) && (a[kFillFlags] & 2))
        platform::putU16(a, kFillPatternId, writePatternDefinition(c, &a[kFillPattern]));
}

// Writes only those of the three values that changed, each as its number from 1, a 4 and the
// value. If just the second changed, the body is a count of 1, then 2, 4 and the value. Nothing is
// written when all three are equal.
void writeValueRecord(Context& c) {
    std::array<std::uint32_t, 3> values{};
    for (int i = 0; i < 3; ++i) values[i] = platform::u32At(c.block, kValues + 4 * i);
    if (values == c.state.last.values) return;
    Body body(c);
    std::uint16_t changes = 0;
    // The count goes ahead of the entries, so the changes are counted in a pass of their own.
    for (int i = 0; i < 3; ++i) changes += values[i] != c.state.last.values[i];
    body.u16(changes);
    for (int i = 0; i < 3; ++i) {
        if (values[i] == c.state.last.values[i]) continue;
        body.u8(static_cast<std::uint8_t>(i + 1));
        body.u8(4);
        body.u32(values[i]);
    }
    attributeRecord(c, kSrv2Values, body);
    c.state.last.values = values;
}

// Gradient definitions belong to the host's documents; a gradient fill from this host is
// written as a plain fill of its first colour.
void writeFillAttributes(Context& c, bool force) {
    const Fields a = c.block;
    LastWritten& last = c.state.last;
    const bool wide = c.state.colour_depth != 4;
    const int pattern = platform::u16At(a, kFillPatternId);
    if (force || pattern != last.fill_pattern_id) {
        Body body(c);
        body.u16(static_cast<std::uint16_t>(pattern));
        attributeRecord(c, kSrv2FillPatternId, body);
        last.fill_pattern_id = pattern;
    }
    const Colour colour1 = colourAt(a, kFillColour1);
    // The 0 and the 1 written ahead of the colour are compared too, so an equal colour is still
    // written if the last fill had another form.
    if (force || last.gradient_kind != 0 || last.colour_count != 1 ||
        colour1 != last.fill_colour1) {
        Body body(c);
        body.u8(0);
        body.u16(1);
        body.colour(colour1);
        attributeRecord(c, wide ? kSrv2WideFillColours : kSrv2FillColours, body);
        last.gradient_kind = 0;
        last.colour_count = 1;
        last.fill_colour1 = colour1;
    }
    const Colour colour2 = colourAt(a, kFillColour2);
    if (force || colour2 != last.fill_colour2) {
        Body body(c);
        body.colour(colour2);
        attributeRecord(c, wide ? kSrv2WideFillBackground : kSrv2FillBackground, body);
        last.fill_colour2 = colour2;
    }
}

// Compares each line attribute with the last one written and updates that memory right after
// writing. Pen and colours have separate written flags, so their first record goes out even when
// the value equals the initial one.
void writeLineAttributes(Context& c) {
    const Fields a = c.block;
    LastWritten& last = c.state.last;
    const bool wide = c.state.colour_depth != 4;
    const std::uint8_t type = c.record.type;
    const bool marker = type == kWcvtMarkers;

    if (a[kLineCap] != last.line_cap) {
        Body body(c);
        // The file's cap numbers start at 1, so cap 0 is written as 1. The memory keeps the host's
        // number, which is what the next comparison uses.
        body.u8(static_cast<std::uint8_t>(a[kLineCap] + 1));
        attributeRecord(c, kSrv2LineCap, body);
        last.line_cap = a[kLineCap];
    }
    // Markers are outlined with dash 0 and a zero pen; the next line record sees the difference
    // and writes its own values again.
    const int dash = marker ? 0 : a[kDashId];
    if (dash != last.dash_id) {
        Body body(c);
        body.u16(static_cast<std::uint16_t>(dash));
        attributeRecord(c, kSrv2DashId, body);
        last.dash_id = dash;
    }
    const int line_pattern = platform::u16At(a, kLinePatternId);
    if (line_pattern != last.line_pattern_id) {
        Body body(c);
        body.u16(static_cast<std::uint16_t>(line_pattern));
        attributeRecord(c, kSrv2LinePatternId, body);
        last.line_pattern_id = line_pattern;
    }
    // The mapped widths are compared, not the host's, so a change of mapping alone also produces a
    // new pen record.
    const fixmath::Fix pen_x = marker ? 0 : mapLengthX(c.state, fixAt(a, kPenWidthX));
    const fixmath::Fix pen_y = marker ? 0 : mapLengthY(c.state, fixAt(a, kPenWidthY));
    if (!last.pen_written || pen_x != last.pen_x || pen_y != last.pen_y) {
        Body body(c);
        body.SRV2WriteCoord(pen_x);
        body.SRV2WriteCoord(pen_y);
        attributeRecord(c, c.coords32() ? kSrv2WidePenSize : kSrv2PenSize, body);
        last.pen_x = pen_x;
        last.pen_y = pen_y;
        last.pen_written = true;
    }
    const Colour line = colourAt(a, kLineColour);
    if (!last.line_colour_written || line != last.line_colour) {
        Body body(c);
        body.colour(line);
        attributeRecord(c, wide ? kSrv2WideLineColour : kSrv2LineColour, body);
        last.line_colour = line;
        last.line_colour_written = true;
    }
    const Colour background = colourAt(a, kLineBackground);
    if (!last.line_background_written || background != last.line_background) {
        Body body(c);
        body.colour(background);
        attributeRecord(c, wide ? kSrv2WideLineBackground : kSrv2LineBackground, body);
        last.line_background = background;
        last.line_background_written = true;
    }
    // Arrow and other end shapes are drawn by this driver, only for open lines.
    const bool keeps_ends = type == kWcvtLine || type == kWcvtPolygon || type == kWcvtCurveTriples;
    // Kinds up to 2 are kept for every record type. Higher kinds survive only on the three types
    // above and become 0 elsewhere.
    const auto end = [&](std::size_t at) { return keeps_ends || a[at] <= 2 ? a[at] : 0; };
    const int start_kind = end(kLineEndStart), end_kind = end(kLineEndEnd);
    if (start_kind != last.line_end_start || end_kind != last.line_end_end) {
        Body body(c);
        // Kind 3 is written as 10, but remembered as 3 so that the comparison stays in the host's
        // numbers.
        body.u8(static_cast<std::uint8_t>(start_kind == 3 ? 10 : start_kind));
        body.u8(static_cast<std::uint8_t>(end_kind == 3 ? 10 : end_kind));
        attributeRecord(c, kSrv2LineEnds, body);
        last.line_end_start = start_kind;
        last.line_end_end = end_kind;
    }
}

// Relies on the ids that writeResourceDefinitions left in the block. The value record does not
// depend on the fill and outline flags.
void SRV2UpdateAttributes(Context& c) {
    writeValueRecord(c);
    const std::uint32_t flags = platform::u32At(c.block, wcvt_attr::kFlags);
    if (flags & wcvt_attr::kFlagFill) writeFillAttributes(c, false);
    if (flags & wcvt_attr::kFlagOutline) writeLineAttributes(c);
}

}  // namespace vecwriter
