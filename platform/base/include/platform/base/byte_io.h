#pragma once
// Bounds-checked little-endian reading and writing of byte-exact records (stored values, file
// and wire records). Fields at fixed offsets: a field that does not fit reads as 0 and is not
// written. The reader walks the bytes: a read past the end fails, consumes nothing and leaves the
// reader failed; callers test the returned flag or ok().
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline std::uint64_t loadLittle(std::span<const std::uint8_t> bytes, std::size_t at,
                                std::size_t count) {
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
inline std::int32_t i32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(u32At(b, at));
}
inline std::int64_t i64At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int64_t>(loadLittle(b, at, 8));
}

// Little-endian 16-bit characters up to the first zero or the end; an odd last byte is ignored.
inline std::u16string loadText16(std::span<const std::uint8_t> bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(loadLittle(bytes, i, 2));
        if (c == 0) break;
        text += c;
    }
    return text;
}

inline void storeLittle(std::span<std::uint8_t> bytes, std::size_t at, std::uint64_t v,
                        std::size_t count) {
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

// Value reads (u8() ... i32()) answer 0 past the end; flag reads (u32(out), i32(out)) answer false
// and leave `out` alone. Both leave the reader failed.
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
        if (offset > m_bytes.size()) return fail();
        m_offset = offset;
        return true;
    }

    std::uint8_t u8() { return static_cast<std::uint8_t>(little(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(little(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(little(4)); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

    bool u32(std::uint32_t& out) {
        if (!need(4)) return false;
        out = u32();
        return true;
    }
    bool i32(std::int32_t& out) {
        if (!need(4)) return false;
        out = i32();
        return true;
    }

    // The next `count` bytes, or an empty span when they are not all there.
    std::span<const std::uint8_t> bytes(std::size_t count) {
        if (!need(count)) return {};
        auto out = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return out;
    }
    // Copies exactly out.size() bytes.
    bool bytes(std::span<std::uint8_t> out) {
        const auto in = bytes(out.size());
        if (in.size() != out.size()) return false;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = in[i];
        return true;
    }
    // The bytes up to the next zero byte, which must lie inside the input; the position moves past
    // it.
    bool zeroTerminated(std::string& out) {
        for (std::size_t i = m_offset; i < m_bytes.size(); ++i) {
            if (m_bytes[i] == 0) {
                out.assign(reinterpret_cast<const char*>(m_bytes.data() + m_offset), i - m_offset);
                m_offset = i + 1;
                return true;
            }
        }
        return fail();
    }

private:
    bool fail() {
        m_ok = false;
        return false;
    }
    bool need(std::size_t count) { return count <= remaining() ? true : fail(); }
    std::uint64_t little(std::size_t count) {
        if (!need(count)) return 0;
        const std::uint64_t v = loadLittle(m_bytes, m_offset, count);
        m_offset += count;
        return v;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
    bool m_ok = true;
};

class ByteWriter {
public:
    ByteWriter& u32(std::uint32_t v) {
        appendLittle(m_bytes, v, 4);
        return *this;
    }
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& bytes(std::span<const std::uint8_t> data) {
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }
    // The text's bytes and one zero byte.
    ByteWriter& zeroTerminated(std::string_view text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        m_bytes.push_back(0);
        return *this;
    }

    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace platform
