#pragma once
// Questions to a person (message boxes) go through a policy object, so that nothing headless
// ever waits for an answer. The default policy answers with the box's default button and writes
// each question and answer to standard error; services and tests install their own.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/window/export.h"
#include "platform/window/window.h"

inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x0006;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_DEFMASK = 0x0F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Asks the installed policy; returns the button id it chose (0 with ERROR_INVALID_PARAMETER for
// an unknown button set).
PLATFORM_WINDOW_EXPORT int MessageBoxA(HWND owner, const char* text, const char* caption,
                                       UINT type);

namespace platform {

struct Question {
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    UINT type = MB_OK;  // MB_ flags: buttons, icon, default button

    // The buttons in the order the box shows them; empty for an unknown set.
    PLATFORM_WINDOW_EXPORT std::vector<int> buttons() const;
    // The default button (the first when the default names no button).
    PLATFORM_WINDOW_EXPORT int defaultButton() const;
};

// A file dialog's question: which file to open or save. The dialog itself checks the answer
// (folder exists, overwrite, default extension) and asks again when it refuses one.
struct FileQuestion {
    HWND owner = nullptr;
    std::string title;
    bool save = true;
    std::string initial_name;  // what the name box shows at first
    std::string initial_folder;
    std::string default_extension;
    // (description, patterns) pairs in the dialog's order; filter_index counts from 1.
    std::vector<std::pair<std::string, std::string>> filters;
    DWORD filter_index = 0;
    DWORD flags = 0;           // the dialog's OFN_ flags
    std::string refused_name;  // the name the dialog refused last time, empty at first
};

// What a print dialog's person chooses: the printer, which pages (all, a range, the selection)
// and how many copies.
struct PrintChoice {
    enum class Range { All, Pages, Selection };
    std::string printer;
    Range range = Range::All;
    WORD from_page = 0;
    WORD to_page = 0;
    WORD copies = 1;
};

// A print dialog's question. The dialog checks the answer (a known printer, pages inside the
// allowed ones, only the ranges it offers) and asks again when it refuses one.
struct PrintQuestion {
    HWND owner = nullptr;
    std::vector<std::string> printers;  // the printers offered, in the system's order
    DWORD flags = 0;                    // the dialog's PD_ flags
    WORD min_page = 0;
    WORD max_page = 0;
    PrintChoice initial;         // what the dialog shows at first
    std::string refused_reason;  // why the last answer was refused, empty at first
};

class PLATFORM_WINDOW_EXPORT QuestionPolicy {
public:
    virtual ~QuestionPolicy();
    // The answer: one of question.buttons(). Called on the asking thread; must not block.
    virtual int answer(const Question& question) = 0;
    // The chosen file name, or nothing for a cancel. A policy that knows only buttons has
    // nobody to choose a file: it cancels.
    virtual std::optional<std::string> answerFile(const FileQuestion& question);
    // The print dialog's choice, or nothing for a cancel. A policy that knows only buttons is
    // asked OK or Cancel for the dialog's initial choice.
    virtual std::optional<PrintChoice> answerPrint(const PrintQuestion& question);
};

// Answers from a list of planned answers first, then with the default button, and keeps a log
// of every question with its answer. File questions take the planned file names in order; with
// none planned a file dialog is cancelled, since no file was chosen by anyone.
class PLATFORM_WINDOW_EXPORT AutoAnswerPolicy : public QuestionPolicy {
public:
    struct Entry {
        Question question;
        int answer;
    };

    struct FileEntry {
        FileQuestion question;
        std::optional<std::string> answer;
    };

    struct PrintEntry {
        PrintQuestion question;
        std::optional<PrintChoice> answer;
    };

    explicit AutoAnswerPolicy(bool echo_to_stderr = false);
    int answer(const Question& question) override;
    std::optional<std::string> answerFile(const FileQuestion& question) override;
    // A planned print choice first; with none planned, the OK or Cancel question.
    std::optional<PrintChoice> answerPrint(const PrintQuestion& question) override;

    // The next question gets `button` (when the box offers it) instead of its default.
    void planAnswer(int button);
    // The next file question gets `name`, or a cancel for nothing.
    void planFileName(std::optional<std::string> name);
    // The next print question gets `choice`, or a cancel for nothing.
    void planPrint(std::optional<PrintChoice> choice);
    std::vector<Entry> log() const;
    std::vector<FileEntry> fileLog() const;
    std::vector<PrintEntry> printLog() const;

private:
    bool m_echo;
    mutable std::mutex m_lock;
    std::deque<int> m_planned;
    std::deque<std::optional<std::string>> m_planned_files;
    std::deque<std::optional<PrintChoice>> m_planned_prints;
    std::vector<Entry> m_log;
    std::vector<FileEntry> m_file_log;
    std::vector<PrintEntry> m_print_log;
};

// The policy installed for the process (the default one when none is).
PLATFORM_WINDOW_EXPORT std::shared_ptr<QuestionPolicy> currentQuestionPolicy();

// Installs `policy` for the whole process (nullptr: back to the default) and returns the one
// it replaces.
PLATFORM_WINDOW_EXPORT std::shared_ptr<QuestionPolicy> setQuestionPolicy(
    std::shared_ptr<QuestionPolicy> policy);

}  // namespace platform
