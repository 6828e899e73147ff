#pragma once
// Writes placeable Windows metafiles for tests from the public record layouts: the 22-byte
// placeable header with the picture's box, the 18-byte metafile header, records of a size in
// 16-bit words, a function and parameter words, and the end record.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "testing/byte_builder.h"

namespace testing_support {

class WmfWriter {
public:
    // A picture of `width` × `height` units, `inch` of them to the inch; `objects` handles.
    WmfWriter(std::int16_t width, std::int16_t height, std::uint16_t inch, std::uint16_t objects)
        : m_width(width), m_height(height), m_inch(inch), m_objects(objects) {}

    WmfWriter& record(std::uint16_t function, const ByteBuilder& parameters) {
        const auto words = static_cast<std::uint32_t>(3 + (parameters.size() + 1) / 2);
        m_records.u32(words).u16(function).bytes(parameters.data());
        if (parameters.size() % 2 != 0) m_records.u8(0);
        m_largest = std::max(m_largest, words);
        return *this;
    }
    // A record of 16-bit parameter words.
    WmfWriter& words(std::uint16_t function, std::initializer_list<std::int32_t> values) {
        ByteBuilder b;
        for (const std::int32_t v : values) b.u16(static_cast<std::uint16_t>(v));
        return record(function, b);
    }

    std::vector<std::uint8_t> bytes() const {
        ByteBuilder head;
        head.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(m_width).i16(m_height).u16(m_inch).u32(0);
        std::uint16_t checksum = 0;
        for (std::size_t i = 0; i < head.size(); i += 2)
            checksum ^= static_cast<std::uint16_t>(head.data()[i] | (head.data()[i + 1] << 8));
        head.u16(checksum);
        const auto total = static_cast<std::uint32_t>(9 + m_records.size() / 2 + 3);
        head.u16(1).u16(9).u16(0x300).u32(total).u16(m_objects).u32(m_largest).u16(0);
        head.bytes(m_records.data()).u32(3).u16(0);
        return head.data();
    }

private:
    std::int16_t m_width, m_height;
    std::uint16_t m_inch, m_objects;
    std::uint32_t m_largest = 3;
    ByteBuilder m_records;
};

}  // namespace testing_support
