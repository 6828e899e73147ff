/*
 * Converts between integers and bytes stored lowest byte first. The fixed-offset readers all go
 * through one loading function and the fixed-offset writers through one storing function, so the
 * bounds rule sits in one place for each direction. The reader class adds a position and a failure
 * flag on top of the same loading function. It holds only a view, so the underlying bytes must
 * outlive it and the spans it hands out. A failure stays recorded, so a caller can make a run of
 * reads and test once at the end.
 */
#pragma once
// The little-endian codec of record and file bytes, bounds-checked: fields at fixed offsets
// (a field that does not fit reads as 0 and is not written), and a reader that walks the bytes
// (reads past the end fail and leave the reader where it was; callers test ok() or the returned
// flag).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace wcvt {

// The count must be at most 8, since a larger one would shift past the 64-bit result. The bytes 34
// 12 (hex) read with a count of 2 give 0x1234.
inline std::uint64_t loadLittle(std::span<const std::uint8_t> bytes, std::size_t at,
                                std::size_t count) {
    // Subtracting, rather than adding the offset and count, avoids wrap-around; the first test
    // keeps the subtraction from going below zero. With 4 bytes, offset 3 and count 2, 2 > 1 and
    // the result is 0.
    if (at > bytes.size() || count > bytes.size() - at) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < count; ++i)
        v |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    return v;
}
inline std::uint8_t u8At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint8_t>(loadLittle(b, at, 1));
}
inline std::uint16_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(loadLittle(b, at, 2));
}
inline std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(loadLittle(b, at, 4));
}
// Same 32 bits read as signed: four FF bytes give -1.
inline std::int32_t i32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(u32At(b, at));
}
inline std::int64_t i64At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int64_t>(loadLittle(b, at, 8));
}

inline void storeLittle(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t v,
                        std::size_t count) {
    // A field that fits only in part is left wholly untouched.
    if (at > bytes.size() || count > bytes.size() - at) return;
    for (std::size_t i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    storeLittle(b, at, v, 2);
}
inline void putU32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    storeLittle(b, at, v, 4);
}

inline void appendLittle(std::vector<std::uint8_t>& out, std::uint64_t v, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The offset never passes the size, which keeps the subtraction in remaining() from wrapping.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t offset() const { return m_offset; }
    std::size_t remaining() const { return m_bytes.size() - m_offset; }
    std::size_t size() const { return m_bytes.size(); }
    bool ok() const { return m_ok; }

    bool skip(std::size_t count) {
        if (!need(count)) return false;
        m_offset += count;
        return true;
    }
    bool seek(std::size_t offset) {
        // Seeking to exactly the end is allowed and leaves nothing remaining. A successful seek
        // does not clear an earlier failure.
        if (offset > m_bytes.size()) return fail();
        m_offset = offset;
        return true;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    // The next `count` bytes, or an empty span when they are not all there.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        // A count of 0 also gives an empty span but succeeds, so ok() tells the two apart.
        if (!need(count)) return {};
        auto out = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return out;
    }

private:
    bool fail() {
        m_ok = false;
        return false;
    }
    bool need(std::size_t count) { return count <= remaining() ? true : fail(); }
    std::uint64_t little(std::size_t count) {
        // A failed read consumes nothing, so a shorter one may still succeed: with 3 bytes left,
        // u32() gives 0 and a following u16() returns real data while ok() stays false.
        if (!need(count)) return 0;
        const std::uint64_t v = loadLittle(m_bytes, m_offset, count);
        m_offset += count;
        return v;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
    bool m_ok = true;
};

}  // namespace wcvt
