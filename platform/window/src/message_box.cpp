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
    static PolicySlot* instance = new PolicySlot;
    return *instance;
}

std::shared_ptr<QuestionPolicy> currentPolicy() {
    auto& s = slot();
    std::lock_guard guard(s.lock);
    if (!s.policy) s.policy = std::make_shared<AutoAnswerPolicy>(true);
    return s.policy;
}

}  // namespace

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
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < all.size() ? all[index] : all.front();
}

QuestionPolicy::~QuestionPolicy() = default;

AutoAnswerPolicy::AutoAnswerPolicy(bool echo_to_stderr) : m_echo(echo_to_stderr) {}

int AutoAnswerPolicy::answer(const Question& question) {
    std::lock_guard guard(m_lock);
    int chosen = question.defaultButton();
    if (!m_planned.empty()) {
        const int planned = m_planned.front();
        m_planned.pop_front();
        for (const int button : question.buttons())
            if (button == planned) chosen = planned;
    }
    m_log.push_back({question, chosen});
    if (m_echo)
        std::fprintf(stderr, "message box \"%s\": %s -> %d\n", question.caption.c_str(),
                     question.text.c_str(), chosen);
    return chosen;
}

void AutoAnswerPolicy::planAnswer(int button) {
    std::lock_guard guard(m_lock);
    m_planned.push_back(button);
}

std::vector<AutoAnswerPolicy::Entry> AutoAnswerPolicy::log() const {
    std::lock_guard guard(m_lock);
    return m_log;
}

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
    if (question.buttons().empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int answer = platform::currentPolicy()->answer(question);
    const auto buttons = question.buttons();
    // A policy cannot answer with a button the box does not have.
    return std::find(buttons.begin(), buttons.end(), answer) != buttons.end()
               ? answer
               : question.defaultButton();
}
