#include "platform/iokit/arrays.h"

#include <cstring>

BOOL DAMinit(DAM* array, DWORD element_size, DWORD step) {
    if (array == nullptr || element_size == 0) return FALSE;
    array->element_size = element_size;
    array->step = step != 0 ? step : 1;
    array->bytes.clear();
    return TRUE;
}

void DAMreset(DAM* array) {
    if (array != nullptr) std::vector<BYTE>().swap(array->bytes);
}

LONG DAMadd(DAM* array, const void* element) {
    if (array == nullptr || array->element_size == 0 || element == nullptr) return -1;
    const std::size_t index = array->count();
    if (index >= 0x7FFFFFFF) return -1;
    if (array->bytes.size() == array->bytes.capacity())
        array->bytes.reserve(array->bytes.size() + array->step * array->element_size);
    const auto* from = static_cast<const BYTE*>(element);
    array->bytes.insert(array->bytes.end(), from, from + array->element_size);
    return static_cast<LONG>(index);
}

BOOL DAMcopy(const DAM* array, DWORD index, void* element) {
    if (array == nullptr || element == nullptr || index >= array->count()) return FALSE;
    std::memcpy(element, array->bytes.data() + index * array->element_size, array->element_size);
    return TRUE;
}

BOOL DAMtrunc(DAM* array, DWORD count) {
    if (array == nullptr || count > array->count()) return FALSE;
    array->bytes.resize(count * array->element_size);
    return TRUE;
}
