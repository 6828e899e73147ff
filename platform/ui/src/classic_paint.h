#pragma once
// The controls' classic look: each control asks its parent for its colours with the
// WM_CTLCOLOR message of its kind (so a parent, or a theme, can change them) and falls back on
// the system colours when the parent answers none.
#include <string>
#include <string_view>

#include "platform/base/handles.h"
#include "platform/gdi/user_drawing.h"
#include "platform/window/window.h"

namespace platform::ui {

// The parent's brush for `control` (its text and back colours set on `dc`), else the system's.
HBRUSH controlColours(HWND control, UINT message, HDC dc);
// What the system gives for a colour message: window colours for edits and lists, button face
// colours for the rest.
HBRUSH defaultColours(UINT message, HDC dc);

// A control's paint cycle with its font selected and the background mode transparent.
class PaintCycle {
public:
    explicit PaintCycle(HWND hwnd);
    ~PaintCycle();
    PaintCycle(const PaintCycle&) = delete;
    PaintCycle& operator=(const PaintCycle&) = delete;
    HDC dc() const { return m_dc; }
    RECT client() const { return m_client; }

private:
    HWND m_hwnd;
    HDC m_dc;
    RECT m_client{};
    HGDIOBJ m_old_font = nullptr;
    PAINTSTRUCT m_paint{};
};

// A control's text (UTF-8) in `rect` with DrawTextW's format; grey when `enabled` is false.
void drawLabel(HDC dc, const std::string& text, RECT rect, UINT format, bool enabled);

std::string windowTextOf(HWND hwnd);

// The caret of a control that a person types into: `takeCaret` gives `hwnd` the thread's caret
// (one line of the controls' font high) and shows it; `placeCaretAfter` puts it after `before`
// (the text up to the insertion point, lines ended by "\n" when `multiline`) as the text is drawn
// in `text`, when `hwnd` owns it; `dropCaret` destroys it when `hwnd` owns it.
void takeCaret(HWND hwnd);
void placeCaretAfter(HWND hwnd, std::u16string_view before, const RECT& text, bool multiline);
void dropCaret(HWND hwnd);

}  // namespace platform::ui
