#pragma once
// What uiscript prints of a dialog: every control under it (pages' controls included), each with
// its id, class, text, enabled and visible state, and what its kind holds (check state, items,
// selection, position), as a JSON array.
#include <string>

#include "platform/window/window.h"

namespace uiscript {

std::string controlsJson(HWND dialog);

// The control of `id` under `dialog` (any depth; a visible one first), null when none.
HWND findControl(HWND dialog, int id);

std::string classOf(HWND window);

}  // namespace uiscript
