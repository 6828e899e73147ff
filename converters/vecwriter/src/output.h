#pragma once
// Writes SRV2 bytes through the host's stream services. The first failure code sticks: later
// writes do nothing, and the record handler returns it.
#include <cstdint>
#include <span>

#include "fixmath/fix.h"
#include "wcvt/contract.h"

namespace vecwriter {

class Srv2Output {
public:
    Srv2Output(const WcvtHostServices& services, WcvtStream stream)
        : m_services(services), m_stream(stream) {}

    WcvtCode code() const { return m_code; }
    void fail(WcvtCode code) {
        if (m_code == kWcvtOk) m_code = code;
    }

    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);  // low word first
    void bytes(std::span<const std::uint8_t> b);

    // Sizes: one byte below 255, FF and a word up to 0x7FFF, else FF, high word | 0x8000, low word.
    void SRV2WriteVarSize(std::uint32_t v);
    // A five-byte size to be patched later; returns where it starts.
    std::uint32_t openSize();
    void patchSize(std::uint32_t at, std::uint32_t value);
    void patchByte(std::uint32_t at, std::uint8_t value);
    void patchBytes(std::uint32_t at, std::span<const std::uint8_t> bytes);

    std::uint32_t tell();
    void seek(std::uint32_t position);

private:
    void wideSize(std::uint32_t v);

    const WcvtHostServices& m_services;
    WcvtStream m_stream;
    WcvtCode m_code = kWcvtOk;
};

// The SRV2 placeholder of a size not yet known.
inline constexpr std::uint32_t kOpenSize = 0x8001;

}  // namespace vecwriter
