#pragma once
// Exceptions that escape a window procedure. The message path catches a class-library exception
// (thrown by pointer) that leaves a window object's WindowProc, hands it to the handler in
// force, answers the handler's result for the message and deletes the exception.
//
// The handler in force is the application object's ProcessWndProcException, unless a module
// whose windows run inside another program's calls has put its own in place for such a call
// (a ScopedWndProcExceptionHandler). Without either, the class library's own handling runs.
// A window object attached while a module's handler is in force keeps that handler for all its
// messages, also those that arrive later through the host's own message loop, as a module's
// windows run in the module's own state.
#include "platform/ui/export.h"
#include "platform/window/window.h"

class CException;

namespace platform::ui {

using WndProcExceptionHandler = LRESULT (*)(CException* e, const MSG* msg);

// The class library's own handling: the exception reports itself; a window that failed in
// WM_CREATE is not made (-1), a failed WM_PAINT leaves the window validated so that it is not
// painted again and again; every other message answers 0.
PLATFORM_UI_EXPORT LRESULT defaultWndProcException(CException* e, const MSG* msg);

// Hands `e` to the handler in force (above) and answers its result; `e` stays the caller's.
PLATFORM_UI_EXPORT LRESULT processWndProcException(CException* e, const MSG* msg);

// The module's handler put in place on the calling thread, null when none is.
PLATFORM_UI_EXPORT WndProcExceptionHandler moduleWndProcExceptionHandler();

// Puts `handler` in force on the calling thread for the object's life; scopes nest.
class PLATFORM_UI_EXPORT ScopedWndProcExceptionHandler {
public:
    explicit ScopedWndProcExceptionHandler(WndProcExceptionHandler handler);
    ~ScopedWndProcExceptionHandler();
    ScopedWndProcExceptionHandler(const ScopedWndProcExceptionHandler&) = delete;
    ScopedWndProcExceptionHandler& operator=(const ScopedWndProcExceptionHandler&) = delete;

private:
    WndProcExceptionHandler m_previous;
};

}  // namespace platform::ui
