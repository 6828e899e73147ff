#pragma once
// Packing of the spooler's enumeration records as Windows packs them: the records first, then
// the data they point to (DEVMODEs, then strings) behind them in the same buffer. The needed size
// is always reported; a buffer that is too small gets nothing and ERROR_INSUFFICIENT_BUFFER.
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/types.h"

namespace platform::spooler {

class Packer {
public:
    // `records` is the space the fixed records take at the start of the buffer.
    Packer(BYTE* buffer, std::size_t records) : m_base(buffer), m_cursor(records) {}

    char* text(const std::string& s) {
        char* at = place(s.size() + 1, 1);
        if (at) std::memcpy(at, s.c_str(), s.size() + 1);
        return at;
    }
    void* blob(const void* data, std::size_t size) {
        char* at = place(size, 8);
        if (at) std::memcpy(at, data, size);
        return at;
    }
    template <typename R>
    void record(std::size_t index, const R& r) {
        if (m_base) std::memcpy(m_base + index * sizeof(R), &r, sizeof r);
    }
    std::size_t size() const { return m_cursor; }

private:
    char* place(std::size_t size, std::size_t align) {
        m_cursor = (m_cursor + align - 1) / align * align;
        char* at = m_base ? reinterpret_cast<char*>(m_base + m_cursor) : nullptr;
        m_cursor += size;
        return at;
    }
    BYTE* m_base;
    std::size_t m_cursor;
};

// Runs `fill(Packer&)` once to measure, sets *needed, and once more into the buffer when it fits.
template <typename Fill>
BOOL packInto(BYTE* buffer, DWORD size, DWORD* needed, std::size_t records, Fill fill) {
    Packer measure(nullptr, records);
    fill(measure);
    const std::size_t want = measure.size();
    if (needed) *needed = static_cast<DWORD>(want);
    if (size < want || (!buffer && want > 0)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Packer write(buffer, records);
    fill(write);
    return TRUE;
}

}  // namespace platform::spooler
