#pragma once
// The export driver's state: one per picture being written, chained when an embedded picture
// is converted inside another. It lives in memory allocated through the host.
#include <array>
#include <cstdint>
#include <vector>

#include "fixmath/matrix.h"
#include "line_ends.h"
#include "output.h"
#include "wcvt/contract.h"

namespace vecwriter {

// State flags.
inline constexpr std::uint32_t kMarkerPoints = 0x02;
inline constexpr std::uint32_t kPolygonSetOpen = 0x04;
inline constexpr std::uint32_t kCollectBounds = 0x08;
inline constexpr std::uint32_t kSequencePending = 0x20;
inline constexpr std::uint32_t kBitmapFrameOpen = 0x40;
inline constexpr std::uint32_t kCoords32 = 0x80;
inline constexpr std::uint32_t kSkipObject = 0x100;
inline constexpr std::uint32_t kPictureStartOpen = 0x1000;
inline constexpr std::uint32_t kArrowsPending = 0x2000;
inline constexpr std::uint32_t kTextObjectOpen = 0x4000;
inline constexpr std::uint32_t kTextBlockOpen = 0x8000;

inline constexpr int kMaxGroupDepth = 15;
inline constexpr std::uint8_t kNoType = 0xFF;

using AttributeBlock = std::array<std::uint8_t, wcvt_attr::kSize>;
using Colour = std::array<std::uint16_t, 4>;

struct PatternDef {
    std::uint16_t id;
    std::array<std::uint8_t, 8> rows;
};

struct DashDef {
    std::uint8_t id;
    std::vector<std::uint16_t> lengths;
};

// What was last written for each attribute, so that only changes are written.
struct LastWritten {
    int line_cap = -1;
    int dash_id = -1;
    int line_pattern_id = -1;
    fixmath::Fix pen_x = -1, pen_y = -1;
    bool pen_written = false;
    Colour line_colour{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    bool line_colour_written = false;
    Colour line_background{};
    bool line_background_written = false;
    int line_end_start = -1, line_end_end = -1;
    int fill_pattern_id = -1;
    // Set so that the first fill attributes always differ.
    std::uint8_t gradient_kind = 10;
    std::uint16_t colour_count = 1;
    Colour fill_colour1{0x7FFF, 0x7FFF, 0, 0};
    Colour fill_colour2{0x7FFF, 0x7FFF, 0, 0};
    bool fill_written = false;
    std::array<std::uint32_t, 3> values{};
};

// One entry of an embedded picture's image list.
struct ImageEntry {
    std::uint8_t kind = 0;
    std::uint32_t bitmap_at = 0;  // output position of the entry's depth code, width and height
};

struct ArrowEnd {
    fixmath::FixPoint tip, from;
};

struct ExportState {
    ExportState* outer = nullptr;
    WcvtStream out = 0;
    std::uint32_t flags = 0;
    std::uint8_t colour_depth = 4;
    std::uint16_t units_per_inch = 1200;
    WcvtPictureSize picture_size{};
    bool picture_open = false;

    std::uint16_t skipped_object = 0;
    std::uint8_t pending_type = kNoType;
    std::uint32_t pending_count = 0;
    std::uint16_t picture_object = 0;
    std::uint32_t picture_start_records = 0;
    std::uint32_t picture_start_ext_at = 0;
    std::uint32_t bounds_rect_at = 0;

    std::uint32_t polygon_set_at = 0;
    std::uint32_t polygon_set_count = 0;
    std::array<std::uint32_t, kMaxGroupDepth + 1> group_at{};
    std::array<std::uint32_t, kMaxGroupDepth + 1> group_count{};
    int group_depth = 0;
    std::uint32_t text_block_at = 0;
    std::uint32_t text_block_count = 0;
    std::uint8_t expected_next = kNoType;  // a record that must come next (text stream, picture)

    // Bitmap or embedded data whose length is patched at its end.
    std::uint8_t data_type = kNoType;
    std::uint32_t data_length_at = 0;
    std::uint32_t data_start = 0;
    std::uint16_t bitmap_width = 0, bitmap_height = 0, bitmap_depth = 0;
    std::uint8_t depth_code = 0;
    bool bitmap_rows_started = false;
    std::vector<std::uint8_t> previous_row;
    std::uint32_t repeat_rows = 0;
    bool have_previous_row = false;

    std::uint16_t next_dash_id = 16;
    std::uint16_t next_pattern_id = 32;
    std::vector<DashDef> dashes;
    std::vector<PatternDef> patterns;
    LastWritten last;

    fixmath::FixRect bounds{0x7FFFFFFF, static_cast<fixmath::Fix>(0x80000000),
                            static_cast<fixmath::Fix>(0x80000000), 0x7FFFFFFF};
    fixmath::FixMatrix scale;
    bool has_scale = false;

    // Markers and arrow heads.
    AttributeBlock marker_look{};
    std::uint8_t marker_kind = 0;
    fixmath::Fix marker_size = 0;
    fixmath::Fix arrow_base = 0;
    AttributeBlock arrow_look{};
    std::uint8_t arrow_start_kind = 0, arrow_end_kind = 0;
    ArrowEnd arrow_start{}, arrow_end{};
    std::uint32_t line_points_seen = 0;
    fixmath::FixPoint last_points[2]{};
    std::vector<LineEndShape> line_ends;  // SRV2BuildLineEnds's, made on first use

    // Embedded pictures: the image list of record 27 and the saved frame of record 4.
    std::vector<ImageEntry> image_list;
    std::size_t next_image = 0;
    bool image_list_open = false;
    bool image_entry_open = false;  // between an entry's data begin and end
    fixmath::FixRect saved_frame{};
};

// The host services this driver uses, copied at init.
extern WcvtHostServices g_services;
extern WcvtEmbeddedConversion g_embedded_conversion;

// The record being handled, with the state and output it writes to.
struct Context {
    WcvtDriver& driver;
    ExportState& state;
    Srv2Output& out;
    const WcvtRecord& record;
    AttributeBlock block{};  // the record's attribute block, adjusted by the prelude

    bool coords32() const { return (state.flags & kCoords32) != 0; }
    std::uint32_t coordSize() const { return coords32() ? 4 : 2; }
};

}  // namespace vecwriter
