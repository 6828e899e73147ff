/*
 * Turns an exception and the message being handled into the result for that message. The thread's
 * own handler is asked first, then the application object, and last a default that reports the
 * error. A scoped object installs the thread's handler and its destructor puts the previous one
 * back, so nested scopes must end in reverse order on the thread that opened them.
 */
#include "platform/ui/wnd_proc_exception.h"

#include "platform/classlib/exception.h"
#include "platform/ui/win_app.h"
#include "platform/window/message_box.h"

namespace platform::ui {

namespace {
// Per thread: a module's windows run on the thread that made the module's call.
thread_local WndProcExceptionHandler t_handler = nullptr;
}  // namespace

LRESULT defaultWndProcException(CException* e, const MSG* msg) {
    if (e != nullptr) e->ReportError(MB_ICONEXCLAMATION);
    if (msg == nullptr) return 0;
    // An answer of -1 to WM_CREATE makes the creation of the window fail.
    if (msg->message == WM_CREATE) return -1;
    // Until its area is validated, the window would keep getting WM_PAINT and could report the
    // same error again and again.
    if (msg->message == WM_PAINT) ValidateRect(msg->hwnd, nullptr);
    return 0;
}

LRESULT processWndProcException(CException* e, const MSG* msg) {
    if (t_handler != nullptr) return t_handler(e, msg);
    if (CWinApp* application = AfxGetApp()) return application->ProcessWndProcException(e, msg);
    return defaultWndProcException(e, msg);
}

WndProcExceptionHandler moduleWndProcExceptionHandler() { return t_handler; }

ScopedWndProcExceptionHandler::ScopedWndProcExceptionHandler(WndProcExceptionHandler handler)
    : m_previous(t_handler) {
    t_handler = handler;
}

ScopedWndProcExceptionHandler::~ScopedWndProcExceptionHandler() { t_handler = m_previous; }

}  // namespace platform::ui
