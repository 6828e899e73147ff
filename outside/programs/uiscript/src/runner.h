#pragma once
// Runs a parsed script on the modal loop: one action each time the loop has nothing to do,
// keeping the state of the opened dialog (its controls as JSON, its picture) from before each
// action, so that what it last looked like is known after it closed.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/modal.h"
#include "platform/window/message_box.h"
#include "script.h"

namespace uiscript {

struct RunError {
    std::size_t line = 0;
    std::string message;
};

class ScriptRunner : public platform::ui::ModalScript {
public:
    ScriptRunner(std::vector<Action> actions, std::shared_ptr<platform::AutoAnswerPolicy> answers,
                 std::optional<std::filesystem::path> png);
    // The dialog whose state is kept (the one uiscript opened).
    void watch(HWND dialog) { m_dialog = dialog; }

    bool step(HWND modal) override;
    void endedOpen(HWND modal) override;

    const std::optional<RunError>& error() const { return m_error; }
    bool leftOpen() const { return m_left_open; }
    const std::string& caption() const { return m_caption; }
    const std::string& controls() const { return m_controls; }
    bool pictureWritten() const { return m_picture_written; }

private:
    void snapshot();
    std::optional<std::string> perform(const Action& action, HWND modal);

    std::vector<Action> m_actions;
    std::size_t m_next = 0;
    std::shared_ptr<platform::AutoAnswerPolicy> m_answers;
    std::optional<std::filesystem::path> m_png;
    HWND m_dialog = nullptr;
    std::optional<RunError> m_error;
    bool m_left_open = false;
    bool m_picture_written = false;
    std::string m_caption;
    std::string m_controls = "[]";
};

}  // namespace uiscript
