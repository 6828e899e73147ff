/*
 * Computes MD5 digests of a message given whole or in pieces. update gathers bytes into groups of
 * 64 and passes each to block, which mixes it into the four state words; finish pads through the
 * same update and writes the words out. The fill of m_buffer is not stored but follows from
 * m_length modulo 64. An object serves one message, since finish leaves the padding in the state
 * and nothing resets it.
 */
#include "md5.h"

#include <algorithm>
#include <cstring>

namespace pdfprobe {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// One rotation per step, in four rows of sixteen that match the four branches in block.
constexpr int kShift[64] = {
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21,
};

std::uint32_t rotateLeft(std::uint32_t value, int count) {
    // Both shifts need a count from 1 to 31, as shifting 32 bits by 32 is undefined; kShift stays
    // within 4 to 23.
    return (value << count) | (value >> (32 - count));
}

}  // namespace

Md5::Md5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::block(const std::uint8_t* data) {
    // Words are built low byte first by shifting, so the result does not depend on the machine's
    // byte order or on the alignment of data.
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = std::uint32_t(data[i * 4]) | std::uint32_t(data[i * 4 + 1]) << 8 |
                   std::uint32_t(data[i * 4 + 2]) << 16 | std::uint32_t(data[i * 4 + 3]) << 24;
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all sixteen words in its own order; here steps 16, 17 and 18 take
            // words 1, 6 and 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        const std::uint32_t next = b + rotateLeft(a + f + kSine[i] + words[g], kShift[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The old state is added back to the mixed words, so each block's result depends on all blocks
    // before it.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5::update(std::span<const std::uint8_t> bytes) {
    std::size_t used = static_cast<std::size_t>(m_length % 64);
    m_length += bytes.size();
    std::size_t at = 0;
    if (used > 0) {
        const std::size_t take = std::min(bytes.size(), 64 - used);
        std::memcpy(m_buffer.data() + used, bytes.data(), take);
        at = take;
        used += take;
        // The block is still short, so the bytes wait in m_buffer for the next call.
        if (used < 64) return;
        block(m_buffer.data());
    }
    // Full blocks are read straight from the input; only the remainder is buffered, from index 0,
    // as m_length % 64 will expect.
    for (; bytes.size() - at >= 64; at += 64) block(bytes.data() + at);
    if (at < bytes.size()) std::memcpy(m_buffer.data(), bytes.data() + at, bytes.size() - at);
}

Md5Digest Md5::finish() {
    // Taken before padding, because update also counts the padding bytes in m_length.
    const std::uint64_t bits = m_length * 8;
    static constexpr std::uint8_t kPadding[64] = {0x80};
    const std::size_t used = static_cast<std::size_t>(m_length % 64);
    // Pads to 8 bytes short of a block end, leaving room for the length. With 3 bytes used, 53 are
    // added to reach 56; with 60 used, 60 more reach 120, in a second block. The count is 1 to 64,
    // so the 0x80 marker is always included.
    update({kPadding, used < 56 ? 56 - used : 120 - used});
    std::uint8_t length_bytes[8];
    for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    update(length_bytes);
    Md5Digest out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = static_cast<std::uint8_t>(m_state[i] >> (8 * j));
    return out;
}

Md5Digest Md5::digest(std::span<const std::uint8_t> bytes) {
    Md5 md5;
    md5.update(bytes);
    return md5.finish();
}

}  // namespace pdfprobe
