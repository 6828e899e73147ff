#pragma once
// The import driver's state: the metafile being read, the drawing state it builds up, the
// table of metafile objects and the attribute block copied into every drawing record.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixmath/matrix.h"
#include "wcvt/contract.h"

namespace wmfreader {

using fixmath::Fix;
using AttributeBlock = std::array<std::uint8_t, wcvt_attr::kSize>;
using Rgb = std::array<std::uint8_t, 3>;

// The code that ends a conversion on malformed metafile data.
inline constexpr WcvtCode kBadData = kWcvtBadRecord;

enum class ObjectKind : std::uint8_t {
    Brush = 1,
    Font = 2,
    Pen = 3,
    PatternBrush = 4,
    Palette = 5,
    Other = 6
};

struct FontObject {
    std::int16_t height = 0, width = 0, escapement = 0, weight = 0;
    std::uint8_t italic = 0, underline = 0, strike_out = 0, char_set = 0, pitch_and_family = 0;
    std::string face_name;
};

struct MetaObject {
    std::uint16_t handle = 0;
    ObjectKind kind = ObjectKind::Other;
    std::uint16_t style = 0;  // brush or pen style
    std::uint16_t hatch = 0;
    std::int16_t width = 0;  // pen width in x
    Rgb colour{};
    FontObject font;
    std::vector<Rgb> palette;
    std::uint16_t pattern_id = 0;
    Rgb colour2{0xFF, 0xFF, 0xFF};
};

struct TextState {
    std::uint16_t align = 0;
    std::string face_name = "Times";
    std::uint16_t size = 12;  // points, until a font is selected
    std::uint8_t char_set = 0;
    std::int16_t escapement = 0;
    std::uint32_t height = 0;  // 1/3600 inch; 0 until a font is selected
    bool italic = false, underline = false, strike_out = false, bold = false;
};

struct Placeable {
    bool present = false;
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t units_per_inch = 0;
};

struct ImportState {
    // The metafile, read whole through the host's stream services.
    std::vector<std::uint8_t> input;
    std::size_t records_start = 0;
    WcvtStream original_input = 0;
    WcvtStream replaced_input = 0;
    std::uint8_t* host_buffer = nullptr;

    bool poly_polygon = false;
    Placeable placeable;
    std::uint16_t map_mode = 0;
    std::int16_t window_org_x = 0, window_org_y = 0, window_ext_x = 0, window_ext_y = 0;
    std::int16_t position_x = 0, position_y = 0;
    Rgb background{0xFF, 0xFF, 0xFF};
    Rgb text_colour{};
    std::optional<std::vector<Rgb>> palette;

    std::vector<MetaObject> objects;
    std::uint16_t next_handle = 0;
    std::set<std::uint16_t> free_handles;

    TextState text;
    Fix frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
    Fix resolution_x = 0, resolution_y = 0, font_resolution = 0;
    AttributeBlock block{};

    std::uint16_t record_id = 0;
    std::uint16_t pattern_counter = 0;
    std::vector<std::uint16_t> measured_heights;
    std::size_t next_measured = 0;

    std::uint16_t saved_code_page = 0;
    Fix screen_resolution = fixmath::IntToFix(96);
};

extern WcvtHostServices g_services;

}  // namespace wmfreader
