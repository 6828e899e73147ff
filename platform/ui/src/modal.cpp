// Modal loops, the thread's script, settling and the user actions.
#include "platform/ui/modal.h"

#include <cstdio>
#include <vector>

#include "dialog_state.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"

namespace platform::ui {

namespace {

// Each thread has its own script and its own stack of running modal dialogs, so no lock is needed.
// runModalDialog pushes and pops the stack; nested calls keep it in order.
struct ThreadUi {
    std::shared_ptr<ModalScript> script;
    std::vector<HWND> modal;  // innermost last
};

ThreadUi& threadUi() {
    thread_local ThreadUi ui;
    return ui;
}

// The dialog a message belongs to: the innermost modal dialog, or the top-level dialog of the
// message's window.
HWND dialogFor(const MSG& message) {
    // While a modal dialog runs, it is offered each message taken from the queue, even one for a
    // window outside it.
    if (!threadUi().modal.empty()) return threadUi().modal.back();
    // A message posted to the thread has no window and so belongs to no dialog.
    const HWND root = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    return root && dialogState(root) ? root : nullptr;
}

// The window objects' own pre-translation: from the message's window up to its top-level
// window, each window that has an object may take the message (a tooltip relay, an
// accelerator, a key of its own) before the dialog manager sees it.
bool preTranslated(MSG& message) {
    for (HWND hwnd = message.hwnd; hwnd != nullptr && IsWindow(hwnd);) {
        if (CWnd* window = CWnd::FromHandlePermanent(hwnd))
            if (window->PreTranslateMessage(&message)) return true;
        // The climb ends at the first window that is not a child. For a popup, GetParent would
        // return its owner, and the owner's objects must not see the message.
        if ((GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) == 0) break;
        hwnd = GetParent(hwnd);
    }
    return false;
}

// Handles one waiting message; false when none waits.
bool pumpOne() {
    MSG message{};
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return false;
    if (message.message == WM_QUIT) {
        // PeekMessageA has already removed the quit message, so it is posted again. Returning
        // false makes a modal loop treat this as idle, and settle stops.
        PostQuitMessage(static_cast<int>(message.wParam));  // for the outer loop
        return false;
    }
    if (preTranslated(message)) return true;
    const HWND dialog = dialogFor(message);
    // IsDialogMessageA translates and dispatches the messages it accepts, so doing it again here
    // would deliver them twice.
    if (dialog == nullptr || !IsDialogMessageA(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// Whether a dialog asks anything: more than one push button, or a Cancel among them. A box with
// only OK tells, and ends the same whoever answers it.
bool asksSomething(HWND dialog) {
    if (GetDlgItem(dialog, IDCANCEL) != nullptr) return true;
    int buttons = 0;
    // The callback captures nothing, as a C callback must, so the counter's address travels
    // through the LPARAM.
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM counted) -> BOOL {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            // The low style bits give a button kind only for the Button class; other classes use
            // them for other things, hence the class name check as well.
            const auto kind = GetWindowLongPtrA(child, GWL_STYLE) & BS_TYPEMASK;
            if (asciiEqualIgnoringCase(name, "Button") &&
                (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON))
                ++*reinterpret_cast<int*>(counted);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&buttons));
    return buttons > 1;
}

std::string captionOf(HWND hwnd) {
    char caption[256] = {};
    GetWindowTextA(hwnd, caption, sizeof caption);
    return caption;
}

}  // namespace

// Runs the loop for a dialog that already exists and has a DialogState, then destroys it and
// returns its result. Each round handles one message; only when none waits does the script act or
// the dialog get cancelled.
INT_PTR runModalDialog(HWND dialog, HWND owner) {
    auto& ui = threadUi();
    // Remembered so that an owner that was already disabled, for example by an outer dialog, stays
    // disabled afterwards.
    const bool owner_was_enabled = owner && IsWindowEnabled(owner);
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    dialogState(dialog)->modal = true;
    ShowWindow(dialog, SW_SHOW);
    ui.modal.push_back(dialog);
    for (;;) {
        // Looked up afresh each round, since handling a message may have ended the dialog or
        // destroyed it. A dialog that has ended before the loop starts leaves here without
        // pumping.
        DialogState* state = dialogState(dialog);
        if (state == nullptr || state->ended) break;
        if (pumpOne()) continue;
        // Checked again because PeekMessageA also delivers messages sent from other threads, which
        // may end the dialog even when nothing was waiting in the queue.
        state = dialogState(dialog);
        if (state == nullptr || state->ended) break;
        // Idle: the script acts, or the dialog ends as nobody is there to answer it.
        const auto script = ui.script;
        if (script && script->step(dialog)) continue;
        if (script)
            script->endedOpen(dialog);
        else if (asksSomething(dialog))
            std::fprintf(stderr, "dialog \"%s\": no script to answer it, cancelled\n",
                         captionOf(dialog).c_str());
        // The dialog's own Cancel handling runs first, as if the button had been pressed.
        SendMessageA(dialog, WM_COMMAND, IDCANCEL,
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        // A procedure that ignores Cancel would leave the loop idle forever, so the dialog is
        // ended here.
        if (dialogState(dialog) && !dialogState(dialog)->ended) EndDialog(dialog, IDCANCEL);
    }
    ui.modal.pop_back();
    const DialogState* state = dialogState(dialog);
    // Read before the window is destroyed. A dialog that vanished without ending counts as
    // cancelled.
    const INT_PTR result = state ? state->result : IDCANCEL;
    // The owner must be enabled before the dialog goes; otherwise the system finds it disabled and
    // activates some other window.
    if (owner_was_enabled) EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    if (owner && IsWindow(owner)) SetActiveWindow(owner);
    return result;
}

ModalScript::~ModalScript() = default;

void StepScript::add(Step step) { m_steps.push_back(std::move(step)); }

bool StepScript::step(HWND modal) {
    if (m_steps.empty()) return false;
    // Taken off the queue before it runs, because a step may open another modal dialog whose loop
    // calls step() on this same script. With steps A and B, A opens a box and B answers it while A
    // has not yet returned.
    Step next = std::move(m_steps.front());
    m_steps.pop_front();
    next(modal);
    return true;
}

// Keeps the caption, as the loop calls this while the window still exists, just before cancelling
// it.
void StepScript::endedOpen(HWND modal) { m_left_open.push_back(captionOf(modal)); }

// Hands back the script that was installed, so a caller can put it back later. A null `script`
// leaves the thread with none.
std::shared_ptr<ModalScript> setThreadScript(std::shared_ptr<ModalScript> script) {
    auto previous = std::move(threadUi().script);
    threadUi().script = std::move(script);
    return previous;
}

HWND innermostModal() {
    const auto& modal = threadUi().modal;
    return modal.empty() ? nullptr : modal.back();
}

// Runs until the queue is empty or a quit message is met. It never steps the script itself; only a
// modal dialog opened by one of the messages does that.
void settle() {
    while (pumpOne()) {
    }
}

bool userClick(HWND control) {
    if (!IsWindow(control) || !IsWindowEnabled(control)) return false;
    RECT client{};
    GetClientRect(control, &client);
    // In client coordinates, as mouse messages expect: a client area of 80 by 24 gives 40, 12.
    const auto middle = static_cast<LPARAM>(
        MAKELONG(static_cast<WORD>(client.right / 2), static_cast<WORD>(client.bottom / 2)));
    // Posted rather than sent, so the click passes through pumpOne with its pre-translation and
    // dialog handling.
    PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, middle);
    PostMessageA(control, WM_LBUTTONUP, 0, middle);
    settle();
    return true;
}

bool userType(HWND control, const std::string& text) {
    if (!IsWindow(control) || !IsWindowEnabled(control)) return false;
    // Injected keys go to the window with the focus, not to a window named in the input.
    if (GetFocus() != control) SetFocus(control);
    std::vector<INPUT> inputs;
    // Each UTF-16 unit becomes a key down and a key up carrying the unit in wScan. One accented
    // letter makes 2 inputs; a character outside the basic plane has two units and makes 4.
    for (const char16_t unit : utf8ToUtf16(text)) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = unit;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    settle();
    return true;
}

// Names no control: the keys go wherever the focus is.
bool userKey(int virtual_key, bool ctrl, bool shift) {
    std::vector<INPUT> inputs;
    const auto press = [&](int key, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = static_cast<WORD>(key);
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    // The modifiers surround the key and are released in reverse order. Ctrl+Shift+S is six
    // inputs: Ctrl down, Shift down, S down, S up, Shift up, Ctrl up.
    if (ctrl) press(VK_CONTROL, false);
    if (shift) press(VK_SHIFT, false);
    press(virtual_key, false);
    press(virtual_key, true);
    if (shift) press(VK_SHIFT, true);
    if (ctrl) press(VK_CONTROL, true);
    // True when the system accepted the whole sequence; it says nothing of what the keys did.
    const bool sent =
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
    settle();
    return sent;
}

}  // namespace platform::ui

using namespace platform::ui;

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const platform::DialogTemplate* dialog,
                                HWND owner, DLGPROC procedure, LPARAM parameter) {
    const HWND hwnd = CreateDialogIndirectParamA(instance, dialog, owner, procedure, parameter);
    // -1 means that no dialog was created, so it can be told from a dialog that ran and gave a
    // result.
    return hwnd ? runModalDialog(hwnd, owner) : -1;
}

INT_PTR DialogBoxParamA(HINSTANCE instance, const char* name, HWND owner, DLGPROC procedure,
                        LPARAM parameter) {
    const HWND hwnd = CreateDialogParamA(instance, name, owner, procedure, parameter);
    return hwnd ? runModalDialog(hwnd, owner) : -1;
}
