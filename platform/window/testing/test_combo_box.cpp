/*
 * Messages reach procedure, which takes the object from the window's user data and passes them to
 * handle; that works on m_entries and m_selection, the state the accessors expose. Both searching
 * messages share findFrom and differ only in how they match an entry.
 */
#include "platform/window/test_combo_box.h"

#include <cstring>

#include "platform/window/combo_box.h"

namespace window_testing {

namespace {

constexpr const char* kClassName = "FlarionTestComboBox";

// Compares only the first `count` characters, and a shorter string never matches. A count of 0
// matches anything, so an empty prefix selects the first entry tried.
bool sameIgnoringCase(const std::string& a, const std::string& b, std::size_t count) {
    if (a.size() < count || b.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        const auto fold = [](unsigned char c) {
            return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
        };
        if (fold(x) != fold(y)) return false;
    }
    return true;
}

// The first entry after `start` (-1: from the top), wrapping, that `matches`.
template <typename Match>
LRESULT findFrom(const std::vector<std::string>& entries, WPARAM start, Match matches) {
    const std::size_t count = entries.size();
    // A WPARAM of -1 is a huge unsigned number, hence the signed test. With 3 entries, start 1
    // tries 2, 0, 1, and start 2 gives first 3, which the modulo wraps to 0. An empty list never
    // reaches the modulo.
    const std::size_t first = static_cast<LPARAM>(start) < 0 || start >= count ? 0 : start + 1;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t at = (first + n) % count;
        if (matches(entries[at])) return static_cast<LRESULT>(at);
    }
    return CB_ERR;
}

}  // namespace

TestComboBox::TestComboBox() {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = &TestComboBox::procedure;
    window_class.lpszClassName = kClassName;
    RegisterClassA(&window_class);  // fails harmlessly when already registered
    m_hwnd = CreateWindowExA(0, kClassName, "", WS_CHILD, 0, 0, 100, 20, m_parent.hwnd(), nullptr,
                             nullptr, nullptr);
    // Messages sent during creation come before this pointer is set, so procedure hands them to
    // DefWindowProcA.
    SetWindowLongPtrA(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Destroying the window in the body keeps m_entries alive for messages sent meanwhile, and the
// child goes before m_parent.
TestComboBox::~TestComboBox() {
    if (m_hwnd) DestroyWindow(m_hwnd);
}

LRESULT TestComboBox::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<TestComboBox*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return self ? self->handle(message, wparam, lparam)
                : DefWindowProcA(window, message, wparam, lparam);
}

LRESULT TestComboBox::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    const char* text = reinterpret_cast<const char*>(lparam);
    switch (message) {
        case CB_ADDSTRING:
            m_entries.emplace_back(text ? text : "");
            return static_cast<LRESULT>(m_entries.size() - 1);
        case CB_GETCOUNT:
            return static_cast<LRESULT>(m_entries.size());
        case CB_GETCURSEL:
            return m_selection;
        case CB_SETCURSEL:
            // An index out of range, -1 included, clears the selection.
            m_selection = wparam < m_entries.size() ? static_cast<int>(wparam) : -1;
            return m_selection;
        case CB_GETLBTEXTLEN:
            return wparam < m_entries.size() ? static_cast<LRESULT>(m_entries[wparam].size())
                                             : CB_ERR;
        case CB_GETLBTEXT:
            if (wparam >= m_entries.size() || !lparam) return CB_ERR;
            // Copies the terminator too, so the caller's buffer needs one byte more than
            // CB_GETLBTEXTLEN reports.
            std::memcpy(reinterpret_cast<char*>(lparam), m_entries[wparam].c_str(),
                        m_entries[wparam].size() + 1);
            return static_cast<LRESULT>(m_entries[wparam].size());
        case CB_RESETCONTENT:
            m_entries.clear();
            m_selection = -1;
            return 0;
        case CB_FINDSTRINGEXACT: {
            const std::string wanted = text ? text : "";
            return findFrom(m_entries, wparam, [&](const std::string& entry) {
                // The equal sizes turn the prefix comparison into a whole match.
                return entry.size() == wanted.size() &&
                       sameIgnoringCase(entry, wanted, wanted.size());
            });
        }
        case CB_SELECTSTRING: {
            const std::string prefix = text ? text : "";
            const LRESULT found = findFrom(m_entries, wparam, [&](const std::string& entry) {
                return sameIgnoringCase(entry, prefix, prefix.size());
            });
            // A failed search leaves the earlier selection in place.
            if (found != CB_ERR) m_selection = static_cast<int>(found);
            return found;
        }
        default:
            return DefWindowProcA(m_hwnd, message, wparam, lparam);
    }
}

}  // namespace window_testing
