/*
 * Hands bytes and words to the host's stream services and passes each result to fail, so calls
 * after a failure are skipped. Sizes not known in advance are written as a placeholder; the patch
 * methods note the position, seek back, overwrite and return. A patch must therefore be as long as
 * what it replaces.
 */
#include "output.h"

namespace vecwriter {

void Srv2Output::u8(std::uint8_t v) {
    if (m_code == kWcvtOk) fail(m_services.write_byte(m_stream, v));
}

void Srv2Output::u16(std::uint16_t v) {
    if (m_code == kWcvtOk) fail(m_services.write_word(m_stream, v));
}

void Srv2Output::u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v));
    u16(static_cast<std::uint16_t>(v >> 16));
}

void Srv2Output::bytes(std::span<const std::uint8_t> b) {
    if (m_code == kWcvtOk && !b.empty())
        fail(m_services.write_block(m_stream, b.data(), static_cast<std::uint32_t>(b.size())));
}

// Example: 0x12345 becomes FF, 0x8001, 0x2345. The high word's top bit marks this form, which
// leaves 31 bits for the size.
void Srv2Output::wideSize(std::uint32_t v) {
    u8(0xFF);
    u16(static_cast<std::uint16_t>((v >> 16) | 0x8000));
    u16(static_cast<std::uint16_t>(v));
}

void Srv2Output::SRV2WriteVarSize(std::uint32_t v) {
    if (v < 255) {
        u8(static_cast<std::uint8_t>(v));
    } else if (v <= 0x7FFF) {
        u8(0xFF);
        u16(static_cast<std::uint16_t>(v));
    } else {
        wideSize(v);
    }
}

std::uint32_t Srv2Output::openSize() {
    const std::uint32_t at = tell();
    wideSize(kOpenSize);
    return at;
}

void Srv2Output::patchSize(std::uint32_t at, std::uint32_t value) {
    const std::uint32_t here = tell();
    seek(at);
    wideSize(value & 0x7FFFFFFFu);
    seek(here);
}

void Srv2Output::patchByte(std::uint32_t at, std::uint8_t value) { patchBytes(at, {&value, 1}); }

void Srv2Output::patchBytes(std::uint32_t at, std::span<const std::uint8_t> b) {
    const std::uint32_t here = tell();
    seek(at);
    bytes(b);
    seek(here);
}

// Returns 0 once a failure is recorded, so check code() before relying on the position.
std::uint32_t Srv2Output::tell() {
    std::uint32_t position = 0;
    if (m_code == kWcvtOk) fail(m_services.tell(m_stream, &position, 0));
    return position;
}

void Srv2Output::seek(std::uint32_t position) {
    if (m_code == kWcvtOk) fail(m_services.seek(m_stream, position, 0));
}

}  // namespace vecwriter
