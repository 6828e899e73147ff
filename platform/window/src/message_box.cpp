/*
 * Turns a message box call into a Question and lets a process-wide policy choose the button.
 * MessageBoxA builds the question, fetches the current policy and checks that the answer is a
 * button the box has. The automatic policy takes answers queued by the plan methods in order,
 * falls back to a default when none is queued, and logs each question with its outcome. The slot's
 * lock covers just the policy pointer, so it is not held while a policy answers.
 */
#include "platform/window/message_box.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace platform {
namespace {

struct PolicySlot {
    std::mutex lock;
    std::shared_ptr<QuestionPolicy> policy;
};

PolicySlot& slot() {
    // Allocated once and not deleted, so message boxes raised while static objects are being
    // destroyed still find a live slot.
    static PolicySlot* instance = new PolicySlot;
    return *instance;
}

// A button as its box labels it.
const char* buttonName(int button) {
    switch (button) {
        case IDOK:
            return "OK";
        case IDCANCEL:
            return "Cancel";
        case IDABORT:
            return "Abort";
        case IDRETRY:
            return "Retry";
        case IDIGNORE:
            return "Ignore";
        case IDYES:
            return "Yes";
        case IDNO:
            return "No";
        case IDTRYAGAIN:
            return "Try Again";
        case IDCONTINUE:
            return "Continue";
        default:
            return "no button";
    }
}

}  // namespace

// Creates the automatic policy, with echo on, when none is set. The returned shared pointer keeps
// the policy alive through an answer even if another thread replaces it meanwhile.
std::shared_ptr<QuestionPolicy> currentQuestionPolicy() {
    auto& s = slot();
    std::lock_guard guard(s.lock);
    if (!s.policy) s.policy = std::make_shared<AutoAnswerPolicy>(true);
    return s.policy;
}

// The order matters, because defaultButton indexes into it. An unknown type gives an empty list,
// which MessageBoxA treats as an invalid parameter.
std::vector<int> Question::buttons() const {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return {IDOK};
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {};
    }
}

int Question::defaultButton() const {
    const auto all = buttons();
    if (all.empty()) return 0;
    // The default-button bits hold the index times 0x100. MB_YESNO with MB_DEFBUTTON2 has 0x100
    // there, so the index is 1 and the result IDNO. An index past the last button falls back to
    // the first.
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < all.size() ? all[index] : all.front();
}

QuestionPolicy::~QuestionPolicy() = default;

std::optional<std::string> QuestionPolicy::answerFile(const FileQuestion&) { return std::nullopt; }

// Puts the print question as an OK/Cancel box through the virtual answer, so a policy that
// overrides just that still handles printing. OK accepts the initial settings unchanged; any other
// answer cancels.
std::optional<PrintChoice> QuestionPolicy::answerPrint(const PrintQuestion& question) {
    Question ok;
    ok.owner = question.owner;
    ok.caption = "Print";
    ok.text = question.initial.printer;
    ok.type = MB_OKCANCEL;
    if (answer(ok) != IDOK) return std::nullopt;
    return question.initial;
}

AutoAnswerPolicy::AutoAnswerPolicy(bool echo_to_stderr) : m_echo(echo_to_stderr) {}

int AutoAnswerPolicy::answer(const Question& question) {
    std::lock_guard guard(m_lock);
    int chosen = question.defaultButton();
    if (!m_planned.empty()) {
        // The planned answer is used up even when this box has no such button. A planned IDYES
        // meeting an MB_OK box is dropped, and the default IDOK is returned and logged.
        const int planned = m_planned.front();
        m_planned.pop_front();
        for (const int button : question.buttons())
            if (button == planned) chosen = planned;
    }
    m_log.push_back({question, chosen});
    if (m_echo)
        std::fprintf(stderr, "message box \"%s\": %s -> %s\n", question.caption.c_str(),
                     question.text.c_str(), buttonName(chosen));
    return chosen;
}

std::optional<std::string> AutoAnswerPolicy::answerFile(const FileQuestion& question) {
    std::lock_guard guard(m_lock);
    // Stays empty, meaning cancelled, when nothing is planned. A planned empty value also cancels,
    // but takes its place in the queue.
    std::optional<std::string> chosen;
    if (!m_planned_files.empty()) {
        chosen = std::move(m_planned_files.front());
        m_planned_files.pop_front();
    }
    m_file_log.push_back({question, chosen});
    if (m_echo)
        std::fprintf(stderr, "file dialog \"%s\": %s -> %s\n", question.title.c_str(),
                     question.initial_name.c_str(), chosen ? chosen->c_str() : "(cancelled)");
    return chosen;
}

std::optional<PrintChoice> AutoAnswerPolicy::answerPrint(const PrintQuestion& question) {
    std::optional<PrintChoice> chosen;
    // Tells a planned cancellation from no plan at all, since chosen is empty in both cases.
    bool planned = false;
    {
        std::lock_guard guard(m_lock);
        if (!m_planned_prints.empty()) {
            chosen = std::move(m_planned_prints.front());
            m_planned_prints.pop_front();
            planned = true;
        }
    }
    // Runs with the lock released, because the base version calls answer, which takes m_lock
    // itself. A print question answered this way therefore shows up in the message box log as well
    // as the print log.
    if (!planned) chosen = QuestionPolicy::answerPrint(question);
    std::lock_guard guard(m_lock);
    m_print_log.push_back({question, chosen});
    if (m_echo)
        std::fprintf(stderr, "print dialog: %s -> %s\n", question.initial.printer.c_str(),
                     chosen ? chosen->printer.c_str() : "(cancelled)");
    return chosen;
}

void AutoAnswerPolicy::planPrint(std::optional<PrintChoice> choice) {
    std::lock_guard guard(m_lock);
    m_planned_prints.push_back(std::move(choice));
}

std::vector<AutoAnswerPolicy::PrintEntry> AutoAnswerPolicy::printLog() const {
    std::lock_guard guard(m_lock);
    // Returns a copy made under the lock, so the caller can read it while further questions are
    // being logged.
    return m_print_log;
}

void AutoAnswerPolicy::planFileName(std::optional<std::string> name) {
    std::lock_guard guard(m_lock);
    m_planned_files.push_back(std::move(name));
}

std::vector<AutoAnswerPolicy::FileEntry> AutoAnswerPolicy::fileLog() const {
    std::lock_guard guard(m_lock);
    return m_file_log;
}

void AutoAnswerPolicy::planAnswer(int button) {
    std::lock_guard guard(m_lock);
    m_planned.push_back(button);
}

std::vector<AutoAnswerPolicy::Entry> AutoAnswerPolicy::log() const {
    std::lock_guard guard(m_lock);
    return m_log;
}

// Hands back the earlier policy so a caller can restore it later; it is null if none was set or
// created yet. Setting null makes the next lookup create a fresh automatic policy.
std::shared_ptr<QuestionPolicy> setQuestionPolicy(std::shared_ptr<QuestionPolicy> policy) {
    auto& s = slot();
    std::lock_guard guard(s.lock);
    auto previous = std::move(s.policy);
    s.policy = std::move(policy);
    return previous;
}

}  // namespace platform

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    platform::Question question;
    question.owner = owner;
    question.caption = caption ? caption : "Error";
    question.text = text ? text : "";
    question.type = type;
    // Checked before the policy is asked, so a policy does not see a box without buttons.
    if (question.buttons().empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int answer = platform::currentQuestionPolicy()->answer(question);
    const auto buttons = question.buttons();
    // A policy cannot answer with a button the box does not have.
    return std::find(buttons.begin(), buttons.end(), answer) != buttons.end()
               ? answer
               : question.defaultButton();
}
