#pragma once
// Growing arrays of fixed-size elements: the page layout's item arrays and the text layout's
// position stack. Elements are copied in and out by value.
#include <cstddef>
#include <vector>

#include "platform/base/types.h"
#include "platform/iokit/export.h"

struct DAM {
    std::size_t element_size = 0;
    std::size_t step = 1;  // elements reserved at a time
    std::vector<BYTE> bytes;

    std::size_t count() const { return element_size != 0 ? bytes.size() / element_size : 0; }
};

// The job server sets its arrays up with an element size and a reservation step (53 and 1325
// for the position stack). FALSE for an element size of 0.
PLATFORM_IOKIT_EXPORT BOOL DAMinit(DAM* array, DWORD element_size, DWORD step);
// Empties the array and gives its memory back; it stays set up.
PLATFORM_IOKIT_EXPORT void DAMreset(DAM* array);
// Appends one element; answers its index, or -1 when the array is not set up.
PLATFORM_IOKIT_EXPORT LONG DAMadd(DAM* array, const void* element);
// Copies element `index` out; FALSE when there is no such element.
PLATFORM_IOKIT_EXPORT BOOL DAMcopy(const DAM* array, DWORD index, void* element);
// Keeps the first `count` elements; FALSE when the array holds fewer.
PLATFORM_IOKIT_EXPORT BOOL DAMtrunc(DAM* array, DWORD count);
