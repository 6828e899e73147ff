#pragma once
// Bounds-checked little-endian reading and writing of byte-exact records (stored values, file
// and wire records). A read past the end fails, consumes nothing and leaves the reader failed;
// callers test the returned flag or ok().
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t offset() const { return m_offset; }
    std::size_t remaining() const { return m_bytes.size() - m_offset; }
    bool ok() const { return m_ok; }

    bool u32(std::uint32_t& out) {
        if (!need(4)) return false;
        out = 0;
        for (std::size_t i = 0; i < 4; ++i)
            out |= static_cast<std::uint32_t>(m_bytes[m_offset + i]) << (8 * i);
        m_offset += 4;
        return true;
    }
    bool i32(std::int32_t& out) {
        std::uint32_t v = 0;
        if (!u32(v)) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    // Copies exactly out.size() bytes.
    bool bytes(std::span<std::uint8_t> out) {
        if (!need(out.size())) return false;
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = m_bytes[m_offset + i];
        m_offset += out.size();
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
        m_ok = false;
        return false;
    }

private:
    bool need(std::size_t count) {
        if (count <= remaining()) return true;
        m_ok = false;
        return false;
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset = 0;
    bool m_ok = true;
};

class ByteWriter {
public:
    ByteWriter& u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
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
