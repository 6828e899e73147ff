#pragma once
// Building SRV2 records: a body collected in memory (so its size is known), then the header
// and the body written together. Coordinates are mapped through the picture scale on the way.
#include <cstdint>
#include <vector>

#include "state.h"

namespace vecwriter {

fixmath::FixPoint mapPoint(const ExportState& state, fixmath::FixPoint p);
fixmath::Fix mapLengthX(const ExportState& state, fixmath::Fix length);
fixmath::Fix mapLengthY(const ExportState& state, fixmath::Fix length);

class Body {
public:
    explicit Body(Context& context) : m_context(context) {}

    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    // A value already in output units.
    void coord(fixmath::Fix v);
    // A point in picture units: mapped, and added to the bounding box when it is collected.
    void point(fixmath::FixPoint p);
    void colour(const Colour& c);
    void append(const std::vector<std::uint8_t>& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(m_bytes.size()); }

private:
    Context& m_context;
    std::vector<std::uint8_t> m_bytes;
};

// Writes the header and body; `extra` is the size of data that follows in later records.
void writeRecord(Context& c, std::uint8_t cls, std::uint8_t type, std::uint32_t ext, const Body& body,
                 std::uint32_t extra = 0);
// As writeRecord with the extension size left open; returns where it is, for the patch.
std::uint32_t writeRecordOpenExt(Context& c, std::uint8_t cls, std::uint8_t type, const Body& body);
// A record whose size is patched when its data ends; returns where the size is.
std::uint32_t writeRecordOpenSize(Context& c, std::uint8_t cls, std::uint8_t type, std::uint32_t ext,
                                  const Body& body);

// Counts one record into the innermost open container.
void countRecord(ExportState& state);

// The object header: flags from the attribute block, then the transform values it announces.
void writeObjectHeader(Context& c, Body& body);

// Little-endian fields of the record data; the caller has checked the size.
inline std::uint16_t u16At(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t u32At(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline fixmath::Fix fixAt(const std::uint8_t* p) { return static_cast<fixmath::Fix>(u32At(p)); }
inline fixmath::FixPoint pointAt(const std::uint8_t* p) { return {fixAt(p), fixAt(p + 4)}; }
inline Colour colourAt(const std::uint8_t* p) { return {u16At(p), u16At(p + 2), u16At(p + 4), u16At(p + 6)}; }

}  // namespace vecwriter
