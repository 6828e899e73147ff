// Edits: one line (or several with ES_MULTILINE) of text that a person types into. Positions are
// UTF-16 units, as the typed characters are; the window text is the same text in UTF-8.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "classic_paint.h"
#include "control_state.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "platform/window/input.h"

namespace platform::ui {

namespace {

// Keeps the text and selection of an edit control and turns keys and EM_ messages into changes of
// them. Typed text goes through typeCharacter and caret keys through pressKey; both change the
// text by replaceSelection, after which userChanged updates the window text, moves the caret and
// tells the parent. Changes made by the program through WM_SETTEXT or EM_REPLACESEL take a shorter
// path that does not notify the parent. The state lives from WM_NCCREATE to WM_NCDESTROY, one for
// each window.
constexpr std::size_t kDefaultLimit = 0x7FFE;
// What EM_LIMITTEXT sets for a limit of 0, and the cap for larger requests.
constexpr std::size_t kLargestLimit = 0x7FFFFFFE;

// Both anchor and caret must stay within the text's length. Equal values mean no selection, and
// the caret may lie before the anchor when the selection was made leftwards.
struct EditState : ControlState {
    std::u16string text;
    std::size_t anchor = 0;  // where the selection started
    std::size_t caret = 0;   // where it ends: the caret
    // Counted in UTF-16 units, so a character typed in two units uses up two.
    std::size_t limit = kDefaultLimit;
    // Set by the user's changes; cleared by WM_SETTEXT and set either way by EM_SETMODIFY.
    bool modified = false;
    char16_t pending_high = 0;   // the first half of a character typed in two units
    std::optional<RECT> format;  // where the text goes (EM_SETRECT), else inside the border

    std::size_t selStart() const { return std::min(anchor, caret); }
    std::size_t selEnd() const { return std::max(anchor, caret); }
};

bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Keeps the window text (what WM_GETTEXT answers) equal to the edit's text.
void syncTitle(HWND hwnd, const EditState& state) {
    const std::string utf8 = utf16ToUtf8(state.text);
    // Goes straight to the default procedure: sending WM_SETTEXT to the window would come back to
    // this edit's own handler, which resets the selection and calls this function again.
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(utf8.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Replaces the selection by `inserted`, cut to the limit; false when nothing fitted.
bool replaceSelection(EditState& state, std::u16string inserted) {
    // The workhorse of each edit: an empty `inserted` deletes the selection, and an empty
    // selection makes it a plain insertion.
    const std::size_t start = state.selStart(), end = state.selEnd();
    // The selected text is about to go, so its space counts as free: limit 10, length 9 and 2
    // selected leave 10 - 7 = 3. The inner min keeps the unsigned subtraction from wrapping when
    // the text is already longer than the limit.
    const std::size_t room = state.limit - std::min(state.limit, state.text.size() - (end - start));
    const bool cut = inserted.size() > room;
    if (cut) {
        inserted.resize(room);
        if (!inserted.empty() && !isLowSurrogate(inserted.back()) && inserted.back() >= 0xD800 &&
            inserted.back() <= 0xDBFF)
            inserted.pop_back();  // never half a character
    }
    state.text.replace(start, end - start, inserted);
    // The selection collapses to a caret behind the new text.
    state.anchor = state.caret = start + inserted.size();
    // False as soon as something was cut off, even though the part that fitted is now in the text.
    return !cut;
}

// The default text area: two pixels in for a border, then one more at the left and right. A
// bordered client area of 100 by 20 gives 3, 2, 97, 18.
RECT formatRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    if ((styleOf(hwnd) & WS_BORDER) || (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        r = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    return RECT{r.left + 1, r.top, r.right - 1, r.bottom};
}

// The caret after the insertion point, when this edit has it.
void placeCaret(HWND hwnd, const EditState& state) {
    std::u16string before = state.text.substr(0, state.caret);
    // The stars that paint shows are measured, not the hidden text, or the caret would stand in
    // the wrong place.
    if (styleOf(hwnd) & ES_PASSWORD) before.assign(before.size(), u'*');
    placeCaretAfter(hwnd, before, state.format ? *state.format : formatRect(hwnd),
                    (styleOf(hwnd) & ES_MULTILINE) != 0);
}

// Runs after the user has changed the text. The window text is brought up to date before the
// notifications, so a parent that reads it on EN_CHANGE gets the new text.
void userChanged(HWND hwnd, EditState& state) {
    state.modified = true;
    syncTitle(hwnd, state);
    placeCaret(hwnd, state);  // before the parent hears: it may open something at the caret
    notifyParent(hwnd, EN_UPDATE);
    notifyParent(hwnd, EN_CHANGE);
}

// Moves one character, not one unit: with a pair at 1 and 2, the step from 3 goes to 1. Stopping
// at 2 would split the pair.
std::size_t stepLeft(const EditState& state, std::size_t at) {
    if (at == 0) return 0;
    --at;
    if (at > 0 && isLowSurrogate(state.text[at])) --at;
    return at;
}

// The mirror of stepLeft: from 1 the same pair is passed in one step to 3. At the end it stays
// put.
std::size_t stepRight(const EditState& state, std::size_t at) {
    if (at >= state.text.size()) return state.text.size();
    ++at;
    if (at < state.text.size() && isLowSurrogate(state.text[at])) ++at;
    return at;
}

void typeCharacter(HWND hwnd, EditState& state, char16_t c) {
    const DWORD style = styleOf(hwnd);
    if (style & ES_READONLY) return;
    // A character beyond the first 65536 comes in two units: it goes in whole or not at all.
    const char16_t high = std::exchange(state.pending_high, 0);
    if (c >= 0xD800 && c <= 0xDBFF) {
        state.pending_high = c;
        return;
    }
    if (isLowSurrogate(c)) {
        // A second half without its first is dropped.
        if (high == 0) return;
        if (!replaceSelection(state, std::u16string{high, c})) {
            notifyParent(hwnd, EN_MAXTEXT);
            return;
        }
        userChanged(hwnd, state);
        return;
    }
    if (c == 8) {  // backspace
        // Without a selection, backspace selects the character on the left, and the same
        // replacement then deletes it.
        if (state.anchor == state.caret) state.anchor = stepLeft(state, state.caret);
        // Still empty means the caret is at the start, so nothing changes and the parent is not
        // told.
        if (state.anchor == state.caret) return;
        replaceSelection(state, u"");
        userChanged(hwnd, state);
        return;
    }
    if (c == u'\r') {
        if (!(style & ES_MULTILINE)) return;
        if (!replaceSelection(state, u"\r\n")) notifyParent(hwnd, EN_MAXTEXT);
        userChanged(hwnd, state);
        return;
    }
    // Other control characters, such as those made by Ctrl with a letter, are not text.
    if (c < 0x20 && c != u'\t') return;
    if (c == u'\t' && !(style & ES_MULTILINE)) return;
    // Comes after backspace has been dealt with, so a number field can still be corrected.
    if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9')) return;
    // Only the 26 plain letters are converted: 'a' is 97, and 97 - 32 is 65, 'A'. Accented letters
    // go in as typed.
    if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (!replaceSelection(state, std::u16string(1, c))) {
        notifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    userChanged(hwnd, state);
}

// Handles the keys that produce no character. Caret moves reach the end of the function; Delete
// returns earlier because it changes the text.
void pressKey(HWND hwnd, EditState& state, int key) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    std::size_t to = state.caret;
    switch (key) {
        case VK_LEFT:
            // Without Shift, an arrow key first drops an existing selection and goes to its edge
            // instead of moving a character further.
            to = (!shift && state.anchor != state.caret) ? state.selStart()
                                                         : stepLeft(state, state.caret);
            break;
        case VK_RIGHT:
            to = (!shift && state.anchor != state.caret) ? state.selEnd()
                                                         : stepRight(state, state.caret);
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            // Home and End go to the ends of the whole text, also with several lines.
            to = state.text.size();
            break;
        case VK_DELETE:
            if (styleOf(hwnd) & ES_READONLY) return;
            // Like backspace but to the right: the caret is moved to select the next character.
            if (state.anchor == state.caret) state.caret = stepRight(state, state.caret);
            if (state.anchor == state.caret) return;
            replaceSelection(state, u"");
            userChanged(hwnd, state);
            return;
        default:
            return;
    }
    state.caret = to;
    // With Shift the anchor stays where it was, which extends the selection.
    if (!shift) state.anchor = to;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Read-only and disabled edits are drawn as statics, as the system does.
// The text's rectangle by default: the client area inside the border, a pixel in from the sides.

void paint(HWND hwnd, const EditState& state) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    RECT r = cycle.client();
    const DWORD style = styleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // The message chosen here lets the parent colour a read-only or disabled edit the way it
    // colours its statics.
    const UINT message = (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    FillRect(dc, &r, controlColours(hwnd, message, dc));
    if ((style & WS_BORDER) || (GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    std::u16string shown = state.text;
    // One star for each UTF-16 unit, matching what placeCaret measures.
    if (style & ES_PASSWORD) shown.assign(state.text.size(), u'*');
    const RECT text = state.format ? *state.format : formatRect(hwnd);
    // Keeps long text from being drawn over the border.
    IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
    // DT_NOPREFIX shows an ampersand as itself instead of underlining the next letter.
    const UINT format = (style & ES_MULTILINE) ? DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX
                                               : DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    drawLabel(dc, utf16ToUtf8(shown), text, format, enabled);
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto state = std::make_unique<EditState>();
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        // The creation text is taken here, since it comes with the window and not by WM_SETTEXT.
        if (create && create->lpszName) state->text = utf8ToUtf16(create->lpszName);
        attachState(hwnd, std::move(state));
    }
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* state = stateOf<EditState>(hwnd);
    // Covers messages that arrive while no state is attached.
    if (state == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *state, message, wparam, lparam);
    switch (message) {
        case WM_GETDLGCODE: {
            // Arrow keys are claimed for the caret, so the dialog does not use them to change
            // controls. Tab is not claimed and moves on to the next one.
            LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
            // Both styles are needed. An edit with them keeps all keys, so Enter starts a new line
            // instead of pressing the default button.
            if ((styleOf(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
                code |= DLGC_WANTALLKEYS;
            return code;
        }
        case WM_SETTEXT: {
            const auto* text = reinterpret_cast<const char*>(lparam);
            state->text = utf8ToUtf16(text ? text : "");
            if (state->text.size() > state->limit) state->text.resize(state->limit);
            // The old positions may lie beyond the new text, so the caret goes back to the start.
            state->anchor = state->caret = 0;
            state->modified = false;
            syncTitle(hwnd, *state);
            placeCaret(hwnd, *state);
            return TRUE;
        }
        case EM_GETSEL: {
            const auto start = static_cast<DWORD>(state->selStart());
            const auto end = static_cast<DWORD>(state->selEnd());
            if (wparam) *reinterpret_cast<DWORD*>(wparam) = start;
            if (lparam) *reinterpret_cast<DWORD*>(lparam) = end;
            // Positions beyond 65535 do not fit the packed answer and are held at that value; the
            // two pointers receive them in full.
            return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min<DWORD>(start, 0xFFFF)),
                                                 static_cast<WORD>(std::min<DWORD>(end, 0xFFFF))));
        }
        case EM_SETSEL: {
            const auto size = static_cast<std::intptr_t>(state->text.size());
            // Narrowed to int first so that a -1 passed as an unsigned parameter is seen as
            // negative.
            const auto start = static_cast<std::intptr_t>(static_cast<int>(wparam));
            const auto end = static_cast<std::intptr_t>(static_cast<int>(lparam));
            if (start < 0) {
                state->anchor = state->caret;  // no selection, the caret stays
            } else {
                state->anchor = static_cast<std::size_t>(std::min(start, size));
                // A negative end means the end of the text: with 5 units, 0 and -1 select all, and
                // 2 and 99 select from 2 to 5.
                state->caret = static_cast<std::size_t>(end < 0 ? size : std::min(end, size));
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            placeCaret(hwnd, *state);
            return 0;
        }
        case EM_REPLACESEL: {
            const auto* text = reinterpret_cast<const char*>(lparam);
            // Text beyond the limit is cut without EN_MAXTEXT, and the modified mark is left as it
            // was.
            replaceSelection(*state, utf8ToUtf16(text ? text : ""));
            syncTitle(hwnd, *state);
            placeCaret(hwnd, *state);
            return 0;
        }
        case EM_LIMITTEXT:
            // A lower limit does not shorten the text already there; it applies to what is
            // inserted next.
            state->limit =
                wparam == 0 ? kLargestLimit : std::min<std::size_t>(wparam, kLargestLimit);
            return 0;
        case EM_GETRECT:
            if (lparam == 0) return 0;
            *reinterpret_cast<RECT*>(lparam) = state->format ? *state->format : formatRect(hwnd);
            return 0;
        case EM_SETRECT:
        case EM_SETRECTNP:
            if (lparam == 0)
                state->format.reset();
            else
                state->format = *reinterpret_cast<const RECT*>(lparam);
            // EM_SETRECTNP differs only in leaving the redraw to the caller.
            if (message == EM_SETRECT) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(state->limit);
        case EM_GETMODIFY:
            return state->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            state->modified = wparam != 0;
            return 0;
        case EM_SETREADONLY: {
            DWORD style = styleOf(hwnd);
            style = wparam ? (style | ES_READONLY) : (style & ~ES_READONLY);
            // Takes effect at the next key or paint, since both read the style from the window
            // each time.
            SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(style));
            return TRUE;
        }
        case WM_CHAR:
            typeCharacter(hwnd, *state, static_cast<char16_t>(wparam));
            placeCaret(hwnd, *state);
            return 0;
        case WM_KEYDOWN:
            // Moves the caret and deletes to the right; letters and backspace come separately as
            // WM_CHAR.
            pressKey(hwnd, *state, static_cast<int>(wparam));
            placeCaret(hwnd, *state);
            return 0;
        case WM_LBUTTONDOWN:
            if (GetFocus() != hwnd) SetFocus(hwnd);
            return 0;
        case WM_PAINT:
            paint(hwnd, *state);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            if (message == WM_SETFOCUS) {
                // The caret must belong to this window before it can be placed.
                takeCaret(hwnd);
                placeCaret(hwnd, *state);
            } else {
                dropCaret(hwnd);
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            notifyParent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

// Must run before an edit is created by the class name "Edit", as dialog templates do for their
// controls.
void registerEditClass() {
    WNDCLASSA window_class{};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = procedure;
    window_class.lpszClassName = "Edit";
    RegisterClassA(&window_class);
}

}  // namespace platform::ui
