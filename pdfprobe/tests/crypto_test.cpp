// MD5 against the RFC 1321 test suite, RC4 against RFC 6229 key stream vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "md5.h"
#include "rc4.h"

namespace pdfprobe {
namespace {

// Two lowercase digits for each byte, high half first. Leading zeros stay, so 0x0f gives "0f" and
// a 16-byte digest has 32 characters, as in the expected strings.
std::string hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The span only views the text and copies nothing. A temporary such as the substr() below lives
// just to the end of its full expression, so the callee must use the bytes within that call.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Md5, MatchesRfc1321TestSuite) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(hex(Md5::digest(bytesOf(input))), digest);
        // Fed in uneven pieces, the digest is the same.
        Md5 pieces;
        // 7 does not divide MD5's 64-byte block, so pieces straddle a block edge: with the
        // 80-character input, the piece at 63 covers bytes 63 to 69. For the empty input the loop
        // does not run, and finish() must work without an update().
        for (std::size_t at = 0; at < input.size(); at += 7)
            pieces.update(bytesOf(input.substr(at, 7)));
        EXPECT_EQ(hex(pieces.finish()), digest);
    }
}

TEST(Rc4, MatchesRfc6229KeyStreams) {
    struct Case {
        std::vector<std::uint8_t> key;
        std::size_t offset;
        const char* stream;
    };
    const std::vector<std::uint8_t> key40 = {1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> key56 = {1, 2, 3, 4, 5, 6, 7};
    const std::vector<std::uint8_t> key128 = {1, 2,  3,  4,  5,  6,  7,  8,
                                              9, 10, 11, 12, 13, 14, 15, 16};
    // Offsets count bytes of key stream. At 256, RC4's counter has been once round its 256-entry
    // state.
    const Case cases[] = {
        {key40, 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {key40, 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {key40, 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {key56, 0, "293f02d47f37c9b633f2af5285feb46b"},
        {key128, 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {key128, 240, "065902e4b620f6cc36c8589f66432f2b"},
        {key128, 256, "d39d566bc6bce3010768151549f3873f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key.size() << " byte key at " << c.offset);
        // RC4 XORs its key stream onto the data, so zeros turn into the stream itself. The buffer
        // starts at stream byte 0 and ends 16 bytes past the offset: 272 bytes for offset 256.
        std::vector<std::uint8_t> zeros(c.offset + 16, 0);
        Rc4(c.key).apply(zeros);
        EXPECT_EQ(hex(std::span(zeros).subspan(c.offset)), c.stream);
    }
}

}  // namespace
}  // namespace pdfprobe
