// The script's actions as a person's input on the innermost modal window.
#include "runner.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/ui/controls.h"
#include "platform/ui/list_view.h"
#include "platform/ui/render.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/tree_view.h"
#include "platform/window/combo_box.h"
#include "platform/window/input.h"
#include "report.h"

namespace uiscript {

namespace {

// Plays a script's actions on a modal window, one for each call of step. step first records the
// dialog's state and then lets perform find the control and drive it with mouse, keys or messages.
// perform and its helpers return the text of a problem, or nullopt on success. The first problem
// is kept in m_error with the action's line, and step carries out nothing more after that. What
// snapshot recorded last stays available when the window is gone.
constexpr int kApplyNow = 0x3021;  // a property sheet's Apply button

std::string windowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, static_cast<int>(sizeof text));
    return text;
}

void mouseButton(DWORD flags) {
    // The zeroed input has no movement and no absolute position, so the event happens where the
    // cursor already is.
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, static_cast<int>(sizeof(INPUT)));
}

// A person's click at a point of a window's client area.
void clickAt(HWND window, POINT at) {
    ClientToScreen(window, &at);
    // The button events take the cursor's position, so it has to be moved before they are sent.
    SetCursorPos(at.x, at.y);
    mouseButton(MOUSEEVENTF_MOVE);
    mouseButton(MOUSEEVENTF_LEFTDOWN);
    mouseButton(MOUSEEVENTF_LEFTUP);
    platform::ui::settle();
}

// A rectangle from (10, 20) to (50, 40) gives the point (30, 30).
POINT middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

std::optional<std::string> chooseListItem(HWND list, const Action& a) {
    int index = a.number;
    // A negative number means that the item is chosen by its text.
    if (index < 0) {
        // Matches the whole text, and starting after -1 searches from the first item.
        LVFINDINFOA find{LVFI_STRING, a.text.c_str(), 0};
        index = static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(&find)));
    }
    // Catches a failed search, which leaves -1, as well as a number past the end.
    if (index < 0 || index >= SendMessageA(list, LVM_GETITEMCOUNT, 0, 0))
        return std::string("choose: no such item");
    // Scrolling moves the items, so it must come before the rectangle is read.
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
    // The message reads the wanted part from the left field and then overwrites the rectangle with
    // the answer.
    RECT r{LVIR_LABEL, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    clickAt(list, middle(r));
    return std::nullopt;
}

std::optional<std::string> chooseTreeItem(HWND tree, const Action& a) {
    const auto next = [&](HTREEITEM item, WPARAM code) {
        return reinterpret_cast<HTREEITEM>(
            SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    // Rows count from the first one in view, in the same order as the items in the report.
    int row = 0;
    for (HTREEITEM item = next(nullptr, TVGN_FIRSTVISIBLE); item;
         item = next(item, TVGN_NEXTVISIBLE), ++row) {
        char text[1024] = {};
        TVITEMA record{};
        record.mask = TVIF_TEXT;
        record.hItem = item;
        record.pszText = text;
        record.cchTextMax = static_cast<int>(sizeof text);
        SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&record));
        // With a number the row decides, otherwise the text; the first match is clicked.
        if (a.number >= 0 ? row != a.number : a.text != text) continue;
        // The item goes in as the rectangle's first bytes and the rectangle comes back.
        RECT r{};
        static_assert(sizeof r >= sizeof item);
        std::memcpy(&r, &item, sizeof item);
        // TRUE asks for the rectangle of the item's text and not of the whole row.
        SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
        clickAt(tree, middle(r));
        return std::nullopt;
    }
    return std::string("choose: no such item");
}

std::optional<std::string> chooseTab(HWND tabs, int index) {
    RECT r{};
    // The message fails for an index past the last tab, so it also serves as the upper range
    // check.
    if (index < 0 || !SendMessageA(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(&r)))
        return std::string("no such tab");
    clickAt(tabs, middle(r));
    return std::nullopt;
}

std::optional<std::string> choose(HWND control, const Action& a) {
    const std::string cls = classOf(control);
    if (cls == "ComboBox") {
        int index = a.number;
        if (index < 0)
            index =
                static_cast<int>(SendMessageA(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(a.text.c_str())));
        // The search gives a negative index when no entry has the text.
        if (index < 0 || !platform::ui::userChoose(control, index))
            return std::string("choose: no such item");
        return std::nullopt;
    }
    if (cls == WC_LISTVIEWA) return chooseListItem(control, a);
    if (cls == WC_TREEVIEWA) return chooseTreeItem(control, a);
    if (cls == WC_TABCONTROLA) {
        int index = a.number;
        const auto count = SendMessageA(control, TCM_GETITEMCOUNT, 0, 0);
        // Runs only when no number was given and stops at the first match. With tabs "General" and
        // "Paper" and the text "Paper", index becomes 1. Without a match it stays negative, which
        // chooseTab reports.
        for (LRESULT i = 0; index < 0 && i < count; ++i) {
            char text[1024] = {};
            TCITEMA record{};
            record.mask = TCIF_TEXT;
            record.pszText = text;
            record.cchTextMax = static_cast<int>(sizeof text);
            SendMessageA(control, TCM_GETITEMA, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&record));
            if (a.text == text) index = static_cast<int>(i);
        }
        return chooseTab(control, index);
    }
    return "choose: a " + cls + " has no items";
}

// Presses a dialog's button as a person would; without the button, the command it stands for.
void press(HWND modal, int id) {
    const HWND button = findControl(modal, id);
    // A hidden or disabled button takes the other branch too. The command then carries its handle,
    // or null when there is no such control.
    if (button && IsWindowVisible(button) && IsWindowEnabled(button))
        platform::ui::userClick(button);
    else
        SendMessageA(modal, WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
    platform::ui::settle();
}

}  // namespace

ScriptRunner::ScriptRunner(std::vector<Action> actions,
                           std::shared_ptr<platform::AutoAnswerPolicy> answers,
                           std::optional<std::filesystem::path> png)
    : m_actions(std::move(actions)), m_answers(std::move(answers)), m_png(std::move(png)) {}

void ScriptRunner::snapshot() {
    // When the window is gone, the values recorded last are left as they are.
    if (m_dialog == nullptr || !IsWindow(m_dialog)) return;
    m_caption = windowText(m_dialog);
    m_controls = controlsJson(m_dialog);
    if (m_png) m_picture_written = platform::ui::renderWindowPng(m_dialog, *m_png);
}

bool ScriptRunner::step(HWND modal) {
    // Comes before the check for remaining actions, so the state after the last action is recorded
    // too.
    snapshot();
    if (m_error || m_next >= m_actions.size()) return false;
    // m_next moves on before the action runs. Should the action open another modal window that
    // leads back into step, that call takes the next action and not the same one again.
    const Action& action = m_actions[m_next++];
    if (auto problem = perform(action, modal)) {
        m_error = RunError{action.line, *problem};
        return false;
    }
    return true;
}

void ScriptRunner::endedOpen(HWND) {
    // Read here while the window may still exist.
    snapshot();
    m_left_open = true;
}

std::optional<std::string> ScriptRunner::perform(const Action& a, HWND modal) {
    // Looked up only when called, since several verbs need no control.
    const auto control = [&]() -> HWND { return findControl(modal, a.id); };
    switch (a.verb) {
        case Verb::Click:
        case Verb::Check:
        case Verb::Type:
        case Verb::Choose: {
            const HWND target = control();
            if (target == nullptr) return "no control " + std::to_string(a.id);
            // findControl falls back to a hidden control, so this message is kept apart from that
            // of a missing one.
            if (!IsWindowEnabled(target) || !IsWindowVisible(target))
                return "control " + std::to_string(a.id) + " is disabled or hidden";
            if (a.verb == Verb::Click) {
                platform::ui::userClick(target);
            } else if (a.verb == Verb::Type) {
                platform::ui::userType(target, a.text);
            } else if (a.verb == Verb::Choose) {
                return choose(target, a);
            } else {
                // A check box goes round its states; a radio button cannot be unchecked by a click.
                for (int tries = 0; tries < 3; ++tries) {
                    // Three clicks cover a full round of a three-state box. From 0 to 2 the state
                    // is read as 0 and clicked, read as 1 and clicked, then read as 2 and
                    // accepted.
                    if (SendMessageA(target, BM_GETCHECK, 0, 0) == a.number) return std::nullopt;
                    platform::ui::userClick(target);
                }
                // The loop reads the state before each click, so the result of the third click is
                // checked here.
                if (SendMessageA(target, BM_GETCHECK, 0, 0) != a.number)
                    return "check: control " + std::to_string(a.id) + " does not become " +
                           std::to_string(a.number);
            }
            return std::nullopt;
        }
        case Verb::Key:
            platform::ui::userKey(a.id, a.ctrl, a.shift);
            platform::ui::settle();
            return std::nullopt;
        case Verb::Mouse: {
            // For this verb id and number are x and y in the client area of the modal window.
            POINT at{a.id, a.number};
            ClientToScreen(modal, &at);
            SetCursorPos(at.x, at.y);
            // Down, move and up are separate actions, so a script can drag by giving them in turn.
            // Any other text is a move.
            mouseButton(a.text == "down" ? MOUSEEVENTF_LEFTDOWN
                        : a.text == "up" ? MOUSEEVENTF_LEFTUP
                                         : MOUSEEVENTF_MOVE);
            platform::ui::settle();
            return std::nullopt;
        }
        case Verb::Page: {
            // Looks at direct children only and takes the first tab control; id is the zero-based
            // page index.
            for (HWND child = GetWindow(modal, GW_CHILD); child;
                 child = GetWindow(child, GW_HWNDNEXT))
                if (classOf(child) == WC_TABCONTROLA) return chooseTab(child, a.id);
            return std::string("page: the dialog has no pages");
        }
        case Verb::Answer:
            // Touches no window; the answer is only left with the shared policy.
            m_answers->planAnswer(a.id);
            return std::nullopt;
        case Verb::Files:
            // Returned as a problem, so the script stops at this action.
            return std::string("files: open and save questions are not answered in this build");
        case Verb::Ok:
            press(modal, IDOK);
            return std::nullopt;
        case Verb::Cancel:
            press(modal, IDCANCEL);
            return std::nullopt;
        case Verb::Apply:
            // Checked first because press would otherwise send the command even without such a
            // button.
            if (findControl(modal, kApplyNow) == nullptr)
                return std::string("apply: no Apply button");
            press(modal, kApplyNow);
            return std::nullopt;
    }
    // The cases above all return, so a verb without a case does nothing and counts as done.
    return std::nullopt;
}

}  // namespace uiscript
