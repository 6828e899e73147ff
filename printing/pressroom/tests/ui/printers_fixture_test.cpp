// The dialogs' scripted sessions run on three file-defined printers: an A4 duplex laser, a
// Letter colour inkjet, and a label printer with no bins. This checks that the spooler layer
// reads them with those capabilities.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/spooler/spooler.h"
#include "platform/spooler/types.h"
#include "testing/temp_dir.h"

namespace {

TEST(DialogPrinters, FixtureGivesThreePrintersWithTheirCapabilities) {
    testing_support::TempDir dir;
    const std::filesystem::path run = dir.path() / "run";
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    testing_support::ScopedEnv printers("FLARION_PRINTERS", PRESSROOM_UI_PRINTERS);
    testing_support::ScopedEnv choice("FLARION_SPOOLER", "file");
    testing_support::ScopedEnv runtime("FLARION_RUNTIME_DIR", run.string());

    const struct {
        const char* name;
        int duplex, colour, bins;
    } cases[] = {{"Office Laser", 1, 0, 3}, {"Photo Inkjet", 0, 1, 1}, {"Label Printer", 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE printer = nullptr;
        ASSERT_TRUE(OpenPrinterA(c.name, &printer, nullptr));
        ClosePrinter(printer);
        EXPECT_EQ(DeviceCapabilitiesA(c.name, nullptr, DC_DUPLEX, nullptr, nullptr), c.duplex);
        EXPECT_EQ(DeviceCapabilitiesA(c.name, nullptr, DC_COLORDEVICE, nullptr, nullptr), c.colour);
        EXPECT_EQ(DeviceCapabilitiesA(c.name, nullptr, DC_BINS, nullptr, nullptr), c.bins);
    }
}

}  // namespace
