// spoolhost: the per-user print job server. One runs at a time in a runtime folder: a second
// start there ends at once with status 0 (one that comes while the server before it is ending
// waits for it to go). One keeps a job journal at a time: a server started from another runtime
// folder over the same configuration folder says so and ends with status 1. SIGTERM and SIGHUP
// end the user's session for the server: it stops the running job and closes, and the running
// and the queued jobs stay in its journal for the next server.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/spoolhost_app.h"
#include "platform/base/paths.h"
#include "platform/kernel/single_instance.h"
#include "platform/program/program.h"
#include "platform/window/window.h"
#include "printing/names.h"

namespace {

using namespace std::chrono_literals;

// How long a start waits for a server that holds the runtime folder's lock without a window: one
// that has taken its window away and is ending, or one that is starting and has not shown it
// yet. Either goes on within moments, however busy the machine; this bounds one that hangs.
constexpr auto kWindowlessHolder = 60s;

// The runtime folder's lock, taken once no other server holds it; none when another server runs
// (its window is there) or keeps it, which is said unless a server runs. A server that has taken
// its window away holds the lock until its process has ended: a start in that moment (its clients
// and the desktop start the next one as soon as the window goes) waits for it, rather than end at
// once as if a server ran.
std::optional<platform::UniqueFd> takeInstanceLock(const std::filesystem::path& runtime) {
    const std::filesystem::path path = runtime / "spoolhost.lock";
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::string failure;
        if (auto lock = platform::lockFile(path, &failure)) return lock;
        if (!failure.empty()) {
            std::fprintf(stderr,
                         "spoolhost: the runtime folder's lock %s cannot be taken: %s, so this "
                         "server does not start\n",
                         path.c_str(), failure.c_str());
            return std::nullopt;
        }
        if (FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr) return std::nullopt;
        const auto holder = platform::lockHolder(path);
        const bool too_long = std::chrono::steady_clock::now() - start >= kWindowlessHolder;
        if (holder && (holder->stopped || too_long)) {
            std::fprintf(stderr,
                         "spoolhost: process %d holds the runtime folder's lock %s without a "
                         "job server's window (%s), so this server does not start\n",
                         holder->pid, path.c_str(),
                         holder->stopped ? "it is stopped" : "for a minute and more");
            return std::nullopt;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The session's end as the signal thread hears it. It lives as long as that thread (the
// process), which therefore never reaches into the application object: the server may not have
// made it yet, or may have let it go.
constinit spoolhost::SessionEndNotice g_session_end;

constexpr platform::ProgramText kProgram{
    "spoolhost", "spoolhost [-V] [-SelfDestruct] [-L<language>]\n",
    "The print job server of the user: takes the jobs that applications (and jobtool) submit,\n"
    "prints them to the printers of the printer file or of CUPS, to PostScript or to PDF, and\n"
    "reports their status to listening windows. One runs at a time for the user; a second start\n"
    "ends at once with status 0. jobtool starts one when none runs.\n"
    "\n"
    "Switches begin with / or - and are compared without regard to case; others are ignored:\n"
    "  V             show the main window (a headless record here)\n"
    "  SelfDestruct  close when the queue runs empty while no client is registered, and when\n"
    "                idle for 30 seconds\n"
    "  L<language>   the two-letter language of its texts (EN by default)\n"
    "\n"
    "Its messages go to standard error (spoolhost.log in the runtime folder when jobtool\n"
    "started it), each line after its local time, with a line at its start and one at its end.\n"
    "SIGTERM and SIGHUP (the end of the user's session) stop the running job and\n"
    "close the server; the running and the queued jobs stay in its journal, and the next server\n"
    "prints them.\n"
    "\n"
    "Exit status: 0 closed, or another server runs; 1 its runtime or configuration folder is\n"
    "refused (not the user's own, or open to others).\n"};

int serve(int argc, char** argv) {
    // Its log holds the runs of a day one after another: each line tells when it was written.
    platform::stampStandardErrorLines();
    platform::forwardTerminationSignals([](int) { g_session_end.signal(); });
    // Each client's connection and each listener's costs a descriptor: the server keeps enough
    // for its jobs' own files whatever its clients do (platform/window caps their share).
    static_cast<void>(platform::raiseOpenFileLimit());
    // A runtime folder that is refused (another owner, open to others) is a fault to mend, not a
    // second server already running: say so rather than end as if all were well.
    const auto runtime = platform::runtimeFolder();
    if (!runtime) {
        std::fprintf(stderr, "spoolhost: %s\n", runtime.error().message.c_str());
        return 1;
    }
    // The window title check of start-up races when two servers start at once; the lock does
    // not.
    const auto lock = takeInstanceLock(*runtime);
    if (!lock) return 0;
    spoolhost::CSpoolHostApp app(g_session_end);
    return runApplication(argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, serve); }
