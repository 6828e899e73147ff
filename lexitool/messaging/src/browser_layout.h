#pragma once
// The browser window's controls over its client area: a tool bar along the bottom with Back and
// Forward, a progress bar and a padlock inside it, a separator above it and a size grip.
#include <cstdint>

#include "platform/base/geometry.h"

namespace VTRQMX {

inline constexpr std::int32_t kBrowserToolBarHeight = 24;
// The window is this much larger than its client area.
inline constexpr std::int32_t kBrowserFrameWidth = 18;
inline constexpr std::int32_t kBrowserFrameHeight = 28;

struct BrowserLayout {
    RECT tool_bar;      // client coordinates
    RECT size_grip;     // client coordinates
    RECT browser;       // client coordinates
    RECT separator;     // client coordinates
    RECT progress_bar;  // tool bar coordinates
    RECT padlock;       // tool bar coordinates
};

// For a client area of `width` x `height`; `second_button` is the Forward button's rectangle in
// tool bar coordinates.
BrowserLayout LayOutBrowserWindow(std::int32_t width, std::int32_t height,
                                  const RECT& second_button);

// The padlock shows for 40-bit, 56-bit, Fortezza and 128-bit pages (levels 3 to 6).
inline bool PadlockShown(std::int32_t lock_level) { return lock_level >= 3; }

}  // namespace VTRQMX
