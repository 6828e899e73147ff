// Enabled state, focus, activation, capture, and simulated keyboard and mouse input.
#include "platform/window/input.h"

#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

using namespace window_test;

// Active window and capture are thread state that outlives a single test, and gtest runs the tests
// on one thread, so both are dropped here before the next test looks at them.
class Input : public WindowTest {
protected:
    void TearDown() override {
        SetActiveWindow(nullptr);
        ReleaseCapture();
    }
};

// The rectangle holds corners, not a size: {10, 10, 60, 60} makes a window 50 by 50 at (10, 10),
// counted from the parent's client area for a child. The id travels in the menu argument, which
// Win32 reads as the control id of a child. Without a class name the window gets the recorder
// class, whose messages seenMessages() returns.
HWND make(HWND parent, DWORD style, int id, RECT r, const char* class_name = nullptr) {
    return CreateWindowExA(0, class_name ? class_name : recorderClass(), "", style, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                           nullptr);
}

// Keeps the order of arrival, not the order of the arguments, so results can be checked by index.
// The entries are copies and stay valid after clearSeen().
std::vector<Seen> only(std::initializer_list<UINT> messages) {
    std::vector<Seen> out;
    for (const Seen& s : seenMessages())
        for (UINT m : messages)
            if (s.message == m) out.push_back(s);
    return out;
}

// Runs until the queue is empty instead of waiting as GetMessage would. TranslateMessage posts the
// WM_CHAR for a key press, and a later turn of the same loop picks it up.
void pumpAll() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

INPUT key(int vk, bool up = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

// With KEYEVENTF_UNICODE the character travels in wScan and wVk stays 0. One event carries one
// UTF-16 unit, so a character beyond U+FFFF would need two presses.
INPUT unicodeKey(char16_t c, bool up = false) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = c;
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

// dx and dy count only together with MOUSEEVENTF_MOVE, and are a distance from the present
// position unless MOUSEEVENTF_ABSOLUTE is given as well. A button event without a move happens
// wherever the cursor already is.
INPUT mouse(DWORD flags, LONG dx = 0, LONG dy = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    return input;
}

TEST_F(Input, FocusFollowsActivationAndLeavesDisabledOrHiddenWindows) {
    HWND owner = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND dialog = make(owner, WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND edit = make(dialog, WS_CHILD | WS_VISIBLE, 1, {0, 0, 10, 10});
    HWND button = make(dialog, WS_CHILD | WS_VISIBLE, 2, {0, 0, 10, 10});
    ASSERT_TRUE(owner && dialog && edit && button);
    SetActiveWindow(owner);
    ASSERT_EQ(GetFocus(), owner);

    clearSeen();
    // The return value is the window that had the focus before. Since edit belongs to a top-level
    // window that is not active, dialog has to be activated first.
    EXPECT_EQ(SetFocus(edit), owner);
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetForegroundWindow(), dialog);
    struct Want {
        HWND hwnd;
        UINT message;
        WPARAM wparam;
    };
    // Activation comes first and puts the focus on dialog itself; only then does it move on to
    // edit. That is why there are two pairs of focus messages rather than one from owner straight
    // to edit. WM_KILLFOCUS names the window that gains the focus, WM_SETFOCUS the one that lost
    // it.
    const std::vector<Want> want = {
        {owner, WM_ACTIVATE, WA_INACTIVE},
        {dialog, WM_ACTIVATE, WA_ACTIVE},
        {owner, WM_KILLFOCUS, reinterpret_cast<WPARAM>(dialog)},
        {dialog, WM_SETFOCUS, reinterpret_cast<WPARAM>(owner)},
        {dialog, WM_KILLFOCUS, reinterpret_cast<WPARAM>(edit)},
        {edit, WM_SETFOCUS, reinterpret_cast<WPARAM>(dialog)},
    };
    const auto seen = only({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS});
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].hwnd, want[i].hwnd);
        EXPECT_EQ(seen[i].message, want[i].message);
        EXPECT_EQ(seen[i].wparam, want[i].wparam);
    }

    // Enabling: the previous state, WM_ENABLE only on a change, the focus leaves.
    clearSeen();
    // EnableWindow returns whether the window was disabled before the call: FALSE the first time,
    // TRUE the second. The second call changes nothing, so together with the enabling below only
    // two WM_ENABLE are sent for three calls.
    EXPECT_FALSE(EnableWindow(edit, FALSE));
    EXPECT_TRUE(EnableWindow(edit, FALSE));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetFocus(edit), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);  // a disabled window cannot take it
    EXPECT_TRUE(EnableWindow(edit, TRUE));
    EXPECT_EQ(only({WM_ENABLE}).size(), 2u);
    EXPECT_TRUE(IsWindowEnabled(edit));

    // Another thread's windows are not this thread's to focus.
    HWND result = edit;
    // The result starts out as edit, so a nullptr can only come from the call. Joining at once
    // makes it ready to read on the next line. The focus is still empty afterwards, which also
    // shows that enabling edit again did not give it back.
    std::thread([&] { result = SetFocus(button); }).join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(GetFocus(), nullptr);

    // Hiding the active window gives the activation back to its owner.
    SetFocus(button);
    ShowWindow(dialog, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    // The owner takes its owned dialog and the dialog's children with it, so no window of this
    // test is left to receive the activation.
    DestroyWindow(owner);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Input, KeysReachTheFocusAndTheirStateFollowsTheQueue) {
    HWND dialog = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
    HWND edit = make(dialog, WS_CHILD | WS_VISIBLE, 1, {0, 0, 10, 10});
    ASSERT_TRUE(dialog && edit);
    SetFocus(edit);
    // Creating, showing and focusing the windows has left messages behind. They are drained and
    // forgotten so that the loop below can demand that each recorded message went to edit.
    pumpAll();
    clearSeen();

    // Ctrl+PgDn, then typed text and Enter, all queued before anything is pumped.
    const INPUT inputs[] = {
        key(VK_CONTROL),
        key(VK_NEXT),
        key(VK_NEXT, true),
        key(VK_CONTROL, true),
        key(VK_SHIFT),
        key('A'),
        key('A', true),
        key('1'),
        key('1', true),
        key(VK_SHIFT, true),
        key('B'),
        key('B', true),
        unicodeKey(u'\u00e9'),
        unicodeKey(u'\u00e9', true),
        key(VK_RETURN),
        key(VK_RETURN, true),
    };
    ASSERT_EQ(SendInput(std::size(inputs), inputs, sizeof(INPUT)), std::size(inputs));
    // A negative value means the key is down. The asynchronous state already includes the whole
    // batch, although nothing has been taken from the queue yet.
    EXPECT_GE(GetAsyncKeyState('B'), 0);  // all released already

    // What the key state said when each key arrived.
    std::vector<bool> control_when_next;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // Asked after the message is taken and before it is dispatched. The release of Ctrl is
        // already queued by now, yet GetKeyState must still say down, because it moves on only as
        // messages are retrieved.
        if (message.message == WM_KEYDOWN && message.wParam == VK_NEXT)
            control_when_next.push_back(GetKeyState(VK_CONTROL) < 0);
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    EXPECT_EQ(control_when_next, std::vector<bool>{true});
    EXPECT_GE(GetKeyState(VK_CONTROL), 0);

    std::u16string typed;
    std::vector<UINT> order;
    for (const Seen& s : seenMessages()) {
        EXPECT_EQ(s.hwnd, edit);
        if (s.message == WM_CHAR) typed += static_cast<char16_t>(s.wparam);
        // Of the key presses only Enter is kept: four characters (A, !, b and the accented e),
        // then the press of Enter, then its own carriage return.
        if (s.message == WM_CHAR || (s.message == WM_KEYDOWN && s.wparam == VK_RETURN))
            order.push_back(s.message);
    }
    EXPECT_EQ(typed, u"A!b\u00e9\r");
    // Each character comes before the next key, so text is in place before Enter acts.
    EXPECT_EQ(order, (std::vector<UINT>{WM_CHAR, WM_CHAR, WM_CHAR, WM_CHAR, WM_KEYDOWN, WM_CHAR}));

    // Alt makes system keys; Ctrl+letter types a control character.
    clearSeen();
    const INPUT more[] = {key(VK_MENU),    key('F'), key('F', true), key(VK_MENU, true),
                          key(VK_CONTROL), key('C'), key('C', true), key(VK_CONTROL, true)};
    SendInput(std::size(more), more, sizeof(INPUT));
    pumpAll();
    // Four entries: the press of Alt, the press of F, the 'f' it types, and the character from
    // Ctrl+C. The letter is small because Shift is up, and 'C' (67) becomes 67 - 64 = 3 under
    // Ctrl. The releases and the plain presses of Ctrl and C are not in the filter.
    const auto sys = only({WM_SYSKEYDOWN, WM_SYSCHAR, WM_CHAR});
    ASSERT_EQ(sys.size(), 4u);
    EXPECT_EQ(sys[0].message, WM_SYSKEYDOWN);  // Alt itself
    EXPECT_EQ(sys[2].message, WM_SYSCHAR);
    EXPECT_EQ(sys[2].wparam, WPARAM{'f'});
    EXPECT_NE(sys[2].lparam & (1 << 29), 0);  // context code: Alt is down
    EXPECT_EQ(sys[3].message, WM_CHAR);
    EXPECT_EQ(sys[3].wparam, WPARAM{3});

    // A wrong structure size refuses the whole call: no event is counted as inserted and the last
    // error tells why.
    EXPECT_EQ(SendInput(1, inputs, sizeof(INPUT) - 1), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    DestroyWindow(dialog);
}

std::vector<UINT> g_clicks;

LRESULT doubleClicker(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // The codes for left press, release and double click follow one another, so the range takes
    // exactly these three.
    if (message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK) g_clicks.push_back(message);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

TEST_F(Input, MouseGoesUnderTheCursorOrToTheCapture) {
    // The popup's origin on the screen is (200, 100), which puts child at (210, 110) to (260, 160)
    // and off at (300, 110) to (350, 160). The expected coordinates below all follow from this.
    HWND top = make(nullptr, WS_POPUP | WS_VISIBLE, 0, {200, 100, 400, 300});
    HWND child = make(top, WS_CHILD | WS_VISIBLE, 1, {10, 10, 60, 60});
    HWND off = make(top, WS_CHILD | WS_VISIBLE | WS_DISABLED, 2, {100, 10, 150, 60});
    ASSERT_TRUE(top && child && off);
    SetActiveWindow(top);
    pumpAll();
    clearSeen();

    SetCursorPos(215, 120);
    const INPUT click[] = {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP),
                           mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP)};
    SendInput(std::size(click), click, sizeof(INPUT));
    pumpAll();
    auto seen = only({WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
    // One move from SetCursorPos, then two presses and two releases.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].message, WM_MOUSEMOVE);
    EXPECT_EQ(seen[1].hwnd, child);
    EXPECT_EQ(seen[1].message, WM_LBUTTONDOWN);
    // Mouse positions are relative to the receiving window: 215 - 210 = 5 and 120 - 110 = 10, x in
    // the low word. The wparam lists the buttons held after the event, so it is MK_LBUTTON on the
    // press and 0 on the release.
    EXPECT_EQ(seen[1].lparam, static_cast<LPARAM>(MAKELONG(5, 10)));
    EXPECT_EQ(seen[1].wparam, MK_LBUTTON);
    EXPECT_EQ(seen[2].wparam, WPARAM{0});
    // The recorder's class has no CS_DBLCLKS: a second press is a press.
    EXPECT_EQ(seen[3].message, WM_LBUTTONDOWN);

    // A class with CS_DBLCLKS gets the second press as a double click, the third as a press.
    WNDCLASSA window_class{};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = doubleClicker;
    window_class.lpszClassName = "Double clicker";
    RegisterClassA(&window_class);
    HWND calendar = make(top, WS_CHILD | WS_VISIBLE, 3, {10, 100, 60, 150}, "Double clicker");
    SetCursorPos(215, 210);
    const INPUT three[] = {mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP),
                           mouse(MOUSEEVENTF_LEFTDOWN), mouse(MOUSEEVENTF_LEFTUP),
                           mouse(MOUSEEVENTF_LEFTDOWN)};
    g_clicks.clear();
    SendInput(std::size(three), three, sizeof(INPUT));
    pumpAll();
    EXPECT_EQ(g_clicks, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                           WM_LBUTTONUP, WM_LBUTTONDOWN}));
    // The third press was left without its release. The button has to come up before the next part
    // starts.
    const INPUT release[] = {mouse(MOUSEEVENTF_LEFTUP)};
    SendInput(1, release, sizeof(INPUT));
    DestroyWindow(calendar);
    SetCursorPos(215, 120);

    // Over a disabled child the parent gets it; with the capture the capturing window does.
    clearSeen();
    // From (215, 120) the move leads to (325, 120), inside the disabled child. Its parent receives
    // the press at (325 - 200, 120 - 100) = (125, 20).
    const INPUT move_to_off[] = {mouse(MOUSEEVENTF_MOVE, 110, 0), mouse(MOUSEEVENTF_RIGHTDOWN)};
    SendInput(std::size(move_to_off), move_to_off, sizeof(INPUT));
    EXPECT_LT(GetAsyncKeyState(VK_RBUTTON), 0);
    pumpAll();
    seen = only({WM_RBUTTONDOWN});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hwnd, top);
    EXPECT_EQ(seen[0].lparam, static_cast<LPARAM>(MAKELONG(125, 20)));
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0);

    clearSeen();
    EXPECT_EQ(SetCapture(child), nullptr);
    EXPECT_EQ(SetCapture(top), child);
    EXPECT_EQ(GetCapture(), top);
    SetCapture(child);
    // The screen's origin lies outside all windows made here, so only the capture can bring the
    // release to child. The position is then negative: -210 and -110, stored as the words 0xFF2E
    // and 0xFF92.
    const INPUT far_away[] = {mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, 0, 0),
                              mouse(MOUSEEVENTF_RIGHTUP)};
    SendInput(std::size(far_away), far_away, sizeof(INPUT));
    pumpAll();
    seen = only({WM_RBUTTONUP, WM_CAPTURECHANGED});
    // The capture went from child to top and back, so each of them is told once of a loss, and the
    // button release comes third.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].hwnd, child);  // lost it to top
    EXPECT_EQ(seen[0].lparam, reinterpret_cast<LPARAM>(top));
    EXPECT_EQ(seen[2].hwnd, child);
    EXPECT_EQ(seen[2].message, WM_RBUTTONUP);
    EXPECT_EQ(seen[2].lparam,
              static_cast<LPARAM>(MAKELONG(static_cast<WORD>(-210), static_cast<WORD>(-110))));
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(std::vector<LONG>({cursor.x, cursor.y}), (std::vector<LONG>{0, 0}));
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    DestroyWindow(top);
}

}  // namespace

namespace {

TEST(MapVirtualKey, CharactersOfUnmodifiedKeys) {
    struct Case {
        UINT key;
        UINT want;
    };
    // Letters come back as capitals although no Shift is involved. Shift has no character and
    // gives 0, as does 0x1FF, which is beyond the one-byte range of virtual keys.
    const Case cases[] = {{'A', 'A'},      {'Z', 'Z'},          {'7', '7'},
                          {VK_SPACE, ' '}, {VK_OEM_MINUS, '-'}, {VK_OEM_7, '\''},
                          {VK_SHIFT, 0},   {VK_TAB, '\t'},      {0x1FF, 0}};
    for (const Case& c : cases) EXPECT_EQ(MapVirtualKeyA(c.key, MAPVK_VK_TO_CHAR), c.want) << c.key;
    // Map type 0 asks for a scan code in Win32; here the expected answer is 0.
    EXPECT_EQ(MapVirtualKeyA('A', 0), 0u);
}

}  // namespace
