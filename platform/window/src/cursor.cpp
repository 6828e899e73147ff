/*
 * Keeps one current cursor per thread, the arrow until SetCursor replaces it. LoadCursorA resolves
 * three numbers passed as name pointers, and the handles it returns are addresses of static
 * entries, so repeated loads compare equal.
 */
#include "platform/window/cursor.h"

namespace {

// One handle per system cursor: the address of its entry.
struct SystemCursor {
    std::uintptr_t number;
};
constinit SystemCursor g_arrow{32512};
constinit SystemCursor g_ibeam{32513};
constinit SystemCursor g_wait{32514};

thread_local HCURSOR t_cursor = &g_arrow;

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name) {
    // Only system cursors are known, so a request naming a module fails.
    if (instance) return nullptr;
    const auto number = reinterpret_cast<std::uintptr_t>(name);
    if (number == g_arrow.number) return &g_arrow;
    if (number == g_ibeam.number) return &g_ibeam;
    if (number == g_wait.number) return &g_wait;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = t_cursor;
    t_cursor = cursor;
    return previous;
}

HCURSOR GetCursor() { return t_cursor; }
