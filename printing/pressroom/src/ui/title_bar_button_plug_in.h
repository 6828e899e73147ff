#pragma once
// Push buttons in the caption of the window a plug-in is attached to, left of the caption's own
// buttons. The plug-in draws them on the window's frame, presses them under the mouse and sends
// the window WM_COMMAND with a button's id when it is clicked. A window that registers no buttons
// sees nothing of it: no message is consumed and nothing is drawn.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/ui/image_list.h"
#include "pressroom/widgetkit.h"

class WTitleBarButtonPlugIn : public WWndPlugIn {
public:
    WTitleBarButtonPlugIn() = default;
    ~WTitleBarButtonPlugIn() override = default;

    // Buttons come in the order they were added, the first rightmost. `image` indexes the image
    // list; -1 asks the window to draw the button itself (WM_DRAWITEM). Adding an id again
    // changes its image.
    void addButton(UINT id, int image);
    // The images the buttons show; the owner keeps the list alive while the plug-in draws.
    void setImageList(HIMAGELIST images) { m_images = images; }

    // A button's rectangle in screen coordinates (empty for an id that is not a button).
    RECT buttonRect(UINT id) const;
    // The first button whose rectangle holds the point (screen coordinates), 0 for none.
    UINT hitTest(POINT point) const;
    UINT pressedButton() const { return m_pressed; }
    UINT capturedButton() const { return m_captured; }

    BOOL PLGINHandlePreTrapMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                   LRESULT& result) override;
    void PLGINHandlePostTrapMessage(UINT message, WPARAM wparam, LPARAM lparam,
                                    LRESULT& result) override;

    // The messages the plug-in takes and when: phase 1 before the window's processing, phase 2
    // after it.
    struct MessageEntry {
        UINT message;
        UINT phase;
    };
    static const std::vector<MessageEntry>& messageMap();

private:
    HWND clientWindow() const;
    void paint();

    HIMAGELIST m_images = nullptr;
    std::vector<std::pair<UINT, std::int32_t>> m_buttons;  // id, image index
    UINT m_pressed = 0;
    UINT m_captured = 0;
};
