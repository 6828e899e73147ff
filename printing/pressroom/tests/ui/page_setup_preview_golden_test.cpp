// The Page Setup preview's drawing calls, line by line, against journals kept in goldens/: a
// single page fitted, bindings on the right (edge 2) and at the bottom (edge 4), and facing
// pages. Each picture is also written as a PNG beside the test for a person to look at. With
// FLARION_UPDATE_GOLDENS=1 the journals are written instead of compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/device.h"
#include "platform/window/window.h"
#include "printers/records.h"
#include "ui/page_setup_preview.h"

namespace {

using namespace pressroom;

PageSetupSnapshot snapshot(int binding_edge, INT facing) {
    tagFORM form{};
    SetRecordName(form, "A4");
    form.width = 9921;
    form.height = 14031;
    form.kind = 1;
    form.orientation = 1;
    PageSetupSnapshot s{};
    s.page = MakePageDefinition(&form);
    s.page.margins[0] = s.page.margins[1] = s.page.margins[2] = s.page.margins[3] = 600;
    // Edge 1 left, 2 right, 3 top, 4 bottom: one binding entry, 600 wide.
    if (binding_edge != 0) {
        constexpr int kPlace[] = {0, 0, 2, 1, 3};
        s.page.binding[kPlace[binding_edge]] = 600;
    }
    s.facingPages = facing;
    s.arrangement = kArrangementSingle;
    s.previewShown = 1;
    return s;
}

// The journal as text, object handles ("#685") renumbered by first use ("#1"): their numbers
// depend on what the process made before.
std::string joined(const std::vector<std::string>& lines) {
    std::map<std::string, int> renamed;
    std::string out;
    for (const auto& line : lines) {
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] != '#') {
                out += line[at++];
                continue;
            }
            std::size_t end = at + 1;
            while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
            const std::string handle = line.substr(at, end - at);
            const auto [entry, added] = renamed.emplace(handle, 0);
            if (added) entry->second = static_cast<int>(renamed.size());
            out += '#' + std::to_string(entry->second);
            at = end;
        }
        out += "\n";
    }
    return out;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PageSetupPreviewGolden, JournalsMatchTheGoldens) {
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Preview", WS_POPUP, RECT{0, 0, 300, 300}, nullptr, 0));
    const bool update = std::getenv("FLARION_UPDATE_GOLDENS") != nullptr;
    struct Case {
        const char* name;
        PageSetupSnapshot s;
    } const cases[] = {
        {"fit", snapshot(0, 0)},
        {"binding-edge-2", snapshot(2, 0)},
        {"binding-edge-4", snapshot(4, 0)},
        {"facing-pages", snapshot(1, 1)},
    };
    const std::filesystem::path goldens = PRESSROOM_UI_GOLDENS;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* image = new CMemoryDC(&window, SIZE{200, 200});
        platform::gdi::setJournal(image->GetSafeHdc(), true);
        CPageSetupDlgPreviewPainter painter;
        CPageSetupDlgPaintData data(c.s);
        const SIZE size{200, 200};
        painter.PaintPreview(image, &size, &data);
        const std::string journal = joined(platform::gdi::journal(image->GetSafeHdc()));
        EXPECT_TRUE(
            platform::gdi::writeSurfacePng(image->GetSafeHdc(), std::string(c.name) + ".png"));
        image->Release();
        const auto golden = goldens / (std::string(c.name) + ".txt");
        if (update) {
            std::ofstream(golden, std::ios::binary) << journal;
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(golden)) << golden;
        EXPECT_EQ(journal, readFile(golden));
    }
    window.DestroyWindow();
}

}  // namespace
