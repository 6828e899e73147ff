/*
 * Builds Windows metafiles and packed DIBs in memory, byte by byte, as input for the reader's
 * tests. Records are appended in call order while the largest size and the object count are
 * tallied; the headers are written only when the finished bytes are asked for, since they depend
 * on those totals. The placeable header may therefore be requested before or after the records.
 */
#pragma once
// Hand-made metafiles for the reader's tests.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/gdi/wmf_records.h"
#include "testing/byte_builder.h"

namespace wmfreader_test {

namespace wmf = platform::gdi::wmf;

using Bytes = std::vector<std::uint8_t>;

class Metafile {
public:
    // A record of 16-bit parameters and optional raw bytes after them.
    Metafile& record(std::uint16_t function, std::initializer_list<std::int32_t> words,
                     const Bytes& tail = {}) {
        // Sizes count 16-bit words: three for the size field and function, then parameters and
        // tail. Four parameters and a 3-byte tail give 3 + 4 + 2 = 9.
        const std::size_t tail_words = (tail.size() + 1) / 2;
        const auto size = static_cast<std::uint32_t>(3 + words.size() + tail_words);
        m_largest = std::max(m_largest, size);
        if (createsObject(function)) ++m_objects;
        m_records.u32(size).u16(function);
        // Parameters go out in the order given, cut to their low 16 bits, so -100 is stored as
        // 0xFF9C.
        for (std::int32_t w : words) m_records.u16(static_cast<std::uint16_t>(w));
        m_records.bytes(tail);
        if (tail.size() % 2) m_records.u8(0);
        return *this;
    }
    // A record written as it is, size field included.
    Metafile& raw(const Bytes& bytes) {
        // Neither the largest size nor the object count takes these bytes into account.
        m_records.bytes(bytes);
        return *this;
    }
    Metafile& placeable(std::int16_t left, std::int16_t top, std::int16_t right,
                        std::int16_t bottom, std::uint16_t upi) {
        m_placeable = true;
        m_box[0] = left;
        m_box[1] = top;
        m_box[2] = right;
        m_box[3] = bottom;
        m_upi = upi;
        return *this;
    }

    Bytes bytes(bool end_of_file = true) const {
        testing_support::ByteBuilder out;
        if (m_placeable) {
            // These 22 bytes precede the standard header and are not part of its size field.
            out.u32(0x9AC6CDD7).u16(0);
            for (std::int16_t v : m_box) out.i16(v);
            out.u16(m_upi).u32(0).u16(0);
        }
        // Working on a copy leaves the builder unchanged, so it can be extended or written again.
        Bytes records = m_records.data();
        if (end_of_file) {
            for (std::uint8_t b : {3, 0, 0, 0, 0, 0}) records.push_back(b);
        }
        // Object count and largest record as a writer would give them: other readers rely on both.
        out.u16(1)
            .u16(9)
            .u16(0x300)
            .u32(static_cast<std::uint32_t>(9 + records.size() / 2))
            .u16(m_objects)
            .u32(m_largest)
            .u16(0);
        out.bytes(records);
        return out.data();
    }

private:
    // Creations are counted and deletions ignored, so the header's count can exceed the handles in
    // use at once.
    static bool createsObject(std::uint16_t function) {
        for (std::uint16_t f :
             {wmf::META_CREATEPALETTE, wmf::META_DIBCREATEPATTERNBRUSH,
              wmf::META_CREATEPATTERNBRUSH, wmf::META_CREATEPENINDIRECT,
              wmf::META_CREATEFONTINDIRECT, wmf::META_CREATEBRUSHINDIRECT, wmf::META_CREATEREGION})
            if (function == f) return true;
        return false;
    }

    testing_support::ByteBuilder m_records;
    std::uint32_t m_largest = 3;
    std::uint16_t m_objects = 0;
    bool m_placeable = false;
    std::int16_t m_box[4] = {};
    std::uint16_t m_upi = 0;
};

// A packed DIB: 40-byte header, colour table, rows as given (already padded).
inline Bytes dib(std::int32_t width, std::int32_t height, std::uint16_t bits,
                 std::uint32_t compression, std::uint32_t colours_used, const Bytes& table,
                 const Bytes& pixels) {
    testing_support::ByteBuilder b;
    // The image size comes from the pixels passed, not from the dimensions, so a test can supply
    // too few rows. A negative height marks top-down rows.
    b.u32(40)
        .i32(width)
        .i32(height)
        .u16(1)
        .u16(bits)
        .u32(compression)
        .u32(static_cast<std::uint32_t>(pixels.size()))
        .u32(3780)
        .u32(3780)
        .u32(colours_used)
        .u32(0);
    b.bytes(table).bytes(pixels);
    return b.data();
}

}  // namespace wmfreader_test
