/*
 * Drives the tool through the interface its host calls, with a fake host on the other side: a test
 * window as parent and a site that logs what it is asked. Every fixture starts with a new tool
 * that has not seen Init; createPane runs Init and then Create, the order the tool demands. Tests
 * then call the interface or send window messages, and judge the outcome by return codes, the
 * state of the pane's windows and the site's log, whose order matters. TearDown releases the tool
 * while window and site still exist.
 */
#include "lxd_tool.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "pane_template.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "platform/ui/controls.h"
#include "platform/ui/win_app.h"
#include "platform/window/combo_box.h"
#include "platform/window/input.h"
#include "platform/window/test_window.h"

namespace {

using namespace lexitool::dictionary;

// The host's site: answers as told and keeps what the tool passed.
class RecordingSite : public qyToolSite {
public:
    // 0 accepts the advice; another value refuses it, and the caller's cookie is then left as it
    // was.
    std::int32_t adviseResult = 0;
    bool adviseThrows = false;  // as a host whose own call fails by throwing
    std::int32_t triggerResult = 0;
    // The cookie a successful Advise gives out. It comes back in the log, as in "Trigger 42",
    // which shows that the tool kept it.
    std::uint32_t nextCookie = 42;
    std::vector<std::string> calls;
    std::array<std::uint32_t, 12> lastRequest{};
    std::uint32_t lastToolId = 0;

    std::int32_t Advise(std::uint32_t toolId, std::uint32_t* cookie,
                        const std::uint32_t* request) override {
        // Logged before the throw, so a failed attempt is in the log too.
        calls.push_back("Advise");
        if (adviseThrows) throw std::runtime_error("the host's site failed");
        lastToolId = toolId;
        // Copies 12 words, 48 bytes, because the request belongs to the caller and may be gone
        // when a test compares it. The tool must therefore pass at least that many.
        std::memcpy(lastRequest.data(), request, sizeof lastRequest);
        if (adviseResult == 0) *cookie = nextCookie;
        return adviseResult;
    }
    std::int32_t Trigger(std::uint32_t cookie, std::uint32_t*) override {
        calls.push_back("Trigger " + std::to_string(cookie));
        return triggerResult;
    }
    std::int32_t Unadvise(std::uint32_t cookie) override {
        calls.push_back("Unadvise " + std::to_string(cookie));
        return 0;
    }
    // The four slots answer 0 and log nothing, so a call to them would not show in the comparisons
    // of the log.
    std::int32_t HostSlot3() override { return 0; }
    std::int32_t HostSlot4() override { return 0; }
    std::int32_t HostSlot5() override { return 0; }
    std::int32_t HostSlot6() override { return 0; }
    std::int32_t GetText(std::uint32_t, std::uint32_t, qyToolBuffer* buffer, std::uint32_t*,
                         std::uint32_t*, std::uint32_t*) override {
        // An empty hostText plays a host that refuses: the buffer stays untouched and the answer
        // is 1.
        if (hostText.empty()) return 1;
        // The length is in bytes, two for each UTF-16 unit.
        buffer->SetData(hostText.data(), static_cast<std::int32_t>(hostText.size() * 2));
        return 0;
    }
    // This and SetSpanLength log their byte counts and drop the other arguments, so those go
    // unchecked.
    std::int32_t SetSpanStart(std::uint32_t, std::int32_t bytes) override {
        calls.push_back("SetSpanStart " + std::to_string(bytes));
        return 0;
    }
    std::int32_t SetSpanLength(std::uint32_t, std::int32_t bytes, std::int32_t,
                               std::int32_t) override {
        calls.push_back("SetSpanLength " + std::to_string(bytes));
        return 0;
    }
    std::u16string hostText;
};

// Minor version 10 is accepted, while InitResults shows 9 refused: the parts are compared as
// numbers.
constexpr qyToolVersion kVersion = {1, 10};

class ToolTest : public ::testing::Test {
protected:
    // Prepares the registry and the Options button's class but leaves out Init, so that tests can
    // watch the tool before it. The class must be there before a pane is created.
    void SetUp() override {
        platform::registry::useMemoryStore();
        WNDCLASSA options{};
        options.lpfnWndProc = &DefWindowProcA;
        options.lpszClassName = kOptionsButtonClass;
        RegisterClassA(&options);
    }
    void TearDown() override {
        // No null check is needed: the member's initialiser makes the tool before SetUp can fail.
        tool->Release();
        platform::registry::resetStore();
    }
    // The 9 is the tool's id, which AdviseTriggerAndCookies expects to come back to the site; kind
    // 1 is the one that Init supports.
    std::int32_t init() {
        std::uint32_t kind = 1;
        return tool->Init(&kind, &kVersion, 9, &site);
    }
    // Init, then the pane made as a child of the host's window.
    void createPane() {
        ASSERT_EQ(init(), kToolOk);
        const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(host.hwnd()), 0};
        ASSERT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, sizes), kToolOk);
        ASSERT_NE(tool->GetSafeHwnd(), nullptr);
    }

    window_testing::TestWindow host{900, 400};
    RecordingSite site;
    // Given up through Release. A new fixture object is built for each test, so each gets its own
    // tool.
    qyLXDTool* tool = new qyLXDTool;
    std::int32_t sizes[8] = {};
};

TEST_F(ToolTest, InitResults) {
    // An unsupported kind is overwritten with the supported one, 1, so the next calls with the
    // same variable get as far as the version check. The refused attempts leave the tool
    // uninitialised, which is why the fourth call can succeed and the fifth cannot.
    std::uint32_t kind = 2;
    EXPECT_EQ(tool->Init(&kind, &kVersion, 9, &site), kToolKindNotSupported);
    EXPECT_EQ(kind, 1u);
    const qyToolVersion older{1, 9};
    EXPECT_EQ(tool->Init(&kind, &older, 9, &site), kToolVersionNotSupported);
    EXPECT_EQ(tool->Init(&kind, nullptr, 9, &site), kToolVersionNotSupported);
    EXPECT_EQ(tool->Init(&kind, &kVersion, 9, &site), kToolOk);
    EXPECT_EQ(tool->Init(&kind, &kVersion, 9, &site), kToolAlreadyInitialised);
}

// Nothing the pane or the host's site throws crosses the tool's interface: Show answers 1.
TEST_F(ToolTest, AFailureInsideShowIsAnsweredNotThrown) {
    // Show needs a pane and an initialised tool; otherwise it would stop before reaching the site
    // that throws.
    createPane();
    site.adviseThrows = true;
    // Starts at the success value, so the check below fails if Show threw and the assignment did
    // not happen.
    std::int32_t answer = kToolOk;
    EXPECT_NO_THROW(answer = tool->Show());
    EXPECT_EQ(answer, kToolOutOfMemory);
    site.adviseThrows = false;
    // The failure must not stick: with the site working again the same tool shows and hides
    // normally.
    EXPECT_EQ(tool->Show(), kToolOk);
    EXPECT_EQ(tool->Hide(), kToolOk);
}

TEST_F(ToolTest, EverythingButTerminateWaitsForInit) {
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(host.hwnd()), 0};
    EXPECT_EQ(tool->Show(), kToolNotInitialised);
    EXPECT_EQ(tool->Hide(), kToolNotInitialised);
    EXPECT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, sizes), kToolNotInitialised);
    EXPECT_EQ(tool->MarkPending(0, 0), kToolNotInitialised);
    EXPECT_EQ(tool->Revoke(0, 0), kToolNotInitialised);
    // Terminate has nothing to undo yet and still answers success, so a host can call it whatever
    // became of Init.
    EXPECT_EQ(tool->Terminate(), kToolOk);
    EXPECT_TRUE(site.calls.empty());
}

// A host that hands no parent window still gets the pane: a window of its own, or a child of
// the application's main window when there is one; a parent handed later takes it over.
TEST_F(ToolTest, CreateWithoutAParentStillMakesThePane) {
    ASSERT_EQ(init(), kToolOk);
    const std::uintptr_t noParent[2] = {0, 0};
    ASSERT_EQ(tool->Create(kCreateWindow, noParent, nullptr, nullptr, sizes), kToolOk);
    ASSERT_NE(tool->GetSafeHwnd(), nullptr);
    // No parent means a top-level window. The sizes are measured all the same, which the next two
    // checks confirm.
    EXPECT_EQ(GetParent(tool->GetSafeHwnd()), nullptr);
    EXPECT_GT(sizes[0], 0);
    EXPECT_GT(sizes[1], 0);
    // The old pane has to go first, as a second Create would move it instead of making a new one.
    tool->DestroyWindow();
    // A null argument block counts the same as one with a zero parent.
    EXPECT_EQ(tool->Create(kCreateWindow, nullptr, nullptr, nullptr, sizes), kToolOk);
    tool->DestroyWindow();

    // Constructing a CWinApp makes it the program's application object, and its m_pMainWnd is
    // where the tool can find a main window.
    CWinApp program;
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "Main", WS_POPUP, CRect(0, 0, 600, 300), nullptr, 0));
    program.m_pMainWnd = &main;
    ASSERT_EQ(tool->Create(kCreateWindow, noParent, nullptr, nullptr, sizes), kToolOk);
    EXPECT_EQ(GetParent(tool->GetSafeHwnd()), main.GetSafeHwnd());
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(host.hwnd()), 0};
    // Besides testing the takeover, this brings the pane out from under the main window, whose
    // destruction would take its children along.
    ASSERT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, sizes), kToolOk);
    EXPECT_EQ(GetParent(tool->GetSafeHwnd()), host.hwnd());
    // Cleared while the window still exists, so the application object does not keep pointing at a
    // destroyed one.
    program.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

TEST_F(ToolTest, CreateMeasuresPlacesAndTakesTheRequest) {
    ASSERT_EQ(init(), kToolOk);
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(host.hwnd()), 0};
    ASSERT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, sizes), kToolOk);
    EXPECT_GT(sizes[0], 0);
    EXPECT_GT(sizes[1], 0);
    // Create fills four pairs of width and height, and all of them repeat the first.
    for (int i = 2; i < 8; i += 2) {
        EXPECT_EQ(sizes[i], sizes[0]);
        EXPECT_EQ(sizes[i + 1], sizes[1]);
    }
    // One pixel short of the measured width and exactly the measured height, so the width alone
    // causes the refusal.
    const RECT narrow{10, 20, 10 + sizes[0] - 1, 20 + sizes[1]};
    const std::uintptr_t narrowArgs[2] = {0, reinterpret_cast<std::uintptr_t>(&narrow)};
    EXPECT_EQ(tool->Create(kCreatePlace, narrowArgs, nullptr, nullptr, nullptr), kToolTooSmall);
    RECT where{};
    GetWindowRect(tool->GetSafeHwnd(), &where);
    // GetWindowRect answers in screen coordinates. The host's client origin is subtracted to get
    // the pane's place in its parent: still 0 after the refusal, 10 after the accepted rectangle.
    POINT origin{0, 0};
    ClientToScreen(host.hwnd(), &origin);
    EXPECT_EQ(where.left - origin.x, 0);
    const RECT wide{10, 20, 10 + sizes[0] + 50, 20 + sizes[1]};
    const std::uintptr_t wideArgs[2] = {0, reinterpret_cast<std::uintptr_t>(&wide)};
    EXPECT_EQ(tool->Create(kCreatePlace, wideArgs, nullptr, nullptr, nullptr), kToolOk);
    GetWindowRect(tool->GetSafeHwnd(), &where);
    EXPECT_EQ(where.left - origin.x, 10);
    EXPECT_EQ(where.right - where.left, sizes[0] + 50);

    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uintptr_t mode;
        std::array<std::uint32_t, 3> values;
        std::uint32_t before, want;
    };
    // Mode 7 falls back to 1, while 5 and 6 are kept. The list {0, 3, 1} is searched for a 1,
    // which sets mode 1 just while the mode is still 0; in the last case kCreateMode has already
    // set 5, and the list does not change it.
    const Case cases[] = {
        {"mode 7 counts as 1", kCreateMode, 7, {}, 0, 1},
        {"mode 6 kept", kCreateMode, 6, {}, 0, 6},
        {"mode 5 kept", kCreateMode, 5, {}, 0, 5},
        {"a listed 1 while still 0", kCreateModeList, 0, {0, 3, 1}, 0, 1},
        {"a listed 1 after a mode", kCreateMode | kCreateModeList, 5, {0, 3, 1}, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tool for each case, since a mode set by one case would change what the list does
        // in the next.
        qyLXDTool* fresh = new qyLXDTool;
        std::uint32_t kind = 1;
        ASSERT_EQ(fresh->Init(&kind, &kVersion, 1, &site), kToolOk);
        // Slot 3 points to the list, slot 4 holds its length and slot 5 the mode. The flags tell
        // Create which of them to read.
        const std::uintptr_t modeArgs[6] = {
            0, 0, 0, reinterpret_cast<std::uintptr_t>(c.values.data()), c.values.size(), c.mode};
        const std::uint32_t valueArgs[2] = {0, 77};
        // Flags without kCreateWindow make no pane, so the window arguments and the sizes may be
        // null.
        EXPECT_EQ(
            fresh->Create(c.flags | kCreateRequestValue, nullptr, valueArgs, modeArgs, nullptr),
            kToolOk);
        EXPECT_EQ(fresh->RequestMode(), c.want);
        EXPECT_EQ(fresh->RequestValue(), 77u);
        fresh->Release();
    }
}

TEST_F(ToolTest, AdviseTriggerAndCookies) {
    createPane();
    EXPECT_EQ(tool->Show(), kToolOk);
    EXPECT_TRUE(IsWindowVisible(tool->GetSafeHwnd()));
    // Show drops the old advice before asking for a new one. The first time there is none, and the
    // cookie passed is 0.
    ASSERT_EQ(site.calls, (std::vector<std::string>{"Unadvise 0", "Advise"}));
    // The id given to Init in the fixture.
    EXPECT_EQ(site.lastToolId, 9u);
    EXPECT_EQ(site.lastRequest, (std::array<std::uint32_t, 12>{0, 0x1012000, 0, 0, 0, 1, 1,
                                                               0x80000000u, 0x20, 0, 0, 0}));
    EXPECT_EQ(tool->Cookie(), 42u);

    // MarkPending checks the cookie first, so a foreign one changes nothing.
    EXPECT_EQ(tool->MarkPending(41, 0), kToolWrongCookie);
    EXPECT_FALSE(tool->Pending());
    EXPECT_EQ(tool->MarkPending(42, 0), kToolOk);
    EXPECT_TRUE(tool->Pending());
    site.triggerResult = 5;  // refused: still pending
    EXPECT_EQ(tool->Show(), kToolOk);
    EXPECT_TRUE(tool->Pending());
    site.triggerResult = 0;
    // Show runs the pending trigger again because the refused one left the flag set; the site's 0
    // now clears it.
    EXPECT_EQ(tool->Show(), kToolOk);
    EXPECT_FALSE(tool->Pending());
    EXPECT_EQ(site.calls.back(), "Trigger 42");

    EXPECT_EQ(tool->Hide(), kToolOk);
    EXPECT_FALSE(IsWindowVisible(tool->GetSafeHwnd()));
    EXPECT_EQ(tool->Revoke(7, 0), kToolWrongCookie);
    // The right cookie ends the advice and sets the stored cookie to 0, which the refused advice
    // below must leave alone.
    EXPECT_EQ(tool->Revoke(42, 0), kToolOk);
    EXPECT_EQ(tool->Cookie(), 0u);
    // A refused advice leaves cookie and pending alone.
    site.adviseResult = 3;
    // Show still answers success when the site refuses the advice; the refusal shows in the cookie
    // alone.
    EXPECT_EQ(tool->Show(), kToolOk);
    EXPECT_EQ(tool->Cookie(), 0u);
}

TEST_F(ToolTest, GetTextCopiesIntoTheHostsBuffer) {
    createPane();
    // An empty input: the host's buffer takes type, language and country only.
    {
        // The arguments are the data, whether the memory is external, its size, the length in use,
        // then type, language and country. Here 3 of 6 bytes are in use, and both the bytes and
        // the length must survive.
        qyToolBuffer out("xyz", 0, 6, 3, 0, 0, 0);
        EXPECT_EQ(tool->GetText(&out), kToolOk);
        EXPECT_EQ(out.Length(), 3);
        EXPECT_EQ(std::memcmp(out.Data(), "xyz", 3), 0);
        EXPECT_EQ(out.Type(), kToolBufferType);
        EXPECT_EQ(out.Language(), kLanguageEnglish);
        EXPECT_EQ(out.Country(), kCountryUS);
    }
    SetDlgItemTextA(tool->GetSafeHwnd(), kLookupInputId, "colour");
    // An external buffer of 4 bytes gets the first two characters.
    {
        char16_t host[2] = {};
        // External memory cannot grow: "colour" needs 12 bytes, the buffer has 4, so "co" is
        // copied and the length becomes 4.
        qyToolBuffer out(host, 1, 4, 0, 0, 0, 0);
        EXPECT_EQ(tool->GetText(&out), kToolOk);
        EXPECT_EQ(out.Length(), 4);
        EXPECT_EQ(std::u16string(host, 2), u"co");
    }
    {
        // A buffer that manages its own memory may start with none and grows to take all 12 bytes.
        qyToolBuffer out(nullptr, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(tool->GetText(&out), kToolOk);
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(out.Data()), 6), u"colour");
    }
}

TEST_F(ToolTest, SetTextFoldsQuotesAndTakesTheDialect) {
    createPane();
    struct Case {
        const char* name;
        std::u16string text;
        std::int32_t extraBytes;
        std::uint16_t country;
        const char* want;
        std::uint16_t wantCountry;
    };
    // The odd case hands over 5 of the 6 bytes of "abc": two whole characters remain, and half of
    // the third is dropped. The other cases rest on the folding of quotes and on the country. The
    // expected country is US throughout, because the pane starts with it and none of these texts
    // moves it.
    const Case cases[] = {
        {"double quotes folded", u"\u201Cword\u201D", 0, kCountryUS, "\"word\"", kCountryUS},
        {"single quotes and primes", u"o\u2019clock \u2032\u2035", 0, kCountryUS, "o'clock ''",
         kCountryUS},
        // The quote stays, but the input holds 8-bit text only: it empties.
        {"U+201A stays", u"\u201A", 0, kCountryUS, "", kCountryUS},
        {"odd length loses its last byte", u"abc", -1, kCountryUS, "ab", kCountryUS},
        // No book lies beside the tool here: the dialect stays (the pane tests open books).
        {"OZ without a UK book", u"colour", 0, LetterPair('O', 'Z'), "colour", kCountryUS},
        {"CE is US", u"color", 0, LetterPair('C', 'E'), "color", kCountryUS},
        {"another country keeps the dialect", u"x", 0, LetterPair('F', 'R'), "x", kCountryUS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = static_cast<std::int32_t>(c.text.size() * 2) + c.extraBytes;
        const qyToolBuffer in(c.text.data(), 1, bytes, bytes, kToolBufferType, kLanguageEnglish,
                              c.country);
        EXPECT_EQ(tool->SetText(&in), kToolOk);
        char text[64] = {};
        GetDlgItemTextA(tool->GetSafeHwnd(), kLookupInputId, text, sizeof text);
        EXPECT_STREQ(text, c.want);
        EXPECT_EQ(tool->Settings().dialect.country, c.wantCountry);
        // A text from the host leaves the pane in look-up mode.
        EXPECT_EQ(tool->Mode(), 0);
    }
}

TEST_F(ToolTest, TabLeavesThePaneOnlyFromItsEnds) {
    createPane();
    tool->Show();
    const HWND pane = tool->GetSafeHwnd();
    const HWND last = GetDlgItem(pane, tool->LastTabStop());
    ASSERT_NE(last, nullptr);
    SetFocus(last);
    MSG tab{last, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    // FALSE leaves the key to the host, which can then move the focus on past the pane.
    EXPECT_FALSE(tool->PreTranslateMessage(&tab));
    const HWND go = GetDlgItem(pane, kGoButtonId);
    SetFocus(go);
    // The message must name the window that has the focus, as a real Tab would. From the Go button
    // the pane uses the key itself and moves the focus within its own controls.
    tab.hwnd = go;
    EXPECT_TRUE(tool->PreTranslateMessage(&tab));
    EXPECT_NE(GetFocus(), go);
}

TEST_F(ToolTest, ASecondCreateMovesThePaneUnderTheNewParent) {
    createPane();
    const HWND pane = tool->GetSafeHwnd();
    // Declared in the test, so it is destroyed before TearDown runs. Terminate below removes the
    // pane while this parent still exists.
    window_testing::TestWindow other{600, 300};
    const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(other.hwnd()), 0};
    std::int32_t again[8] = {};
    EXPECT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, again), kToolOk);
    // The same handle shows that the pane was moved and not made anew.
    EXPECT_EQ(tool->GetSafeHwnd(), pane);
    EXPECT_EQ(GetParent(pane), other.hwnd());
    // Index 6 is the width of the last pair: the measures are filled in on a move as well.
    EXPECT_EQ(again[6], sizes[0]);
    EXPECT_EQ(tool->Terminate(), kToolOk);
    EXPECT_EQ(tool->GetSafeHwnd(), nullptr);
}

// The Options button answers its keys itself; a click inside the host's window runs the pending
// trigger, through a fresh advice when it lands on Go.
TEST_F(ToolTest, OptionsKeysAndClicksWhilePending) {
    WNDCLASSA answering{};
    // Plays a button that claims the Down key: it answers 1 for that key and 0 for others, and the
    // pane's PreTranslateMessage passes the answer on. A lambda without captures converts to a
    // window procedure.
    answering.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == kFetchHostTextMessage) return w == VK_DOWN ? 1 : 0;
        return DefWindowProcA(hwnd, message, w, l);
    };
    answering.lpszClassName = kOptionsButtonClass;
    // SetUp has taken the name already, so it must be freed before it can be registered with this
    // procedure. That has to happen before createPane, as a class with live windows cannot be
    // unregistered.
    UnregisterClassA(kOptionsButtonClass, nullptr);
    RegisterClassA(&answering);
    createPane();
    tool->Show();
    const HWND pane = tool->GetSafeHwnd();
    const HWND options = GetDlgItem(pane, kOptionsButtonId);
    SetFocus(options);
    MSG down{options, WM_KEYDOWN, VK_DOWN, 0, 0, {}};
    EXPECT_TRUE(tool->PreTranslateMessage(&down));

    // 42 is the cookie that Show got from the site just before. The log is then cleared to hold
    // what the click causes and nothing else.
    ASSERT_EQ(tool->MarkPending(42, 0), kToolOk);
    site.calls.clear();
    RECT go{};
    GetWindowRect(GetDlgItem(pane, kGoButtonId), &go);
    // The click message carries zeros for its point, so the cursor's place decides which control
    // is hit.
    SetCursorPos(go.left + 2, go.top + 2);
    MSG click{pane, WM_LBUTTONDOWN, 0, 0, 0, {}};
    tool->PreTranslateMessage(&click);
    // On Go the pending trigger is replaced by a fresh advice; over the view the old cookie is
    // triggered directly. The site hands out 42 again, so MarkPending accepts it a second time.
    EXPECT_EQ(site.calls, (std::vector<std::string>{"Unadvise 42", "Advise"}));
    EXPECT_FALSE(tool->Pending());

    ASSERT_EQ(tool->MarkPending(42, 0), kToolOk);
    site.calls.clear();
    RECT view{};
    GetWindowRect(GetDlgItem(pane, kViewId), &view);
    SetCursorPos(view.left + 5, view.top + 5);
    tool->PreTranslateMessage(&click);
    EXPECT_EQ(site.calls, (std::vector<std::string>{"Trigger 42"}));
}

TEST_F(ToolTest, ModeChoiceMenuSettingsAndFocusFromTheHost) {
    createPane();
    tool->Show();
    const HWND pane = tool->GetSafeHwnd();
    const HWND combo = GetDlgItem(pane, kModeComboId);
    // CB_SETCURSEL sends the parent no notification, so CBN_SELENDOK is sent by hand afterwards.
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    SendMessageA(pane, WM_COMMAND, MAKELONG(kModeComboId, CBN_SELENDOK),
                 reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(tool->Mode(), 1);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(pane, kLookupInputId)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(pane, kSearchListId)));
    EXPECT_EQ(GetFocus(), GetDlgItem(pane, kSearchInputId));

    // Sends a command as a menu does: the id alone in wParam and no control handle.
    const auto command = [&](unsigned id) { SendMessageA(pane, WM_COMMAND, id, 0); };
    command(kCommandAutoLook);
    // Automatic look-up starts switched on, so one command turns it off. Incremental and
    // alphabetical are instead two values of one setting, 1 and 0.
    EXPECT_EQ(tool->Settings().autoLook, 0u);
    command(kCommandIncremental);
    EXPECT_EQ(tool->Settings().alfaLook, 1u);
    command(kCommandAlphabetical);
    EXPECT_EQ(tool->Settings().alfaLook, 0u);
    command(kCommandOperators);
    EXPECT_EQ(tool->Settings().inputHint, 0u);
    SendMessageA(pane, WM_COMMAND, IDCANCEL, 0);  // Escape leaves the pane as it is
    EXPECT_TRUE(IsWindow(pane));
    EXPECT_TRUE(IsWindowVisible(pane));

    // Focus arriving from the host's neighbours lands on the pane's ends.
    const HWND before =
        CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, host.hwnd(),
                        reinterpret_cast<HMENU>(kHostBeforePaneId), nullptr, nullptr);
    const HWND after =
        CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, host.hwnd(),
                        reinterpret_cast<HMENU>(kHostAfterPaneId), nullptr, nullptr);
    // The window losing the focus is named in WM_SETFOCUS, and its control id tells the pane from
    // which side the focus comes. For a child window the menu argument of CreateWindowEx is that
    // id.
    SetFocus(before);
    SetFocus(pane);
    EXPECT_EQ(GetFocus(), GetDlgItem(pane, tool->FirstTabStop()));
    SetFocus(after);
    SetFocus(pane);
    EXPECT_EQ(GetFocus(), GetDlgItem(pane, tool->LastTabStop()));
    DestroyWindow(before);
    DestroyWindow(after);
}

// What the Options button was given to open: each command's state, -1 for an item not there.
std::vector<int> g_menuStates;

TEST_F(ToolTest, OptionsMenuFollowsSettingsAndMode) {
    WNDCLASSA recording{};
    // A lambda used as a window procedure cannot capture, so the states go to a global. lParam
    // carries the menu, and its items are read while the message is being handled.
    recording.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == kOpenOptionsMenuMessage) {
            g_menuStates.clear();
            // Counts on the command ids from kCommandAutoLook to kCommandDisplay being
            // consecutive: nine ids, nine states.
            for (unsigned id = kCommandAutoLook; id <= kCommandDisplay; ++id)
                g_menuStates.push_back(
                    static_cast<int>(GetMenuState(reinterpret_cast<HMENU>(l), id, MF_BYCOMMAND)));
        }
        return DefWindowProcA(hwnd, message, w, l);
    };
    recording.lpszClassName = kOptionsButtonClass;
    UnregisterClassA(kOptionsButtonClass, nullptr);
    RegisterClassA(&recording);
    createPane();
    const HWND pane = tool->GetSafeHwnd();
    // SendMessage returns after the pane has handed its menu to the button, so the states are
    // ready to compare right after it.
    const auto click = [&] {
        SendMessageA(pane, WM_COMMAND, MAKELONG(kOptionsButtonId, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(pane, kOptionsButtonId)));
    };
    // An enabled, unchecked item has no flag set and reads as 0.
    const int on = MF_CHECKED, off = 0, gone = -1, grey = MF_GRAYED;
    click();
    // Auto look-up, US, UK, alphabetical, incremental, operators, select all, copy, display.
    EXPECT_EQ(g_menuStates, (std::vector<int>{on, on, off, on, off, gone, off, grey, off}));
    SendMessageA(pane, WM_COMMAND, kCommandIncremental, 0);
    tool->SetMode(1);
    click();
    // In search mode the two look-up orders disappear and the operators item comes in, checked
    // because its hint is on. Copy stays grey, as nothing is selected.
    EXPECT_EQ(g_menuStates, (std::vector<int>{on, on, off, gone, gone, on, off, grey, off}));
}

TEST_F(ToolTest, HostTextIsTrimmedAndLookedUp) {
    createPane();
    struct Case {
        const char* name;
        std::uint32_t requestMode;
        std::u16string host;
        const char* want;
        int spanStart, spanLength;
    };
    // The spans are in bytes, and the start is measured back from the end of the host's text. "
    // (colour)," has 11 characters and the word begins at index 3, so the start is (11 - 3) * 2 =
    // 16 and the length 6 * 2 = 12. In mode 5 all 7 characters count, giving 14 and 14. When
    // nothing is left after trimming, both are 0.
    const Case cases[] = {
        {"punctuation and spaces dropped", 1, u"  (colour),", "colour", 16, 12},
        {"hyphens kept", 1, u"-ism.", "-ism", 10, 8},
        {"nothing but punctuation", 1, u" ;; ", "", 0, 0},
        {"mode 5 keeps it whole", 5, u" (red) ", " (red) ", 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uintptr_t modeArgs[6] = {0, 0, 0, 0, 0, c.requestMode};
        // kCreateMode on its own changes the request mode of the pane already there.
        ASSERT_EQ(tool->Create(kCreateMode, nullptr, nullptr, modeArgs, nullptr), kToolOk);
        site.hostText = c.host;
        site.calls.clear();
        tool->SendMessage(kFetchHostTextMessage);
        // The start has to be reported before the length, once each.
        EXPECT_EQ(site.calls,
                  (std::vector<std::string>{"SetSpanStart " + std::to_string(c.spanStart),
                                            "SetSpanLength " + std::to_string(c.spanLength)}));
        char text[64] = {};
        GetDlgItemTextA(tool->GetSafeHwnd(), kLookupInputId, text, sizeof text);
        EXPECT_STREQ(text, c.want);
    }
    // A refused fetch changes nothing.
    site.hostText.clear();
    // The log is emptied once more, so its staying empty shows that no span is reported after a
    // refusal.
    site.calls.clear();
    tool->SendMessage(kFetchHostTextMessage);
    EXPECT_TRUE(site.calls.empty());
}

TEST_F(ToolTest, ResizingMovesAndStretchesTheControls) {
    createPane();
    const HWND pane = tool->GetSafeHwnd();
    const auto rectOf = [&](int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(pane, id), &r);
        return r;
    };
    const RECT view = rectOf(kViewId), combo = rectOf(kModeComboId), go = rectOf(kGoButtonId);
    const RECT list = rectOf(kLookupListId);
    // The pane keeps its corner at the host's origin and grows by 40 and 30, so differences
    // between screen rectangles come from the layout alone.
    const RECT place{0, 0, sizes[0] + 40, sizes[1] + 30};
    const std::uintptr_t args[2] = {0, reinterpret_cast<std::uintptr_t>(&place)};
    ASSERT_EQ(tool->Create(kCreatePlace, args, nullptr, nullptr, nullptr), kToolOk);
    // The view stretches both ways, the mode box moves along with the right edge, Go keeps its
    // place and the list grows downwards.
    EXPECT_EQ(rectOf(kViewId).right - view.right, 40);
    EXPECT_EQ(rectOf(kViewId).bottom - view.bottom, 30);
    EXPECT_EQ(rectOf(kModeComboId).left - combo.left, 40);
    EXPECT_EQ(rectOf(kGoButtonId).left, go.left);
    EXPECT_EQ(rectOf(kLookupListId).bottom - list.bottom, 30);
}

}  // namespace
