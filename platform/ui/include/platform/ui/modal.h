#pragma once
// Driving dialogs headlessly. Each thread may have a script: whenever a modal loop of the thread
// has nothing to do, the script's next step acts on the innermost modal window. A script that
// runs out while a modal dialog is still open ends that dialog with IDCANCEL and is told so.
// Without a script a modal dialog ends at once the same way, so nothing ever waits for a person.
//
// The user actions stand for a person's input: they go through the controls' input handling, so
// the parent hears of them as it would of a person.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/export.h"
#include "platform/window/window.h"

namespace platform::ui {

class PLATFORM_UI_EXPORT ModalScript {
public:
    virtual ~ModalScript();
    // Runs the next step on the innermost modal window; false when no step is left.
    virtual bool step(HWND modal) = 0;
    // The script ran out while `modal` was open: it is ended with IDCANCEL.
    virtual void endedOpen(HWND modal) = 0;
};

// A list of steps, and a log of the dialogs it left open (their captions).
class PLATFORM_UI_EXPORT StepScript : public ModalScript {
public:
    using Step = std::function<void(HWND modal)>;
    void add(Step step);
    bool step(HWND modal) override;
    void endedOpen(HWND modal) override;
    const std::vector<std::string>& leftOpen() const { return m_left_open; }

private:
    std::deque<Step> m_steps;
    std::vector<std::string> m_left_open;
};

// Installs the calling thread's script (null: none) and returns the one it replaces.
PLATFORM_UI_EXPORT std::shared_ptr<ModalScript> setThreadScript(std::shared_ptr<ModalScript>);

// The innermost modal dialog of the calling thread, null when none runs.
PLATFORM_UI_EXPORT HWND innermostModal();

// Handles the calling thread's messages until none waits (dialog keys through their dialog).
PLATFORM_UI_EXPORT void settle();

// A person's click on a control (press and release at its middle), then settle().
PLATFORM_UI_EXPORT bool userClick(HWND control);
// Gives the control the focus and types the text (UTF-8) into it, then settle().
PLATFORM_UI_EXPORT bool userType(HWND control, const std::string& text);
// Presses and releases a key (with Ctrl and Shift held when asked) for the focus window.
PLATFORM_UI_EXPORT bool userKey(int virtual_key, bool ctrl, bool shift);
// Picks an item of a combo box from its dropped list, as a person's click in the list does.
PLATFORM_UI_EXPORT bool userChoose(HWND combo, int index);

}  // namespace platform::ui
