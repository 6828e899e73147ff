#pragma once
// Output of the encoders: the caller's fixed buffer, or a block of the library allocator that
// grows up to a limit. Both answer DKERR_TOOLARGE when a piece does not fit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "imaging/block.h"
#include "imaging/result.h"

namespace drawkit::imaging {

class FixedSink {
public:
    explicit FixedSink(std::span<std::uint8_t> out) : m_out(out) {}
    [[nodiscard]] int put(const std::uint8_t* bytes, std::size_t count) {
        if (count > m_out.size() - m_fill) return DKERR_TOOLARGE;
        if (count != 0) std::memcpy(m_out.data() + m_fill, bytes, count);
        m_fill += count;
        return kOk;
    }
    std::size_t fill() const { return m_fill; }

private:
    std::span<std::uint8_t> m_out;
    std::size_t m_fill = 0;
};

class GrowingSink {
public:
    enum class Growth {
        kQuarterAtLeast8000,  // a quarter of the capacity, at least 8000 bytes
        kQuarterPlusPiece,    // a quarter of the capacity plus the piece
    };
    // `limit` 0: no limit.
    GrowingSink(Block block, std::size_t capacity, std::size_t limit, Growth growth)
        : m_block(std::move(block)), m_capacity(capacity), m_limit(limit), m_growth(growth) {}

    [[nodiscard]] int put(const std::uint8_t* bytes, std::size_t count) {
        if (count > m_capacity - m_fill) {
            const int result = grow(count);
            if (result != kOk) return result;
        }
        if (count != 0) std::memcpy(m_block.get() + m_fill, bytes, count);
        m_fill += count;
        return kOk;
    }
    std::size_t fill() const { return m_fill; }
    // The block, shrunk to the bytes written; null when the allocator refuses.
    Block finish() {
        if (!resizeBlock(m_block, m_fill)) m_block.reset();
        return std::move(m_block);
    }

private:
    // When the allocator refuses, the growth shrinks towards what is needed before giving up.
    int grow(std::size_t piece) {
        const std::size_t needed = m_fill + piece;
        if (m_limit != 0 && needed > m_limit) return DKERR_TOOLARGE;
        std::size_t target = m_capacity + m_capacity / 4;
        if (m_growth == Growth::kQuarterAtLeast8000) {
            if (m_capacity / 4 < 8000) target = m_capacity + 8000;
        } else {
            target += piece;
        }
        if (target < needed) target = needed;
        if (m_limit != 0 && target > m_limit) target = m_limit;
        while (!resizeBlock(m_block, target)) {
            if (target == needed) return DKERR_NOMEMORY;
            target = needed + (target - needed) / 2;
        }
        m_capacity = target;
        return kOk;
    }

    Block m_block;
    std::size_t m_capacity;
    std::size_t m_limit;
    Growth m_growth;
    std::size_t m_fill = 0;
};

}  // namespace drawkit::imaging
