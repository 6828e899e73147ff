#pragma once
// Building intermediate records and handing them to the host.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/byte_io.h"
#include "state.h"

namespace wmfreader {

using Bytes = std::vector<std::uint8_t>;

struct Context {
    WcvtDriver& driver;
    ImportState& state;
};

// Little-endian fields of record data, through the contract's codec.
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) { platform::putU16(b, at, v); }
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) { platform::putU32(b, at, v); }
inline void putFix(Bytes& b, std::size_t at, Fix v) { put32(b, at, static_cast<std::uint32_t>(v)); }
// A 12-byte point: x and y, then four bytes left as they are.
inline void putPoint(Bytes& b, std::size_t at, Fix x, Fix y) {
    putFix(b, at, x);
    putFix(b, at + 4, y);
}
// A Fix64 in a record: a little-endian 64-bit number of 2^-32 units.
inline void putFix64(Bytes& b, std::size_t at, fixmath::Fix64 v) {
    put32(b, at, v.fraction);
    put32(b, at + 4, static_cast<std::uint32_t>(v.integer));
}

// A drawing record's data: the current attribute block followed by `size - 201` zero bytes.
Bytes drawingRecord(const ImportState& s, std::size_t size);
std::uint32_t attributeFlags(const Bytes& data);
void setAttributeFlags(Bytes& data, std::uint32_t flags);

// Hands one record to the host; data of any size (long rows go through host memory).
WcvtCode emitRecord(Context& c, std::uint8_t type, std::uint16_t id,
                    std::span<const std::uint8_t> data);
// Emits a drawing record with the current record id and advances it.
WcvtCode emitObject(Context& c, std::uint8_t type, std::span<const std::uint8_t> data);

// Metafile coordinates to output coordinates (Fix, y growing upward).
Fix WmfToOutputX(const ImportState& s, std::int32_t x);
Fix WmfToOutputY(const ImportState& s, std::int32_t y);
// Metafile lengths to output lengths.
Fix lengthX(const ImportState& s, std::int32_t length);
Fix lengthY(const ImportState& s, std::int32_t length);

}  // namespace wmfreader
