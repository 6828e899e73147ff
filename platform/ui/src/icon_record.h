#pragma once
// What the controls and image lists know of an icon beyond its handle.
#include <cstdint>
#include <vector>

#include "platform/window/window.h"

namespace platform::ui {

// The icon's own size; {0, 0} for a handle that is no live icon.
SIZE iconSize(HICON icon);
// A new icon (freed with DestroyIcon) of `width` x `height` premultiplied 0xAARRGGBB pixels,
// top row first; null when the sizes do not match the pixels.
HICON iconFromPixels(int width, int height, std::vector<std::uint32_t> pixels);

}  // namespace platform::ui
