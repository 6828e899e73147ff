/*
 * Implements a typed byte buffer that either borrows the caller's memory or owns a zeroed block
 * from the COM task allocator, as m_external decides. Borrowed memory is neither freed nor
 * enlarged, so writes to it are cut to its capacity; an owned block that is too small is replaced.
 * Assign and SetData answer 0 for success and 1 when a new block could not be had.
 */
#include "lexitool/dictionary/tool_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/com/task_memory.h"

namespace lexitool::dictionary {

// Code that reads a buffer by byte offsets would go wrong silently if a field moved; these checks
// stop the build instead.
struct qyToolBufferLayout {
    static_assert(offsetof(qyToolBuffer, m_external) == 8);
    static_assert(offsetof(qyToolBuffer, m_capacity) == 12);
    static_assert(offsetof(qyToolBuffer, m_length) == 16);
    static_assert(offsetof(qyToolBuffer, m_type) == 20);
    static_assert(offsetof(qyToolBuffer, m_language) == 24);
    static_assert(offsetof(qyToolBuffer, m_country) == 26);
};

namespace {

// A zeroed block from the task allocator, or null.
void* zeroedBlock(std::int32_t size) {
    void* block = CoTaskMemAlloc(static_cast<std::size_t>(size));
    if (block != nullptr) std::memset(block, 0, static_cast<std::size_t>(size));
    return block;
}

}  // namespace

qyToolBuffer::qyToolBuffer(const void* data, std::int32_t external, std::int32_t capacity,
                           std::int32_t length, std::uint32_t type, std::uint16_t language,
                           std::uint16_t country)
    : m_external(external),
      m_capacity(std::max(capacity, 0)),
      m_length(std::max(length, 0)),
      m_type(type),
      m_language(language),
      m_country(country) {
    if (m_external != 0) {
        // The caller's memory: never claim more text than it said it holds.
        m_data = const_cast<void*>(data);
        if (m_data == nullptr) m_capacity = 0;
        m_length = std::min(m_length, m_capacity);
        return;
    }
    // An owned block grows to fit the data it is given: capacity 4 with length 10 becomes 10.
    // Without data the capacity stays 4 and the last line of the constructor cuts the length to 4.
    if (data != nullptr && m_length > m_capacity) m_capacity = m_length;
    if (m_capacity > 0) {
        m_data = zeroedBlock(m_capacity);
        if (m_data == nullptr) {
            m_capacity = 0;
            m_length = 0;
            return;
        }
        if (data != nullptr && m_length > 0)
            std::memcpy(m_data, data, static_cast<std::size_t>(m_length));
    }
    m_length = std::min(m_length, m_capacity);
}

qyToolBuffer::qyToolBuffer(const qyToolBuffer& other) { Assign(other); }

qyToolBuffer::~qyToolBuffer() { freeOwned(); }

void qyToolBuffer::freeOwned() {
    // CoTaskMemDidAlloc answers 1 only for a block of the task allocator, so a pointer from
    // elsewhere is not handed to CoTaskMemFree.
    if (m_external == 0 && m_data != nullptr && CoTaskMemDidAlloc(m_data) == 1)
        CoTaskMemFree(m_data);
    m_data = nullptr;
}

int qyToolBuffer::Assign(const qyToolBuffer& source) {
    if (&source == this) return 0;
    m_type = source.m_type;
    m_language = source.m_language;
    m_country = source.m_country;
    if (source.m_capacity <= 0) return 0;
    // The source's length word may have been set past its block: copy only what it holds.
    const std::int32_t length =
        source.m_data == nullptr ? 0 : std::clamp(source.m_length, 0, source.m_capacity);
    // A borrowed block takes what fits and still answers 0: of 10 bytes, a capacity of 8 keeps the
    // first 8, and the caller learns this only from the length.
    if (m_external != 0) {
        m_length = std::min(length, m_capacity);
        if (m_length > 0) std::memmove(m_data, source.m_data, static_cast<std::size_t>(m_length));
        return 0;
    }
    // The test is against the source's length, but a new block takes its whole capacity. With 8
    // bytes owned and a source of capacity 32, a length of 6 reuses the block and a length of 10
    // brings a block of 32.
    if (m_capacity < length) {
        freeOwned();
        m_data = zeroedBlock(source.m_capacity);
        if (m_data == nullptr) {
            m_capacity = m_length = 0;
            m_type = 0;
            m_language = m_country = 0;
            return 1;
        }
        m_capacity = source.m_capacity;
    }
    m_length = length;
    if (length > 0) std::memmove(m_data, source.m_data, static_cast<std::size_t>(length));
    return 0;
}

int qyToolBuffer::SetData(const void* bytes, std::int32_t count) {
    count = bytes == nullptr ? 0 : std::max(count, 0);
    if (m_external != 0) {
        count = std::min(count, m_capacity);
    } else if (m_capacity < count) {
        freeOwned();
        m_data = zeroedBlock(count);
        // The old block is already freed here, so a failure leaves the buffer empty rather than
        // with its former bytes.
        if (m_data == nullptr) {
            m_capacity = m_length = 0;
            return 1;
        }
        m_capacity = count;
    }
    m_length = count;
    if (count > 0) std::memmove(m_data, bytes, static_cast<std::size_t>(count));
    return 0;
}

// Only the length word changes: shortening erases nothing, and lengthening brings back whatever
// bytes the block holds.
void qyToolBuffer::SetLength(std::int32_t length) { m_length = std::clamp(length, 0, m_capacity); }

}  // namespace lexitool::dictionary
