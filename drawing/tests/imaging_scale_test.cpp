// Nearest-pixel scaling.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drawkit/bitmap.h"
#include "imaging/scale.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Map = std::vector<std::uint32_t>;

TEST(Scale, ByteRowsGoldenValues) {
    const Bytes four{10, 20, 30, 40};
    Bytes eight(8);
    dkBitmapScale(DKBMF_PAL8, 4, 1, 8, 1, 0, 0, four.data(), eight.data());
    EXPECT_EQ(eight, (Bytes{10, 10, 20, 20, 30, 30, 40, 40}));
    const Bytes src{0, 1, 2, 3, 4, 5, 6, 7};
    Bytes half(4);
    dkBitmapScale(DKBMF_GRAY8, 8, 1, 4, 1, 0, 0, src.data(), half.data());
    // Halving does not simply take every second byte: the picks spread from the first source pixel
    // to the last, 0 and 7.
    EXPECT_EQ(half, (Bytes{0, 2, 5, 7}));
}

TEST(Scale, MapsCoverTheDestinationInOrder) {
    for (std::uint32_t src = 1; src <= 40; ++src) {
        for (std::uint32_t dst = 1; dst <= 90; ++dst) {
            SCOPED_TRACE(testing::Message() << src << " -> " << dst);
            for (const Map& map :
                 {accumulatorMap(src, dst), byteColumnMap(src, dst), byteRowMap(src, dst)}) {
                ASSERT_EQ(map.size(), dst);
                // The maps may repeat or skip source pixels but not go backwards, so checking the
                // last entry against src bounds the whole map.
                for (std::size_t i = 1; i < map.size(); ++i) ASSERT_LE(map[i - 1], map[i]);
                ASSERT_LT(map.back(), src);
                if (dst >= src) {
                    // Enlarging uses every source pixel.
                    ASSERT_EQ(map.front(), 0u);
                    ASSERT_EQ(map.back(), src - 1);
                }
            }
            const Map columns = byteColumnMap(src, dst);
            // When shrinking to half or less, the byte column map must still end on the last
            // source pixel; a single column is exempt.
            if (2 * dst <= src && dst > 1) {
                EXPECT_EQ(columns.back(), src - 1);
            }
        }
    }
}

TEST(Scale, BottomUpAndOffsetDestinations) {
    // Two 24-bit rows, doubled into a bottom-up destination of 4 rows.
    const Bytes src{1, 2, 3, 4, 5, 6};
    Bytes dst(4 * 6, 0);
    // The stride parameter is unsigned, so -6 is passed through a cast. The pointer addresses the
    // last row in memory, 3 * 6 = 18, where the top output row goes.
    dkBitmapScale(DKBMF_RGB24, 1, 2, 2, 4, 0, static_cast<DKULONG>(-6), src.data(),
                  dst.data() + 18);
    EXPECT_EQ(dst, (Bytes{4, 5, 6, 4, 5, 6, 4, 5, 6, 4, 5, 6, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));

    // 1-bit pixels written 3 pixels into a row keep the bits around them.
    const Bytes one{0xA0};  // pixels 1, 0, 1
    Bytes row{0xFF, 0xFF};
    dkBitmapScale(DKBMF_PAL1, 3, 1, 6, 1, 3, 2, one.data(), row.data());
    // Doubling 101 gives 110011 at bits 3 to 8: five bits complete the first byte, 111 11001 =
    // 0xF9, and the sixth opens the second.
    EXPECT_EQ(row, (Bytes{0xF9, 0xFF}));  // 111 110011 1111111

    // Zero sizes and a stride that does not cover the row write nothing.
    Bytes untouched(8, 0x55);
    dkBitmapScale(DKBMF_PAL8, 4, 1, 0, 1, 0, 0, src.data(), untouched.data());
    // Eight output bytes per row cannot fit a stride of 4.
    dkBitmapScale(DKBMF_PAL8, 4, 2, 8, 2, 0, 4, src.data(), untouched.data());
    EXPECT_EQ(untouched, Bytes(8, 0x55));
}

}  // namespace
}  // namespace drawkit::imaging
