// The library allocator, the fill and copy functions and mask runs.
#include <gtest/gtest.h>

#include <cstring>

#include "core/alloc.h"
#include "core/mask.h"
#include "drawkit/bitmap.h"
#include "drawkit/memory.h"

namespace {

// Exercises the allocator through growth, shrinking and forced failure, then the byte fill and
// copy functions, then finding and setting runs of bits in masks. Blocks go back through
// dkWinMemFree, which accepts null. Mask bits are numbered from the high bit of each byte, both
// when runs are searched and when spans are drawn.
TEST(Memory, AllocateResizeAndFree) {
    auto* p = static_cast<unsigned char*>(dkWinMemAlloc(10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(dkWinMemSize(p), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
    std::memset(p, 0xAB, 10);
    void* block = p;
    // The block may move, so its address is passed in and p must be reloaded from it. Bytes 0..9
    // are kept and the added 10..99 are cleared.
    ASSERT_EQ(dkWinMemReAlloc(&block, 100), 0);
    p = static_cast<unsigned char*>(block);
    EXPECT_EQ(dkWinMemSize(p), 100u);
    EXPECT_EQ(p[9], 0xAB);
    for (int i = 10; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    // A failed resize answers DKERR_NOMEMORY and keeps the old block and contents.
    drawkit::allocFailAfter(1);
    EXPECT_EQ(dkWinMemReAlloc(&block, 1000), DKERR_NOMEMORY);
    EXPECT_EQ(block, p);
    EXPECT_EQ(p[0], 0xAB);
    // The forced failure was used up by the call before, so this resize succeeds.
    ASSERT_EQ(dkWinMemReAllocNoZ(&block, 5), 0);
    EXPECT_EQ(dkWinMemSize(block), 5u);
    dkWinMemFree(block);
    dkWinMemFree(nullptr);
    EXPECT_EQ(dkWinMemSize(nullptr), 0u);
    // The failure switch counts allocations.
    drawkit::allocFailAfter(2);
    // With 2 the first allocation works, the second fails and the third works again.
    void* first = dkWinMemAllocNoZ(4);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(dkWinMemAlloc(4), nullptr);
    void* third = dkWinMemAlloc(4);
    EXPECT_NE(third, nullptr);
    dkWinMemFree(first);
    dkWinMemFree(third);
    void* fresh = nullptr;
    ASSERT_EQ(dkWinMemReAlloc(&fresh, 3), 0);  // a null block is allocated
    dkWinMemFree(fresh);
}

TEST(Memory, FillAndCopy) {
    unsigned char buffer[8] = {};
    // Only the low byte of 0x1AB is stored. Bytes 0 and 6 frame the five filled ones and must stay
    // 0.
    EXPECT_EQ(MMXMemSet(buffer + 1, 0x1AB, 5), buffer + 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0xAB);
    EXPECT_EQ(buffer[5], 0xAB);
    EXPECT_EQ(buffer[6], 0);
    EXPECT_EQ(MMXMemSet(nullptr, 1, 5), nullptr);
    unsigned char copy[8] = {};
    EXPECT_EQ(MMXMemCpy(copy, buffer, 0), copy);
    EXPECT_EQ(copy[1], 0);
    EXPECT_EQ(MMXMemCpy(copy, buffer, 8), copy);
    EXPECT_EQ(std::memcmp(copy, buffer, 8), 0);
}

TEST(MaskRun, FindsRunsOfSetBits) {
    const unsigned char row[3] = {0x0F, 0xF0, 0x81};
    DKULONG pos = 0, len = 0;
    // pos and len are input as well as output: each call resumes after the run it is given, so 0,
    // 0 starts a row. Bits 4..11 form one run across the byte boundary, and a length of 0 means no
    // run is left.
    dkBitmapQueryMaskRun(row, 3, &pos, &len);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(len, 8u);
    dkBitmapQueryMaskRun(row, 3, &pos, &len);
    EXPECT_EQ(pos, 16u);
    EXPECT_EQ(len, 1u);
    dkBitmapQueryMaskRun(row, 3, &pos, &len);
    EXPECT_EQ(pos, 23u);
    EXPECT_EQ(len, 1u);
    dkBitmapQueryMaskRun(row, 3, &pos, &len);
    EXPECT_EQ(len, 0u);
    const unsigned char full[2] = {0xFF, 0xFF};
    pos = len = 0;
    dkBitmapQueryMaskRun(full, 2, &pos, &len);
    EXPECT_EQ(pos, 0u);
    EXPECT_EQ(len, 16u);
    const unsigned char empty[2] = {0, 0};
    pos = len = 0;
    dkBitmapQueryMaskRun(empty, 2, &pos, &len);
    EXPECT_EQ(len, 0u);
}

TEST(SpanToMask, SetsBitsWithinTheMaskOnly) {
    // A 20 x 3 mask at device origin (100, 50), rows of 3 bytes.
    std::uint8_t bits[9] = {};
    // The fields are stride, origin x and y, width and height.
    drawkit::DKMASKTARGET target{3, 100, 50, 20, 3};
    DKPS ps{};
    ps.device_handle = bits;
    ps.device_data = &target;
    // Columns 103..113 are mask bits 3..13, both ends included: five bits in the first byte (0x1F)
    // and six in the second (0xFC).
    EXPECT_EQ(drawkit::maskSpan(&ps, 103, 113, 50), 0);
    EXPECT_EQ(bits[0], 0x1F);
    EXPECT_EQ(bits[1], 0xFC);
    EXPECT_EQ(bits[2], 0);
    EXPECT_EQ(drawkit::maskRect(&ps, 90, 51, 500, 900), 0);  // cut to the mask
    EXPECT_EQ(bits[3], 0xFF);
    // Only 4 of the last byte's 8 bits belong to the 20-pixel row; the padding bits stay clear.
    EXPECT_EQ(bits[5], 0xF0);
    EXPECT_EQ(bits[8], 0xF0);
    drawkit::maskSetBits(bits, target, -5, -1, 0);  // outside: nothing
    EXPECT_EQ(bits[0], 0x1F);
}

}  // namespace
