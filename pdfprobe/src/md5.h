#pragma once
// MD5 message digest (RFC 1321), as the standard security handler uses it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pdfprobe {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
public:
    Md5();
    void update(std::span<const std::uint8_t> bytes);
    Md5Digest finish();

    static Md5Digest digest(std::span<const std::uint8_t> bytes);

private:
    void block(const std::uint8_t* data);

    std::array<std::uint32_t, 4> m_state;
    std::array<std::uint8_t, 64> m_buffer{};
    std::uint64_t m_length = 0;  // bytes hashed so far
};

}  // namespace pdfprobe
