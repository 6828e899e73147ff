/*
 * Keeps a sorted array of fixed-size elements in one byte block, each a little-endian 32-bit value
 * followed by m_key_size key bytes. Find searches by halving and also reports where a missing key
 * belongs; Insert and Remove use that index to shift the elements behind it, which keeps the order
 * the search relies on. The Dword forms encode the key and need a key size of 4. An element
 * pointer from Find holds only until the list is next changed.
 */
#include "foundation/search_list.h"

#include <array>
#include <cstring>
#include <new>

#include "platform/base/byte_io.h"

namespace foundation {
namespace {

constexpr DWORD kGrowth = 16;
constexpr DWORD kMaxCapacity = 0x7FFFFFFF;

// The little-endian 32-bit word at `p`, which holds at least four bytes.
DWORD readWord(const BYTE* p) { return platform::u32At({p, 4}, 0); }

std::array<BYTE, 4> wordBytes(DWORD word) {
    std::array<BYTE, 4> bytes{};
    platform::putU32(bytes, 0, word);
    return bytes;
}

}  // namespace

BOOL TZSEARCHLIST::Init(DWORD capacity, DWORD keySize, DWORD flags) {
    if (capacity >= kMaxCapacity) return FALSE;
    m_key_size = keySize;
    m_flags = flags;
    // A block that is already there is kept, and the capacity argument then has no effect.
    if (m_elements.empty()) {
        try {
            m_elements.resize(static_cast<std::size_t>(capacity) * elementSize());
        } catch (const std::bad_alloc&) {
            return FALSE;
        }
    }
    // A block kept from an earlier Init is measured in elements of the new size.
    m_capacity = static_cast<DWORD>(m_elements.size() / elementSize());
    if (static_cast<DWORD>(m_count) > m_capacity) m_count = static_cast<INT>(m_capacity);
    return TRUE;
}

int TZSEARCHLIST::compare(const BYTE* a, const BYTE* b) const {
    DWORD i = 0;
    for (; i + 4 <= m_key_size; i += 4) {
        const auto difference = static_cast<std::int32_t>(readWord(a + i) - readWord(b + i));
        if (difference != 0) return difference < 0 ? -1 : 1;
    }
    // The one to three bytes past the last whole word are compared singly as unsigned; with a key
    // size of 0 two keys are equal whatever they point to.
    for (; i < m_key_size; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

const BYTE* TZSEARCHLIST::Find(const void* key, DWORD selector, DWORD* value, DWORD* index) const {
    const auto* wanted = static_cast<const BYTE*>(key);
    DWORD low = 0, high = static_cast<DWORD>(m_count);
    while (low < high) {
        const DWORD mid = low + (high - low) / 2;
        const int order = compare(wanted, element(mid) + 4);
        if (order == 0) {
            DWORD at = mid;
            // The halving may land inside a run of equal keys, so go back to its first element and
            // then forward by selector. With keys 3 5 5 5 9, a search for 5 lands on index 2 and
            // goes back to 1, and selector 1 then gives 2; a selector past the run stops at 3.
            if (m_flags & kEqualKeys) {
                while (at > 0 && compare(wanted, element(at - 1) + 4) == 0) --at;
                for (DWORD step = 0; step < selector && at + 1 < static_cast<DWORD>(m_count) &&
                                     compare(wanted, element(at + 1) + 4) == 0;
                     ++step)
                    ++at;
            }
            if (value) *value = readWord(element(at));
            if (index) *index = at;
            return element(at);
        }
        if (order < 0)
            high = mid;
        else
            low = mid + 1;
    }
    // Here low is the insertion point: for 7 in 3 5 9 it ends at 2, between 5 and 9.
    if (index) *index = low;
    return nullptr;
}

BOOL TZSEARCHLIST::grow() {
    const std::size_t capacity = std::size_t{m_capacity} + kGrowth;
    if (capacity >= kMaxCapacity) return FALSE;
    try {
        m_elements.resize(capacity * elementSize());
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    m_capacity = static_cast<DWORD>(capacity);
    return TRUE;
}

BOOL TZSEARCHLIST::Insert(const void* key, DWORD value, DWORD replace) {
    DWORD index = 0;
    if (Find(key, kLast, nullptr, &index)) {
        // An existing key keeps its place and only its value word changes; without kReplace
        // nothing does.
        if (replace & kReplace) {
            BYTE* at = m_elements.data() + index * elementSize();
            const auto bytes = wordBytes(value);
            std::memcpy(at, bytes.data(), 4);
            return TRUE;
        }
        return FALSE;
    }
    if (static_cast<DWORD>(m_count) == m_capacity && !grow()) return FALSE;
    // Computed after grow(), since resizing may move the block.
    BYTE* at = m_elements.data() + index * elementSize();
    std::memmove(at + elementSize(), at, (static_cast<DWORD>(m_count) - index) * elementSize());
    const auto bytes = wordBytes(value);
    std::memcpy(at, bytes.data(), 4);
    if (m_key_size) std::memcpy(at + 4, key, m_key_size);
    ++m_count;
    return TRUE;
}

BOOL TZSEARCHLIST::RemoveAt(DWORD index) {
    if (index >= static_cast<DWORD>(m_count)) return FALSE;
    BYTE* at = m_elements.data() + index * elementSize();
    // Of four elements, removing index 1 moves 4 - 1 - 1 = 2 down; the capacity stays.
    std::memmove(at, at + elementSize(), (static_cast<DWORD>(m_count) - index - 1) * elementSize());
    --m_count;
    return TRUE;
}

BOOL TZSEARCHLIST::Remove(const void* key) {
    DWORD index = 0;
    if (!Find(key, kLast, nullptr, &index)) return FALSE;
    return RemoveAt(index);
}

const BYTE* TZSEARCHLIST::FindDword(DWORD key, DWORD selector, DWORD* value, DWORD* index) const {
    if (m_key_size != 4) return nullptr;
    const auto bytes = wordBytes(key);
    return Find(bytes.data(), selector, value, index);
}

BOOL TZSEARCHLIST::InsertDword(DWORD key, DWORD value, DWORD replace) {
    if (m_key_size != 4) return FALSE;
    const auto bytes = wordBytes(key);
    return Insert(bytes.data(), value, replace);
}

BOOL TZSEARCHLIST::RemoveDword(DWORD key) {
    if (m_key_size != 4) return FALSE;
    const auto bytes = wordBytes(key);
    return Remove(bytes.data());
}

}  // namespace foundation
