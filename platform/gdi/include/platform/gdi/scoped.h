#pragma once
// Owners for the DC side of drawing: a memory DC deleted at the end of its scope, and an object
// selected into a DC for a scope, the previous one selected back at its end.
#include "platform/base/unique_handle.h"
#include "platform/gdi/gdi.h"

namespace platform::gdi {

struct DcTraits {
    static constexpr HDC empty() { return nullptr; }
    static void close(HDC dc) { DeleteDC(dc); }
};
using UniqueDc = UniqueHandle<DcTraits>;

class SelectionScope {
public:
    SelectionScope(HDC dc, HGDIOBJ object)
        : m_dc(dc), m_previous(object != nullptr ? SelectObject(dc, object) : nullptr) {}
    SelectionScope(const SelectionScope&) = delete;
    SelectionScope& operator=(const SelectionScope&) = delete;
    ~SelectionScope() {
        if (m_previous != nullptr) SelectObject(m_dc, m_previous);
    }
    // False when the object could not be selected.
    bool selected() const { return m_previous != nullptr; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

}  // namespace platform::gdi
