#pragma once
// Little-endian fields of a payload by offset, through platform/base's codec. A field that lies
// (partly) past the payload's end reads as zero, never as bytes of an earlier record left in the
// record buffer.
#include <cstring>
#include <span>

#include "platform/base/byte_io.h"
#include "platform/base/types.h"

namespace spoolhost {

class PayloadFields {
public:
    explicit PayloadFields(std::span<const BYTE> payload) : m_payload(payload) {}

    std::size_t size() const { return m_payload.size(); }
    bool holds(std::size_t offset, std::size_t count) const {
        return offset <= m_payload.size() && count <= m_payload.size() - offset;
    }
    // Bytes past the end read as zero (platform/base's field rule).
    BYTE u8(std::size_t offset) const { return platform::u8At(m_payload, offset); }
    WORD u16(std::size_t offset) const { return platform::u16At(m_payload, offset); }
    DWORD u32(std::size_t offset) const { return platform::u32At(m_payload, offset); }
    LONG i32(std::size_t offset) const { return platform::i32At(m_payload, offset); }
    float f32(std::size_t offset) const {
        const DWORD bits = u32(offset);
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double f64(std::size_t offset) const {
        const auto bits = static_cast<ULONGLONG>(platform::i64At(m_payload, offset));
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // `count` bytes from `offset`, or an empty span when the payload does not hold them all.
    std::span<const BYTE> bytes(std::size_t offset, std::size_t count) const {
        return holds(offset, count) ? m_payload.subspan(offset, count) : std::span<const BYTE>{};
    }
    std::span<const BYTE> rest(std::size_t offset) const {
        return offset <= m_payload.size() ? m_payload.subspan(offset) : std::span<const BYTE>{};
    }

private:
    std::span<const BYTE> m_payload;
};

}  // namespace spoolhost
