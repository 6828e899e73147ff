// Simulated keyboard and mouse input, key states and the cursor.
#include "platform/window/input.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "focus.h"
#include "input_state.h"
#include "per_process.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/tick.h"
#include "platform/window/system_metrics.h"
#include "window_table.h"

namespace platform::window {

namespace {

using KeyStates = std::array<BYTE, 256>;

// High bit for held, low bit for toggled: the byte layout that GetKeyboardState copies out
// unchanged.
constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;
constexpr UINT kDoubleClickTime = 500;

// What SendInput has done so far, for the whole process.
struct InputDevice {
    // Guards every field below. It is released before a message is posted or a target window is
    // looked up.
    std::mutex lock;
    KeyStates keys{};
    POINT cursor{-1, -1};  // unset: the screen's middle
    // The last button press, for double clicks.
    HWND last_window = nullptr;
    UINT last_button = 0;
    DWORD last_time = 0;
    POINT last_point{0, 0};
};

InputDevice& device() { return perProcess<InputDevice>(); }

// Key states as this thread has seen them through its messages. Only noteInputMessage changes
// them, so they can lag behind the device's keys, which SendInput changes at once.
KeyStates& threadKeys() {
    thread_local KeyStates keys{};
    return keys;
}

// The caller holds d.lock. moveCursor never stores a negative x, so a negative one can only mean
// unset; on a 1920 by 1080 screen the first call then settles on 960, 540.
POINT cursorOf(InputDevice& d) {
    if (d.cursor.x < 0)
        d.cursor = POINT{GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2};
    return d.cursor;
}

// The toggle flips only when a key goes from up to down, so repeated presses of a held key leave
// it alone. Caps Lock runs 0x00, 0x81 when pressed, 0x01 when released, 0x80 when pressed again
// and 0x00 when released.
void press(KeyStates& keys, int vk, bool down) {
    const auto set = [&](int key) {
        if (down) {
            if ((keys[key] & kDown) == 0) keys[key] ^= kToggled;
            keys[key] |= kDown;
        } else {
            keys[key] &= static_cast<BYTE>(~kDown);
        }
    };
    set(vk);
    // A left or right modifier moves the common one too.
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL);
    if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU);
}

bool isDown(const KeyStates& keys, int vk) { return (keys[vk] & kDown) != 0; }

WPARAM mouseKeys(const KeyStates& keys) {
    WPARAM mk = 0;
    if (isDown(keys, VK_LBUTTON)) mk |= MK_LBUTTON;
    if (isDown(keys, VK_RBUTTON)) mk |= MK_RBUTTON;
    if (isDown(keys, VK_MBUTTON)) mk |= MK_MBUTTON;
    if (isDown(keys, VK_SHIFT)) mk |= MK_SHIFT;
    if (isDown(keys, VK_CONTROL)) mk |= MK_CONTROL;
    return mk;
}

// Each coordinate keeps its low 16 bits, so a negative one survives for a reader that takes it as
// signed: -5 becomes 0xFFFB. Client points left of or above a capturing window need this.
LPARAM pointParam(POINT p) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// Messages for a window that has gone or has no thread are dropped silently. The cursor argument
// is the screen point stored in the MSG, whatever lparam holds.
void postTo(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, POINT cursor) {
    const auto record = WindowState::get().find(hwnd);
    if (!record || threadless(*record)) return;
    record->queue->post(MSG{hwnd, message, wparam, lparam, GetTickCount(), cursor});
}

// Where keys go: the foreground thread's focus window, else its active window.
HWND keyTarget() {
    const HWND foreground = foregroundWindow();
    const auto record = foreground ? WindowState::get().find(foreground) : nullptr;
    if (!record) return nullptr;
    const InputFocus input = record->queue->input();
    // The focus handle is checked against the window table before use, since its window may have
    // gone.
    if (input.focus && WindowState::get().find(input.focus)) return input.focus;
    return input.active ? input.active : foreground;
}

// The window the mouse talks to, and the hit-test code when the point is on its frame (the
// capturing window hears of every point as one of its client area).
struct MouseTarget {
    HWND window = nullptr;
    LRESULT hit = HTCLIENT;
};

MouseTarget mouseTarget(POINT cursor) {
    const HWND foreground = foregroundWindow();
    if (const auto record = foreground ? WindowState::get().find(foreground) : nullptr) {
        // Only the foreground thread's capture counts; a capture held by another thread does not
        // redirect the mouse.
        const HWND capture = record->queue->input().capture;
        if (capture && WindowState::get().find(capture)) return MouseTarget{capture, HTCLIENT};
    }
    const HWND under = WindowFromPoint(cursor);
    return MouseTarget{under, under ? nonClientHitTest(under, cursor) : HTNOWHERE};
}

// Updates the device's keys first, then posts one key message to the window that keyTarget picks.
// With no target the key state has still changed.
void keyboard(const KEYBDINPUT& ki) {
    auto& d = device();
    const bool up = (ki.dwFlags & KEYEVENTF_KEYUP) != 0;
    const bool unicode = (ki.dwFlags & KEYEVENTF_UNICODE) != 0;
    // Unicode input has no key of its own, so it goes through as VK_PACKET and TranslateMessage
    // unpacks the character later.
    const int vk = unicode ? VK_PACKET : (ki.wVk & 0xFF);
    LPARAM lparam = 1;
    bool alt = false;
    POINT cursor{};
    {
        std::lock_guard guard(d.lock);
        // Read before press overwrites it, because bit 30 of lParam reports the state before this
        // event.
        const bool was_down = isDown(d.keys, vk);
        press(d.keys, vk, !up);
        // Taken after press, so the Alt key's own press counts. Ctrl with Alt is not treated as
        // Alt, which keeps such combinations out of the system messages.
        alt = isDown(d.keys, VK_MENU) && !isDown(d.keys, VK_CONTROL);
        cursor = cursorOf(d);
        if (unicode) {
            // The character travels in the high word, where a key's scan code and flags go.
            lparam |= static_cast<LPARAM>(static_cast<DWORD>(ki.wScan) << 16);
        } else {
            // For scan code 0x1E without Alt, a first press gives 0x001E0001. Its release adds
            // bits 30 and 31 and gives 0xC01E0001, which is sign-extended when LPARAM is wider
            // than 32 bits.
            DWORD flags = static_cast<DWORD>(ki.wScan & 0xFF) << 16;
            if (ki.dwFlags & KEYEVENTF_EXTENDEDKEY) flags |= 1u << 24;
            if (alt) flags |= 1u << 29;
            if (was_down) flags |= 1u << 30;
            if (up) flags |= 1u << 31;
            lparam = static_cast<LPARAM>(static_cast<std::int32_t>(flags | 1u));
        }
    }
    // When Alt is released the alt flag is already false, so VK_MENU is named here to make that
    // release a WM_SYSKEYUP. F10 counts as a system key without Alt.
    const bool system = (alt || vk == VK_F10 || vk == VK_MENU) && !unicode;
    const UINT message = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
    if (const HWND target = keyTarget())
        postTo(target, message, static_cast<WPARAM>(vk), lparam, cursor);
}

// One row ties a button's SendInput flags to its virtual key and its messages. mouse reads it from
// flags to messages, noteInputMessage from messages back to the key.
struct Button {
    DWORD down_flag;
    DWORD up_flag;
    int vk;
    UINT down;
    UINT up;
    UINT double_click;
};
constexpr Button kButtons[] = {
    {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP,
     WM_LBUTTONDBLCLK},
    {MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP,
     WM_RBUTTONDBLCLK},
    {MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP,
     WM_MBUTTONDBLCLK},
};

// Only windows whose class asks for double clicks get them; others receive a second plain press.
bool doubleClicks(HWND target) {
    const auto record = WindowState::get().find(target);
    return record && (record->class_style & CS_DBLCLKS) != 0;
}

POINT clientPoint(HWND target, POINT screen) {
    ScreenToClient(target, &screen);
    return screen;
}

// A mouse message, or its non-client twin (hit-test code, screen point) on a window's frame.
void postMouse(const MouseTarget& target, UINT message, WPARAM keys, POINT cursor) {
    if (target.window == nullptr) return;
    // In the client area lParam is a client point and wParam the held keys. On the frame lParam
    // stays a screen point and wParam is the hit-test code, so the held keys are not sent.
    if (target.hit == HTCLIENT)
        postTo(target.window, message, keys, pointParam(clientPoint(target.window, cursor)),
               cursor);
    else
        postTo(target.window, message - kNonClientMouseOffset, static_cast<WPARAM>(target.hit),
               pointParam(cursor), cursor);
}

// Stores the position, then posts WM_MOUSEMOVE to whatever lies there. SetCursorPos and SendInput
// both come through here, and a message goes out even if the position did not change.
void moveCursor(POINT to) {
    auto& d = device();
    WPARAM mk = 0;
    {
        std::lock_guard guard(d.lock);
        // Keeps the cursor on the screen: with a width of 1920, x ends between 0 and 1919. The
        // message below uses the clamped point, not the requested one.
        d.cursor = POINT{std::clamp<LONG>(to.x, 0, GetSystemMetrics(SM_CXSCREEN) - 1),
                         std::clamp<LONG>(to.y, 0, GetSystemMetrics(SM_CYSCREEN) - 1)};
        to = d.cursor;
        mk = mouseKeys(d.keys);
    }
    postMouse(mouseTarget(to), WM_MOUSEMOVE, mk, to);
}

// One input may combine several actions, done in a fixed order: the move, then the buttons with
// press before release, then the wheel. A press sent together with a move therefore lands at the
// new position.
void mouse(const MOUSEINPUT& mi) {
    auto& d = device();
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
        POINT to{};
        {
            std::lock_guard guard(d.lock);
            const POINT at = cursorOf(d);
            // On a screen 1920 wide, 32768 gives 960 and 65535 gives 1919, the last pixel. The
            // product is taken in 64 bits so a large dx cannot overflow it.
            if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                // Absolute positions span the screen as 0 to 65535.
                to.x =
                    static_cast<LONG>(std::int64_t{mi.dx} * GetSystemMetrics(SM_CXSCREEN) / 65536);
                to.y =
                    static_cast<LONG>(std::int64_t{mi.dy} * GetSystemMetrics(SM_CYSCREEN) / 65536);
            } else {
                // The sum may leave the screen; moveCursor clamps it.
                to = POINT{at.x + mi.dx, at.y + mi.dy};
            }
        }
        // Called after the block has released the lock, since moveCursor takes the same mutex and
        // would otherwise deadlock.
        moveCursor(to);
    }
    for (const Button& button : kButtons) {
        for (const bool down : {true, false}) {
            if ((mi.dwFlags & (down ? button.down_flag : button.up_flag)) == 0) continue;
            POINT cursor{};
            WPARAM mk = 0;
            {
                std::lock_guard guard(d.lock);
                // Done before the target is known, so the button's state changes even with no
                // window under the cursor. The mask read after it includes a button being pressed
                // and leaves out one being released.
                press(d.keys, button.vk, down);
                cursor = cursorOf(d);
                mk = mouseKeys(d.keys);
            }
            // Worked out afresh for each press and release, because the capture or the foreground
            // window may have changed in between.
            const MouseTarget aim = mouseTarget(cursor);
            const HWND target = aim.window;
            if (!target) continue;
            UINT message = down ? button.down : button.up;
            if (down) {
                const DWORD now = GetTickCount();
                std::lock_guard guard(d.lock);
                // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00
                // to 0x64 is 356 ms, within the limit. The metrics give the full size of the area,
                // so half of it is allowed on each side.
                const bool again =
                    d.last_window == target && d.last_button == button.down &&
                    now - d.last_time <= kDoubleClickTime &&
                    std::abs(cursor.x - d.last_point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                    std::abs(cursor.y - d.last_point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
                // A press that does not become a double click is remembered as the possible first
                // half of the next one.
                if (again && doubleClicks(target)) {
                    message = button.double_click;
                    d.last_window = nullptr;  // a third press starts afresh
                } else {
                    d.last_window = target;
                    d.last_button = button.down;
                    d.last_time = now;
                    d.last_point = cursor;
                }
            }
            postMouse(aim, message, mk, cursor);
        }
    }
    if (mi.dwFlags & MOUSEEVENTF_WHEEL) {
        POINT cursor{};
        WPARAM mk = 0;
        {
            std::lock_guard guard(d.lock);
            cursor = cursorOf(d);
            mk = mouseKeys(d.keys);
        }
        // The signed 16-bit delta goes in the high word, so -120 travels as 0xFF88.
        const auto delta = static_cast<WORD>(static_cast<std::int16_t>(mi.mouseData));
        // The wheel follows the keyboard target, not the window under the cursor, and its lParam
        // is a screen point.
        if (const HWND target = keyTarget())
            postTo(target, WM_MOUSEWHEEL, MAKELONG(static_cast<WORD>(mk), delta),
                   pointParam(cursor), cursor);
    }
}

}  // namespace

// Applies one message to the calling thread's key states, which GetKeyState, GetKeyboardState and
// TranslateMessage then read. Messages other than keys and buttons change nothing.
void noteInputMessage(const MSG& message) {
    auto& keys = threadKeys();
    switch (message.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
            press(keys, static_cast<int>(message.wParam & 0xFF), down);
            return;
        }
        default:
            break;
    }
    for (const Button& button : kButtons) {
        // A double click arrives in place of the second press, so it must mark the button as held
        // too.
        if (message.message == button.down || message.message == button.double_click)
            press(keys, button.vk, true);
        else if (message.message == button.up)
            press(keys, button.vk, false);
    }
}

}  // namespace platform::window

using namespace platform::window;

// Returns how many inputs were carried out. An unknown type stops the loop at its index, and the
// inputs before it keep their effect. A size other than that of INPUT is refused, since the array
// would be stepped through wrongly.
UINT SendInput(UINT count, const INPUT* inputs, int size) {
    if (inputs == nullptr || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (UINT i = 0; i < count; ++i) {
        switch (inputs[i].type) {
            case INPUT_KEYBOARD:
                keyboard(inputs[i].ki);
                break;
            case INPUT_MOUSE:
                mouse(inputs[i].mi);
                break;
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return i;
        }
    }
    return count;
}

SHORT GetKeyState(int virtual_key) {
    if (virtual_key < 0 || virtual_key > 0xFF) return 0;
    const BYTE state = threadKeys()[static_cast<std::size_t>(virtual_key)];
    // A held key gives a negative SHORT because 0x8000 is the sign bit; a held key that is also
    // toggled gives 0x8001.
    return static_cast<SHORT>(((state & kDown) ? 0x8000 : 0) | (state & kToggled));
}

// Reads the device's state, so a key counts as held as soon as SendInput has handled it, before
// any thread has taken the message. The toggle bit is not reported.
SHORT GetAsyncKeyState(int virtual_key) {
    if (virtual_key < 0 || virtual_key > 0xFF) return 0;
    auto& d = device();
    std::lock_guard guard(d.lock);
    return static_cast<SHORT>(isDown(d.keys, virtual_key) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (state == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Writes 256 bytes, so the caller's buffer must have room for all of them.
    std::copy(threadKeys().begin(), threadKeys().end(), state);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& d = device();
    std::lock_guard guard(d.lock);
    *point = cursorOf(d);
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    moveCursor(POINT{x, y});
    return TRUE;
}

UINT GetDoubleClickTime() { return kDoubleClickTime; }

namespace {

// The character a key types on a US keyboard, 0 for none.
char16_t typedCharacter(int vk, const KeyStates& keys) {
    const bool shift = isDown(keys, VK_SHIFT);
    // Ctrl together with Alt does not count as control, so the key types its ordinary character.
    const bool control = isDown(keys, VK_CONTROL) && !isDown(keys, VK_MENU);
    if (vk >= 'A' && vk <= 'Z') {
        // Control characters number the letters from 1, so Ctrl+C gives 3.
        if (control) return static_cast<char16_t>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other: with both on, the letter is small.
        const bool upper = shift != ((keys[VK_CAPITAL] & kToggled) != 0);
        return static_cast<char16_t>(upper ? vk : vk - 'A' + 'a');
    }
    // Under Ctrl only letters and these three keys type anything; digits and punctuation give 0.
    if (control) {
        if (vk == VK_RETURN) return u'\n';
        if (vk == VK_BACK) return 0x7F;
        if (vk == VK_ESCAPE) return 0x1B;
        return 0;
    }
    // The string is in digit order from 0, so Shift+1 takes index 1, the exclamation mark.
    if (vk >= '0' && vk <= '9') return shift ? u")!@#$%^&*("[vk - '0'] : static_cast<char16_t>(vk);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9)
        return static_cast<char16_t>('0' + vk - VK_NUMPAD0);
    struct Key {
        int vk;
        char16_t plain;
        char16_t shifted;
    };
    static constexpr Key kKeys[] = {
        {VK_SPACE, u' ', u' '},
        {VK_RETURN, u'\r', u'\r'},
        {VK_BACK, 8, 8},
        {VK_TAB, 9, 9},
        {VK_ESCAPE, 0x1B, 0x1B},
        {VK_OEM_1, u';', u':'},
        {VK_OEM_PLUS, u'=', u'+'},
        {VK_OEM_COMMA, u',', u'<'},
        {VK_OEM_MINUS, u'-', u'_'},
        {VK_OEM_PERIOD, u'.', u'>'},
        {VK_OEM_2, u'/', u'?'},
        {VK_OEM_3, u'`', u'~'},
        {VK_OEM_4, u'[', u'{'},
        {VK_OEM_5, u'\\', u'|'},
        {VK_OEM_6, u']', u'}'},
        {VK_OEM_7, u'\'', u'"'},
        {VK_MULTIPLY, u'*', u'*'},
        {VK_ADD, u'+', u'+'},
        {VK_SUBTRACT, u'-', u'-'},
        {VK_DECIMAL, u'.', u'.'},
        {VK_DIVIDE, u'/', u'/'},
    };
    // Keys absent from the table, such as the arrows, type nothing and end at 0.
    for (const Key& key : kKeys)
        if (key.vk == vk) return shift ? key.shifted : key.plain;
    return 0;
}

}  // namespace

UINT MapVirtualKeyA(UINT code, UINT map_type) {
    if (map_type != MAPVK_VK_TO_CHAR || code > 0xFF) return 0;
    // Answered here because typedCharacter, given no held keys, would return the small letter.
    if (code >= 'A' && code <= 'Z') return code;  // letters map to their capital
    return typedCharacter(static_cast<int>(code), KeyStates{});
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr) return FALSE;
    const UINT m = message->message;
    // A key release counts as translated but posts no character; messages that are not about keys
    // give FALSE.
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return (m == WM_KEYUP || m == WM_SYSKEYUP);
    const int vk = static_cast<int>(message->wParam & 0xFF);
    // For VK_PACKET the character comes from the high word of lParam, where keyboard put it. Other
    // keys depend on the modifiers noted for this thread so far, so noteInputMessage must have
    // seen those first.
    const char16_t c =
        vk == VK_PACKET
            ? static_cast<char16_t>((static_cast<std::uint64_t>(message->lParam) >> 16) & 0xFFFF)
            : typedCharacter(vk, threadKeys());
    // TRUE means that a key message was handled, not that a character was posted.
    if (c == 0) return TRUE;
    const auto record = WindowState::get().find(message->hwnd);
    if (!record) return TRUE;
    // The character message keeps the key's lParam, time and point, and goes to the queue of the
    // window's own thread.
    record->queue->postNext(MSG{message->hwnd, m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR,
                                static_cast<WPARAM>(c), message->lParam, message->time,
                                message->pt});
    return TRUE;
}
