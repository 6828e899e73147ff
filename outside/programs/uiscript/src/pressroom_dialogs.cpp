// pressroom's dialogs in a session of an application.
#include "pressroom_dialogs.h"

#include <chrono>

#include "platform/ui/modal.h"
#include "ui/print_about_dialog.h"

namespace uiscript {

// Runs a dialog inside an application's session and follows it while it is open.
// openForApplication turns the first argument into an application code and builds a SessionDialog
// from it; run later calls the stored function inside the session. Meanwhile watched holds on to
// the first modal window it is given and rereads the page list from it. runPrint and openAbout
// supply the work for the Print dialog and the about box.
SessionDialog::SessionDialog(DWORD appCode, Run run, DialogArguments arguments)
    : m_session(appCode), m_run(std::move(run)), m_arguments(std::move(arguments)) {}

INT_PTR SessionDialog::run() {
    if (!m_session.IsReady()) return -1;
    return m_session.Run([&] { return m_run(m_session, m_arguments); });
}

HWND SessionDialog::watched(HWND modal) {
    if (m_dialog == nullptr) m_dialog = modal;
    // Once the window is destroyed the last page list stays, so pages() can still answer after the
    // dialog has closed.
    if (IsWindow(m_dialog)) m_pages = sheetPages(CWnd::FromHandlePermanent(m_dialog));
    return m_dialog;
}

std::unique_ptr<Openable> openForApplication(const DialogArguments& arguments,
                                             SessionDialog::Run run) {
    if (arguments.empty()) return nullptr;
    const auto code = pressroom::ParseApplicationCode(arguments.front());
    if (!code) return nullptr;
    return std::make_unique<SessionDialog>(*code, std::move(run),
                                           DialogArguments(arguments.begin() + 1, arguments.end()));
}

INT_PTR runPrint(pressroom::DialogSession& session, const DialogArguments& arguments) {
    if (!arguments.empty()) return -1;
    // A person chooses Print once the application is up: by then the printer's information has
    // been read in the background.
    pressroom::CPrintUIInterface* ui = session.GetUIInterface();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The wait gives up after five seconds, and the Print dialog is then asked for anyway.
    while (ui != nullptr && !ui->IsPrinterAccessible() && std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        platform::ui::settle();
    }
    INT result = -1;
    // A nonzero return discards result and gives -1.
    if (session.GetDocument().PrintDialog(&result) != 0) return -1;
    return result;
}

std::unique_ptr<Openable> openAbout(const DialogArguments& arguments) {
    if (!arguments.empty()) return nullptr;
    // The job status window opens it; any application's session has pressroom's texts.
    return std::make_unique<SessionDialog>(
        pressroom::kAppCodeSR9,
        [](pressroom::DialogSession& session, const DialogArguments&) -> INT_PTR {
            pressroom::CPrintAboutDialog about(&session.GetMainWindow());
            return about.DoModal();
        },
        DialogArguments{});
}

}  // namespace uiscript
