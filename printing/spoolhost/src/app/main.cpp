// spoolhost: the per-user print job server. One runs at a time in a runtime folder: a second
// start there ends at once with status 0. One keeps a job journal at a time: a server started
// from another runtime folder over the same configuration folder says so and ends with status 1.
// SIGTERM and SIGHUP end the user's session for the server: the running job is cancelled and the
// server closes.
#include <atomic>
#include <cstdio>

#include "app/spoolhost_app.h"
#include "platform/base/paths.h"
#include "platform/kernel/single_instance.h"

namespace {
std::atomic<spoolhost::CSpoolHostApp*> g_running{nullptr};
}

int main(int argc, char** argv) {
    platform::forwardTerminationSignals([](int) {
        if (auto* app = g_running.load()) app->postToMainWindow(WM_ENDSESSION, TRUE, 0);
    });
    // A runtime folder that is refused (another owner, open to others) is a fault to mend, not a
    // second server already running: say so rather than end as if all were well.
    if (const auto runtime = platform::runtimeFolder(); !runtime) {
        std::fprintf(stderr, "spoolhost: %s\n", runtime.error().message.c_str());
        return 1;
    }
    // The window title check of start-up races when two servers start at once; the lock does
    // not.
    const auto lock = platform::lockInstance("spoolhost.lock");
    if (!lock) return 0;
    spoolhost::CSpoolHostApp app;
    g_running.store(&app);
    const int status = runApplication(argc, argv);
    g_running.store(nullptr);
    return status;
}
