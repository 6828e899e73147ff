/*
 * Tests which addresses and registered commands are accepted, and what a started browser receives.
 * Real browsers are replaced by a script from recorder that logs its arguments; OpenInBrowser
 * starts it and waitForFile collects the log.
 */
#include "browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/registry.h"
#include "testing/temp_dir.h"

namespace lexitool::dictionary {
namespace {

TEST(Browser, AddressesAndRegisteredPrograms) {
    for (const char* good : {"http://example.invalid/", "HTTPS://example.invalid/a?b=1&c=2"}) {
        EXPECT_TRUE(IsWebAddress(good)) << good;
    }
    // Covers other schemes, a blank, a line break, empty text and a scheme with nothing after it.
    for (const char* bad : {"file:///etc/passwd", "https://a b", "javascript:alert(1)",
                            "https://x\n--flag", "", "http:"}) {
        EXPECT_FALSE(IsWebAddress(bad)) << bad;
    }
    EXPECT_EQ(BrowserProgram("\"/opt/web/Browser.EXE\" -nohome \"%1\""), "/opt/web/Browser.EXE");
    EXPECT_EQ(BrowserProgram("/opt/web/browser.exe %1"), "/opt/web/browser.exe");
    // Refused for want of the .exe ending, and the next one for want of the %1 placeholder.
    EXPECT_FALSE(BrowserProgram("/usr/bin/browser %1"));
    EXPECT_FALSE(BrowserProgram("/opt/web/browser.exe"));
}

// A program that writes its arguments, one a line, to `out`.
void recorder(const std::filesystem::path& program, const std::filesystem::path& out) {
    // The script writes to a temporary name and renames it at the end, so waitForFile cannot read
    // a half-written log.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                           << out.string() << ".tmp'\nmv '" << out.string() << ".tmp' '"
                           << out.string() << "'\n";
    ::chmod(program.c_str(), 0700);
}

std::string waitForFile(const std::filesystem::path& path) {
    // Waits at most 500 times 10 ms, about five seconds; after that the text is empty and the
    // caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Browser, TheAddressIsTheOnlyArgument) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv config("FLARION_CONFIG_DIR", (dir.path() / "config").string());
    recorder(dir.path() / "opener", dir.path() / "opened");
    testing_support::ScopedEnv opener("FLARION_URL_OPENER", (dir.path() / "opener").string());
    // Holds characters that a shell would act on (; & $ and brackets), so the log matches only if
    // the address arrives whole, as a single argument.
    const std::string address = "https://example.invalid/a?b=1;touch%20x&c=$(id)";

    EXPECT_FALSE(OpenInBrowser("file:///etc/passwd"));
    ASSERT_TRUE(OpenInBrowser(address));  // nothing registered: the desktop's opener
    EXPECT_EQ(waitForFile(dir.path() / "opened"), address + "\n");

    recorder(dir.path() / "Browser.EXE", dir.path() / "browsed");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\classes\\http\\shell\\open\\command",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The -nohome option is missing from the log expected below: only the program is taken from
    // the registered command, not its options.
    const std::string command = '"' + (dir.path() / "Browser.EXE").string() + "\" -nohome %1";
    ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>(command.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(OpenInBrowser(address));
    EXPECT_EQ(waitForFile(dir.path() / "browsed"), address + "\n");
}

}  // namespace
}  // namespace lexitool::dictionary
