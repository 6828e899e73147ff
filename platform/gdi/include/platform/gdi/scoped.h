#pragma once
// An object selected into a DC for a scope, the previous one selected back at its end (the DC
// owner, UniqueDc, is gdi.h's).
#include "platform/base/unique_handle.h"
#include "platform/gdi/gdi.h"

namespace platform::gdi {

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
