#include "platform/base/ascii85.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::string whole(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    platform::Ascii85Encoder encoder(out);
    encoder.add(bytes);
    encoder.finish();
    return out;
}

TEST(Ascii85Encoder, KnownTexts) {
    const std::vector<std::uint8_t> man = {'M', 'a', 'n', ' '};
    EXPECT_EQ(whole(man), "9jqo^");
    EXPECT_EQ(whole({0, 0, 0, 0, 0}), "z!!");
    EXPECT_EQ(whole({'M', 'a'}), "9jn");
}

// Bytes handed over in pieces, the text taken away after each, give the text of the whole: the
// groups and the lines run on across the pieces. A failure names the bytes and the pieces.
TEST(Ascii85Encoder, PiecesGiveTheTextOfTheWhole) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::uint8_t> bytes(random() % 2000);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
        std::string out, taken, cuts;
        platform::Ascii85Encoder encoder(out);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t n = std::min<std::size_t>(1 + random() % 37, bytes.size() - at);
            encoder.add({bytes.data() + at, n});
            taken += out;
            out.clear();
            cuts += std::to_string(n) + " ";
            at += n;
        }
        encoder.finish();
        taken += out;
        if (taken == whole(bytes)) continue;
        std::string hex;
        for (const std::uint8_t b : bytes)
            hex += "0123456789ABCDEF"[b >> 4], hex += "0123456789ABCDEF"[b & 15];
        ADD_FAILURE() << "bytes " << hex << " in pieces of " << cuts;
    }
}

}  // namespace
