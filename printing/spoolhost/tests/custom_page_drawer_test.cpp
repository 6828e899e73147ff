/*
 * Checks the drawer's output through the device context's call journal rather than through pixels.
 * Each test builds a 600 dpi context with a fixed page size, turns the journal on, lets the drawer
 * draw, then compares the recorded calls with coordinates worked out by hand. Both also check that
 * the context's own state survives the drawing.
 */
#include "device/custom_page_drawer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"

namespace {

// Keeps the pen calls in journal order, so other recorded calls don't affect the comparison.
std::vector<std::string> linesOnly(const std::vector<std::string>& journal) {
    std::vector<std::string> lines;
    for (const std::string& line : journal)
        if (line.rfind("MoveToEx", 0) == 0 || line.rfind("LineTo", 0) == 0) lines.push_back(line);
    return lines;
}

TEST(CustomPageDrawer, CornerMarksAtSixHundredDpi) {
    platform::gdi::DeviceProfile profile = platform::gdi::monochromePrinter600();
    profile.horz_res = 4800;
    profile.vert_res = 6000;
    HDC dc = platform::gdi::createDeviceDC(profile);
    ASSERT_NE(dc, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    // An origin and map mode other than the GDI defaults make a drawer that merely reset them to
    // defaults fail the checks below.
    SetViewportOrgEx(dc, 11, 12, nullptr);
    spoolhost_test::EngineFixture fx;
    platform::gdi::setJournal(dc, true);
    spoolhost::CCustomPageDrawer drawer(fx.engine, dc);
    EXPECT_NE(drawer.DrawCornerMarks(), 0);
    // Inset 1/16 inch (37 units), arms 1/4 inch (150 units) pointing into the page.
    const std::vector<std::string> want = {
        "MoveToEx(37,37)",     "LineTo(187,37)",    "MoveToEx(37,37)",     "LineTo(37,187)",
        "MoveToEx(37,5963)",   "LineTo(187,5963)",  "MoveToEx(37,5963)",   "LineTo(37,5813)",
        "MoveToEx(4763,37)",   "LineTo(4613,37)",   "MoveToEx(4763,37)",   "LineTo(4763,187)",
        "MoveToEx(4763,5963)", "LineTo(4613,5963)", "MoveToEx(4763,5963)", "LineTo(4763,5813)",
    };
    // Order counts as well as position. Far edges are size minus inset: 4800 - 37 = 4763 and 6000
    // - 37 = 5963; arms there run back, 4763 - 150 = 4613.
    EXPECT_EQ(linesOnly(platform::gdi::journal(dc)), want);
    // The mapping is left as it was found.
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 11);
    EXPECT_EQ(origin.y, 12);
    DeleteDC(dc);

    // With no device context, both methods must report 0.
    spoolhost::CCustomPageDrawer without(fx.engine, nullptr);
    EXPECT_EQ(without.DrawCornerMarks(), 0);
    EXPECT_EQ(without.DrawFooterText(), 0);
}

TEST(CustomPageDrawer, FooterAnEighthOfAnInchInFromTheBottomLeft) {
    platform::gdi::DeviceProfile profile = platform::gdi::monochromePrinter600();
    profile.horz_res = 4800;
    profile.vert_res = 6000;
    HDC dc = platform::gdi::createDeviceDC(profile);
    ASSERT_NE(dc, nullptr);
    spoolhost_test::EngineFixture fx;
    spoolhost::PrintSettingsBlock block;
    const char text[] = "draft 3";
    // sizeof includes the terminating NUL, so the footer field gets 8 bytes.
    std::copy(text, text + sizeof text,
              block.bytes.begin() + spoolhost::PrintSettingsBlock::kFooterText);
    fx.engine.engineSettings.SetPrintSettings(block);
    platform::gdi::setJournal(dc, true);
    spoolhost::CCustomPageDrawer drawer(fx.engine, dc);
    EXPECT_NE(drawer.DrawFooterText(), 0);
    std::vector<std::string> text_calls;
    for (const std::string& line : platform::gdi::journal(dc))
        if (line.rfind("TextOutA", 0) == 0) text_calls.push_back(line);
    // Stops the test here unless there is exactly one call, as the next lines index the first
    // element.
    ASSERT_EQ(text_calls.size(), 1u);
    // An eighth of an inch is 600 / 8 = 75 units, so y is 6000 - 75 = 5925.
    EXPECT_EQ(text_calls[0].rfind("TextOutA(75,5925,", 0), 0u) << text_calls[0];
    EXPECT_NE(text_calls[0].find("draft 3"), std::string::npos) << text_calls[0];
    // The context keeps its own text alignment.
    EXPECT_EQ(GetTextAlign(dc), 0u);
    DeleteDC(dc);
}

}  // namespace
