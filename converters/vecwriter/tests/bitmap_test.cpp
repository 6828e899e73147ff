/*
 * Checks the run-length packing of bitmap rows byte for byte against expected output. Rows go
 * through SRV2PackRow with a given pixel size, and repeat counts through packRepeats.
 */
#include "bitmap.h"

#include <gtest/gtest.h>

using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes pack(const Bytes& row, std::uint32_t size) {
    Bytes out;
    vecwriter::SRV2PackRow(row, size, out);
    return out;
}
Bytes repeated(std::size_t count, const Bytes& pixel) {
    Bytes row;
    for (std::size_t i = 0; i < count; ++i) row.insert(row.end(), pixel.begin(), pixel.end());
    return row;
}
}  // namespace

TEST(PackRow, RunsAndLiterals) {
    struct Case {
        const char* name;
        Bytes row;
        std::uint32_t size;
        Bytes want;
    };
    Bytes literal130;
    // Neighbouring bytes differ, so no run can form and the row must come out as literals.
    for (int i = 0; i < 130; ++i) literal130.push_back(static_cast<std::uint8_t>(i % 2 ? 1 : 2));
    // A header holds the count less one: 130 bytes split into 125 (header 124) and 5 (header 4).
    Bytes literal_want{124};
    literal_want.insert(literal_want.end(), literal130.begin(), literal130.begin() + 125);
    literal_want.push_back(4);
    literal_want.insert(literal_want.end(), literal130.begin() + 125, literal130.end());
    // A run starts with 0x80 plus its count less one, up to 125; 0xFD continues it. For 200
    // pixels, 0xFC covers 125 and 74 the other 75.
    const Case cases[] = {
        {"200 equal pixels", repeated(200, {1, 2, 3}), 3, {0xFC, 1, 2, 3, 0xFD, 74}},
        {"short run", repeated(10, {5}), 1, {0x89, 5}},
        {"zeros", repeated(300, {0, 0, 0}), 3, {0x7F, 0xFF, 0x7F, 43}},
        {"ones", repeated(6, {0xFF}), 1, {0xFF, 5}},
        {"three equal stay literal", {7, 7, 7, 8}, 1, {3, 7, 7, 7, 8}},
        {"literal then run", {1, 2, 9, 9, 9, 9}, 1, {1, 1, 2, 0x83, 9}},
        {"literal blocks of 125", literal130, 1, literal_want},
        {"run of 125", repeated(125, {3}), 1, {0xFC, 3}},
        {"run of 126", repeated(126, {3}), 1, {0xFC, 3, 0xFD, 0}},
        {"run of 125 + 256", repeated(381, {3}), 1, {0xFC, 3, 0xFD, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pack(c.row, c.size), c.want);
    }
}

// One step covers at most 256 repeats: 300 becomes 256 (0xFF) and 44 (43).
TEST(PackRow, Repeats) {
    Bytes out;
    vecwriter::packRepeats(10, out);
    EXPECT_EQ(out, (Bytes{0xFE, 9}));
    out.clear();
    vecwriter::packRepeats(300, out);
    EXPECT_EQ(out, (Bytes{0xFE, 0xFF, 0xFE, 43}));
}
