// basekit: the help folder within its buffer, help requests kept, units against GNU units, and
// each module's own language library.
#include "foundation/basekit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basekit/help_requests.h"
#include "platform/base/library.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/window/help_info.h"
#include "platform/window/test_window.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(HelpFolder, WrittenWholeOrNotAtAll) {
    TempDir dir;
    const ScopedEnv data("FLARION_DATA_DIR", dir.path().string());
    const std::string want = (dir.path() / "help").string() + "/";
    std::vector<char> exact(want.size() + 1, 'x');
    EXPECT_TRUE(INIGetHelpFileDir(exact.data(), static_cast<int>(exact.size())));
    EXPECT_EQ(std::string(exact.data()), want);

    std::vector<char> short_buffer(want.size() + 8, 'x');
    EXPECT_FALSE(INIGetHelpFileDir(short_buffer.data(), static_cast<int>(want.size())));
    EXPECT_EQ(short_buffer[0], '\0');
    for (std::size_t i = 1; i < short_buffer.size(); ++i) EXPECT_EQ(short_buffer[i], 'x');
    EXPECT_FALSE(INIGetHelpFileDir(short_buffer.data(), 0));
    EXPECT_FALSE(INIGetHelpFileDir(nullptr, 260));
}

TEST(StandardHelp, RequestsAreKeptWithTheDialogAndControl) {
    window_testing::TestWindow dialog(200, 100);
    platform::ui::ensureControlClasses();
    const HWND control =
        CreateWindowExA(0, "Static", "x", WS_CHILD, 0, 0, 10, 10, dialog.hwnd(),
                        reinterpret_cast<HMENU>(std::uintptr_t{1042}), nullptr, nullptr);
    basekit::takeHelpRequests();
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 1041, nullptr, 0, {0, 0}};
    EXPECT_TRUE(
        UTLStandardHelp(nullptr, "/help/PressRoom.CHM", 0, reinterpret_cast<LPARAM>(&info), 1500));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(UTLStandardContextMenu(nullptr, "/help/PressRoom.CHM",
                                       reinterpret_cast<WPARAM>(control), 0, 1500));
    EXPECT_FALSE(UTLStandardHelp(nullptr, "/help/PressRoom.CHM", 0, 0, 1500));
    const std::vector<basekit::HelpRequest> want = {
        {"help", "/help/PressRoom.CHM", 1500, 1041},
        {"context menu", "/help/PressRoom.CHM", 1500, 1042}};
    EXPECT_EQ(basekit::takeHelpRequests(), want);
}

// GNU units' answer for `amount` of `unit` in 1/10000 mm.
double unitsAnswer(const std::string& amount_and_unit) {
    const auto run = testing_support::runTool("units -t '" + amount_and_unit + "' '0.0001 mm'");
    EXPECT_EQ(run.status, 0) << run.output;
    return std::stod(run.output);
}

TEST(Units, BaseUnitsAgreeWithGnuUnits) {
    struct Case {
        int unit;
        double amount;
        const char* units_expression;
        const char* shown;
    };
    const Case cases[] = {
        {kUnitInch, 8.5, "8.5 inch", "8.50 in"},
        {kUnitMillimetre, 297, "297 mm", "297.0 mm"},
        {kUnitPoint, 612, "612 postscriptpoint", "612 pt"},  // 1/72 inch
        {kUnitCentimetre, 21.59, "21.59 cm", "21.59 cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units_expression);
        const double base = UNITConvertUnitToBase(c.unit, 0.0, c.amount);
        EXPECT_NEAR(base, unitsAnswer(c.units_expression), 1e-6 * base);
        EXPECT_EQ(UNITConvToUnitAndStringEx(base, c.unit, 0.0, 1, 1), c.shown);
    }
    EXPECT_EQ(UNITConvertUnitToBase(9, 0.0, 42.0), 42.0);
    EXPECT_EQ(UNITGetUnitAsString(kUnitMillimetre, kUnitNameShort), "mm");
    EXPECT_EQ(UNITGetUnitAsString(kUnitPoint, 1), "points");
    EXPECT_EQ(UNITGetUnitAsString(3, kUnitNameShort), "");
    EXPECT_EQ(UNITConvToUnitAndStringEx(INFINITY, kUnitInch, 0.0, 1, 1), "");
}

// An object of the test program: the module it names to the language service.
const char kProgram = 0;

// The program and a library it loads (the job server and the printing services) each load their
// language library through the one service: each keeps its own through the other's load,
// language switch and free, in either order. The library's calls end in the service's, which
// an optimising build turns into jumps: this test also runs built at -O2.
TEST(UILanguage, EachModuleKeepsItsOwnLibrary) {
    TempDir dir;
    const ScopedEnv data("FLARION_DATA_DIR", dir.path().string());
    const ScopedEnv language("FLARION_UI_LANGUAGE", "EN");
    std::filesystem::create_directories(dir.path() / "lang" / "EN");
    for (const char* name : {"programIntl", "switchedIntl", "libraryIntl"})
        std::ofstream(dir.path() / "lang" / "EN" / (std::string(name) + ".json"))
            << "{\"strings\": {\"1\": \"" << name << "\"}}";
    auto fixture = platform::Library::open(BASEKIT_LOADER_FIXTURE);
    ASSERT_TRUE(fixture) << fixture.error();
    const auto library_load =
        reinterpret_cast<HMODULE (*)(const char*)>(fixture->symbol("fixtureLoadLanguage"));
    const auto library_free = reinterpret_cast<BOOL (*)()>(fixture->symbol("fixtureFreeLanguage"));
    ASSERT_NE(library_load, nullptr);
    ASSERT_NE(library_free, nullptr);
    IGLB_UILanguage& service = *IGLB_UILanguage::GetInst();
    const auto live = [](HMODULE bundle) { return platform::isLiveBundle(bundle); };

    // A caller that names no module has no library.
    EXPECT_EQ(service.LoadLanguageLibrary("programIntl.DLL", nullptr), nullptr);
    EXPECT_FALSE(service.FreeLanguageLibrary(nullptr));
    const HMODULE program = service.LoadLanguageLibrary("programIntl.DLL", &kProgram);
    const HMODULE library = library_load("libraryIntl.DLL");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(live(program)) << "the library's load let the program's go";
    // Loading its own again keeps the program's handle.
    EXPECT_EQ(service.LoadLanguageLibrary("programIntl.DLL", &kProgram), program);
    EXPECT_TRUE(live(program));
    // The program switches language: its new library replaces its own, not the library's.
    const HMODULE switched = service.LoadLanguageLibrary("switchedIntl.DLL", &kProgram);
    EXPECT_FALSE(live(program));
    EXPECT_TRUE(live(switched));
    EXPECT_TRUE(live(library));
    // The program lets its library go first, as the job server does at its exit.
    EXPECT_TRUE(service.FreeLanguageLibrary(&kProgram));
    EXPECT_FALSE(live(switched));
    EXPECT_TRUE(live(library)) << "the program's free took the library's";
    EXPECT_FALSE(service.FreeLanguageLibrary(&kProgram));
    EXPECT_TRUE(library_free());
    EXPECT_FALSE(live(library));

    // The other order: the library's free leaves the program's.
    const HMODULE again = service.LoadLanguageLibrary("programIntl.DLL", &kProgram);
    const HMODULE library_again = library_load("libraryIntl.DLL");
    EXPECT_TRUE(library_free());
    EXPECT_FALSE(live(library_again));
    EXPECT_TRUE(live(again));
    std::string text;
    EXPECT_TRUE(platform::findString(again, 1, text));
    EXPECT_EQ(text, "programIntl");
    EXPECT_FALSE(library_free());
    EXPECT_TRUE(service.FreeLanguageLibrary(&kProgram));
    EXPECT_FALSE(live(again));
}

}  // namespace
