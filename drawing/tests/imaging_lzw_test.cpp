// LZW1 coding: golden streams, an independent reference decoder and the decoder's hardening.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imaging/lzw.h"
#include "imaging/result.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Packs codes least significant bit first, as the format does.
class CodeWriter {
public:
    // The code must fit in its width, since higher bits are not masked and would spill into the
    // next code. Fewer than 8 bits remain after a call, so the 64-bit buffer has ample room.
    void put(unsigned code, unsigned width) {
        m_bits |= static_cast<std::uint64_t>(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_out.push_back(static_cast<std::uint8_t>(m_bits));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    Bytes finish() {
        // Flushes the last partial byte with zeros in its upper bits. The state is not reset, so
        // call this once, after the last code.
        if (m_count > 0) m_out.push_back(static_cast<std::uint8_t>(m_bits));
        return m_out;
    }

private:
    Bytes m_out;
    std::uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// A deliberately plain decoder written from the format: strings kept whole, events logged.
struct Reference {
    Bytes out;
    std::vector<std::string> events;  // "widen@<data codes since clear>", "clear@<width>"
    bool ok = false;
};

Reference referenceDecode(const Bytes& in) {
    Reference r;
    std::vector<Bytes> dict;
    auto reset = [&] {
        // Codes 256 to 258 are control codes and get empty slots, which makes 259 the first string
        // entry.
        dict.assign(259, Bytes{});
        for (unsigned i = 0; i < 256; ++i) dict[i] = Bytes{static_cast<std::uint8_t>(i)};
    };
    reset();
    std::size_t bit = 0;
    unsigned width = 9;
    // -1 means that no data code has followed the last clear, so there is no string to extend yet.
    int previous = -1;
    unsigned since_clear = 0;
    // Stops when the bits left cannot hold a whole code. Running out this way leaves ok false,
    // because the end code was not seen.
    while (bit + width <= in.size() * 8) {
        unsigned code = 0;
        for (unsigned i = 0; i < width; ++i, ++bit) {
            code |= ((in[bit / 8] >> (bit % 8)) & 1u) << i;
        }
        // The width grows on an explicit code in the stream, not by watching the size of the
        // dictionary.
        if (code == 256) {
            r.events.push_back("widen@" + std::to_string(since_clear));
            ++width;
        } else if (code == 257) {
            // The width is logged before it goes back to 9.
            r.events.push_back("clear@" + std::to_string(width));
            reset();
            width = 9;
            previous = -1;
            since_clear = 0;
        } else if (code == 258) {
            r.ok = true;
            return r;
        } else {
            ++since_clear;
            Bytes s;
            if (code < dict.size()) {
                s = dict[code];
            } else if (code == dict.size() && previous >= 0) {
                // The code names the entry that is about to be made. That string must be the
                // previous one plus its own first byte: after 65 in a new dictionary, 259 stands
                // for two bytes of 65.
                s = dict[previous];
                s.push_back(dict[previous][0]);
            } else {
                return r;
            }
            // The first data code after a clear makes no entry, and at 4096 entries the 12-bit
            // codes are used up. The entry is built after s is known, because it ends with the
            // first byte of s.
            if (previous >= 0 && dict.size() < 4096) {
                Bytes entry = dict[previous];
                entry.push_back(s[0]);
                dict.push_back(entry);
            }
            r.out.insert(r.out.end(), s.begin(), s.end());
            previous = static_cast<int>(code);
        }
    }
    return r;
}

Bytes compress(const Bytes& in) {
    Block block;
    std::size_t written = 0;
    // The first capacity is slightly above the input size and the limit of 0 lets the buffer grow,
    // since random data can code longer than it was.
    EXPECT_EQ(lzwCompressAlloc(in, in.size() + 16, 0, block, written), kOk);
    return Bytes(block.get(), block.get() + written);
}

Bytes randomBytes(std::size_t n, unsigned alphabet, std::uint32_t seed) {
    // The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() % alphabet);
    return b;
}

TEST(Lzw, EmptyInputIsClearThenEnd) {
    std::uint8_t buffer[8] = {};
    std::size_t written = 0;
    ASSERT_EQ(lzwCompressInto({}, buffer, written), kOk);
    // Clear (257) at 9 bits gives the byte 0x01 and leaves one bit set. End (258) shifted above
    // that bit makes 517, which is 0x05 and then 0x02 for the last two bits.
    EXPECT_EQ(Bytes(buffer, buffer + written), (Bytes{0x01, 0x05, 0x02}));

    // An allocating call sizes its buffer from the input: nothing to size it from.
    Block block;
    EXPECT_EQ(lzwCompressAlloc({}, 0, 0, block, written), DKERR_NOMEMORY);
    EXPECT_FALSE(block);
}

TEST(Lzw, WidensRightAfterCode512IsAssigned) {
    // 600 distinct two-byte strings: every pair is new, so one entry is made per code.
    Bytes in;
    // First bytes run from 0 to 23 and second bytes from 100 to 124, so pairs that straddle two
    // strings do not repeat either. No match is longer than one byte.
    for (unsigned i = 0; i < 600; ++i) {
        in.push_back(static_cast<std::uint8_t>(i / 25));
        in.push_back(static_cast<std::uint8_t>(100 + i % 25));
    }
    const Bytes code = compress(in);
    const Reference r = referenceDecode(code);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, in);
    ASSERT_GE(r.events.size(), 2u);
    EXPECT_EQ(r.events[0], "clear@9");
    // Entries 259..512 follow the first 254 codes.
    EXPECT_EQ(r.events[1], "widen@254");
}

TEST(Lzw, FullDictionaryClearsAtTwelveBits) {
    const Bytes in = randomBytes(60000, 256, 7);
    const Bytes code = compress(in);
    const Reference r = referenceDecode(code);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, in);
    // The widths run out when entries 512, 1024 and 2048 are made. Counted from 259, that is after
    // 254, 766 and 1790 codes.
    const std::vector<std::string> first{"clear@9", "widen@254", "widen@766", "widen@1790",
                                         "clear@12"};
    // Five events must exist before the range below is built.
    ASSERT_GE(r.events.size(), first.size());
    EXPECT_EQ(std::vector<std::string>(r.events.begin(), r.events.begin() + 5), first);
}

TEST(Lzw, RoundTripsRandomData) {
    struct Case {
        std::size_t size;
        unsigned alphabet;
    };
    // An alphabet of 1 gives one long run, which uses codes whose entry is only just being made.
    // The largest case fills the dictionary many times over.
    const Case cases[] = {{1, 256}, {2, 2}, {1000, 1}, {5000, 3}, {70000, 16}, {300000, 256}};
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes over " << c.alphabet);
        const Bytes in = randomBytes(c.size, c.alphabet, seed++);
        const Bytes code = compress(in);
        const Reference r = referenceDecode(code);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.out, in);
        // The output has exactly the decoded size, so the decoder must get along without spare
        // room.
        Bytes out(in.size());
        std::size_t written = 0;
        ASSERT_EQ(lzwDecode(code, out, written), kOk);
        EXPECT_EQ(written, in.size());
        EXPECT_EQ(out, in);
    }
}

TEST(Lzw, OutputLimits) {
    const Bytes in = randomBytes(20000, 256, 3);
    Bytes small(100);
    std::size_t written = 0;
    EXPECT_EQ(lzwCompressInto(in, small, written), DKERR_TOOLARGE);
    Block block;
    // Random bytes do not shrink, so 20000 of them cannot fit in 15000. The failed call must leave
    // the block empty.
    EXPECT_EQ(lzwCompressAlloc(in, 1000, 15000, block, written), DKERR_TOOLARGE);
    EXPECT_FALSE(block);
    // Growth beyond the first capacity when no limit is set.
    ASSERT_EQ(lzwCompressAlloc(in, 1000, 0, block, written), kOk);
    // The block is cut down to the bytes written, whatever capacity it had grown to.
    EXPECT_EQ(blockSize(block.get()), written);
}

TEST(Lzw, DecoderRejectsMalformedStreams) {
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, unsigned>> codes;  // code, width
        std::size_t out_size;
        int want;
    };
    // Code 300 fails in two ways: right after a clear it is bad data, because a single byte must
    // come first, while after 65 it lies beyond the next free code, 259. In the well-formed case
    // 259 stands for 65 66, so the output is 65 66 65 66 and fills the 4 bytes.
    const Case cases[] = {
        {"widen past twelve bits",
         {{257, 9}, {65, 9}, {256, 9}, {256, 10}, {256, 11}, {256, 12}, {258, 13}},
         10,
         DKERR_BADDATA},
        {"first code after clear is a string", {{257, 9}, {300, 9}, {258, 9}}, 10, DKERR_BADDATA},
        {"code beyond the dictionary", {{257, 9}, {65, 9}, {300, 9}, {258, 9}}, 10, DKERR_FAILED},
        {"no end code", {{257, 9}, {65, 9}, {66, 9}}, 10, DKERR_BADDATA},
        {"more output than expected",
         {{257, 9}, {65, 9}, {66, 9}, {67, 9}, {258, 9}},
         2,
         DKERR_BADDATA},
        {"well formed", {{257, 9}, {65, 9}, {66, 9}, {259, 9}, {258, 9}}, 4, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeWriter w;
        for (auto [code, width] : c.codes) w.put(code, width);
        const Bytes in = w.finish();
        Bytes out(c.out_size);
        std::size_t written = 0;
        EXPECT_EQ(lzwDecode(in, out, written), c.want);
        // The bound must hold for the failing streams too, since the decoder may have written part
        // of the output before it stopped.
        EXPECT_LE(written, out.size());
    }
}

}  // namespace
}  // namespace drawkit::imaging
