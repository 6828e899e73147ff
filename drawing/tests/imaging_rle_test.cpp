// RLE1 coding and the decompression dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/lzw.h"
#include "imaging/result.h"
#include "imaging/rle.h"
#include "testing/as_code.h"

namespace drawkit::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain reference decoder written from the code table; it returns nothing on any fault.
std::optional<Bytes> referenceDecode(const Bytes& in, std::size_t w, std::size_t rows) {
    Bytes out;
    Bytes row;
    Bytes last_unit;
    // Units are one byte until a 0x7D code sets another size, so a stream without that code still
    // decodes. last_unit stays empty until a repeat code fills it, which is how the 0xFD branch
    // knows whether there is anything to repeat.
    std::size_t u = 1;
    // The flag belongs to the row being built: it is acted on when that row is full and then
    // cleared. A row copy in between leaves it pending.
    bool diff = false;
    std::size_t i = 0;
    auto need = [&](std::size_t n) { return i + n <= in.size(); };
    // Decoding stops once enough bytes are out, so input left after the last row is not looked at.
    while (out.size() < w * rows) {
        if (!need(1)) return std::nullopt;
        const unsigned c = in[i++];
        auto units = [&](std::size_t count, const Bytes& unit) {
            for (std::size_t k = 0; k < count; ++k) row.insert(row.end(), unit.begin(), unit.end());
        };
        // Codes 0x00 to 0x7C carry c + 1 literal units: 0x04 with one-byte units takes the next
        // five bytes.
        if (c <= 0x7C) {
            if (!need((c + 1) * u)) return std::nullopt;
            row.insert(row.end(), in.begin() + i, in.begin() + i + (c + 1) * u);
            i += (c + 1) * u;
        } else if (c == 0x7D) {
            if (!need(1)) return std::nullopt;
            u = in[i++];
        } else if (c == 0x7E) {
            diff = true;
        } else if (c == 0x7F || c == 0xFF) {
            if (!need(1)) return std::nullopt;
            // The count byte n stands for n + 1 units, so 0xFF gives 256 and 0x2B gives 44. The
            // fill is a single byte, hence the multiplication by u.
            units((in[i++] + 1u) * u, Bytes{static_cast<std::uint8_t>(c == 0x7F ? 0 : 0xFF)});
        } else if (c <= 0xFC) {
            if (!need(u)) return std::nullopt;
            last_unit.assign(in.begin() + i, in.begin() + i + u);
            i += u;
            // 0x80 means one copy and 0xFC means 125; 0x81 gives 0x81 - 0x7F = 2. The unit is kept
            // in last_unit so that 0xFD can lengthen the run.
            units(c - 0x7F, last_unit);
        } else if (c == 0xFD) {
            if (!need(1) || last_unit.empty()) return std::nullopt;
            units(in[i++] + 1u, last_unit);
        } else {
            // What remains here is 0xFE, the row copy. It needs a finished row above and no
            // part-built row, or the copies would land in the middle of a row.
            if (!need(1) || !row.empty() || out.empty()) return std::nullopt;
            // The row is copied out first, because inserting into out may reallocate it and
            // invalidate iterators into it.
            const Bytes prev(out.end() - w, out.end());
            for (unsigned k = 0; k <= in[i]; ++k) out.insert(out.end(), prev.begin(), prev.end());
            ++i;
        }
        // Codes may not cross a row end, so an overfull row is a fault and its surplus does not
        // start the next row.
        if (row.size() > w) return std::nullopt;
        if (row.size() == w) {
            // The bytes are XORed with the row above, which is the last w bytes of out. The first
            // row has nothing above it, so its bytes stand as they are.
            if (diff && !out.empty()) {
                for (std::size_t k = 0; k < w; ++k) row[k] ^= out[out.size() - w + k];
            }
            out.insert(out.end(), row.begin(), row.end());
            row.clear();
            diff = false;
        }
    }
    // A row copy can add several rows at once and overshoot, so leaving the loop does not prove
    // that the size is right.
    if (out.size() != w * rows) return std::nullopt;
    return out;
}

// Returns the coded bytes as a vector for comparison. With the flag false the capacity is a
// starting size and not a limit: the 130-byte literal in GoldenStreams codes to 134 bytes, past
// the 132 passed here. The check is EXPECT because ASSERT cannot be used in a function that
// returns a value.
Bytes encode(const Bytes& bits, std::size_t w, std::size_t rows, unsigned unit) {
    Block block;
    std::size_t written = 0;
    EXPECT_EQ(rleCompressAlloc(bits, w, rows, unit, bits.size() + 2, false, block, written), kOk);
    return Bytes(block.get(), block.get() + written);
}

TEST(Rle, GoldenStreams) {
    // Two equal rows of two 24-bit pixels 10 20 30.
    const Bytes rgb{0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30};
    // 0x7D 0x03 sets three-byte units, 0x81 writes two copies of 10 20 30 and so fills the
    // six-byte row, and 0xFE 0x00 copies that row once.
    EXPECT_EQ(encode(rgb, 6, 2, 3), (Bytes{0x7D, 0x03, 0x81, 0x10, 0x20, 0x30, 0xFE, 0x00}));
    // One 8-bit row of 300 zeros.
    EXPECT_EQ(encode(Bytes(300, 0), 300, 1, 1), (Bytes{0x7D, 0x01, 0x7F, 0xFF, 0x7F, 0x2B}));
    // Long runs of another byte: 0xFB then 0xFD codes; long literals cut at 124 units.
    Bytes runs(400, 0x55);
    const Bytes code = encode(runs, 400, 1, 1);
    // The run adds up as 124 copies from 0xFB, 256 from 0xFD 0xFF and 20 from 0xFD 0x13, which
    // makes 400.
    EXPECT_EQ(code, (Bytes{0x7D, 0x01, 0xFB, 0x55, 0xFD, 0xFF, 0xFD, 0x13}));
    Bytes literal(130);
    // The values 0 to 129 are all different, so there is no run to code and the row must go out as
    // literals.
    for (std::size_t i = 0; i < literal.size(); ++i) literal[i] = static_cast<std::uint8_t>(i);
    const Bytes lit = encode(literal, 130, 1, 1);
    // Two bytes set the unit size, then come one code with 124 literals and one code with the
    // remaining 6. A wrong size stops the test before the indexing below.
    ASSERT_EQ(lit.size(), 2u + 1 + 124 + 1 + 6);
    EXPECT_EQ(lit[2], 0x7B);
    EXPECT_EQ(lit[2 + 125], 0x05);
}

TEST(Rle, RoundTripsRandomBitmaps) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const unsigned unit = round % 3 == 0 ? 3 : 1;
        // The width is a whole number of units, from 1 to 90 of them, so no row ends inside a
        // unit.
        const std::size_t w = unit * (1 + rng() % 90);
        const std::size_t rows = 1 + rng() % 12;
        Bytes bits(w * rows);
        // Rows made of runs, with repeated and slightly changed rows, so every code is used.
        for (std::size_t r = 0; r < rows; ++r) {
            const unsigned kind = rng() % 4;
            for (std::size_t x = 0; x < w; ++x) {
                std::uint8_t v = static_cast<std::uint8_t>(rng());
                if (kind == 1)
                    v = static_cast<std::uint8_t>((x / (1 + rng() % 9)) % 3 == 0 ? 0 : 0xFF);
                // About one byte in 17 differs from the row above, and by its lowest bit, so an
                // XOR with that row is mostly zeros. On row 0 kinds 2 and 3 keep the random byte.
                if (kind == 2 && r > 0) v = bits[(r - 1) * w + x] ^ (rng() % 17 == 0 ? 1 : 0);
                if (kind == 3 && r > 0) v = bits[(r - 1) * w + x];
                bits[r * w + x] = v;
            }
        }
        SCOPED_TRACE(testing::Message() << "width " << w << " rows " << rows << " unit " << unit
                                        << " bits " << testing_support::asCode(bits));
        const Bytes code = encode(bits, w, rows, unit);
        // The reference decoder shares no code with the library, so a mistake made alike in the
        // library's coder and decoder would still show here.
        EXPECT_EQ(referenceDecode(code, w, rows), bits);
        Bytes out(bits.size());
        ASSERT_EQ(rleDecode(code, w, rows, out), kOk);
        EXPECT_EQ(out, bits);
    }
}

TEST(Rle, DecoderRejectsMalformedStreams) {
    struct Case {
        const char* name;
        Bytes in;
        int want;
    };
    // The streams decode to two rows of four bytes. In the last two cases 0x83 writes four nines
    // as the first row; 0xFE 0x01 then adds two rows, one too many, while 0xFE 0x00 adds the one
    // that is missing.
    const Case cases[] = {
        {"row copy on the first row", {0xFE, 0x00, 0x03, 1, 2, 3, 4}, DKERR_BADDATA},
        {"codes run past the row", {0x04, 1, 2, 3, 4, 5}, DKERR_BADDATA},
        {"row copy in mid row", {0x00, 1, 0xFE, 0x00}, DKERR_BADDATA},
        {"repeat more without a repeat", {0xFD, 0x01}, DKERR_BADDATA},
        {"truncated literal", {0x03, 1, 2}, DKERR_BADDATA},
        {"unit size zero", {0x7D, 0x00, 0x03, 1, 2, 3, 4}, DKERR_BADDATA},
        {"row copies past the last row", {0x83, 9, 0xFE, 0x01}, DKERR_BADDATA},
        {"two rows", {0x83, 9, 0xFE, 0x00}, kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(8);
        EXPECT_EQ(rleDecode(c.in, 4, 2, out), c.want);
    }
}

TEST(Rle, ChunkedDecoderEqualsWholeDecoder) {
    std::mt19937 rng(5);
    Bytes bits(64 * 40);
    for (auto& b : bits) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : 0);
    const Bytes code = encode(bits, 64, 40, 1);
    // A one-byte buffer splits codes from their operands at each possible place, while a buffer of
    // the full code size holds the whole stream from the start.
    for (std::size_t capacity : {std::size_t{1}, std::size_t{7}, std::size_t{100}, code.size()}) {
        SCOPED_TRACE(capacity);
        Bytes buffer(capacity);
        std::copy_n(code.begin(), std::min(capacity, code.size()), buffer.begin());
        // Counts the stream bytes handed over so far, including the first fill, so the callback
        // resumes where the buffer left off.
        std::size_t fed = std::min(capacity, code.size());
        std::size_t calls = 0;
        const RleRefill refill = [&](std::span<std::uint8_t> into, std::size_t wanted) {
            ++calls;
            // The copy is bounded by the request, by what is left of the stream and by the room
            // offered; at the end of the stream this gives 0.
            const std::size_t n = std::min({wanted, code.size() - fed, into.size()});
            std::copy_n(code.begin() + fed, n, into.begin());
            fed += n;
            return n;
        };
        Bytes out(bits.size());
        ASSERT_EQ(rleDecodeChunked(buffer, code.size(), refill, 64, 40, out), kOk);
        EXPECT_EQ(out, bits);
    }
    // A callback that runs dry before the stream is complete.
    Bytes buffer(code.begin(), code.begin() + 10);
    const RleRefill dry = [](std::span<std::uint8_t>, std::size_t) { return std::size_t{0}; };
    Bytes out(bits.size());
    // The buffer holds 10 bytes but the full length is announced, so the decoder has to ask for
    // more and must treat an answer of 0 as truncated data.
    EXPECT_EQ(rleDecodeChunked(buffer, code.size(), dry, 64, 40, out), DKERR_BADDATA);
    // A total length of 0 is refused as a bad argument and not reported as bad data.
    EXPECT_EQ(rleDecodeChunked(buffer, 0, dry, 64, 40, out), DKERR_BADARG);
}

TEST(Rle, FixedOutputThatIsTooSmall) {
    Bytes bits(1000);
    // Neighbouring bytes differ by 7 modulo 256 and no two of the ten rows are equal, so runs and
    // row copies cannot bring 1000 bytes down to 50.
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 7);
    Bytes small(50);
    std::size_t written = 0;
    EXPECT_EQ(rleCompressInto(bits, 100, 10, 1, small, written), DKERR_TOOLARGE);
    Block block;
    // With the flag true the 50 bytes are a hard limit, and the failed call must leave the block
    // empty.
    EXPECT_EQ(rleCompressAlloc(bits, 100, 10, 1, 50, true, block, written), DKERR_TOOLARGE);
    EXPECT_FALSE(block);
}

TEST(Decompress, DispatchesAndChecksSizes) {
    Bytes bits(10 * 3 * 4);  // 10 × 4 pixels of 24 bits
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i % 5);
    // Ten 24-bit pixels take 30 bytes, with no padding at the row end.
    const Bytes rle = encode(bits, 30, 4, 3);
    Block lzw;
    std::size_t lzw_size = 0;
    ASSERT_EQ(lzwCompressAlloc(bits, 200, 0, lzw, lzw_size), kOk);

    Block out;
    std::size_t size = 0;
    ASSERT_EQ(decompressBitmapAlloc(10, 4, DKBMF_RGB24, DKBMC_RLE1, rle, out, size), kOk);
    EXPECT_EQ(Bytes(out.get(), out.get() + size), bits);
    ASSERT_EQ(
        decompressBitmapAlloc(10, 4, DKBMF_RGB24, DKBMC_LZW1, {lzw.get(), lzw_size}, out, size),
        kOk);
    EXPECT_EQ(Bytes(out.get(), out.get() + size), bits);

    EXPECT_EQ(decompressBitmapAlloc(10, 4, DKBMF_RGB24, 3, rle, out, size), DKERR_BADARG);
    EXPECT_EQ(decompressBitmapAlloc(10, 4, 2, DKBMC_RLE1, rle, out, size), DKERR_BADARG);
    EXPECT_EQ(decompressBitmapAlloc(0, 4, DKBMF_RGB24, DKBMC_LZW1, rle, out, size), DKERR_BADARG);
    // Sizes whose product passes what a block can hold are refused before anything is allocated.
    EXPECT_EQ(
        decompressBitmapAlloc(0xFFFFFFFF, 0xFFFFFFFF, DKBMF_RGB24, DKBMC_RLE1, rle, out, size),
        DKERR_BADARG);
    // A caller's buffer that is too small.
    Bytes small(bits.size() - 1);
    EXPECT_EQ(decompressBitmap(10, 4, DKBMF_RGB24, DKBMC_RLE1, rle, small), DKERR_BADARG);
    // Truncated data.
    const Bytes cut(rle.begin(), rle.end() - 1);
    EXPECT_EQ(decompressBitmapAlloc(10, 4, DKBMF_RGB24, DKBMC_RLE1, cut, out, size), DKERR_BADDATA);
    // The block held the LZW result from the earlier successful call, so this also shows that
    // after a failure no old picture is left to be taken for the new one.
    EXPECT_FALSE(out);
}

}  // namespace
}  // namespace drawkit::imaging
