#pragma once
// The cross-reference table: one entry per object number below the newest trailer's /Size.
#include <cstdint>
#include <vector>

#include "pdfprobe/pdfprobe.h"

namespace pdfprobe {

struct CPDFXRefEntry {
    std::int64_t offset = 0;
    std::int32_t generation = 0;
    char type = 0;  // 'n' in use, 'f' free, 0 not yet filled
    bool filled = false;
};

class CPDFXRefTable {
public:
    // Allocated once, with at least one entry; 19 otherwise.
    PDFDocStatus allocate(std::int64_t count);
    bool allocated() const { return m_allocated; }
    std::int64_t size() const { return static_cast<std::int64_t>(m_entries.size()); }
    bool contains(std::int64_t number) const { return number >= 0 && number < size(); }
    CPDFXRefEntry& at(std::int64_t number) { return m_entries[static_cast<std::size_t>(number)]; }
    const CPDFXRefEntry& at(std::int64_t number) const {
        return m_entries[static_cast<std::size_t>(number)];
    }

private:
    std::vector<CPDFXRefEntry> m_entries;
    bool m_allocated = false;
};

}  // namespace pdfprobe
