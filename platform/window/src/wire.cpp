/*
 * Frames are written and read field by field at fixed offsets, so neither struct padding nor the
 * host's byte order reaches the wire. encodeFrame and decodeFrame must agree on each offset, and
 * storeFrameTarget patches one field of bytes already encoded.
 */
#include "wire.h"

#include "platform/base/errors.h"

namespace platform::window {
namespace {

constexpr std::uint32_t kMagic = 0x4D574C46;  // "FLWM" in little-endian order
constexpr std::uint16_t kVersion = 1;

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Each byte is widened before the shift, since shifting an int by 32 or more is undefined. The
// caller checks that the bytes exist.
std::uint64_t get(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

Unexpected<DWORD> invalid() { return Unexpected<DWORD>{ERROR_INVALID_DATA}; }

}  // namespace

std::vector<std::uint8_t> encodeFrame(const Frame& frame) {
    std::vector<std::uint8_t> out;
    out.reserve(kFrameHeaderSize + frame.data.size());
    put(out, kMagic, 4);
    put(out, kVersion, 2);
    put(out, static_cast<std::uint16_t>(frame.kind), 2);
    const bool send = frame.kind == FrameKind::Send;
    put(out, frame.target, 4);
    put(out, frame.message, 4);
    // A send's own status is not written, and a title on any other kind is dropped.
    put(out, send ? frame.title.size() : frame.status, 4);
    // With 10 data bytes and a 5-byte title, the status slot holds 5 and this length 15.
    put(out, frame.data.size() + (send ? frame.title.size() : 0), 4);
    put(out, frame.wparam, 8);
    put(out, static_cast<std::uint64_t>(frame.lparam), 8);
    put(out, frame.data_word, 8);
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    if (send) out.insert(out.end(), frame.title.begin(), frame.title.end());
    return out;
}

void storeFrameTarget(std::span<std::uint8_t> bytes, std::uint32_t target) {
    for (int i = 0; i < 4; ++i)
        bytes[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(target >> (8 * i));
}

Expected<Frame, DWORD> decodeFrame(const std::uint8_t* bytes, std::size_t size) {
    if (size < kFrameHeaderSize) return invalid();
    if (get(bytes, 4) != kMagic || get(bytes + 4, 2) != kVersion) return invalid();
    const auto kind = static_cast<std::uint16_t>(get(bytes + 6, 2));
    // Checked before the cast to FrameKind; this relies on the kinds being contiguous.
    if (kind < static_cast<std::uint16_t>(FrameKind::Post) ||
        kind > static_cast<std::uint16_t>(FrameKind::Reply))
        return invalid();
    const std::uint64_t length = get(bytes + 20, 4);
    // For a send the limit covers data and title together.
    if (length > kMaxFrameData || length != size - kFrameHeaderSize) return invalid();
    Frame frame;
    frame.kind = static_cast<FrameKind>(kind);
    frame.target = static_cast<std::uint32_t>(get(bytes + 8, 4));
    frame.message = static_cast<std::uint32_t>(get(bytes + 12, 4));
    frame.status = static_cast<std::uint32_t>(get(bytes + 16, 4));
    frame.wparam = get(bytes + 24, 8);
    frame.lparam = static_cast<std::int64_t>(get(bytes + 32, 8));
    frame.data_word = get(bytes + 40, 8);
    const std::uint8_t* data = bytes + kFrameHeaderSize;
    if (frame.kind == FrameKind::Send) {
        // Must precede the subtraction, which is unsigned and would wrap. Length 15 and status 5
        // put the title at 10.
        if (frame.status > length) return invalid();
        const std::size_t title_at = length - frame.status;
        frame.title.assign(data + title_at, data + length);
        frame.data.assign(data, data + title_at);
        // The slot held a length, which must not be taken for an error code.
        frame.status = 0;
    } else {
        frame.data.assign(data, data + length);
    }
    return frame;
}

}  // namespace platform::window
