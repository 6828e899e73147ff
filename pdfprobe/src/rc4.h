#pragma once
// RC4 stream cipher, as the standard security handler uses it. Encryption and decryption are the
// same operation.
#include <array>
#include <cstdint>
#include <span>

namespace pdfprobe {

class Rc4 {
public:
    // The key is 1 to 256 bytes.
    explicit Rc4(std::span<const std::uint8_t> key);
    void apply(std::span<std::uint8_t> data);

private:
    std::array<std::uint8_t, 256> m_state;
    std::uint8_t m_i = 0;
    std::uint8_t m_j = 0;
};

}  // namespace pdfprobe
