#include "web_account_app.h"

#include <new>

#include "platform/net/http.h"
#include "platform/window/message_box.h"
#include "webaccount/export.h"

namespace webaccount {

BOOL CWebAccountApp::InitInstance() {
    // No exception crosses the loader's entry: a start that runs out of memory fails.
    bool started = false;
    try {
        started = platform::net::startup();
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (started) return TRUE;
    MessageBoxA(nullptr, kNetworkUnavailableText, "Web Account", MB_OK | MB_ICONERROR);
    return FALSE;
}

}  // namespace webaccount

namespace {
webaccount::CWebAccountApp& theApp() {
    static webaccount::CWebAccountApp app;
    return app;
}
}  // namespace

extern "C" WEBACCOUNT_EXPORT BOOL FlarionModuleStart() { return theApp().InitInstance(); }
extern "C" WEBACCOUNT_EXPORT void FlarionModuleStop() { theApp().ExitInstance(); }
