#pragma once
// Building SRV2 records: a body collected in memory (so its size is known), then the header
// and the body written together. Coordinates are mapped through the picture scale on the way.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/byte_io.h"
#include "state.h"
#include "vecwriter/srv2_format.h"

namespace vecwriter {

fixmath::FixPoint mapPoint(const ExportState& state, fixmath::FixPoint p);
fixmath::Fix mapLengthX(const ExportState& state, fixmath::Fix length);
fixmath::Fix mapLengthY(const ExportState& state, fixmath::Fix length);

class Body {
public:
    explicit Body(Context& context) : m_context(context) {}

    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) { platform::appendLittle(m_bytes, v, 2); }
    void u32(std::uint32_t v) { platform::appendLittle(m_bytes, v, 4); }
    // A value already in output units.
    void SRV2WriteCoord(fixmath::Fix v);
    // A point in picture units: mapped, and added to the bounding box when it is collected.
    void point(fixmath::FixPoint p);
    // A point already in output units, added to the bounding box likewise.
    void outputPoint(fixmath::FixPoint q);
    void colour(const Colour& c);
    void append(const std::vector<std::uint8_t>& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
    }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_bytes.size()); }

private:
    Context& m_context;
    std::vector<std::uint8_t> m_bytes;
};

// Writes the header and body; `extra` is the size of data that follows in later records.
void writeRecord(Context& c, std::uint8_t cls, std::uint8_t type, std::uint32_t ext,
                 const Body& body, std::uint32_t extra = 0);
// As writeRecord with the extension size left open; returns where it is, for the patch.
std::uint32_t writeRecordOpenExt(Context& c, std::uint8_t cls, std::uint8_t type, const Body& body);
// A record whose size is patched when its data ends; returns where the size is.
std::uint32_t writeRecordOpenSize(Context& c, std::uint8_t cls, std::uint8_t type,
                                  std::uint32_t ext, const Body& body);

// Counts one record into the innermost open container.
void countRecord(ExportState& state);

// The object header: flags from the attribute block, then the transform values it announces.
void SRV2WriteObjectHeader(Context& c, Body& body);

// Little-endian fields of record data and attribute blocks, through platform's codec.
using Fields = std::span<const std::uint8_t>;
inline fixmath::Fix fixAt(Fields b, std::size_t at) { return platform::i32At(b, at); }
inline fixmath::FixPoint pointAt(Fields b, std::size_t at) {
    return {fixAt(b, at), fixAt(b, at + 4)};
}
inline Fields recordData(const Context& c) { return {c.record.data, c.record.data_size}; }
inline Colour colourAt(Fields b, std::size_t at) {
    return {platform::u16At(b, at), platform::u16At(b, at + 2), platform::u16At(b, at + 4),
            platform::u16At(b, at + 6)};
}

}  // namespace vecwriter
