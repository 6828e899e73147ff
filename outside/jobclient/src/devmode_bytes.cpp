/*
 * Encodes field values into a zero-filled buffer of fixed size, storing each at its own byte
 * offset. The helpers do no bounds checks, so every offset must leave room for its value within
 * kDevModeSize.
 */
#include "jobclient/devmode_bytes.h"

#include <algorithm>
#include <cstring>

namespace jobclient {
namespace {

// Low byte first: 0x0401 is stored as 01 04.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies at most 31 bytes, so a longer name is cut. The terminating zero is not written here but
// comes from the zeroed buffer.
void putName(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text) {
    std::memcpy(out.data() + at, text.data(), std::min<std::size_t>(text.size(), 31));
}

}  // namespace

std::vector<std::uint8_t> devModeBytes(const DevModeValues& values) {
    // Offsets not set below, such as 34 and 58, keep this zero.
    std::vector<std::uint8_t> out(kDevModeSize, 0);
    putName(out, 0, values.device_name);  // dmDeviceName
    put16(out, 32, values.spec_version);  // dmSpecVersion
    put16(out, 36, kDevModeSize);         // dmSize
    put16(out, 38, 0);                    // dmDriverExtra
    put32(out, 40, values.fields);        // dmFields
    // The casts of signed fields keep the bit pattern: -1 is stored as FF FF.
    put16(out, 44, static_cast<std::uint16_t>(values.orientation));
    put16(out, 46, static_cast<std::uint16_t>(values.paper_size));
    put16(out, 48, static_cast<std::uint16_t>(values.paper_length));
    put16(out, 50, static_cast<std::uint16_t>(values.paper_width));
    put16(out, 52, 100);  // dmScale
    put16(out, 54, static_cast<std::uint16_t>(values.copies));
    put16(out, 56, static_cast<std::uint16_t>(values.default_source));
    put16(out, 60, static_cast<std::uint16_t>(values.color));
    putName(out, 70, values.form_name);  // dmFormName
    return out;
}

}  // namespace jobclient
