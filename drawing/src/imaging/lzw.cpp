/*
 * Packs and unpacks bytes with LZW, in codes of 9 to 12 bits stored low bits first. The encoder
 * puts its clears and width changes into the stream as codes, and the decoder obeys them instead
 * of counting. The dictionary itself is never sent: the decoder rebuilds it from the codes, one
 * entry behind. Both sides must therefore number strings from the same first code and stop adding
 * at the same limit. Encoded bytes go to a sink in blocks, decoded ones straight into the caller's
 * span.
 */
#include "imaging/lzw.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/result.h"
#include "imaging/sink.h"

namespace drawkit::imaging {
namespace {

// The 256 single bytes are their own codes; the clear, widen and end codes also need room below
// the first string.
constexpr unsigned kFirstFree = 259;
constexpr unsigned kMaxCodes = 4096;
constexpr unsigned kMinWidth = 9;
constexpr unsigned kMaxWidth = 12;

// Dictionary of the encoder: an open-addressed table from (prefix, byte) to code. A clear only
// bumps the generation, so resets cost nothing until the generation counter wraps.
class EncoderDictionary {
public:
    EncoderDictionary() { m_slots.fill(Slot{}); }

    void clear() {
        // Slots of another generation count as empty. After the 16-bit counter wraps, old slots
        // could match again, so they are really wiped, and 0 is skipped because it marks a slot
        // never used.
        if (++m_generation == 0) {
            m_slots.fill(Slot{});
            m_generation = 1;
        }
    }
    // Answers the code of prefix + byte, or 0 when the string is not known; `slot` is where it
    // would go.
    unsigned find(unsigned prefix, unsigned byte, std::size_t& slot) const {
        const std::uint32_t key = (prefix << 8) | byte;
        std::size_t at = (key * 2654435761u) >> (32 - kBits);
        // The probe always ends: codes 259 to 4095 are at most 3837 entries in 8192 slots, so an
        // empty one exists.
        for (;;) {
            const Slot& s = m_slots[at];
            if (s.generation != m_generation) {
                slot = at;
                return 0;
            }
            if (s.key == key) return s.code;
            at = (at + 1) & (kSize - 1);
        }
    }
    // `slot` must come from a find for the same pair, with no insert or clear in between.
    void insert(std::size_t slot, unsigned prefix, unsigned byte, unsigned code) {
        m_slots[slot] = Slot{(prefix << 8) | byte, m_generation, static_cast<std::uint16_t>(code)};
    }

private:
    static constexpr unsigned kBits = 13;
    static constexpr std::size_t kSize = std::size_t{1} << kBits;
    struct Slot {
        std::uint32_t key = 0;
        std::uint16_t generation = 0;
        std::uint16_t code = 0;
    };
    std::array<Slot, kSize> m_slots;
    std::uint16_t m_generation = 1;
};

template <class Sink>
class Encoder {
public:
    explicit Encoder(Sink& sink) : m_sink(sink) {}

    // Extends the current string while the dictionary knows it, then emits its code and enters the
    // string plus the new byte. For ABAB it emits 65 and 66, entering AB as 259 and BA as 260,
    // then finds AB and emits 259.
    int run(std::span<const std::uint8_t> in) {
        emit(kLzwCodeClear);
        unsigned prefix = 0;
        bool has_prefix = false;
        for (const std::uint8_t c : in) {
            if (!has_prefix) {
                prefix = c;
                has_prefix = true;
                continue;
            }
            std::size_t slot = 0;
            const unsigned code = m_dictionary.find(prefix, c, slot);
            if (code != 0) {
                prefix = code;
                continue;
            }
            emit(prefix);
            if (m_next < kMaxCodes) {
                m_dictionary.insert(slot, prefix, c, m_next);
                ++m_next;
                // At 513, code 512 has just been assigned and needs a tenth bit. The widen code
                // itself still goes out at the old width, since emit raises m_width after writing
                // it.
                if (m_next == 513 || m_next == 1025 || m_next == 2049) emit(kLzwCodeWiden);
            } else {
                // With the table full, numbering starts over. The prefix has already been emitted
                // and c begins the next string, so no input is lost.
                m_next = kFirstFree;
                m_dictionary.clear();
                emit(kLzwCodeClear);
            }
            prefix = c;
            if (m_result != kOk) return m_result;
        }
        if (has_prefix) emit(prefix);
        emit(kLzwCodeEnd);
        return m_result;
    }

private:
    void emit(unsigned code) {
        m_bits |= static_cast<std::uint64_t>(code) << m_bit_count;
        m_bit_count += m_width;
        while (m_bit_count >= 8) {
            m_block[m_fill++] = static_cast<std::uint8_t>(m_bits);
            m_bits >>= 8;
            m_bit_count -= 8;
        }
        if (code == kLzwCodeWiden) {
            ++m_width;
        } else if (code == kLzwCodeClear) {
            m_width = kMinWidth;
        } else if (code == kLzwCodeEnd && m_bit_count > 0) {
            m_block[m_fill++] = static_cast<std::uint8_t>(m_bits);
            m_bit_count = 0;
        }
        if (m_fill + 2 > m_block.size() || code == kLzwCodeEnd) flush();
    }
    void flush() {
        if (m_fill != 0 && m_result == kOk) m_result = m_sink.put(m_block.data(), m_fill);
        m_fill = 0;
    }

    Sink& m_sink;
    EncoderDictionary m_dictionary;
    std::array<std::uint8_t, 8000> m_block{};
    std::size_t m_fill = 0;
    std::uint64_t m_bits = 0;
    unsigned m_bit_count = 0;
    unsigned m_width = kMinWidth;
    unsigned m_next = kFirstFree;
    int m_result = kOk;
};

template <class Sink>
int encode(std::span<const std::uint8_t> in, Sink& sink) {
    // On the heap because the slots alone take 64 KiB.
    std::unique_ptr<Encoder<Sink>> encoder(new (std::nothrow) Encoder<Sink>(sink));
    if (!encoder) return DKERR_NOMEMORY;
    return encoder->run(in);
}

}  // namespace

int lzwCompressInto(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    std::size_t& written) {
    FixedSink sink(out);
    const int result = encode(in, sink);
    written = result == kOk ? sink.fill() : 0;
    return result;
}

int lzwCompressAlloc(std::span<const std::uint8_t> in, std::size_t capacity, std::size_t limit,
                     Block& out, std::size_t& written) {
    out.reset();
    written = 0;
    if (limit != 0 && capacity > limit) capacity = limit;
    Block block;
    while (capacity > 0 && !(block = allocateBlock(capacity))) capacity /= 2;
    // Each refused allocation halves the request; a starting capacity of 0 also ends here.
    if (!block) return DKERR_NOMEMORY;
    GrowingSink sink(std::move(block), capacity, limit, GrowingSink::Growth::kQuarterAtLeast8000);
    const int result = encode(in, sink);
    if (result != kOk) return result;
    out = sink.finish();
    if (!out) return DKERR_NOMEMORY;
    written = sink.fill();
    return kOk;
}

int lzwDecode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, std::size_t& written) {
    // A string is its prefix's string plus `byte`, with 0xFFFF ending the chain. `length` tells
    // where to start writing backwards, and `first` saves a walk along the chain when the next
    // entry is made.
    struct Entry {
        std::uint16_t prefix;
        std::uint16_t length;
        std::uint8_t byte;
        std::uint8_t first;
    };
    std::vector<Entry> dictionary;
    try {
        dictionary.resize(kMaxCodes);
    } catch (const std::bad_alloc&) {
        return DKERR_NOMEMORY;
    }
    for (unsigned i = 0; i < 256; ++i) {
        dictionary[i] =
            Entry{0xFFFF, 1, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i)};
    }

    written = 0;
    std::size_t in_pos = 0;
    std::uint64_t bits = 0;
    unsigned bit_count = 0;
    unsigned width = kMinWidth;
    unsigned next = kFirstFree;
    unsigned previous = 0;
    bool first_code = true;
    std::size_t pos = 0;

    // Writes the string of `code` at pos, last byte first along the prefix chain.
    auto writeString = [&](unsigned code) -> bool {
        const std::size_t length = dictionary[code].length;
        // Tested before writing, so a string that does not fit leaves the output untouched.
        if (length > out.size() - pos) return false;
        std::uint8_t* end = out.data() + pos + length;
        for (unsigned c = code; c != 0xFFFF; c = dictionary[c].prefix) *--end = dictionary[c].byte;
        pos += length;
        return true;
    };

    for (;;) {
        while (bit_count < width) {
            if (in_pos == in.size()) {
                written = pos;
                return DKERR_BADDATA;
            }
            bits |= static_cast<std::uint64_t>(in[in_pos++]) << bit_count;
            bit_count += 8;
        }
        const unsigned code = static_cast<unsigned>(bits & ((1u << width) - 1));
        bits >>= width;
        bit_count -= width;

        if (code == kLzwCodeWiden) {
            if (width == kMaxWidth) break;
            ++width;
            continue;
        }
        if (code == kLzwCodeClear) {
            // Old entries need no wiping: codes from `next` upwards are not looked up until they
            // are set again.
            next = kFirstFree;
            width = kMinWidth;
            first_code = true;
            continue;
        }
        if (code == kLzwCodeEnd) {
            written = pos;
            return kOk;
        }
        // The code after a clear has no predecessor, so it must be a single byte and adds no
        // entry.
        if (first_code) {
            if (code > 255) break;
            if (pos == out.size()) break;
            out[pos++] = static_cast<std::uint8_t>(code);
            previous = code;
            first_code = false;
            continue;
        }
        // The new entry is the previous string plus the first byte of this one: after 65 and 66,
        // 259 becomes AB.
        if (code < next) {
            if (!writeString(code)) break;
            if (next < kMaxCodes) {
                const Entry& p = dictionary[previous];
                dictionary[next] = Entry{static_cast<std::uint16_t>(previous),
                                         static_cast<std::uint16_t>(p.length + 1),
                                         dictionary[code].first, p.first};
                ++next;
            }
        } else if (code == next && next < kMaxCodes) {
            // The encoder used a string it had only just entered, so it must be the previous
            // string plus that string's own first byte. AAA arrives as 65, 259, and 259 becomes
            // AA. The entry has to exist before writeString follows it.
            const Entry& p = dictionary[previous];
            dictionary[next] = Entry{static_cast<std::uint16_t>(previous),
                                     static_cast<std::uint16_t>(p.length + 1), p.first, p.first};
            ++next;
            if (!writeString(code)) break;
        } else {
            written = pos;
            return DKERR_FAILED;
        }
        previous = code;
    }
    // Reached when a widen would pass 12 bits, a first code is no single byte, or the output is
    // full; `written` still tells how much was decoded.
    written = pos;
    return DKERR_BADDATA;
}

}  // namespace drawkit::imaging
