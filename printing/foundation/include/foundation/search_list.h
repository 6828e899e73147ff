#pragma once
// TZSEARCHLIST: a sorted array of fixed-size keys, each with a 32-bit value.
//
// Elements are laid out as the value followed by the key's bytes and kept in ascending key
// order. Keys compare as little-endian 32-bit words from the start, each pair by its difference
// taken as a signed 32-bit number (numeric order for words that differ by less than 2^31, as
// atoms and small numbers do), then any remaining bytes unsigned, one by one.
#include <vector>

#include "platform/base/types.h"

namespace foundation {

class TZSEARCHLIST {
public:
    // Init flag: equal keys may occur, and Find then settles on a defined one among them.
    // Insert itself never adds a key that is present.
    static constexpr DWORD kEqualKeys = 1;
    // Insert flag: an existing key takes the new value.
    static constexpr DWORD kReplace = 1;
    // Find selectors among equal keys: the first, the last (any other n moves at most n on).
    static constexpr DWORD kFirst = 0;
    static constexpr DWORD kLast = 0xFFFFFFFF;

    TZSEARCHLIST() = default;
    virtual ~TZSEARCHLIST() = default;

    // Records the key size and flags and allocates room for `capacity` elements; 0 for a
    // capacity of 0x7FFFFFFF or more, or when memory runs out.
    BOOL Init(DWORD capacity, DWORD keySize, DWORD flags);
    // The element (value, then key) of `key`, or null; `index` gets the element's index, or
    // where the key would be inserted.
    const BYTE* Find(const void* key, DWORD selector, DWORD* value, DWORD* index) const;
    // 1 when the key was added or (with kReplace) the value of its last element replaced; 0
    // when it is present without kReplace, or when the list cannot grow.
    BOOL Insert(const void* key, DWORD value, DWORD replace);
    BOOL RemoveAt(DWORD index);
    // Removes the last element with the key; 0 when there is none.
    BOOL Remove(const void* key);

    // The same for lists of 4-byte keys; 0 and nothing done for any other key size.
    const BYTE* FindDword(DWORD key, DWORD selector, DWORD* value, DWORD* index) const;
    BOOL InsertDword(DWORD key, DWORD value, DWORD replace);
    BOOL RemoveDword(DWORD key);

    INT count() const { return m_count; }
    DWORD capacity() const { return m_capacity; }

private:
    std::size_t elementSize() const { return m_key_size + 4u; }
    const BYTE* element(DWORD index) const { return m_elements.data() + index * elementSize(); }
    int compare(const BYTE* a, const BYTE* b) const;
    BOOL grow();

    INT m_count = 0;
    DWORD m_capacity = 0;
    std::vector<BYTE> m_elements;
    DWORD m_flags = 0;
    DWORD m_key_size = 0;
};

}  // namespace foundation
