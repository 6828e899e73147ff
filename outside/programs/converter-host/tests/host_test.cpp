/*
 * Exercises the host through the service table that converters call, and the character and text
 * state functions directly. Each test builds its own data, but the steps within a test share a
 * stream position or an allocation, so their order matters.
 */
#include "cvthost/host.h"

#include <gtest/gtest.h>

#include "cvthost/text_state.h"
#include "platform/base/byte_io.h"

using cvthost::ConverterHost;

TEST(ConverterHost, StreamsReportTheirEnds) {
    ConverterHost host;
    WcvtHostServices& s = *host.services();
    const WcvtStream stream = host.newStream({1, 2, 3});
    std::uint16_t word = 0;
    EXPECT_EQ(s.read_word(stream, &word), kWcvtOk);
    // The first byte in the stream is the low half of the word.
    EXPECT_EQ(word, 0x0201);
    EXPECT_EQ(s.read_word(stream, &word), kWcvtEndOfInput);  // one byte left: nothing is consumed
    std::uint8_t byte = 0;
    EXPECT_EQ(s.read_byte(stream, &byte), kWcvtOk);
    EXPECT_EQ(s.read_byte(stream, &byte), kWcvtEndOfInput);
    // In this mode 3, the length of the stream, is accepted and 4 is not.
    EXPECT_EQ(s.seek(stream, 4, 1), kWcvtEndOfStream);
    EXPECT_EQ(s.seek(stream, 3, 1), kWcvtOk);
    EXPECT_EQ(s.seek(stream, 99, 2), kWcvtOk);  // rewind
    // Starts at a value other than 0, so the check below proves that tell wrote its result.
    std::uint32_t at = 9;
    EXPECT_EQ(s.tell(stream, &at, 0), kWcvtOk);
    EXPECT_EQ(at, 0u);
    std::uint8_t block[8];
    std::uint32_t got = 0;
    // A short read succeeds and reports 3 of 8 bytes; only a read that finds nothing left gives
    // the end code.
    EXPECT_EQ(s.read_block(stream, block, 8, &got), kWcvtOk);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(s.read_block(stream, block, 8, &got), kWcvtEndOfInput);
    EXPECT_EQ(s.skip(stream, 1), kWcvtEndOfInput);
    EXPECT_EQ(s.write_byte(12345, 1), cvthost::kHostBadStream);

    // Writes overwrite at the position and grow the stream at its end.
    EXPECT_EQ(s.seek(stream, 2, 0), kWcvtOk);
    // From position 2, 0xAA replaces the old 3 and 0xBB is appended.
    EXPECT_EQ(s.write_word(stream, 0xBBAA), kWcvtOk);
    EXPECT_EQ(*host.streamBytes(stream), (std::vector<std::uint8_t>{1, 2, 0xAA, 0xBB}));
    const WcvtStream copy = host.newStream();
    EXPECT_EQ(s.seek(stream, 1, 0), kWcvtOk);
    // Copying starts at the source's position and moves it, which is why one more byte meets the
    // end below.
    EXPECT_EQ(s.copy_stream(stream, copy, 3), kWcvtOk);
    EXPECT_EQ(*host.streamBytes(copy), (std::vector<std::uint8_t>{2, 0xAA, 0xBB}));
    EXPECT_EQ(s.copy_stream(stream, copy, 1), kWcvtEndOfInput);
}

TEST(ConverterHost, MemoryIsTrackedAndCapped) {
    ConverterHost host;
    WcvtHostServices& s = *host.services();
    void* p = nullptr;
    ASSERT_EQ(s.allocate(&p, 16), kWcvtOk);
    // The last of the 16 bytes is zero without having been written here, so allocate must clear
    // its memory.
    EXPECT_EQ(static_cast<std::uint8_t*>(p)[15], 0);
    EXPECT_EQ(host.liveAllocations(), 1u);
    // An address that allocate never gave out has to be refused.
    void* stranger = &host;
    EXPECT_EQ(s.free(&stranger), cvthost::kHostBadArgument);
    // free takes the address of the pointer so that it can set it to null.
    EXPECT_EQ(s.free(&p), kWcvtOk);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(host.liveAllocations(), 0u);
    EXPECT_EQ(s.allocate(&p, cvthost::kMaxAllocation + 1), cvthost::kHostNoMemory);
}

TEST(ConverterHost, CharactersAndTextState) {
    struct Case {
        std::uint16_t char_set, code, want;
    };
    // Covers each path of mapCharacter: code page 1252 for set 0, the symbol block for set 2,
    // one-byte and two-byte code pages, and a code with no mapping.
    const Case cases[] = {
        {0, 0xE9, 0x00E9},   {0, 0x80, 0x20AC},     {2, 0x41, 0xF041},
        {204, 0xC0, 0x0410}, {128, 0x82A0, 0x3042}, {128, 0xFFFF, 0xFFFD},
    };
    for (const auto& c : cases) {
        std::uint16_t out = 0;
        EXPECT_EQ(cvthost::mapCharacter(c.char_set, c.code, &out), kWcvtOk);
        EXPECT_EQ(out, c.want) << c.char_set << " " << c.code;
    }
    std::uint8_t block[kWcvtTextStateSize] = {'A', 'r', 'i', 'a', 'l'};
    using namespace cvthost::text_state;
    // Writes just the low half of the height; the high half is zero from the initialiser.
    platform::putU16(block, kHeight, 0x0144);
    EXPECT_EQ(cvthost::completeTextState(block), kWcvtOk);
    EXPECT_EQ(block[kCompleted], static_cast<std::uint8_t>(cvthost::FaceClass::Swiss));
    EXPECT_EQ(platform::u32At(block, kCompleted + 2), 0x0144u);
    EXPECT_EQ(platform::u16At(block, kCompleted + 6), 0x0288);  // 324/3600 inch is 6.48 points
}
