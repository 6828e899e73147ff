#pragma once
// pressroom's dialogs, run as an application runs them: a session first (the engine started for
// the application, one document, the application's main window), then the dialog in
// pressroom's module state. The dialog reported is the first window that waits for input; a
// sheet's pages are as they were at the last action.
//
// A dialog of an application is one line of the table:
//   {"print", [](const DialogArguments& a) { return openForApplication(a, runPrint); }},
#include <functional>
#include <memory>
#include <vector>

#include "dialogs.h"
#include "ui/dialog_session.h"

namespace uiscript {

class SessionDialog : public Openable {
public:
    using Run = std::function<INT_PTR(pressroom::DialogSession&, const DialogArguments&)>;
    SessionDialog(DWORD appCode, Run run, DialogArguments arguments);

    // -1 when the session could not be made ready.
    INT_PTR run() override;
    HWND watched(HWND modal) override;
    std::vector<PageInfo> pages() override { return m_pages; }

private:
    pressroom::DialogSession m_session;
    Run m_run;
    DialogArguments m_arguments;
    HWND m_dialog = nullptr;
    std::vector<PageInfo> m_pages;
};

// The application named by the first argument ("SR9"); the rest goes to `run`. Null for a
// missing or malformed application code.
std::unique_ptr<Openable> openForApplication(const DialogArguments& arguments,
                                             SessionDialog::Run run);

// The application's Print command: the document's Print dialog.
INT_PTR runPrint(pressroom::DialogSession& session, const DialogArguments& arguments);

// pressroom's about box.
std::unique_ptr<Openable> openAbout(const DialogArguments& arguments);

}  // namespace uiscript
