// Toolbars: buttons with real state in a row; a person's clicks are heard as commands.
#include "platform/ui/toolbar.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "classic_paint.h"
#include "control_state.h"
#include "custom_draw.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/window/input.h"
#include "platform/window/system_metrics.h"

namespace platform::ui {

namespace {

// Keeps a list of buttons with their state bits, draws them in rows, and turns clicks into
// WM_COMMAND or TBN_DROPDOWN for the parent. The procedure holds it together: TB_ messages edit
// ToolbarState and, for most visible changes, invalidate the window, while mouse messages use
// hitIndex to find a button. Rectangles are not stored: layout computes them afresh for painting,
// hit testing and queries alike, so these agree. Some messages name a button by index and others
// by command id, and the two must not be mixed. CToolBarCtrl wraps the messages in method calls.
constexpr int kSeparatorWidth = 8;
constexpr int kArrowWidth = 14;
constexpr std::size_t kMaxButtons = 4096;
// Divides the two meanings of TBBUTTON's iString: values below this are indexes into the string
// pool, values from it upward are text pointers.
constexpr INT_PTR kFirstPointer = 0x10000;

struct Button {
    int image = 0;
    int command = 0;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = BTNS_BUTTON;
    DWORD_PTR data = 0;
    std::string text;
};

// hot and pressed are indexes into buttons, -1 for none, so any change that shifts the list must
// reset or adjust them.
struct ToolbarState : ControlState {
    std::vector<Button> buttons;
    std::vector<std::string> strings;  // TB_ADDSTRINGA's pool
    HIMAGELIST images = nullptr;
    SIZE button_size{24, 22};
    SIZE bitmap_size{16, 15};
    int hot = -1;
    int pressed = -1;

    bool valid(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < buttons.size();
    }
    // Searches from the left, so when two buttons share a command id the first one answers for
    // both. Gives -1 when no button has it, which valid() then rejects.
    int indexOf(int command) const {
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].command == command) return static_cast<int>(i);
        return -1;
    }
};

bool separator(const Button& b) { return (b.style & BTNS_SEP) != 0; }

// Measures in the control's own font, since a fresh DC comes with the system default. The old font
// is selected back before the DC is released.
SIZE textSize(HWND hwnd, const std::string& text) {
    SIZE extent{0, 0};
    if (text.empty()) return extent;
    const std::u16string units = utf8ToUtf16(text);
    const HDC dc = GetDC(hwnd);
    const HGDIOBJ old = SelectObject(dc, controlFont(hwnd));
    GetTextExtentPoint32W(dc, units.data(), static_cast<int>(units.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return extent;
}

// In a list-style toolbar, text shows only on buttons with BTNS_SHOWTEXT; in other toolbars any
// button with text shows it.
bool showsText(HWND hwnd, const ToolbarState& s, const Button& b) {
    (void)s;
    return !b.text.empty() && (!(styleOf(hwnd) & TBSTYLE_LIST) || (b.style & BTNS_SHOWTEXT));
}

// The buttons' rectangles, left to right; a wrap state starts a new row.
std::vector<RECT> layout(HWND hwnd, const ToolbarState& s) {
    // One rectangle per button, hidden ones included, so an index into this vector is also an
    // index into buttons.
    std::vector<RECT> rects;
    rects.reserve(s.buttons.size());
    int x = 0, y = 0, row_height = s.button_size.cy;
    const bool list = styleOf(hwnd) & TBSTYLE_LIST;
    for (const Button& b : s.buttons) {
        int width = s.button_size.cx, height = s.button_size.cy;
        if (b.state & TBSTATE_HIDDEN) {
            // A hidden button keeps its place in the list with zero width, so it takes no room and
            // hitIndex cannot find it. Its wrap bit still starts a new row.
            width = 0;
        } else if (separator(b)) {
            // For a separator the image field holds a width: 12 makes it 12 wide, and 0 falls back
            // to 8.
            width = b.image > 0 ? b.image : kSeparatorWidth;
        } else {
            if (showsText(hwnd, s, b)) {
                const SIZE text = textSize(hwnd, b.text);
                if (list) {
                    // Text sits beside the picture. With a 16-wide bitmap and text 40 wide, the
                    // button is max(24, 16 + 40 + 10) = 66 wide.
                    width = std::max(width, static_cast<int>(s.bitmap_size.cx + text.cx + 10));
                } else {
                    // Text sits below the picture, so the button may grow both ways. With text 40
                    // by 13 and the default sizes, it becomes 48 wide and max(22, 15 + 13 + 8) =
                    // 36 high.
                    width = std::max(width, static_cast<int>(text.cx + 8));
                    height = std::max(height, static_cast<int>(s.bitmap_size.cy + text.cy + 8));
                }
            }
            // The arrow's room is added after the text is fitted, so a default 24-wide button
            // becomes 38 with its arrow.
            if (b.style & BTNS_DROPDOWN) width += kArrowWidth;
        }
        rects.push_back(RECT{x, y, x + width, y + height});
        row_height = std::max(row_height, height);
        x += width;
        // The wrap bit belongs to the last button of a row: that button stays on the row and the
        // next one starts below it, at a distance set by the tallest button so far.
        if (b.state & TBSTATE_WRAP) {
            x = 0;
            y += row_height;
        }
    }
    return rects;
}

// Can answer a separator or a disabled button, so callers that need a usable button must check for
// these themselves.
int hitIndex(HWND hwnd, const ToolbarState& s, POINT p) {
    const auto rects = layout(hwnd, s);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const RECT& r = rects[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Describes a button in TBBUTTON form. The text is not passed on: iString is -1, and callers get
// the text with TB_GETBUTTONTEXTA.
void fillRecord(const Button& b, TBBUTTON& out) {
    out = TBBUTTON{};
    out.iBitmap = b.image;
    out.idCommand = b.command;
    out.fsState = b.state;
    out.fsStyle = b.style;
    out.dwData = b.data;
    out.iString = -1;
}

// Copies the caller's record into a new button. Answers false, adding nothing, once the toolbar
// holds 4096 buttons.
bool addButton(ToolbarState& s, int at, const TBBUTTON& in) {
    if (s.buttons.size() >= kMaxButtons) return false;
    Button b;
    b.image = in.iBitmap;
    b.command = in.idCommand;
    b.state = in.fsState;
    b.style = in.fsStyle;
    b.data = in.dwData;
    // Either way the text is copied into the button, so the caller's buffer is not needed
    // afterwards. An index with no pool entry, or a negative one, leaves the text empty.
    if (in.iString >= kFirstPointer)
        b.text = reinterpret_cast<const char*>(in.iString);
    else if (in.iString >= 0 && static_cast<std::size_t>(in.iString) < s.strings.size())
        b.text = s.strings[static_cast<std::size_t>(in.iString)];
    // Places outside the list are pulled in: -1 inserts at the front, and a large index appends.
    at = std::clamp(at, 0, static_cast<int>(s.buttons.size()));
    s.buttons.insert(s.buttons.begin() + at, std::move(b));
    return true;
}

// Sets or clears state bits of a button; a checked button of a check group unchecks the others
// of its group (the run of check-group buttons around it).
void setState(ToolbarState& s, int index, BYTE bits, bool on) {
    Button& b = s.buttons[static_cast<std::size_t>(index)];
    b.state = on ? b.state | bits : b.state & ~bits;
    // BTNS_CHECKGROUP is made of two bits, so the whole mask is compared; testing for any bit
    // would also match a plain BTNS_CHECK button. Clearing a check does not touch the neighbours.
    if (!(on && (bits & TBSTATE_CHECKED) && (b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP)) return;
    const auto in_group = [&](int i) {
        return s.valid(i) &&
               (s.buttons[static_cast<std::size_t>(i)].style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
    };
    // Walks outward both ways until a button outside the group or the end of the list. With group
    // buttons at 2 to 4, checking 3 unchecks 2 and 4; a plain separator at 5 ends the run, so a
    // group at 6 is left alone.
    for (int i = index - 1; in_group(i); --i)
        s.buttons[static_cast<std::size_t>(i)].state &= ~TBSTATE_CHECKED;
    for (int i = index + 1; in_group(i); ++i)
        s.buttons[static_cast<std::size_t>(i)].state &= ~TBSTATE_CHECKED;
}

// Tells the parent which button's menu to open. The rectangle is in the toolbar's client
// coordinates, so a parent that places a menu by it must convert it to the screen.
void notifyDropDown(HWND hwnd, const ToolbarState& s, int index, const RECT& rect) {
    const HWND parent = GetParent(hwnd);
    if (parent == nullptr) return;
    NMTOOLBARA record{};
    record.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), TBN_DROPDOWN};
    const Button& b = s.buttons[static_cast<std::size_t>(index)];
    record.iItem = b.command;
    fillRecord(b, record.tbButton);
    record.rcButton = rect;
    SendMessageA(parent, WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

// Translates the stored bits, the mouse state and the window's enabled state into CDIS_ flags. A
// button looks selected either when the program set TBSTATE_PRESSED or while the mouse holds it,
// and a disabled toolbar makes all its buttons look disabled.
UINT itemState(HWND hwnd, const ToolbarState& s, int index) {
    const Button& b = s.buttons[static_cast<std::size_t>(index)];
    UINT state = 0;
    if ((b.state & TBSTATE_PRESSED) || s.pressed == index) state |= CDIS_SELECTED;
    if (b.state & TBSTATE_CHECKED) state |= CDIS_CHECKED;
    if (!(b.state & TBSTATE_ENABLED) || !IsWindowEnabled(hwnd)) state |= CDIS_DISABLED;
    if (b.state & TBSTATE_INDETERMINATE) state |= CDIS_GRAYED;
    if (s.hot == index) state |= CDIS_HOT;
    return state;
}

void drawButton(HWND hwnd, const ToolbarState& s, HDC dc, const Button& b, const RECT& rect,
                const NMTBCUSTOMDRAW& record, LRESULT answer) {
    // Drawing follows the record's state rather than the button's own bits, so it uses what custom
    // draw left there.
    const UINT state = record.nmcd.uItemState;
    const bool down = state & (CDIS_SELECTED | CDIS_CHECKED);
    const bool flat = styleOf(hwnd) & TBSTYLE_FLAT;
    RECT face = rect;
    // A checked button gets a light face to set it apart, except under the mouse or when the
    // parent's answer says it handles the background.
    if (!(answer & TBCDRF_NOBACKGROUND) && (state & CDIS_CHECKED) && !(state & CDIS_HOT)) {
        const HBRUSH light = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
        FillRect(dc, &face, light);
        DeleteObject(light);
    }
    // On a flat toolbar a button has no edge until it is hot, pressed or checked; otherwise the
    // edge is drawn at all times.
    if (!(answer & TBCDRF_NOEDGES) && (!flat || down || (state & CDIS_HOT)))
        DrawEdge(dc, &face, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    // A button that is down shifts its picture and text by one pixel, unless it is disabled or the
    // answer turns the offset off.
    const int shift = down && !(answer & TBCDRF_NOOFFSET) && !(state & CDIS_DISABLED) ? 1 : 0;
    RECT content = rect;
    if (b.style & BTNS_DROPDOWN) {
        // The picture is centred in what is left of the arrow, so it stays put whether or not the
        // button has one.
        content.right -= kArrowWidth;
        RECT arrow{content.right, rect.top, rect.right, rect.bottom};
        if (!(answer & TBCDRF_NOEDGES) && (!flat || down || (state & CDIS_HOT)))
            DrawEdge(dc, &arrow, BDR_RAISEDINNER, BF_RECT);
        const int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
        // Draws the arrow as three one-pixel rows, each a pixel shorter at both ends: 7, 5 and 3
        // wide.
        for (int row = 0; row < 3; ++row) {
            RECT line{cx - 3 + row, cy - 1 + row, cx + 4 - row, cy + row};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNTEXT));
        }
    }
    const bool text = showsText(hwnd, s, b);
    const bool beside = styleOf(hwnd) & TBSTYLE_LIST;
    // Centred by default: a 16 by 15 picture in a 24 by 22 button starts 4 from the left and 3
    // from the top. With text, one of the two is then fixed at 3 to leave room beside or below.
    int image_x = content.left + (content.right - content.left - s.bitmap_size.cx) / 2;
    int image_y = content.top + (content.bottom - content.top - s.bitmap_size.cy) / 2;
    if (text && beside) image_x = content.left + 3;
    if (text && !beside) image_y = content.top + 3;
    if (s.images && b.image >= 0) {
        if (state & CDIS_DISABLED)
            ImageList_Draw(s.images, b.image, dc, image_x + shift + 1, image_y + shift + 1,
                           ILD_TRANSPARENT);
        ImageList_Draw(s.images, b.image, dc, image_x + shift, image_y + shift, ILD_TRANSPARENT);
    }
    if (text) {
        // The record's text rectangle is relative to the button's corner.
        const RECT at_rest = record.rcText;
        // The offset for a pressed button is added here, so text and picture move together.
        const int x = rect.left + shift, y = rect.top + shift;
        RECT at{at_rest.left + x, at_rest.top + y, at_rest.right + x, at_rest.bottom + y};
        // The grey for a disabled button wins over a colour set through custom draw.
        const COLORREF old =
            SetTextColor(dc, state & CDIS_DISABLED ? GetSysColor(COLOR_GRAYTEXT) : record.clrText);
        const std::u16string units = utf8ToUtf16(b.text);
        DrawTextW(dc, units.data(), static_cast<int>(units.size()), &at,
                  DT_SINGLELINE | (beside ? DT_VCENTER | DT_LEFT : DT_BOTTOM | DT_CENTER) |
                      ((b.style & BTNS_NOPREFIX) ? DT_NOPREFIX : 0u));
        SetTextColor(dc, old);
    }
}

void paint(HWND hwnd, ToolbarState& s) {
    const PaintCycle cycle(hwnd);
    const HDC dc = cycle.dc();
    if (dc == nullptr) return;
    const RECT client = cycle.client();
    FillRect(dc, &client, controlColours(hwnd, WM_CTLCOLORDLG, dc));
    NMTBCUSTOMDRAW record{};
    CustomDraw draw(hwnd, dc, client, record.nmcd);
    // When this answers false, only the background is painted and the buttons are left out.
    if (!draw.begin()) return;
    // Laid out once for the whole pass; measuring text for each button again would repeat the
    // work.
    const auto rects = layout(hwnd, s);
    for (std::size_t i = 0; i < s.buttons.size(); ++i) {
        const Button& b = s.buttons[i];
        const RECT& rect = rects[i];
        // Zero-width rectangles are skipped along with hidden buttons, so custom draw is not asked
        // about them.
        if ((b.state & TBSTATE_HIDDEN) || rect.right == rect.left) continue;
        if (separator(b)) {
            // An etched line two pixels wide in the middle of the gap. Separators do not go
            // through custom draw.
            RECT line{(rect.left + rect.right) / 2 - 1, rect.top + 2, 0, rect.bottom - 2};
            line.right = line.left + 2;
            DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
            continue;
        }
        // Filled in again for each button, because custom draw may change the record and one
        // button's colours must not carry over to the next.
        record.clrText = GetSysColor(COLOR_BTNTEXT);
        record.clrBtnFace = GetSysColor(COLOR_BTNFACE);
        record.clrBtnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
        record.clrHighlightHotTrack = GetSysColor(COLOR_HIGHLIGHT);
        record.clrTextHighlight = GetSysColor(COLOR_HIGHLIGHTTEXT);
        record.nStringBkMode = TRANSPARENT;
        record.nHLStringBkMode = OPAQUE;
        // As the toolbar tells it to custom draw: relative to the button's top-left corner.
        record.rcText = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
        // Beside a 16-wide picture the text starts at 22: the picture begins at 3 and ends at 19,
        // which leaves a gap of 3. In other toolbars the text is drawn at the bottom, 3 pixels up.
        if (styleOf(hwnd) & TBSTYLE_LIST)
            record.rcText.left += s.bitmap_size.cx + 6;
        else
            record.rcText.bottom -= 3;
        if (b.style & BTNS_DROPDOWN) record.rcText.right -= kArrowWidth;
        const UINT state = itemState(hwnd, s, static_cast<int>(i));
        // The item's data goes along, so the parent can tell buttons by it as well as by command
        // id. endItem runs whether or not the button was drawn here.
        if (draw.beginItem(static_cast<DWORD_PTR>(b.command), rect, state,
                           static_cast<LPARAM>(b.data)))
            drawButton(hwnd, s, dc, b, rect, record, draw.itemAnswer() | draw.firstAnswer());
        draw.endItem();
    }
    draw.end();
}

// Unpacks signed 16-bit coordinates. While the mouse is captured they can be negative, and reading
// them unsigned would turn -1 into 65535.
POINT pointOf(LPARAM lparam) {
    return POINT{static_cast<std::int16_t>(LOWORD(static_cast<DWORD>(lparam))),
                 static_cast<std::int16_t>(HIWORD(static_cast<DWORD>(lparam)))};
}

void onButtonDown(HWND hwnd, ToolbarState& s, POINT p) {
    const int index = hitIndex(hwnd, s, p);
    if (!s.valid(index)) return;
    const Button& b = s.buttons[static_cast<std::size_t>(index)];
    // Pressing a separator or a disabled button does nothing, so neither can be the pressed button
    // that WM_LBUTTONUP acts on.
    if (separator(b) || !(b.state & TBSTATE_ENABLED)) return;
    const RECT rect = layout(hwnd, s)[static_cast<std::size_t>(index)];
    // A drop-down acts on the press, not the release. On a default button at the left, 38 wide, x
    // from 24 to 37 opens the menu and x below 24 presses the button. pressed is not set here, so
    // the release that follows sends no command.
    if ((b.style & BTNS_WHOLEDROPDOWN) ||
        ((b.style & BTNS_DROPDOWN) && p.x >= rect.right - kArrowWidth)) {
        notifyDropDown(hwnd, s, index, rect);
        return;
    }
    // The command waits for the release. Capture makes sure the release arrives here even if the
    // mouse has left the toolbar.
    s.pressed = index;
    SetCapture(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) attachState(hwnd, std::make_unique<ToolbarState>());
    if (message == WM_NCDESTROY) {
        detachState(hwnd);
        return 0;
    }
    auto* s = stateOf<ToolbarState>(hwnd);
    if (s == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    if (isFontMessage(message)) return fontMessage(hwnd, *s, message, wparam, lparam);
    // Looked up for every message but used only where wparam is a command id; elsewhere the result
    // means nothing. It is -1 when no button matches.
    const int by_command = s->indexOf(static_cast<int>(wparam));
    // Shared by the messages that set one bit. It goes through setState, so checking a button also
    // unchecks the rest of its group.
    const auto change = [&](BYTE bits, bool on) -> LRESULT {
        if (!s->valid(by_command)) return FALSE;
        setState(*s, by_command, bits, on);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    };
    // Answers 0 for an unknown command as well as for a clear bit; TB_GETSTATE can tell the two
    // apart, as it gives -1.
    const auto has = [&](BYTE bits) -> LRESULT {
        return s->valid(by_command) &&
               (s->buttons[static_cast<std::size_t>(by_command)].state & bits) != 0;
    };
    switch (message) {
        case TB_BUTTONSTRUCTSIZE:
            return 0;
        case TB_ADDBUTTONSA:
        case TB_INSERTBUTTONA: {
            const auto* in = reinterpret_cast<const TBBUTTON*>(lparam);
            if (in == nullptr) return FALSE;
            if (message == TB_INSERTBUTTONA)
                return addButton(*s, static_cast<int>(wparam), *in) ? TRUE : FALSE;
            // The limit keeps a wrong count from running far past the array. If a button is
            // refused midway, the ones before it stay.
            const std::size_t count = std::min<std::size_t>(wparam, kMaxButtons);
            for (std::size_t i = 0; i < count; ++i)
                if (!addButton(*s, static_cast<int>(s->buttons.size()), in[i])) return FALSE;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TB_DELETEBUTTON:
            if (!s->valid(static_cast<int>(wparam))) return FALSE;
            s->buttons.erase(s->buttons.begin() + static_cast<std::ptrdiff_t>(wparam));
            // Both are indexes and the buttons after the deleted one have moved down, so an old
            // value could now mean a different button.
            s->hot = s->pressed = -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TB_GETBUTTON: {
            auto* out = reinterpret_cast<TBBUTTON*>(lparam);
            if (out == nullptr || !s->valid(static_cast<int>(wparam))) return FALSE;
            fillRecord(s->buttons[wparam], *out);
            return TRUE;
        }
        case TB_BUTTONCOUNT:
            return static_cast<LRESULT>(s->buttons.size());
        case TB_COMMANDTOINDEX:
            return by_command;
        case TB_ADDSTRINGA: {
            const char* text = reinterpret_cast<const char*>(lparam);
            if (text == nullptr || s->strings.size() >= kMaxButtons) return -1;
            s->strings.emplace_back(text);
            // The answer is the index to put in iString for buttons added later. Buttons copy
            // their text when added, so a string has to be in the pool first.
            return static_cast<LRESULT>(s->strings.size() - 1);
        }
        case TB_GETBUTTONTEXTA: {
            if (!s->valid(by_command)) return -1;
            const std::string& text = s->buttons[static_cast<std::size_t>(by_command)].text;
            char* out = reinterpret_cast<char*>(lparam);
            // No capacity is passed: the caller asks for the length first (null buffer).
            if (out) {
                std::memcpy(out, text.data(), text.size());
                out[text.size()] = '\0';
            }
            return static_cast<LRESULT>(text.size());
        }
        case TB_ENABLEBUTTON:
            // The flag is in the low word of lparam, as flagOf packs it.
            return change(TBSTATE_ENABLED, LOWORD(static_cast<DWORD>(lparam)) != 0);
        case TB_CHECKBUTTON:
            return change(TBSTATE_CHECKED, LOWORD(static_cast<DWORD>(lparam)) != 0);
        case TB_PRESSBUTTON:
            return change(TBSTATE_PRESSED, LOWORD(static_cast<DWORD>(lparam)) != 0);
        case TB_HIDEBUTTON:
            return change(TBSTATE_HIDDEN, LOWORD(static_cast<DWORD>(lparam)) != 0);
        case TB_ISBUTTONENABLED:
            return has(TBSTATE_ENABLED);
        case TB_ISBUTTONCHECKED:
            return has(TBSTATE_CHECKED);
        case TB_ISBUTTONPRESSED:
            return has(TBSTATE_PRESSED);
        case TB_ISBUTTONHIDDEN:
            return has(TBSTATE_HIDDEN);
        case TB_GETSTATE:
            return s->valid(by_command) ? s->buttons[static_cast<std::size_t>(by_command)].state
                                        : -1;
        case TB_SETSTATE:
            if (!s->valid(by_command)) return FALSE;
            // Replaces the whole state byte, so bits missing from the new value are cleared. This
            // bypasses setState, so other buttons of a check group keep their checks.
            s->buttons[static_cast<std::size_t>(by_command)].state =
                static_cast<BYTE>(LOWORD(static_cast<DWORD>(lparam)));
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case TB_SETCMDID:
            if (!s->valid(static_cast<int>(wparam))) return FALSE;
            s->buttons[wparam].command = static_cast<int>(lparam);
            return TRUE;
        case TB_GETITEMRECT:
        case TB_GETRECT: {
            auto* out = reinterpret_cast<RECT*>(lparam);
            // TB_GETRECT names the button by command id and TB_GETITEMRECT by index; the rest is
            // the same.
            const int index = message == TB_GETRECT ? by_command : static_cast<int>(wparam);
            if (out == nullptr || !s->valid(index)) return FALSE;
            *out = layout(hwnd, *s)[static_cast<std::size_t>(index)];
            return TRUE;
        }
        case TB_SETBUTTONSIZE:
        case TB_SETBITMAPSIZE: {
            SIZE& size = message == TB_SETBUTTONSIZE ? s->button_size : s->bitmap_size;
            // Both sides are held to 1 to 1024: a size of 0 becomes 1, so shown buttons keep some
            // width and can be clicked.
            size = SIZE{std::clamp<LONG>(LOWORD(static_cast<DWORD>(lparam)), 1, 1024),
                        std::clamp<LONG>(HIWORD(static_cast<DWORD>(lparam)), 1, 1024)};
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TB_GETBUTTONSIZE:
            return MAKELONG(static_cast<WORD>(s->button_size.cx),
                            static_cast<WORD>(s->button_size.cy));
        case TB_SETIMAGELIST: {
            const HIMAGELIST old = s->images;
            s->images = reinterpret_cast<HIMAGELIST>(lparam);
            int cx = 0, cy = 0;
            // The bitmap size follows the list's pictures, which changes how wide and high buttons
            // with text become. A null list leaves the last size in place.
            if (s->images && ImageList_GetIconSize(s->images, &cx, &cy))
                s->bitmap_size = SIZE{cx, cy};
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case TB_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(s->images);
        case TB_SETSTYLE:
            SetWindowLongPtrA(hwnd, GWL_STYLE, static_cast<LONG_PTR>(lparam));
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TB_GETSTYLE:
            return styleOf(hwnd);
        case TB_HITTEST: {
            const auto* p = reinterpret_cast<const POINT*>(lparam);
            if (p == nullptr) return -1;
            const int index = hitIndex(hwnd, *s, *p);
            // A separator answers its index as a negative number, nothing -1.
            if (s->valid(index) && separator(s->buttons[static_cast<std::size_t>(index)]))
                return -index - 1;
            return index;
        }
        case TB_GETHOTITEM:
            return s->hot;
        case TB_SETHOTITEM: {
            const int old = s->hot;
            // An index that is not valid, such as -1, clears the hot button. The answer is the one
            // that was hot before.
            s->hot = s->valid(static_cast<int>(wparam)) ? static_cast<int>(wparam) : -1;
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case TB_AUTOSIZE:
            return 0;
        case WM_LBUTTONDOWN:
        // The class is registered with CS_DBLCLKS, so the second press of a fast pair arrives as a
        // double click. It is handled as an ordinary press so that quick clicks all count.
        case WM_LBUTTONDBLCLK:
            onButtonDown(hwnd, *s, pointOf(lparam));
            return 0;
        case WM_LBUTTONUP: {
            const int pressed = s->pressed;
            // A release outside the button cancels the click. When nothing was pressed and the
            // mouse is over nothing, both sides are -1 and this is true, which is why the index is
            // checked as well below.
            const bool on_it = hitIndex(hwnd, *s, pointOf(lparam)) == pressed;
            s->pressed = -1;
            // pressed is already cleared here, and the copy taken above is what the rest of this
            // case uses.
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            if (!s->valid(pressed) || !on_it) return 0;
            Button& b = s->buttons[static_cast<std::size_t>(pressed)];
            if (b.style & BTNS_CHECK) {
                const bool group = (b.style & BTNS_CHECKGROUP) == BTNS_CHECKGROUP;
                // A plain check button flips on each click. A group button is set, never cleared,
                // by a click, so clicking the checked one leaves it checked.
                setState(*s, pressed, TBSTATE_CHECKED, group || !(b.state & TBSTATE_CHECKED));
            }
            // The check state is changed first, so a parent that asks for it while handling the
            // command sees the new one. The zero high word is BN_CLICKED, and the command id is
            // cut to 16 bits.
            const HWND parent = GetParent(hwnd);
            if (parent)
                SendMessageA(parent, WM_COMMAND, MAKELONG(static_cast<WORD>(b.command), 0),
                             reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        case WM_MOUSEMOVE: {
            const int index = hitIndex(hwnd, *s, pointOf(lparam));
            const bool usable =
                s->valid(index) && !separator(s->buttons[static_cast<std::size_t>(index)]) &&
                (s->buttons[static_cast<std::size_t>(index)].state & TBSTATE_ENABLED);
            // Separators and disabled buttons do not become hot. The toolbar is redrawn only when
            // the hot button changes, not on each move.
            const int hot = usable ? index : -1;
            if (hot != s->hot) {
                s->hot = hot;
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return 0;
        }
        case WM_PAINT:
            paint(hwnd, *s);
            return 0;
        default:
            return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace

void registerToolbarClass() { registerControlClass(TOOLBARCLASSNAMEA, procedure, CS_DBLCLKS); }

}  // namespace platform::ui

IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)

namespace {
WPARAM commandOf(int id) { return static_cast<WPARAM>(id); }
// Packs the flag as 1 or 0 in the low word, where the procedure looks for it, so any nonzero BOOL
// counts as on.
LPARAM flagOf(BOOL on) { return MAKELONG(on ? 1 : 0, 0); }
}  // namespace

BOOL CToolBarCtrl::AddButtons(int count, const TBBUTTON* buttons) {
    // A negative count becomes 0; cast directly to the unsigned WPARAM it would be a huge number.
    return static_cast<BOOL>(SendMessage(TB_ADDBUTTONSA, static_cast<WPARAM>(std::max(count, 0)),
                                         reinterpret_cast<LPARAM>(buttons)));
}

BOOL CToolBarCtrl::InsertButton(int index, const TBBUTTON* button) {
    return static_cast<BOOL>(SendMessage(TB_INSERTBUTTONA, static_cast<WPARAM>(index),
                                         reinterpret_cast<LPARAM>(button)));
}

BOOL CToolBarCtrl::DeleteButton(int index) {
    return static_cast<BOOL>(SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index)));
}

BOOL CToolBarCtrl::GetButton(int index, TBBUTTON* button) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(button)));
}

int CToolBarCtrl::GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }

int CToolBarCtrl::AddString(const char* text) {
    return static_cast<int>(SendMessage(TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>(text)));
}

// Asks twice: first with no buffer for the length, then for the bytes. The buffer has one more
// byte for the terminator, which the resize then drops. An unknown id (-1) and a button without
// text (0) both give an empty string.
std::string CToolBarCtrl::GetButtonText(int id) const {
    const LRESULT length = SendMessage(TB_GETBUTTONTEXTA, commandOf(id));
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(TB_GETBUTTONTEXTA, commandOf(id), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

BOOL CToolBarCtrl::EnableButton(int id, BOOL enable) {
    return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, commandOf(id), flagOf(enable)));
}
BOOL CToolBarCtrl::CheckButton(int id, BOOL check) {
    return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, commandOf(id), flagOf(check)));
}
BOOL CToolBarCtrl::PressButton(int id, BOOL press) {
    return static_cast<BOOL>(SendMessage(TB_PRESSBUTTON, commandOf(id), flagOf(press)));
}
BOOL CToolBarCtrl::HideButton(int id, BOOL hide) {
    return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, commandOf(id), flagOf(hide)));
}
BOOL CToolBarCtrl::IsButtonEnabled(int id) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONENABLED, commandOf(id)));
}
BOOL CToolBarCtrl::IsButtonChecked(int id) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONCHECKED, commandOf(id)));
}
BOOL CToolBarCtrl::IsButtonPressed(int id) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONPRESSED, commandOf(id)));
}
BOOL CToolBarCtrl::IsButtonHidden(int id) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONHIDDEN, commandOf(id)));
}
// Answers -1 for an unknown id, so check for that before testing bits, as -1 has all of them set.
int CToolBarCtrl::GetState(int id) const {
    return static_cast<int>(SendMessage(TB_GETSTATE, commandOf(id)));
}
BOOL CToolBarCtrl::SetState(int id, UINT state) {
    return static_cast<BOOL>(SendMessage(TB_SETSTATE, commandOf(id), MAKELONG(state, 0)));
}
// An unknown id comes back as -1 turned unsigned, 0xFFFFFFFF, so compare with that rather than
// testing for a negative number.
UINT CToolBarCtrl::CommandToIndex(UINT id) const {
    return static_cast<UINT>(SendMessage(TB_COMMANDTOINDEX, id));
}

BOOL CToolBarCtrl::GetItemRect(int index, RECT* rect) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
}

BOOL CToolBarCtrl::GetRect(int id, RECT* rect) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETRECT, commandOf(id), reinterpret_cast<LPARAM>(rect)));
}

BOOL CToolBarCtrl::SetButtonSize(SIZE size) {
    return static_cast<BOOL>(SendMessage(
        TB_SETBUTTONSIZE, 0, MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy))));
}

BOOL CToolBarCtrl::SetBitmapSize(SIZE size) {
    return static_cast<BOOL>(SendMessage(
        TB_SETBITMAPSIZE, 0, MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy))));
}

// Width in the low word and height in the high word: the default 24 by 22 gives 0x00160018.
DWORD CToolBarCtrl::GetButtonSize() const {
    return static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
}

// Answers the list that was set before. The toolbar stores the handle and does not destroy the old
// list, so that stays with the caller.
HIMAGELIST CToolBarCtrl::SetImageList(HIMAGELIST list) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(list)));
}

HIMAGELIST CToolBarCtrl::GetImageList() const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(TB_GETIMAGELIST));
}

int CToolBarCtrl::GetHotItem() const { return static_cast<int>(SendMessage(TB_GETHOTITEM)); }
int CToolBarCtrl::SetHotItem(int index) {
    return static_cast<int>(SendMessage(TB_SETHOTITEM, static_cast<WPARAM>(index)));
}
int CToolBarCtrl::HitTest(POINT* point) const {
    return static_cast<int>(SendMessage(TB_HITTEST, 0, reinterpret_cast<LPARAM>(point)));
}
void CToolBarCtrl::AutoSize() { SendMessage(TB_AUTOSIZE); }
