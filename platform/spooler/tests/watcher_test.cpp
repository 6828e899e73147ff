// The printer watcher's messages to the process's windows.
#include "platform/spooler/watcher.h"

#include <cstring>
#include <vector>

#include "platform/window/test_window.h"
#include "spooler_fixture.h"

using namespace spooler_test;

// Checks which messages a PrinterWatcher posts when the printer file changes, and from which list
// it starts comparing. Each test opens a window, makes a watcher, rewrites the file through the
// fixture and drains the window's queue with sections(). Two tests set a period of an hour, so
// that comparisons come from checkNow() at known points; the other sets a short period and polls.
// The order matters throughout: a change counts only if it is written after the watcher has its
// starting list.
class WatcherTest : public SpoolerTest {};

namespace {

std::vector<std::string> sections(HWND window) {
    std::vector<std::string> out;
    MSG msg;
    // Taking the messages off the queue makes each call return only what was posted since the last
    // one, in posting order. Other messages stay queued.
    while (PeekMessageA(&msg, window, WM_WININICHANGE, WM_WININICHANGE, PM_REMOVE))
        out.emplace_back(reinterpret_cast<const char*>(msg.lParam));
    return out;
}

}  // namespace

TEST_F(WatcherTest, PostsDevicesForPrinterChangesAndWindowsForANewDefault) {
    window_testing::TestWindow window(10, 10);
    platform::spooler::PrinterWatcher watcher(std::chrono::hours(1));
    watcher.checkNow();
    EXPECT_TRUE(sections(window.hwnd()).empty());

    std::string text = kPrinters;
    // The 11 characters replaced are exactly "spool:laser". Only a port differs, so "devices" is
    // expected without "windows".
    text.replace(text.find("spool:laser"), 11, "spool:other");
    writePrinters(text);
    watcher.checkNow();
    EXPECT_EQ(sections(window.hwnd()), std::vector<std::string>{"devices"});

    // The text still has the changed port, so the default is the sole difference from the list
    // compared last.
    text.replace(text.find("\"default\": \"Laser\""), 18, "\"default\": \"Proof PS\"");
    writePrinters(text);
    watcher.checkNow();
    EXPECT_EQ(sections(window.hwnd()), std::vector<std::string>{"windows"});

    // Nothing was written since the last check, which shows that a reported change becomes the new
    // basis and is not posted again.
    watcher.checkNow();
    EXPECT_TRUE(sections(window.hwnd()).empty());
}

TEST_F(WatcherTest, NoticesOnItsOwnWithinItsPeriod) {
    window_testing::TestWindow window(10, 10);
    platform::spooler::PrinterWatcher watcher(std::chrono::milliseconds(20));
    // An empty list removes the printers and the default together, so both messages are due.
    writePrinters(R"({"printers": []})");
    std::vector<std::string> seen;
    // Polls for at least two seconds (200 × 10 ms) before giving up, and stops as soon as two
    // messages are in.
    for (int i = 0; i < 200 && seen.size() < 2; ++i) {
        for (auto& s : sections(window.hwnd())) seen.push_back(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"devices", "windows"}));
}

TEST_F(WatcherTest, AWatcherWaitingForTheNextListComparesWithTheListFetchedAfterIt) {
    window_testing::TestWindow window(10, 10);
    std::string text = kPrinters;
    {
        // Changes made before the first list the process fetches are not changes it has seen.
        platform::spooler::PrinterWatcher watcher(
            std::chrono::hours(1), platform::spooler::PrinterWatcher::FirstLook::NextList);
        text.replace(text.find("spool:laser"), 11, "spool:other");
        writePrinters(text);
        DWORD needed = 0, count = 0;
        // The call fails for want of a buffer, yet it has fetched the list, and that is enough to
        // give the watcher its starting point.
        EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
        EXPECT_GT(needed, 0u);
        watcher.checkNow();
        EXPECT_TRUE(sections(window.hwnd()).empty());

        text.replace(text.find("\"default\": \"Laser\""), 18, "\"default\": \"Proof PS\"");
        writePrinters(text);
        watcher.checkNow();
        EXPECT_EQ(sections(window.hwnd()), std::vector<std::string>{"windows"});
    }
    {
        // With no list fetched meanwhile, its own first comparison is its first look.
        platform::spooler::PrinterWatcher watcher(
            std::chrono::hours(1), platform::spooler::PrinterWatcher::FirstLook::NextList);
        // The file still holds the changed port and default from the first block. Going back to
        // the original before the first check must stay silent, because that check only records
        // the list.
        writePrinters(kPrinters);
        watcher.checkNow();
        EXPECT_TRUE(sections(window.hwnd()).empty());
        writePrinters(text);
        watcher.checkNow();
        // Port and default change in one write, and "devices" comes before "windows".
        EXPECT_EQ(sections(window.hwnd()), (std::vector<std::string>{"devices", "windows"}));
    }
}
