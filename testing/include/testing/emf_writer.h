#pragma once
// Writes enhanced metafiles for tests from the public record layouts: an 88-byte header, records
// of a 32-bit type and size and their parameters, the end record. The reference device has 1000
// pixels on 254 mm (100 dpi), and the picture frame is the picture's size in its pixels, so that a
// picture played into a rectangle of that size lands pixel for pixel.
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "testing/byte_builder.h"

namespace testing_support {

class EmfWriter {
public:
    using Point = std::pair<std::int32_t, std::int32_t>;

    EmfWriter(std::int32_t width, std::int32_t height, std::uint16_t handles = 16)
        : m_width(width), m_height(height), m_handles(handles) {}

    EmfWriter& record(std::uint32_t type, const ByteBuilder& parameters) {
        m_records.u32(type).u32(static_cast<std::uint32_t>(8 + parameters.size()));
        m_records.bytes(parameters.data());
        ++m_count;
        return *this;
    }
    // A record of 32-bit values.
    EmfWriter& values(std::uint32_t type, const std::vector<std::int64_t>& values) {
        ByteBuilder b;
        for (const std::int64_t v : values) b.u32(static_cast<std::uint32_t>(v));
        return record(type, b);
    }
    // A polygon, polyline or bezier record: bounds, count, points of 32 or 16 bits.
    EmfWriter& poly(std::uint32_t type, const std::vector<Point>& points, bool sixteen) {
        ByteBuilder b = bounds();
        b.u32(static_cast<std::uint32_t>(points.size()));
        for (const auto& [x, y] : points) coordinates(b, x, y, sixteen);
        return record(type, b);
    }
    // A poly-polygon or poly-polyline record: bounds, figures, points, counts, points.
    EmfWriter& polyPoly(std::uint32_t type, const std::vector<std::vector<Point>>& figures,
                        bool sixteen) {
        ByteBuilder b = bounds();
        std::uint32_t total = 0;
        for (const auto& f : figures) total += static_cast<std::uint32_t>(f.size());
        b.u32(static_cast<std::uint32_t>(figures.size())).u32(total);
        for (const auto& f : figures) b.u32(static_cast<std::uint32_t>(f.size()));
        for (const auto& f : figures)
            for (const auto& [x, y] : f) coordinates(b, x, y, sixteen);
        return record(type, b);
    }
    // EMR_SETWORLDTRANSFORM (no mode) or EMR_MODIFYWORLDTRANSFORM: eM11, eM12, eM21, eM22, eDx,
    // eDy as floats.
    EmfWriter& xform(std::uint32_t type, const std::array<float, 6>& m, std::int64_t mode = -1) {
        ByteBuilder b;
        for (const float v : m) b.u32(std::bit_cast<std::uint32_t>(v));
        if (mode >= 0) b.u32(static_cast<std::uint32_t>(mode));
        return record(type, b);
    }
    // EMR_EXTCREATEPEN with no brush bitmap: index, the bitmap's offsets and sizes (none), style,
    // width, brush style, colour, hatch, then the user style's lengths.
    EmfWriter& extCreatePen(std::uint32_t index, std::uint32_t style, std::uint32_t width,
                            std::uint32_t brush_style, std::uint32_t colour,
                            const std::vector<std::uint32_t>& dashes = {}) {
        ByteBuilder b;
        b.u32(index).u32(0).u32(0).u32(0).u32(0);
        b.u32(style).u32(width).u32(brush_style).u32(colour).u32(0);
        b.u32(static_cast<std::uint32_t>(dashes.size()));
        for (const std::uint32_t d : dashes) b.u32(d);
        return record(95, b);
    }
    // A bitmap record's header and rows behind `fixed` parameters (after type and size), at the
    // offsets the parameters give: `bmi_at` is the index of the 32-bit offset of the header.
    static void withBitmap(ByteBuilder& fixed, std::size_t bmi_at,
                           const std::vector<std::uint8_t>& bmi,
                           const std::vector<std::uint8_t>& bits) {
        const auto head = static_cast<std::uint32_t>(8 + fixed.size());
        fixed.patchU32(4 * bmi_at, head);
        fixed.patchU32(4 * bmi_at + 4, static_cast<std::uint32_t>(bmi.size()));
        fixed.patchU32(4 * bmi_at + 8, static_cast<std::uint32_t>(head + bmi.size()));
        fixed.patchU32(4 * bmi_at + 12, static_cast<std::uint32_t>(bits.size()));
        fixed.bytes(bmi).bytes(bits);
        while (fixed.size() % 4 != 0) fixed.u8(0);
    }
    // EMR_STRETCHDIBITS of the whole bitmap onto (x, y, w, h).
    EmfWriter& stretchDib(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          std::int32_t source_width, std::int32_t source_height,
                          const std::vector<std::uint8_t>& bmi,
                          const std::vector<std::uint8_t>& bits, std::uint32_t rop = 0x00CC0020) {
        ByteBuilder b = bounds();
        b.i32(x).i32(y).i32(0).i32(0).i32(source_width).i32(source_height);
        b.u32(0).u32(0).u32(0).u32(0).u32(0).u32(rop).i32(w).i32(h);
        withBitmap(b, 10, bmi, bits);
        return record(81, b);
    }
    // EMR_EXTCREATEFONTINDIRECTW: index and a LOGFONTW of `height` in the face `face`.
    EmfWriter& font(std::uint32_t index, std::int32_t height, const std::string& face,
                    std::int32_t escapement = 0) {
        ByteBuilder b;
        b.u32(index).i32(height).i32(0).i32(escapement).i32(escapement).i32(400);
        b.fill(8, 0);
        for (std::size_t i = 0; i < 32; ++i)
            b.u16(i < face.size() ? static_cast<std::uint16_t>(face[i]) : 0);
        return record(82, b);
    }
    // EMR_EXTTEXTOUTW (or A when not `wide`) at (x, y), each letter `advance` apart.
    EmfWriter& text(std::int32_t x, std::int32_t y, const std::string& text, std::int32_t advance,
                    bool wide = true, std::uint32_t options = 0,
                    std::array<std::int32_t, 4> rect = {0, 0, -1, -1}) {
        ByteBuilder b = bounds();
        b.u32(2).u32(0).u32(0);  // advanced graphics mode, no scales
        const auto count = static_cast<std::uint32_t>(text.size());
        const std::uint32_t string_at = 8 + 68;
        const std::uint32_t string_bytes = (wide ? 2 : 1) * count;
        const std::uint32_t dx_at = string_at + (string_bytes + 3) / 4 * 4;
        b.i32(x).i32(y).u32(count).u32(string_at).u32(options);
        for (const std::int32_t v : rect) b.i32(v);
        b.u32(dx_at);
        for (const char c : text)
            wide ? b.u16(static_cast<std::uint8_t>(c)) : b.u8(static_cast<std::uint8_t>(c));
        while (b.size() % 4 != 0) b.u8(0);
        for (std::uint32_t i = 0; i < count; ++i) b.i32(advance);
        return record(wide ? 84 : 83, b);
    }

    // The whole metafile: header, records, end record.
    std::vector<std::uint8_t> bytes() const {
        ByteBuilder records = m_records;
        records.u32(14).u32(20).u32(0).u32(16).u32(20);  // EMR_EOF, no palette
        ByteBuilder file;
        const auto total = static_cast<std::uint32_t>(88 + records.size());
        file.u32(1).u32(88).i32(0).i32(0).i32(m_width - 1).i32(m_height - 1);
        file.i32(0).i32(0).i32(m_width * 254 / 10).i32(m_height * 254 / 10);  // 0.01 mm
        file.u32(0x464D4520).u32(0x10000).u32(total).u32(m_count + 2).u16(m_handles).u16(0);
        file.u32(0).u32(0).u32(0);                   // description, palette
        file.i32(1000).i32(1000).i32(254).i32(254);  // device: pixels and millimetres
        file.bytes(records.data());
        return file.data();
    }

private:
    ByteBuilder bounds() const {
        ByteBuilder b;
        b.i32(0).i32(0).i32(m_width - 1).i32(m_height - 1);
        return b;
    }
    static void coordinates(ByteBuilder& b, std::int32_t x, std::int32_t y, bool sixteen) {
        if (sixteen)
            b.i16(static_cast<std::int16_t>(x)).i16(static_cast<std::int16_t>(y));
        else
            b.i32(x).i32(y);
    }

    std::int32_t m_width, m_height;
    std::uint16_t m_handles;
    ByteBuilder m_records;
    std::uint32_t m_count = 0;
};

}  // namespace testing_support
