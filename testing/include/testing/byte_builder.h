#pragma once
// Builds binary fixtures in tests: little-endian integers, raw bytes and text, with patching of
// values (lengths, offsets) once the rest is known.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace testing_support {

class ByteBuilder {
public:
    ByteBuilder& u8(std::uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    ByteBuilder& u16(std::uint16_t v) { return little(v, 2); }
    ByteBuilder& u32(std::uint32_t v) { return little(v, 4); }
    ByteBuilder& u64(std::uint64_t v) { return little(v, 8); }
    ByteBuilder& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    ByteBuilder& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // Byte by byte: GCC 12 at -O3 takes an insert right after a one-byte push for a copy out of
    // bounds.
    ByteBuilder& text(std::string_view s) {
        for (const char c : s) m_bytes.push_back(static_cast<std::uint8_t>(c));
        return *this;
    }
    ByteBuilder& bytes(const std::vector<std::uint8_t>& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteBuilder& fill(std::size_t count, std::uint8_t value = 0) {
        m_bytes.insert(m_bytes.end(), count, value);
        return *this;
    }
    void patchU16(std::size_t at, std::uint16_t v) { patch(at, v, 2); }
    void patchU32(std::size_t at, std::uint32_t v) { patch(at, v, 4); }

    std::size_t size() const { return m_bytes.size(); }
    const std::vector<std::uint8_t>& data() const { return m_bytes; }

private:
    ByteBuilder& little(std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    void patch(std::size_t at, std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i)
            m_bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace testing_support
