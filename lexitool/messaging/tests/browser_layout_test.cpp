// The browser window's layout over its client area and the padlock levels.
#include "browser_layout.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Tuples can be compared and printed, so one EXPECT_EQ covers all four edges.
auto fields(const RECT& r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); }

// The two sizes show which edges follow the window. From 600x400 to 800x500 the padlock moves
// right by 200, from 526 to 726, and the tool bar down by 100, from 376 to 476, while the progress
// bar stays where it is.
TEST(BrowserLayout, ControlsTable) {
    struct Case {
        std::int32_t width, height;
        RECT tool_bar, size_grip, browser, separator, progress, padlock;
    };
    // The same rectangle goes into both cases, so differences between their results come from the
    // window size alone.
    const RECT forward{23, 0, 46, 22};
    const Case cases[] = {
        {600,
         400,
         {2, 376, 576, 400},
         {584, 384, 600, 400},
         {0, 0, 600, 373},
         {0, 373, 600, 374},
         {79, 6, 179, 18},
         {526, 0, 550, 24}},
        {800,
         500,
         {2, 476, 776, 500},
         {784, 484, 800, 500},
         {0, 0, 800, 473},
         {0, 473, 800, 474},
         {79, 6, 179, 18},
         {726, 0, 750, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto layout = VTRQMX::LayOutBrowserWindow(c.width, c.height, forward);
        EXPECT_EQ(fields(layout.tool_bar), fields(c.tool_bar));
        EXPECT_EQ(fields(layout.size_grip), fields(c.size_grip));
        EXPECT_EQ(fields(layout.browser), fields(c.browser));
        EXPECT_EQ(fields(layout.separator), fields(c.separator));
        EXPECT_EQ(fields(layout.progress_bar), fields(c.progress));
        EXPECT_EQ(fields(layout.padlock), fields(c.padlock));
    }
}

// The boundary lies between 2 and 3: levels 0 to 2 hide the padlock, 3 to 6 show it.
TEST(BrowserLayout, PadlockLevels) {
    for (int level = 0; level <= 6; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(VTRQMX::PadlockShown(level), level >= 3);
    }
}

}  // namespace
