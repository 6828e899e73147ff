#pragma once
// Outside programs for the output tests: running a tool, and reading pixels of a page it
// rendered.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/types.h"
#include "testing/png_file.h"
#include "testing/tool_run.h"

namespace spoolhost_test {

using testing_support::ToolRun;

// Runs a command line made by the test only (fixed tools, paths from TempDir).
inline ToolRun run(const std::string& command) { return testing_support::runTool(command); }

inline std::string quoted(const std::filesystem::path& p) {
    return testing_support::shellQuoted(p);
}

inline constexpr COLORREF kNoPixel = 0xFFFFFFFF;
inline constexpr COLORREF kWhite = RGB(255, 255, 255);

inline COLORREF pixel(const testing_support::RgbImage& image, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * image.width + x) * 3;
    if (i + 2 >= image.rgb.size()) return kNoPixel;
    return RGB(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
}

// A pixel within `within` of a colour in each component; never one off the page.
inline bool near(COLORREF a, COLORREF b, int within = 8) {
    return a != kNoPixel && std::abs(GetRValue(a) - GetRValue(b)) <= within &&
           std::abs(GetGValue(a) - GetGValue(b)) <= within &&
           std::abs(GetBValue(a) - GetBValue(b)) <= within;
}

}  // namespace spoolhost_test
