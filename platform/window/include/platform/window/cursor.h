#pragma once
// The mouse cursor's shape. Nothing is drawn here: the shape is state a test can read, so that
// code which shows the wait cursor around a long call can be checked to do so.
#include <cstdint>

#include "platform/window/export.h"
#include "platform/window/window.h"

// The system's cursors, as LoadCursorA takes them (resource numbers).
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(std::uintptr_t{32512});
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(std::uintptr_t{32513});
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(std::uintptr_t{32514});

// A system cursor (`instance` null) by its number; null for an unknown one.
PLATFORM_WINDOW_EXPORT HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Sets the calling thread's cursor and returns the one it replaces (the arrow at first).
PLATFORM_WINDOW_EXPORT HCURSOR SetCursor(HCURSOR cursor);
PLATFORM_WINDOW_EXPORT HCURSOR GetCursor();
