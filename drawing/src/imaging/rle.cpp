/*
 * Packs and unpacks bitmap rows as byte codes for runs, literals, row copies and row differences.
 * Decoding pulls codes through a source, either a span or a refilled buffer, and rebuilds rows
 * strictly in order, because copies and differences depend on the row just above. Encoding first
 * turns each row into codes in a scratch vector, then compares them with the codes kept from the
 * row before to choose a copy, a difference or the plain codes. Only then do bytes go to a sink,
 * which is either the caller's buffer or a block that can grow.
 */
#include "imaging/rle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/result.h"
#include "imaging/sink.h"

namespace drawkit::imaging {
namespace {

constexpr std::uint8_t kUnitSize = 0x7D;
constexpr std::uint8_t kXorRow = 0x7E;
constexpr std::uint8_t kZeros = 0x7F;
constexpr std::uint8_t kRepeatMore = 0xFD;
constexpr std::uint8_t kCopyRows = 0xFE;
constexpr std::uint8_t kOnes = 0xFF;
// Longest piece the encoder puts in one literal or repeat code, giving codes up to 0x7B and 0xFB.
// The decoder accepts one unit more in each range: 0x7C and 0xFC stand for 125 units.
constexpr unsigned kMaxLiteral = 124;

// Whole data in memory.
class SpanSource {
public:
    explicit SpanSource(std::span<const std::uint8_t> in) : m_in(in) {}
    bool get(std::uint8_t& byte) {
        if (m_pos == m_in.size()) return false;
        byte = m_in[m_pos++];
        return true;
    }
    bool copyTo(std::uint8_t* dst, std::size_t count) {
        // m_pos never exceeds the size, so the subtraction cannot wrap, while m_pos + count could.
        // On failure nothing is copied and the position stays put.
        if (count > m_in.size() - m_pos) return false;
        std::memcpy(dst, m_in.data() + m_pos, count);
        m_pos += count;
        return true;
    }

private:
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
};

// Data that arrives piece by piece through one buffer.
class ChunkSource {
public:
    // Keeps a reference to the refill function and a view of the buffer, so both must outlive this
    // object.
    ChunkSource(std::span<std::uint8_t> buffer, std::size_t total, const RleRefill& refill)
        : m_buffer(buffer), m_remaining(total), m_refill(refill) {
        m_piece = std::min(total, buffer.size());
        m_remaining -= m_piece;
    }
    bool get(std::uint8_t& byte) {
        if (m_pos == m_piece && !refill()) return false;
        byte = m_buffer[m_pos++];
        return true;
    }
    // Copies across piece borders: it takes what is left of the current piece, refills and goes
    // on. If the data ends midway, the start of dst has already been written.
    bool copyTo(std::uint8_t* dst, std::size_t count) {
        while (count > 0) {
            if (m_pos == m_piece && !refill()) return false;
            const std::size_t n = std::min(count, m_piece - m_pos);
            std::memcpy(dst, m_buffer.data() + m_pos, n);
            m_pos += n;
            dst += n;
            count -= n;
        }
        return true;
    }

private:
    // Overwrites the buffer from its start, so it may run only once the current piece is used up;
    // both callers check m_pos == m_piece first.
    bool refill() {
        if (m_remaining == 0) return false;
        const std::size_t wanted = std::min(m_remaining, m_buffer.size());
        const std::size_t got = m_refill(m_buffer, wanted);
        // A short piece is accepted and merely leads to another refill later. A count above the
        // request would let reads run past the delivered data, so it ends decoding like a zero
        // does.
        if (got == 0 || got > wanted) return false;
        m_remaining -= got;
        m_piece = got;
        m_pos = 0;
        return true;
    }

    std::span<std::uint8_t> m_buffer;
    std::size_t m_remaining;
    const RleRefill& m_refill;
    std::size_t m_piece = 0;
    std::size_t m_pos = 0;
};

void fillUnits(std::uint8_t* dst, const std::uint8_t* unit, std::size_t unit_size,
               std::size_t count) {
    if (unit_size == 1) {
        std::memset(dst, unit[0], count);
        return;
    }
    for (std::size_t i = 0; i < count; ++i, dst += unit_size) std::memcpy(dst, unit, unit_size);
}

// Reads one code per turn and writes straight into out at row and col. Each code that produces
// bytes is checked against the room left in the row, so no run crosses a row border. The unit
// size, the last repeat unit and its size carry over from row to row; the difference flag lasts
// for one row. On an error, the rows decoded so far remain in out.
template <class Source>
int decodeRows(Source& src, std::size_t w, std::size_t rows, unsigned max_unit,
               std::span<std::uint8_t> out) {
    // Dividing instead of multiplying keeps the test right even where w * rows would overflow.
    if (rows != 0 && w > out.size() / rows) return DKERR_BADARG;
    std::size_t unit = 1;
    // Holds the largest unit a one-byte size can name, 255. The unit is copied here because a
    // refill may overwrite the source's buffer before a later code repeats it.
    std::uint8_t repeat[256];
    std::size_t repeat_size = 0;
    std::size_t row = 0;
    std::size_t col = 0;
    bool xor_row = false;
    std::uint8_t* base = out.data();

    while (row < rows) {
        std::uint8_t code = 0;
        std::uint8_t n = 0;
        if (!src.get(code)) return DKERR_BADDATA;
        std::uint8_t* at = base + row * w + col;
        const std::size_t room = w - col;
        if (code <= 0x7C) {
            const std::size_t bytes = (code + std::size_t{1}) * unit;
            if (bytes > room || !src.copyTo(at, bytes)) return DKERR_BADDATA;
            col += bytes;
        } else if (code == kUnitSize) {
            // A unit of 0 would make codes that consume input but produce nothing, and max_unit
            // keeps the unit within the repeat buffer.
            if (!src.get(n) || n == 0 || n > max_unit) return DKERR_BADDATA;
            unit = n;
        } else if (code == kXorRow) {
            xor_row = true;
        } else if (code == kZeros || code == kOnes) {
            if (!src.get(n)) return DKERR_BADDATA;
            const std::size_t bytes = (n + std::size_t{1}) * unit;
            if (bytes > room) return DKERR_BADDATA;
            std::memset(at, code == kZeros ? 0x00 : 0xFF, bytes);
            col += bytes;
        } else if (code <= 0xFC) {
            // 0x80 means one unit and 0xFC means 125. With unit 3, code 0x82 reads three bytes and
            // writes them three times, nine bytes in all.
            const std::size_t count = code - 0x7Fu;
            if (count * unit > room || !src.copyTo(repeat, unit)) return DKERR_BADDATA;
            repeat_size = unit;
            fillUnits(at, repeat, repeat_size, count);
            col += count * unit;
        } else if (code == kRepeatMore) {
            // Works with repeat_size, not unit, because a size change may have come between the
            // repeat and its continuation. A size of 0 means there has been no repeat yet.
            if (!src.get(n) || repeat_size == 0) return DKERR_BADDATA;
            const std::size_t count = n + std::size_t{1};
            if (count * repeat_size > room) return DKERR_BADDATA;
            fillUnits(at, repeat, repeat_size, count);
            col += count * repeat_size;
        } else {  // kCopyRows
            if (!src.get(n)) return DKERR_BADDATA;
            const std::size_t count = n + std::size_t{1};
            if (col != 0 || row == 0 || count > rows - row) return DKERR_BADDATA;
            // row advances with each copy, so every pass duplicates the row written by the pass
            // before it.
            for (std::size_t i = 0; i < count; ++i, ++row) {
                std::memcpy(base + row * w, base + (row - 1) * w, w);
            }
            // A difference marker read just before the copies is dropped here, so it cannot leak
            // into the row after them.
            xor_row = false;
            continue;
        }
        if (col == w) {
            // The row was decoded as a difference and is turned into pixels only now that it is
            // complete, so the marker may stand anywhere among the row's codes. The first row has
            // nothing above it and keeps its bytes.
            if (xor_row && row > 0) {
                std::uint8_t* cur = base + row * w;
                const std::uint8_t* prev = cur - w;
                for (std::size_t i = 0; i < w; ++i) cur[i] ^= prev[i];
            }
            xor_row = false;
            ++row;
            col = 0;
        }
    }
    return kOk;
}

// Coding of single rows into a scratch vector.
class RowCoder {
public:
    explicit RowCoder(unsigned unit) : m_unit(unit) {}

    // Splits a row into literals and runs of at least two equal units. For unit 1 and the bytes 5
    // 7 7 7 9 it emits 00 05, 82 07, 00 09. literal_start marks the first unit not yet coded.
    // Equal rows give equal codes and different rows different ones, which encode relies on to
    // spot duplicates.
    void code(const std::uint8_t* row, std::size_t bytes, std::vector<std::uint8_t>& out) const {
        out.clear();
        const std::size_t units = bytes / m_unit;
        std::size_t literal_start = 0;
        std::size_t i = 0;
        while (i < units) {
            // Find the next pair of equal units.
            std::size_t run = i;
            while (run + 1 < units && !equal(row, run, run + 1)) ++run;
            if (run + 1 >= units) {
                literal(row, literal_start, units - literal_start, out);
                return;
            }
            literal(row, literal_start, run - literal_start, out);
            std::size_t end = run + 2;
            while (end < units && equal(row, run, end)) ++end;
            repeat(row + run * m_unit, end - run, out);
            i = end;
            literal_start = end;
        }
        // Reached when the row is empty or ends in a run; the count is then 0 and nothing is
        // emitted.
        literal(row, literal_start, units - literal_start, out);
    }

private:
    bool equal(const std::uint8_t* row, std::size_t a, std::size_t b) const {
        return std::memcmp(row + a * m_unit, row + b * m_unit, m_unit) == 0;
    }
    void literal(const std::uint8_t* row, std::size_t first, std::size_t count,
                 std::vector<std::uint8_t>& out) const {
        while (count > 0) {
            const std::size_t piece = std::min<std::size_t>(count, kMaxLiteral);
            out.push_back(static_cast<std::uint8_t>(piece - 1));
            const std::uint8_t* from = row + first * m_unit;
            out.insert(out.end(), from, from + piece * m_unit);
            first += piece;
            count -= piece;
        }
    }
    // Writes code and count pairs, each covering 1 to 256 units as count - 1. A count of 300
    // becomes code FF, code 2B: 256 units, then 44. The strict comparison leaves at least 1 for
    // the last pair, so count - 1 cannot wrap.
    static void counted(std::uint8_t code, std::size_t count, std::vector<std::uint8_t>& out) {
        while (count > 256) {
            out.push_back(code);
            out.push_back(0xFF);
            count -= 256;
        }
        out.push_back(code);
        out.push_back(static_cast<std::uint8_t>(count - 1));
    }
    // Runs of all-zero or all-0xFF units need no unit bytes. Other runs state the unit once and
    // continue with kRepeatMore: 200 equal units give FB, the unit, then FD 4B for the other 76.
    void repeat(const std::uint8_t* unit, std::size_t count, std::vector<std::uint8_t>& out) const {
        const bool ones =
            std::all_of(unit, unit + m_unit, [](std::uint8_t b) { return b == 0xFF; });
        const bool zeros = std::all_of(unit, unit + m_unit, [](std::uint8_t b) { return b == 0; });
        if (ones || zeros) {
            counted(ones ? kOnes : kZeros, count, out);
            return;
        }
        const std::size_t first = std::min<std::size_t>(count, kMaxLiteral);
        out.push_back(static_cast<std::uint8_t>(0x80 | (first - 1)));
        out.insert(out.end(), unit, unit + m_unit);
        if (count > first) counted(kRepeatMore, count - first, out);
    }

    unsigned m_unit;
};

// Writes the unit size, then the rows. Duplicate rows are only counted in pending and written as
// copies when a different row or the end arrives. The first sink error stops the loop and is
// returned, with the codes put so far left in the sink.
template <class Sink>
int encode(std::span<const std::uint8_t> bits, std::size_t w, std::size_t rows, unsigned unit,
           Sink& sink) {
    // The zero test must come first, since the next one divides by unit. A width that is no
    // multiple of unit would leave bytes at the row's end uncoded.
    if (unit == 0 || w % unit != 0 || unit > 255) return DKERR_BADARG;
    if (rows != 0 && w > bits.size() / rows) return DKERR_BADARG;
    const std::uint8_t header[2] = {kUnitSize, static_cast<std::uint8_t>(unit)};
    int result = sink.put(header, 2);
    const RowCoder coder(unit);
    try {
        std::vector<std::uint8_t> plain;
        std::vector<std::uint8_t> previous_plain;
        std::vector<std::uint8_t> diff_row(w);
        std::vector<std::uint8_t> diff;
        std::size_t pending = 0;
        // Must run before any later row is put, because a copy code refers to the row decoded
        // last. 300 pending rows become FE FF, FE 2B.
        auto flushRepeats = [&] {
            std::vector<std::uint8_t> codes;
            while (pending > 256) {
                codes.push_back(kCopyRows);
                codes.push_back(0xFF);
                pending -= 256;
            }
            if (pending > 0) {
                codes.push_back(kCopyRows);
                codes.push_back(static_cast<std::uint8_t>(pending - 1));
            }
            pending = 0;
            return codes.empty() ? kOk : sink.put(codes.data(), codes.size());
        };
        for (std::size_t r = 0; r < rows && result == kOk; ++r) {
            const std::uint8_t* row = bits.data() + r * w;
            coder.code(row, w, plain);
            // Row 0 is excluded because a copy needs a row above it. previous_plain can stay as it
            // is, being equal to this row's codes.
            if (r > 0 && plain == previous_plain) {
                ++pending;
                continue;
            }
            result = flushRepeats();
            if (result != kOk) break;
            if (r == 0) {
                result = sink.put(plain.data(), plain.size());
            } else {
                const std::uint8_t* prev = row - w;
                // The difference is taken from the source row above; the decoder has the same
                // bytes there, since the code is lossless.
                for (std::size_t i = 0; i < w; ++i) diff_row[i] = row[i] ^ prev[i];
                coder.code(diff_row.data(), w, diff);
                // The added 1 is the marker byte, so a difference must win by at least one byte;
                // on a tie the plain codes are used and the decoder is spared the XOR pass.
                if (diff.size() + 1 < plain.size()) {
                    const std::uint8_t marker = kXorRow;
                    result = sink.put(&marker, 1);
                    if (result == kOk) result = sink.put(diff.data(), diff.size());
                } else {
                    result = sink.put(plain.data(), plain.size());
                }
            }
            previous_plain.swap(plain);
        }
        // Duplicates at the very end of the bitmap have no later row to flush them.
        if (result == kOk) result = flushRepeats();
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    return result;
}

}  // namespace

int rleDecode(std::span<const std::uint8_t> in, std::size_t row_bytes, std::size_t rows,
              std::span<std::uint8_t> out) {
    SpanSource src(in);
    return decodeRows(src, row_bytes, rows, 255, out);
}

int rleDecodeChunked(std::span<std::uint8_t> buffer, std::size_t total, const RleRefill& refill,
                     std::size_t row_bytes, std::size_t rows, std::span<std::uint8_t> out) {
    if (total == 0 || buffer.empty()) return DKERR_BADARG;
    ChunkSource src(buffer, std::max(total, buffer.size()), refill);
    return decodeRows(src, row_bytes, rows, 8, out);
}

// On failure written is 0, though out may already hold part of the codes.
int rleCompressInto(std::span<const std::uint8_t> bits, std::size_t row_bytes, std::size_t rows,
                    unsigned unit, std::span<std::uint8_t> out, std::size_t& written) {
    FixedSink sink(out);
    const int result = encode(bits, row_bytes, rows, unit, sink);
    written = result == kOk ? sink.fill() : 0;
    return result;
}

// Clears both results first and sets them only after encoding succeeds, so a failure leaves out
// null and written 0.
int rleCompressAlloc(std::span<const std::uint8_t> bits, std::size_t row_bytes, std::size_t rows,
                     unsigned unit, std::size_t capacity, bool fixed, Block& out,
                     std::size_t& written) {
    out.reset();
    written = 0;
    Block block = allocateBlock(capacity);
    if (!block) return DKERR_NOMEMORY;
    GrowingSink sink(std::move(block), capacity, fixed ? capacity : 0,
                     GrowingSink::Growth::kQuarterPlusPiece);
    const int result = encode(bits, row_bytes, rows, unit, sink);
    if (result != kOk) return result;
    written = sink.fill();
    out = sink.finish();
    // finish may still come back empty after a successful encode; written was already set and has
    // to be cleared again.
    if (!out) {
        written = 0;
        return DKERR_NOMEMORY;
    }
    return kOk;
}

}  // namespace drawkit::imaging
