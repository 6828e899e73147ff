/*
 * Drives the launch pad's panel from inside its own start page and checks what the window, the
 * registry, the drop-down menus and the navigator log show afterwards. Panel::run installs an
 * OnStartPage driver for the thread and calls InitInstance; when a document completes, the driver
 * hands the browser to the test's step. Steps act through window.external calls and window
 * messages and copy what they see into locals of the test, most of which are checked after run
 * returns. Stored values and recent lists are set up before run. The last test starts the program
 * as a second process instead.
 */
#include <deque>
#include <functional>

#include "fixture.h"
#include "panel_dialog.h"
#include "platform/base/user_name.h"
#include "platform/html/driver.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/registry/registry.h"
#include "platform/ui/menus.h"
#include "platform/window/input.h"
#include "platform/window/menu.h"
#include "registry_keys.h"

namespace launchpad_test {
namespace {

using platform::html::HtmlBrowser;

// Runs one step when the start page completes.
class OnStartPage : public platform::html::PageDriver {
public:
    explicit OnStartPage(std::function<void(HtmlBrowser&)> step) : m_step(std::move(step)) {}
    void documentComplete(HtmlBrowser& browser) override {
        // Counts completions whether or not a step is left, so a test can tell that no further
        // document was loaded.
        ++completed;
        // The step is moved out before it runs, so a second completion, even one raised while the
        // step is still working, finds m_step empty and only counts.
        if (m_step) std::exchange(m_step, nullptr)(browser);
    }
    int completed = 0;

private:
    std::function<void(HtmlBrowser&)> m_step;
};

class Panel : public LaunchPadTest {
protected:
    // Runs the program's start with `step` acting on the start page.
    void run(std::function<void(HtmlBrowser&)> step) {
        // Kept in a member because a test reads completed after the run; each run makes a new
        // driver and so counts from 0 again.
        m_driver = std::make_shared<OnStartPage>(std::move(step));
        platform::html::setThreadPageDriver(m_driver);
        m_app->InitInstance(std::string(LAUNCHPAD_FOLDER) + "/launchpad-under-test");
        // Steps refer to locals of the test, so the driver must not stay installed once the run is
        // over.
        platform::html::setThreadPageDriver(nullptr);
    }
    // Stores the bytes exactly as given: a string goes in without a terminating zero, and a
    // REG_DWORD needs its four bytes in data. A failed ASSERT_EQ leaves only this helper, not the
    // calling test.
    void setPersistent(const char* name, DWORD type, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, launchpad::kPersistentKey, 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }
    // Gives a value's type and raw bytes; nullopt when the key or the value is missing, or when
    // the value exceeds 1024 bytes and the query fails for lack of room.
    std::optional<std::pair<DWORD, std::string>> persistent(const char* name) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, launchpad::kPersistentKey, 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        BYTE data[1024];
        DWORD type = 0, size = sizeof data;
        const LONG status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS) return std::nullopt;
        return std::make_pair(type, std::string(reinterpret_cast<char*>(data), size));
    }
    std::shared_ptr<OnStartPage> m_driver;
};

TEST_F(Panel, ShowsTheStartPageWithExternalAndCloseSavesThePosition) {
    setPersistent("fromAnotherProgram", REG_SZ, "kept as is");
    // The explicit length keeps the zero bytes: taken as a C string, the literal would end after
    // the 05 and store one byte instead of four.
    setPersistent("aNumber", REG_DWORD, std::string("\x05\0\0\0", 4));
    RECT shown{};
    char title[64] = {};
    run([&](HtmlBrowser& browser) {
        EXPECT_TRUE(browser.LocationURL().ends_with("/Languages/EN/LaunchPadContent/index.htm"))
            << browser.LocationURL();
        GetWindowTextA(browser.host(), title, sizeof title);
        // Icon 128 of the launch pad's bundle, large and small.
        const LRESULT big = SendMessageA(browser.host(), WM_GETICON, ICON_BIG, 0);
        // Checked first, since the comparison that follows would also hold if both icons were 0.
        EXPECT_NE(big, 0);
        EXPECT_EQ(SendMessageA(browser.host(), WM_GETICON, ICON_SMALL2, 0), big);
        // Only the string value reaches the script's values; the REG_DWORD is left out.
        EXPECT_EQ(m_app->script().values().count("aNumber"), 0u);
        EXPECT_EQ(m_app->script().values().at("fromAnotherProgram"), "kept as is");
        platform::html::ScriptValue on_top;
        EXPECT_EQ(platform::html::callExternal(browser, "SetKeepApplicationOnTop", {true}), S_OK);
        EXPECT_EQ(platform::html::callExternal(browser, "GetKeepApplicationOnTop", {}, &on_top),
                  S_OK);
        EXPECT_EQ(on_top, platform::html::ScriptValue(true));
        EXPECT_NE(GetWindowLongPtrA(browser.host(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        // The recent-items interaction holds the panel's topmost state as the page does.
        m_app->script().interaction().SetKeepOnTop(FALSE);
        EXPECT_EQ(GetWindowLongPtrA(browser.host(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
        EXPECT_EQ(platform::html::callExternal(browser, "GetKeepApplicationOnTop", {}, &on_top),
                  S_OK);
        EXPECT_EQ(on_top, platform::html::ScriptValue(false));
        // Other documents neither load nor reach window.external.
        EXPECT_EQ(browser.navigateFrom("/etc/passwd", browser.LocationURL()), S_FALSE);
        EXPECT_FALSE(browser.externalFor("file:///etc/passwd"));
        // Taken right before closing, because the saved position is compared with this rectangle.
        GetWindowRect(browser.host(), &shown);
        EXPECT_EQ(platform::html::callExternal(browser, "CloseApplication", {}), S_OK);
    });
    // One completion also shows that the refused navigation loaded no second document.
    EXPECT_EQ(m_driver->completed, 1);
    EXPECT_STREQ(title, launchpad::kPanelTitle);
    const auto position = persistent("appPosition");
    ASSERT_TRUE(position);
    EXPECT_EQ(position->first, REG_SZ);
    // The saved text is left|top|right|bottom in screen coordinates, so it holds the far corner
    // and not the size.
    EXPECT_EQ(position->second, std::to_string(shown.left) + "|" + std::to_string(shown.top) + "|" +
                                    std::to_string(shown.right) + "|" +
                                    std::to_string(shown.bottom));
    // Saving the position must leave the other values under the key alone, including the type of
    // the number that was never loaded.
    EXPECT_EQ(persistent("fromAnotherProgram")->second, "kept as is");
    EXPECT_EQ(persistent("aNumber")->first, REG_DWORD);
}

TEST_F(Panel, SavedPositionMovesThePanelUnlessEmpty) {
    // Where the template puts the panel.
    RECT home{};
    // With no saved position, this run yields the rectangle the later cases are measured against.
    run([&](HtmlBrowser& browser) { GetWindowRect(browser.host(), &home); });
    struct Case {
        const char* saved;
        bool moves;
    };
    // All zeros, too few fields and fields that are not numbers leave the panel at home; only the
    // last text moves it.
    const Case cases[] = {
        {"0|0|0|0", false}, {"10|20", false}, {"a|b|c|d", false}, {"30|40|500|300", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        EXPECT_EQ(launchpad::parsePosition("30|40|500|300").left, 30);
        m_app->script().values()["appPosition"] = c.saved;
        RECT rect{};
        run([&](HtmlBrowser& browser) { GetWindowRect(browser.host(), &rect); });
        EXPECT_EQ(rect.left, c.moves ? 30 : home.left);
        EXPECT_EQ(rect.top, c.moves ? 40 : home.top);
        // Only the corner is taken from the saved text: 30|40|500|300 spans 470 across, yet the
        // panel keeps its own width.
        EXPECT_EQ(rect.right - rect.left, home.right - home.left);
    }
}

TEST_F(Panel, TitleBarDragsThePanelUntilTheButtonIsReleased) {
    RECT before{}, dragged{}, after{};
    run([&](HtmlBrowser& browser) {
        const HWND panel = browser.host();
        GetWindowRect(panel, &before);
        POINT start{};
        GetCursorPos(&start);
        EXPECT_EQ(platform::html::callExternal(browser, "MouseDownOnTitleBar", {}), S_OK);
        // The cursor, in the panel's client coordinates, moves by (25, 15).
        const auto move = [panel, start](int dx, int dy) {
            POINT at{start.x + dx, start.y + dy};
            RECT rect{};
            GetWindowRect(panel, &rect);
            const LPARAM where = static_cast<LPARAM>(((at.y - rect.top) & 0xFFFF) << 16) |
                                 ((at.x - rect.left) & 0xFFFF);
            SendMessageA(panel, WM_MOUSEMOVE, 0, where);
        };
        move(25, 15);
        GetWindowRect(panel, &dragged);
        SendMessageA(panel, WM_LBUTTONUP, 0, 0);
        // With the button released, this move must change nothing, so after has to equal dragged.
        move(100, 100);
        GetWindowRect(panel, &after);
    });
    EXPECT_EQ(dragged.left - before.left, 25);
    EXPECT_EQ(dragged.top - before.top, 15);
    EXPECT_EQ(dragged.right - dragged.left, before.right - before.left);
    EXPECT_EQ(after.left, dragged.left);
    EXPECT_EQ(after.top, dragged.top);
}

TEST_F(Panel, ClosingWhileMinimisedKeepsThePreviousPosition) {
    setPersistent("appPosition", REG_SZ, "30|40|500|300");
    run([&](HtmlBrowser& browser) {
        const HWND panel = browser.host();
        // The style bit is set directly and the panel then moved to (5, 5), so a close that did
        // save the rectangle would replace the stored text with one starting 5|5.
        SetWindowLongPtrA(panel, GWL_STYLE, GetWindowLongPtrA(panel, GWL_STYLE) | 0x20000000);
        SetWindowPos(panel, nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(platform::html::callExternal(browser, "CloseApplication", {}), S_OK);
    });
    EXPECT_EQ(persistent("appPosition")->second, "30|40|500|300");
}

TEST_F(Panel, RecentMenusHoldAtMostElevenItems) {
    struct Case {
        int count;
        int items;
    };
    // The cases cover an empty list, exactly the limit, one above it and far above it.
    for (const auto& c : {Case{0, 0}, Case{11, 11}, Case{12, 11}, Case{101, 11}}) {
        SCOPED_TRACE(c.count);
        Recent documents;
        for (int i = 0; i < c.count; ++i) {
            // The first document has no title, which is what the placeholder text expected below
            // comes from.
            documents.emplace_back(i == 0 ? "" : "doc " + std::to_string(i),
                                   "/docs/" + std::to_string(i));
        }
        writeRecent(true, documents);
        // A single note stands in the other list, so a mix-up of the two would open /notes/0.
        writeRecent(false, {{"only note", "/notes/0"}});
        // Starts at -1, so the 0 expected for an empty list also proves that the chooser was
        // called.
        int items = -1;
        std::string first;
        // The person picks the menu's last item.
        platform::ui::setThreadMenuChooser([&](HMENU menu, POINT) -> UINT {
            items = GetMenuItemCount(menu);
            char text[64] = {};
            GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
            first = text;
            return items > 0 ? GetMenuItemID(menu, items - 1) : 0;
        });
        // The log is removed for each case, so only this case's launches are counted.
        std::remove((m_dir.path() / "navigator.log").c_str());
        run([&](HtmlBrowser& browser) {
            EXPECT_EQ(platform::html::callExternal(browser, "ShowMRUDocsDropDown", {}), S_OK);
        });
        // The chooser refers to locals of this loop pass and must be gone before they are.
        platform::ui::setThreadMenuChooser(nullptr);
        EXPECT_EQ(items, c.items);
        if (c.count == 0) {
            EXPECT_TRUE(navigatorRuns(0).empty());
            continue;
        }
        EXPECT_EQ(first, "<Untitled Document>");
        // The last item opens its own document, never a note.
        const auto runs = navigatorRuns(1);
        ASSERT_EQ(runs.size(), 1u);
        // The menu keeps the list's order from the front: with 12 documents the last of its 11
        // items is number 10, so /docs/10 is opened.
        EXPECT_EQ(runs[0], (std::vector<std::string>{"/OpenMRUItem",
                                                     "/docs/" + std::to_string(c.items - 1)}));
    }
}

TEST_F(Panel, ASecondStartActivatesTheFirstAndEnds) {
    // This process plays the first panel: the mutex of the program's path and a panel window.
    char user[256] = {};
    DWORD size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    // The name has to equal the one the second process works out, hence the same program path and
    // user. The handle stays open until that process has ended, because a named mutex lasts only
    // as long as a handle to it.
    const HANDLE mutex =
        CreateMutexA(nullptr, FALSE, launchpad::instanceMutexName(LAUNCHPAD_PROGRAM, user).c_str());
    ASSERT_NE(mutex, nullptr);
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = &DefWindowProcA;
    window_class.lpszClassName = "FirstPanel";
    RegisterClassA(&window_class);
    // The window carries the panel's title and starts hidden, so being visible at the end shows
    // that the second start activated it.
    const HWND first = CreateWindowExA(0, "FirstPanel", launchpad::kPanelTitle, WS_POPUP, 0, 0, 10,
                                       10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_FALSE(IsWindowVisible(first));

    const auto started = platform::spawnProgram(LAUNCHPAD_PROGRAM, {});
    ASSERT_TRUE(started);
    int exit_code = -1;
    // Messages are pumped between short waits, because the other process may need this thread to
    // answer for its window. If it never ends, exit_code stays -1 and the check for 0 fails.
    for (int i = 0; i < 500; ++i) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        const auto ended = platform::waitForProgram(*started, 10);
        if (ended) {
            exit_code = *ended;
            break;
        }
    }
    // Handles what was still queued when the process ended, before the window's state is checked.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(IsWindowVisible(first));
    EXPECT_TRUE(navigatorRuns(0).empty());
    DestroyWindow(first);
    CloseHandle(mutex);
}

}  // namespace
}  // namespace launchpad_test
