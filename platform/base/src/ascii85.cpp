/*
 * Turns bytes into ASCII85 text: add collects them in m_group, and group writes each full four as
 * five digits or a single z. finish must follow the last add, or one to three held bytes stay
 * unwritten.
 */
#include "platform/base/ascii85.h"

namespace platform {

namespace {
constexpr std::size_t kLineLength = 75;
constexpr char kZeroDigit = '!';
}  // namespace

void Ascii85Encoder::add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        m_group[m_held++] = byte;
        if (m_held == 4) group(4);
    }
}

void Ascii85Encoder::finish() {
    if (m_held > 0) group(m_held);
    m_column = 0;
}

void Ascii85Encoder::group(std::size_t bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | (i < bytes ? m_group[i] : 0u);
    m_held = 0;
    if (bytes == 4 && value == 0) {
        m_out += 'z';
        ++m_column;
    } else {
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>(kZeroDigit + value % 85);
            value /= 85;
        }
        // A short group gives one digit more than it has bytes: 0x41 alone is padded to 0x41000000
        // and written as "5l".
        m_out.append(digits, bytes + 1);
        m_column += bytes + 1;
    }
    // Breaks fall only between groups, so a line can reach 79 characters (74 and a group of five).
    if (m_column >= kLineLength) {
        m_out += '\n';
        m_column = 0;
    }
}

}  // namespace platform
