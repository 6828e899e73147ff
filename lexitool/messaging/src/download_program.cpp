// Starting the outside download program.
#include <optional>

#include "platform/kernel/process.h"
#include "platform/window/window.h"
#include "system_functions.h"

namespace {

// Upper bound on one wait for the program, and so on how long the waiting loop goes without
// looking at the message queue.
constexpr int kWaitStepMs = 500;

// `detached`: started and let go, so that no thread of the module waits for it and it leaves
// no zombie behind.
std::optional<int> spawnDownloadProgram(const char* folder,
                                        const std::vector<std::string>& arguments, bool detached) {
    // Only an absolute folder is taken; null, empty or relative ones are refused before a path is
    // built.
    if (folder == nullptr || folder[0] != '/') return std::nullopt;
    const WStringEx program = JoinFilePath(folder, kDownloadProgramFile);
    if (program.IsEmpty()) return std::nullopt;
    platform::SpawnOptions options;
    options.detached = detached;
    const auto pid =
        platform::spawnProgramAs(program.c_str(), kDownloadProgramName, arguments, options);
    if (!pid) return std::nullopt;
    return *pid;
}

}  // namespace

// Joins with single spaces and adds no quotes, so arguments "-a" and "b c" give the name followed
// by " -a b c". The result cannot be split back into the same arguments.
std::string DownloadCommandLine(const std::vector<std::string>& arguments) {
    std::string line = kDownloadProgramName;
    for (const auto& argument : arguments) {
        line += ' ';
        line += argument;
    }
    return line;
}

// True means that the program was started; how it ends is not known here, since nobody waits for
// it.
bool StartDownloadProgram(const char* folder, const std::vector<std::string>& arguments) {
    return spawnDownloadProgram(folder, arguments, true).has_value();
}

// Gives the program's exit code when waiting. 0 is also the answer without waiting, when the start
// fails and when the wait fails.
DWORD LaunchDownloadProgram(const char* folder, const std::vector<std::string>& arguments,
                            bool wait) {
    if (!wait) {
        StartDownloadProgram(folder, arguments);
        return 0;
    }
    const auto pid = spawnDownloadProgram(folder, arguments, false);
    if (!pid) return 0;
    for (;;) {
        const auto code = platform::waitForProgram(*pid, kWaitStepMs);
        if (code) return static_cast<DWORD>(*code);
        // A timeout only means that the program is still running; any other error ends the wait.
        if (code.error() != ERROR_TIMEOUT) return 0;
        // Keep the caller's windows answering while the download program runs.
        MSG message{};
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}
