// The shared routines: combo box filling, file test, binding edge, registry path, system kind,
// and the command-line tool.
#include "settings/utilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/version.h"
#include "platform/base/locale_info.h"
#include "platform/base/os_version.h"
#include "platform/gdi/device.h"
#include "platform/window/test_combo_box.h"
#include "testing/temp_dir.h"

using namespace pressroom;

namespace {

// Calls the shared helpers directly and runs the prsettings program as a child process. The locale
// and version tests replace the system's answers with made-up ones and undo that before they end,
// as the replacement would otherwise reach later tests. The tool tests see what a shell user sees,
// the standard output and the exit status, with the registry store moved to a temporary folder
// where settings are needed.
CStringArray strings(std::initializer_list<const char*> items) {
    CStringArray out;
    for (const char* item : items) out.Add(item);
    return out;
}

}  // namespace

// The return value tells whether the box was changed, by a refill or by a new selection. Entries
// are compared as a set without regard to case, so order alone is no reason to refill.
TEST(FillComboFromList, RefillsOnlyWhenTheEntriesDiffer) {
    window_testing::TestComboBox combo;
    EXPECT_TRUE(FillComboFromList(combo.hwnd(), strings({"Letter", "A4", "Legal"}), "A4"));
    EXPECT_EQ(combo.entries(), (std::vector<std::string>{"Letter", "A4", "Legal"}));
    EXPECT_EQ(combo.selection(), 1);

    // Same entries in another order and in other capitals: the box keeps its own order.
    EXPECT_FALSE(FillComboFromList(combo.hwnd(), strings({"legal", "a4", "LETTER"}), "A4"));
    EXPECT_EQ(combo.entries(), (std::vector<std::string>{"Letter", "A4", "Legal"}));

    // A new selection is taken by prefix, without regard to case.
    EXPECT_TRUE(FillComboFromList(combo.hwnd(), strings({"Letter", "A4", "Legal"}), "le"));
    // "le" fits both Letter and Legal; the first match in the box's order wins. The selection
    // moves from 1 to 0, which is why the call returned TRUE with the same entries.
    EXPECT_EQ(combo.selection(), 0);
    EXPECT_FALSE(FillComboFromList(combo.hwnd(), strings({"Letter", "A4", "Legal"}), "Letter"));

    // Another entry set refills.
    EXPECT_TRUE(FillComboFromList(combo.hwnd(), strings({"A3", "A4"}), nullptr));
    EXPECT_EQ(combo.entries(), (std::vector<std::string>{"A3", "A4"}));
}

TEST(FileExists, TakesThePathLiterally) {
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "settings.txt").string();
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(file) << "x";
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(FileExists(dir.path().c_str()));
    // The pattern would match settings.txt if it were expanded.
    EXPECT_FALSE(FileExists((dir.path() / "*.txt").c_str()));
    EXPECT_FALSE(FileExists((dir.path() / "missing").c_str()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}

TEST(GetBindingEdge, BottomFirst) {
    struct Case {
        INT left, top, right, bottom, want;
    } cases[] = {
        {0, 0, 0, 0, 0}, {10, 0, 0, 0, 1},  {0, 0, 5, 0, 2},
        {0, 7, 0, 0, 3}, {10, 0, 0, 20, 4}, {1, 1, 1, 0, 3},
    };
    // The results are 0 for no edge, 1 left, 2 right, 3 top and 4 bottom. Bottom wins over left in
    // {10, 0, 0, 20}, and top wins over left and right in {1, 1, 1, 0}.
    for (const auto& c : cases) EXPECT_EQ(GetBindingEdge(c.left, c.top, c.right, c.bottom), c.want);
}

TEST(IsMetricLocale, FollowsTheMeasurementSystem) {
    platform::setLocaleSource([] { return platform::LocaleFacts{210, 297, true, "49"}; });
    EXPECT_TRUE(IsMetricLocale());
    platform::setLocaleSource([] { return platform::LocaleFacts{216, 279, false, "1"}; });
    EXPECT_FALSE(IsMetricLocale());
    // Takes the made-up source away again for the tests that follow.
    platform::setLocaleSource(nullptr);
}

TEST(PressRoomRegistryPath, EndsWithABackslash) {
    EXPECT_EQ(GetPressRoomRegistryPath(),
              "HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\");
}

TEST(DADVersion, ClassifiesTheSystem) {
    DADVersion version;
    EXPECT_EQ(version.kind(), 6);  // never asked yet
    // On platform 2 the kind is the major version, held at 6 from there on, so 10.0 gives 6. On
    // platform 1 minor version 0 gives 7, while 10 and 90 give 8. Platform 0 gives 6 and counts as
    // NT.
    struct Case {
        DWORD platform, major, minor;
        INT kind;
        BOOL nt;
    } cases[] = {
        {2, 3, 51, 3, 1}, {2, 4, 0, 4, 1},  {2, 5, 1, 5, 1},  {2, 6, 1, 6, 1}, {2, 10, 0, 6, 1},
        {1, 4, 0, 7, 0},  {1, 4, 10, 8, 0}, {1, 4, 90, 8, 0}, {0, 3, 1, 6, 1},
    };
    for (const auto& c : cases) {
        platform::setPlatformVersion({c.platform, c.major, c.minor, 0});
        // One object is used for the whole table, so GetKind has to ask the system anew and not
        // return an earlier answer.
        EXPECT_EQ(version.GetKind(), c.kind);
        EXPECT_EQ(version.IsNT(), c.nt);
    }
    platform::gdi::resetSystem();
}

namespace {

// Runs prsettings with `arguments`; its standard output and exit status.
std::pair<std::string, int> prsettings(const std::string& arguments) {
    // The line is run by a shell, so callers quote arguments that hold spaces or backslashes.
    // Standard error is not part of the pipe.
    const std::string command = std::string(PRSETTINGS_PATH) + " " + arguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code itself: a tool that exits with 1 gives 256,
    // from which WEXITSTATUS takes the 1.
    return {out, WEXITSTATUS(status)};
}

}  // namespace

TEST(PrsettingsTool, PrintsStoredNamedSettings) {
    testing_support::TempDir config;
    ::setenv("FLARION_CONFIG_DIR", config.path().c_str(), 1);
    // The import runs with the folder already in the environment, which child processes inherit,
    // so regtool and prsettings work on the same store.
    ASSERT_EQ(std::system(
                  (std::string(REGTOOL_PATH) + " import " PRESSROOM_FIXTURES "/named_settings.reg")
                      .c_str()),
              0);
    const auto [out, status] = prsettings(
        "named 'HKEY_CURRENT_USER\\Software\\Veltrane\\Scriptora "
        "Flarion\\PressRoom\\14\\Scriptora\\NamedSettings' 2>/dev/null");
    ::unsetenv("FLARION_CONFIG_DIR");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("\"name\": \"Draft\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"3\": 1003, "), std::string::npos);
    EXPECT_NE(out.find("\"33\": \"text33\""), std::string::npos);
    EXPECT_NE(out.find("\"form\": \"Test form\""), std::string::npos);
    // A setting that does not load is named on standard error and left out of the JSON.
    EXPECT_EQ(out.find("Damaged"), std::string::npos);
}

TEST(PrsettingsTool, PrintsNormalisedRanges) {
    // iv-vi is 4 to 6, which follows on from 1-3, and 5- overlaps it and runs to the largest int,
    // so the three parts become one range.
    EXPECT_EQ(prsettings("ranges '1-3,iv-vi,5-'"),
              std::make_pair(std::string("[{\"from\": 1, \"to\": 2147483647}]\n"), 0));
    EXPECT_EQ(prsettings("ranges '5-3'").second, 1);
}
