// The exported coding functions: buffer ownership and size conventions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drawkit/bitmap.h"
#include "drawkit/memory.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The in-place calls may replace the block they are given, so the input has to come from
// dkWinMemAlloc and not from a vector. The caller frees the result.
unsigned char* copyToBlock(const Bytes& bytes) {
    auto* block = static_cast<unsigned char*>(dkWinMemAlloc(static_cast<DKULONG>(bytes.size())));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

TEST(CodecExports, ByteWidthAndTranslate) {
    const struct {
        unsigned char format;
        DKULONG want;
    } cases[] = {{1, 2}, {3, 5}, {4, 9}, {8, 27}, {12, 9}, {2, 0}};
    // Nine pixels show the rounding up to whole bytes: 9 bits take 2 bytes and 36 bits take 5.
    // Format 2 is not known and gives 0.
    for (const auto& c : cases) EXPECT_EQ(dkBitmapQueryByteWidth(0, 9, c.format), c.want);

    tagWTFMPOINT corners[4] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    tagWDKBITMAP record{};
    // The record merely points at the corners, so the translation shows up in this local array.
    record.corners = corners;
    record.x = 5;
    dkBitmapTranslate(0, 0, &record);
    EXPECT_EQ(record.x, 5);
    dkBitmapTranslate(10, -5, &record);
    EXPECT_EQ(record.x, 15);
    EXPECT_EQ(record.y, -5);
    EXPECT_EQ(corners[3].x, 13);
    EXPECT_EQ(corners[3].y, -2);
}

TEST(CodecExports, LzwBuffers) {
    unsigned char buffer[4] = {};
    unsigned char* out = buffer;
    DKULONG outsize = sizeof buffer;
    // With out set, outsize is the room on entry and the length on return. Empty input still codes
    // as clear and end, two 9-bit codes, which is 18 bits or 3 bytes.
    ASSERT_EQ(dkBitmapCompressLZW1(0, buffer, 0, &outsize, &out), 0);
    EXPECT_EQ(outsize, 3u);
    out = nullptr;
    outsize = 0;
    EXPECT_EQ(dkBitmapCompressLZW1(0, buffer, 0, &outsize, &out), DKERR_NOMEMORY);
    EXPECT_EQ(out, nullptr);

    // In place: small buffers stay as they are; compressible ones are replaced.
    Bytes small(65535, 7);
    unsigned char* bits = copyToBlock(small);
    // A run of one value would compress very well, so the refusal comes from the size and not from
    // the content. The pointer is still the caller's to free.
    EXPECT_EQ(dkBitmapCompressLZW1(65535, &bits, &outsize), DKERR_TOOLARGE);
    dkWinMemFree(bits);
    Bytes big(100000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i % 13);
    bits = copyToBlock(big);
    ASSERT_EQ(dkBitmapCompressLZW1(100000, &bits, &outsize), 0);
    EXPECT_LT(outsize, 75000u);
    // The new block is exactly as long as the code. The decompression below relies on this when it
    // passes size 0.
    EXPECT_EQ(dkWinMemSize(bits), outsize);
    // Size 0: the block's own size.
    unsigned char* back = nullptr;
    ASSERT_EQ(dkStreamDecompress(0, bits, DKBMC_LZW1, 100000, &back), 0);
    EXPECT_EQ(std::memcmp(back, big.data(), big.size()), 0);
    dkWinMemFree(back);
    back = nullptr;
    EXPECT_EQ(dkStreamDecompress(0, bits, DKBMC_RLE1, 100000, &back), DKERR_BADARG);
    // A stream cut short leaves nothing behind.
    EXPECT_EQ(dkStreamDecompress(outsize / 2, bits, DKBMC_LZW1, 100000, &back), DKERR_BADDATA);
    EXPECT_EQ(back, nullptr);
    dkWinMemFree(bits);
}

struct Feed {
    const Bytes* code;
    std::size_t pos;
};

// On entry len holds the room in the buffer, on return the bytes delivered. Once the code is used
// up, that is 0.
void feedPiece(void* context, unsigned char* buffer, DKULONG* len) {
    auto* feed = static_cast<Feed*>(context);
    const std::size_t n = std::min<std::size_t>(*len, feed->code->size() - feed->pos);
    std::memcpy(buffer, feed->code->data() + feed->pos, n);
    feed->pos += n;
    *len = static_cast<DKULONG>(n);
}

TEST(CodecExports, RleBuffers) {
    Bytes bits(40 * 30);
    // Runs of seven do not divide a row of 40, so some of them cross a row end.
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<unsigned char>((i / 7) % 4);
    unsigned char* code = nullptr;
    DKULONG size = 0;
    ASSERT_EQ(dkBitmapCompressRLE1(40, 30, DKBMF_PAL8, bits.data(), 0, &size, &code), 0);
    EXPECT_EQ(dkWinMemSize(code), size);
    // Keeps a copy of the code, because the block is freed before the piecewise pass reads it
    // again.
    const Bytes stream(code, code + size);

    unsigned char* out = nullptr;
    DKULONG out_size = 0;  // the block's own size
    ASSERT_EQ(dkBitmapDecompress(40, 30, code, DKBMF_PAL8, DKBMC_RLE1, &out_size, &out), 0);
    EXPECT_EQ(out_size, bits.size());
    EXPECT_EQ(Bytes(out, out + out_size), bits);
    dkWinMemFree(out);
    dkWinMemFree(code);

    // Pieces of 16 bytes through the callback.
    unsigned char* piece = static_cast<unsigned char*>(dkWinMemAlloc(16));
    std::memcpy(piece, stream.data(), 16);
    // The first piece already holds bytes 0 to 15, so the feed starts at 16.
    Feed feed{&stream, 16};
    out = nullptr;
    // On entry size is the length of the whole code, on return the length of the decoded pixels.
    size = static_cast<DKULONG>(stream.size());
    ASSERT_EQ(
        dkBitmapDecompressRLE1Chunk(40, 30, &piece, DKBMF_PAL8, 1, feedPiece, &feed, &size, &out),
        0);
    // The decoder takes the piece over and clears the pointer, which is why the test does not free
    // it.
    EXPECT_EQ(piece, nullptr);
    EXPECT_EQ(Bytes(out, out + size), bits);
    dkWinMemFree(out);

    // A fixed limit that the code passes.
    code = nullptr;
    size = 0;
    EXPECT_EQ(dkBitmapCompressRLE1(40, 30, DKBMF_PAL8, bits.data(), 20, &size, &code),
              DKERR_TOOLARGE);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(size, 0u);
}

}  // namespace
