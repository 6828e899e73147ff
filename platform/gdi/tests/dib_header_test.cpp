// The one reader of DIB headers: every form it takes, and every header that would lead a reader
// of the colour table or the rows out of the bytes it was given; and the one expander of
// run-length compressed rows.
#include "platform/gdi/dib_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/dib_rle.h"
#include "testing/byte_builder.h"

namespace {

using platform::gdi::DibHeader;
using platform::gdi::readDibHeader;
using testing_support::ByteBuilder;

// The defaults describe a header that lacks nothing but its table: 3 by 2 pixels, with rows stored
// bottom first because the height is positive. A case names just the fields it changes, so
// whatever it leaves unsaid comes from here.
struct Info {
    std::uint32_t size = 40;
    std::int32_t width = 3;
    std::int32_t height = 2;
    std::uint16_t bits = 8;
    std::uint32_t compression = BI_RGB;
    std::uint32_t colours_used = 0;
    // Kept apart from colours_used so that a case can declare a table of one length and supply
    // another.
    std::size_t table_bytes = 0;  // bytes after the header (masks and table)
};

// Writes the 40 bytes of a full header whatever i.size claims. A smaller size changes the first
// field alone, so a test that wants fewer bytes must cut the result. The filler values wrap at a
// byte: k = 255 gives 0.
std::vector<std::uint8_t> infoBytes(const Info& i) {
    ByteBuilder b;
    b.u32(i.size).i32(i.width).i32(i.height).u16(1).u16(i.bits).u32(i.compression).u32(0);
    b.i32(2835).i32(-1).u32(i.colours_used).u32(0);
    // The condition keeps the unsigned subtraction from wrapping: a size of 20 would otherwise ask
    // for nearly 4 GB of fill.
    if (i.size > 40) b.fill(i.size - 40);
    // Byte k of what follows is k + 1: entries and masks are told apart by their values.
    for (std::size_t k = 0; k < i.table_bytes; ++k) b.u8(static_cast<std::uint8_t>(k + 1));
    return b.data();
}

TEST(DibHeader, ReadsEachFormAndPlacesItsTableAndRows) {
    // The stride is a row rounded up to four bytes: 3 pixels of 24 bits take 9 bytes and give 12,
    // and 65535 such pixels take 196605 and give 196608.
    struct Want {
        std::int32_t height;
        bool top_down;
        std::uint32_t table_offset;
        std::size_t entries;
        std::size_t stride;
    };
    struct Case {
        const char* name;
        Info info;
        UINT usage;
        Want want;
    };
    // At 8 bits or fewer, a count of zero means as many entries as a pixel can reach, 256 at 8
    // bits, and a larger count is cut to that, so 9 becomes 2 at 1 bit. The three masks follow a
    // 40-byte header and push the table to 52, but lie inside a 108-byte one.
    const Case cases[] = {
        {"8 bits, full table", {.table_bytes = 1024}, DIB_RGB_COLORS, {2, false, 40, 256, 4}},
        {"4 bits, colours used",
         {.bits = 4, .colours_used = 3, .table_bytes = 12},
         DIB_RGB_COLORS,
         {2, false, 40, 3, 4}},
        {"more colours used than pixels reach",
         {.bits = 1, .colours_used = 9, .table_bytes = 8},
         DIB_RGB_COLORS,
         {2, false, 40, 2, 4}},
        {"palette indices", {.bits = 4, .table_bytes = 32}, DIB_PAL_COLORS, {2, false, 40, 16, 4}},
        {"top-down 24 bits, no table",
         {.height = -5, .bits = 24},
         DIB_RGB_COLORS,
         {5, true, 40, 0, 12}},
        {"24 bits with colours used",
         {.bits = 24, .colours_used = 2, .table_bytes = 8},
         DIB_RGB_COLORS,
         {2, false, 40, 2, 12}},
        {"bit fields behind a plain header",
         {.bits = 16, .compression = BI_BITFIELDS, .table_bytes = 12},
         DIB_RGB_COLORS,
         {2, false, 52, 0, 8}},
        {"bit fields inside a longer header",
         {.size = 108, .bits = 32, .compression = BI_BITFIELDS},
         DIB_RGB_COLORS,
         {2, false, 108, 0, 12}},
        {"largest side",
         {.width = 0xFFFF, .height = -0xFFFF, .bits = 24},
         DIB_RGB_COLORS,
         {0xFFFF, true, 40, 0, 196608}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = infoBytes(c.info);
        const auto h = readDibHeader(bytes, c.usage);
        // An assertion rather than an expectation, because the lines below dereference h.
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->height, c.want.height);
        EXPECT_EQ(h->top_down, c.want.top_down);
        EXPECT_EQ(h->table_offset, c.want.table_offset);
        EXPECT_EQ(h->tableEntries(), c.want.entries);
        EXPECT_EQ(h->stride(), c.want.stride);
        // The case table does not give entry_bytes, so this sum pins it down: 256 colours of 4
        // bytes put the rows at 40 + 1024 = 1064, and 16 palette indices of 2 bytes put them at 40
        // + 32 = 72.
        EXPECT_EQ(h->bitsOffset(), c.want.table_offset + c.want.entries * h->entry_bytes);
        EXPECT_LE(h->bitsOffset(), bytes.size());
        // The pointer form reads the same from a block that holds what the header declares.
        const auto from_pointer =
            readDibHeader(reinterpret_cast<const BITMAPINFO*>(bytes.data()), c.usage);
        ASSERT_TRUE(from_pointer.has_value());
        EXPECT_EQ(from_pointer->bitsOffset(), h->bitsOffset());
    }
}

TEST(DibHeader, TablesGiveTheirColoursAndBlackPastTheirEnd) {
    // The single entry is the bytes 1, 2, 3, 4. A 1-bit pixel can still hold index 1, which lies
    // past the table's end.
    const auto rgb = infoBytes({.bits = 1, .colours_used = 1, .table_bytes = 4});
    const auto h = readDibHeader(rgb, DIB_RGB_COLORS);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->colour(0), RGB(3, 2, 1));  // stored blue, green, red
    EXPECT_EQ(h->colour(1), RGB(0, 0, 0));
    // The same four bytes now hold two 16-bit indices, low byte first: 0x0201 and 0x0403.
    const auto index_bytes = infoBytes({.bits = 1, .table_bytes = 4});
    const auto indices = readDibHeader(index_bytes, DIB_PAL_COLORS);
    ASSERT_TRUE(indices.has_value());
    EXPECT_EQ(indices->paletteIndex(1), 0x0403);
    EXPECT_EQ(indices->colour(1), PALETTEINDEX(0x0403));
    // The old core header: 16-bit sides, RGB triples.
    ByteBuilder core;
    // Size 12, width 2, height -3, one plane, 1 bit, then two entries of three bytes. The rows
    // therefore start at 12 + 2 * 3 = 18.
    core.u32(12).u16(2).i16(-3).u16(1).u16(1).u8(10).u8(20).u8(30).u8(40).u8(50).u8(60);
    const auto c = readDibHeader(core.data(), DIB_RGB_COLORS);
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->core);
    EXPECT_EQ(c->height, 3);
    EXPECT_TRUE(c->top_down);
    EXPECT_EQ(c->colour(1), RGB(60, 50, 40));
    EXPECT_EQ(c->bitsOffset(), 18u);
    // Behind a BITMAPINFO pointer the core header is not taken.
    EXPECT_FALSE(
        readDibHeader(reinterpret_cast<const BITMAPINFO*>(core.data().data()), DIB_RGB_COLORS));
}

TEST(DibHeader, RefusesWhatWouldLeadOutOfTheBytes) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    // The cases about sides and header sizes use 24 bits, which needs no table, so a missing table
    // cannot be what refuses them. The limits sit one step past accepted values: 11 table bytes
    // where 3 * 4 = 12 are needed, and a width of 0x10000 where 0xFFFF is read. A count of 1 << 30
    // entries takes 2^32 bytes, which 32-bit arithmetic would wrap to 0, and INT32_MIN has no
    // positive counterpart to flip to.
    const Case cases[] = {
        {"no size", {40, 0}},
        {"header cut short", cut(infoBytes({.bits = 24}), 39)},
        {"header size past the bytes", cut(infoBytes({.size = 44, .bits = 24}), 40)},
        {"header longer than any", infoBytes({.size = 2000, .bits = 24})},
        {"header between the core and the full one", cut(infoBytes({.size = 20, .bits = 24}), 40)},
        {"table cut short", infoBytes({.bits = 8, .colours_used = 3, .table_bytes = 11})},
        {"deep pixels' table cut short", infoBytes({.bits = 24, .colours_used = 1u << 30})},
        {"masks cut short",
         infoBytes({.bits = 16, .compression = BI_BITFIELDS, .table_bytes = 11})},
        {"zero width", infoBytes({.width = 0, .bits = 24})},
        {"negative width", infoBytes({.width = -4, .bits = 24})},
        {"width past the largest", infoBytes({.width = 0x10000, .bits = 24})},
        {"zero height", infoBytes({.height = 0, .bits = 24})},
        {"lowest height", infoBytes({.height = INT32_MIN, .bits = 24})},
        {"height past the largest", infoBytes({.height = -0x10000, .bits = 24})},
        {"bit count", infoBytes({.bits = 2, .table_bytes = 16})},
        {"no bit count", infoBytes({.bits = 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readDibHeader(c.bytes, DIB_RGB_COLORS).has_value());
    }
    EXPECT_FALSE(readDibHeader(static_cast<const BITMAPINFO*>(nullptr), DIB_RGB_COLORS));
    // The pointer form is given no length, so the size field has to be refused on its own value.
    // Byte 3 is the high byte of that field and turns 40 into 0x7F000028.
    auto lying = infoBytes({.bits = 8});
    lying[3] = 0x7F;  // a header size of 2 GB
    EXPECT_FALSE(readDibHeader(reinterpret_cast<const BITMAPINFO*>(lying.data()), DIB_RGB_COLORS));
}

// Each stream expanded into a grid of its indices, the bottom row first as the stream counts
// rows, '.' where no run reached: runs, literal runs (padded to whole words), row ends, moves
// and the end mark, each bounded by the bitmap's size.
TEST(DibRle, ExpandsRunsLiteralsRowEndsAndMovesWithinTheBitmap) {
    struct Case {
        const char* name;
        int bits;
        std::uint32_t width, height;
        std::vector<std::uint8_t> stream;
        bool whole;
        std::vector<std::string> rows;
    };
    // The first stream reads as three 1s, one 2, row end, a literal 5 6 7 with one byte of
    // padding, row end, a move one right, two 9s and the end mark; the last 9, 9 is not read. A
    // stream that stops between codes still counts as whole, while one that stops inside a
    // literal, its padding or a move does not.
    const Case cases[] = {
        {"RLE8",
         8,
         4,
         3,
         {3, 1, 1, 2, 0, 0, 0, 3, 5, 6, 7, 0, 0, 0, 0, 2, 1, 0, 2, 9, 0, 1, 9, 9},
         true,
         {"1112", "567.", ".99."}},
        {"RLE4, a run's nibbles in turn, a literal's high one first",
         4,
         5,
         2,
         {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1},
         true,
         {"12121", "ABC.."}},
        {"RLE4 literal of an odd byte count, padded",
         4,
         4,
         2,
         {0, 4, 0x12, 0x34, 0, 0, 0, 5, 0x56, 0x78, 0x90, 0, 0, 1},
         true,
         {"1234", "5678"}},
        {"runs and literals past the row's end are cut there",
         8,
         2,
         2,
         {5, 7, 3, 4, 0, 0, 0, 3, 8, 9, 1, 0},
         true,
         {"77", "89"}},
        {"a move past the right and the top ends the rows",
         8,
         3,
         3,
         {0, 2, 250, 0, 1, 5, 0, 0, 1, 4, 0, 2, 0, 200, 1, 6},
         true,
         {"...", "4..", "..."}},
        {"no end mark", 8, 3, 2, {2, 3}, true, {"33.", "..."}},
        {"a literal run cut short", 8, 4, 1, {0, 4, 1, 2}, false, {"...."}},
        {"a literal's padding missing", 8, 4, 1, {0, 3, 1, 2, 3}, false, {"123."}},
        {"a move cut short", 8, 4, 1, {1, 5, 0, 2, 1}, false, {"5..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows(c.height, std::string(c.width, '.'));
        const bool whole =
            platform::gdi::expandDibRle(c.stream, c.bits, c.width, c.height,
                                        [&](std::uint32_t x, std::uint32_t y, std::uint8_t index) {
                                            // A failed assertion leaves just this callback, which
                                            // is enough to keep the write below inside the grid.
                                            ASSERT_LT(x, c.width);
                                            ASSERT_LT(y, c.height);
                                            EXPECT_EQ(rows[y][x], '.') << "a pixel given twice";
                                            rows[y][x] = "0123456789ABCDEF"[index & 0xF];
                                        });
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(rows, c.rows);
    }
}

}  // namespace
