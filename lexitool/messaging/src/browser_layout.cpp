/*
 * Computes the browser window's control rectangles from the client size and the Forward button's
 * position. It keeps no state, so it can be run again after a resize.
 */
#include "browser_layout.h"

namespace VTRQMX {

namespace {

constexpr std::int32_t kSizeGrip = 16;
constexpr std::int32_t kPadlockWidth = 24;
constexpr std::int32_t kSeparatorAbove = 27;

}  // namespace

BrowserLayout LayOutBrowserWindow(std::int32_t width, std::int32_t height,
                                  const RECT& second_button) {
    BrowserLayout layout{};
    layout.tool_bar = {2, height - kBrowserToolBarHeight, width - kBrowserToolBarHeight, height};
    layout.size_grip = {width - kSizeGrip, height - kSizeGrip, width, height};
    layout.browser = {0, 0, width, height - kSeparatorAbove};
    layout.separator = {0, height - kSeparatorAbove, width, height - kSeparatorAbove + 1};
    const LONG progress_left = second_button.left + second_button.right + 10;
    layout.progress_bar = {progress_left, 6, progress_left + 100, 18};
    const LONG tool_bar_width = layout.tool_bar.right - layout.tool_bar.left;
    // Measured inside the tool bar, not the client area: a client width of 800 gives a bar from 2
    // to 776, 774 wide, and a padlock from 726 to 750.
    const LONG padlock_right = tool_bar_width - kBrowserToolBarHeight;
    layout.padlock = {padlock_right - kPadlockWidth, 0, padlock_right, kBrowserToolBarHeight};
    return layout;
}

}  // namespace VTRQMX
