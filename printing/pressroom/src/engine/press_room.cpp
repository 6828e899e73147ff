/*
 * Starts and closes down the module's application object, and offers an exception that escaped a
 * window procedure first to the foundation handler, then to the class library.
 */
#include "engine/press_room.h"

#include "foundation/basekit.h"
#include "foundation/crash_recovery.h"
#include "platform/classlib/exception.h"
#include "platform/ui/wnd_proc_exception.h"
#include "pressroom/widgetkit.h"
#include "ui/print_base_dialog.h"

namespace pressroom {

BOOL CPressRoom::InitInstance() {
    WidgetKitInitModule();
    // The help path below is built on basekit's folder, so basekit is set up before the path is
    // asked for.
    BaseKitInitModule();
    // Kept as a string: the help folder may be longer than any fixed buffer.
    m_help_file = pressroom::GetHelpFilePath();
    m_help_cookie = std::make_unique<HelpCookieHolder>();
    return TRUE;
}

int CPressRoom::ExitInstance() {
    m_help_cookie.reset();
    return 0;
}

int CPressRoom::ProcessWndProcException(CException* e, const MSG* msg) {
    if (const int taken = foundation::TzProcessWndProcException(e, msg); taken != 0) return taken;
    return static_cast<int>(platform::ui::defaultWndProcException(e, msg));
}

}  // namespace pressroom
