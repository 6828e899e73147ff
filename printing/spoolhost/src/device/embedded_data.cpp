#include "device/embedded_data.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/ascii85.h"

namespace spoolhost {

namespace {

bool isDigit(BYTE c) { return c >= '0' && c <= '9'; }

}  // namespace

void encodeAscii85InPlace(BYTE* buffer, std::size_t length, std::size_t capacity) {
    if (buffer == nullptr || capacity == 0) return;
    if (capacity * 4 < length * 5) {
        buffer[0] = 0;
        return;
    }
    std::string text;
    text.reserve(length + length / 4 + length / 60 + 8);
    platform::Ascii85Encoder encoder(text);
    encoder.add({buffer, length});
    encoder.finish();
    // The caller's room for line feeds and the terminator is not trusted.
    if (text.size() + 1 > capacity) {
        buffer[0] = 0;
        return;
    }
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
}

void encodeHexInPlace(BYTE* buffer, std::size_t digits) {
    if (buffer == nullptr) return;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::size_t bytes = digits / 2;
    // From the end, so that no byte is overwritten before it is read.
    for (std::size_t i = bytes; i-- > 0;) {
        const BYTE value = buffer[i];
        buffer[2 * i] = static_cast<BYTE>(kHex[value >> 4]);
        buffer[2 * i + 1] = static_cast<BYTE>(kHex[value & 0x0F]);
    }
    buffer[2 * bytes] = 0;
}

std::size_t decodePrinterDataText(std::span<const BYTE> text, std::size_t* position,
                                  std::span<BYTE> piece) {
    if (position == nullptr) return 0;
    std::size_t at = *position, written = 0;
    while (at < text.size() && written < piece.size()) {
        const BYTE c = text[at++];
        if (c != '<') {
            piece[written++] = c;
            continue;
        }
        if (at >= text.size()) break;  // a "<" at the very end escapes nothing
        if (!isDigit(text[at])) {
            piece[written++] = text[at++];
            continue;
        }
        std::uint32_t value = 0;
        bool small = true;
        while (at < text.size() && isDigit(text[at])) {
            value = value * 10 + (text[at++] - '0');
            if (value > 255) small = false;
            value = std::min<std::uint32_t>(value, 1000);  // no overflow on long digit runs
        }
        if (at < text.size()) ++at;  // the closing character, whatever it is
        if (small) piece[written++] = static_cast<BYTE>(value);
    }
    *position = at;
    return written;
}

}  // namespace spoolhost
