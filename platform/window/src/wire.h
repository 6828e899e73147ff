#pragma once
// The datagrams that carry window messages between processes over a window's socket.
//
// Every datagram starts with a 48-byte little-endian header:
//   0 magic "FLWM"  4 version (1, 16-bit)  6 kind (16-bit)  8 target window id
//   12 message  16 status (replies: a Win32 error; sends: the length of the title condition)
//   20 data length  24 wParam (64-bit)  32 lParam / result (64-bit)  40 data word (64-bit)
// followed by exactly `data length` bytes: WM_COPYDATA's block, then a send's title condition
// (the title the window must have to be sent the message; none when its length is 0).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/expected.h"
#include "platform/base/types.h"

namespace platform::window {

enum class FrameKind : std::uint16_t {
    Post = 1,   // a posted message
    Send = 2,   // a sent message; answered by Reply on the same connection
    Reply = 3,  // status and result of a Send
};

struct Frame {
    FrameKind kind = FrameKind::Post;
    std::uint32_t target = 0;
    std::uint32_t message = 0;
    std::uint32_t status = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
    std::uint64_t data_word = 0;
    std::vector<std::uint8_t> data;
    // A send's title condition: a window with another title is not sent the message.
    std::string title;
};

inline constexpr std::size_t kFrameHeaderSize = 48;
// WM_COPYDATA blocks larger than this are refused; it keeps one datagram within the socket's
// default buffer.
inline constexpr std::size_t kMaxFrameData = 128 * 1024;

std::vector<std::uint8_t> encodeFrame(const Frame& frame);
// Readdresses an encoded frame (of kFrameHeaderSize bytes at least) to the window `target`.
void storeFrameTarget(std::span<std::uint8_t> bytes, std::uint32_t target);
// Fails (ERROR_INVALID_DATA) on a wrong magic, version, kind or length, or a title condition
// longer than the data.
Expected<Frame, DWORD> decodeFrame(const std::uint8_t* bytes, std::size_t size);

}  // namespace platform::window
