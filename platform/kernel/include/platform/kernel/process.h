#pragma once
// Starting another program: the given file with the given arguments, never through a shell or
// a search of PATH, so no argument can change what runs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/expected.h"
#include "platform/base/types.h"
#include "platform/kernel/export.h"

namespace platform {

struct SpawnOptions {
    // Standard output and standard error are appended to this file (created with mode 0600);
    // empty: both go to /dev/null. Standard input is always /dev/null.
    std::filesystem::path output;
    // The program leads a session of its own, so that it outlives its starter's terminal and
    // process group.
    bool new_session = true;
    // Started and let go: the program is started by a short-lived helper process and is never
    // this process's child, so nobody needs to wait for it (waitForProgram does not know it) and
    // it never lingers as a zombie. The answer is still its process id.
    bool detached = false;
};

// Starts `program`, an absolute path, with `arguments` as argv[1] onwards and this process's
// environment. The new program inherits no descriptor but the three standard ones. Returns its
// process id, or a Win32 error (ERROR_INVALID_PARAMETER for a relative path,
// ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED ...).
PLATFORM_KERNEL_EXPORT Expected<int, DWORD> spawnProgram(const std::filesystem::path& program,
                                                         const std::vector<std::string>& arguments,
                                                         const SpawnOptions& options = {});

// The same, with `argv0` as the program's argv[0] in place of its path: some programs tell by it
// who started them.
PLATFORM_KERNEL_EXPORT Expected<int, DWORD> spawnProgramAs(
    const std::filesystem::path& program, const std::string& argv0,
    const std::vector<std::string>& arguments, const SpawnOptions& options = {});

// Runs `program`, an absolute path, in place of this process, with `arguments` as argv[1]
// onwards, this process's environment and its three standard streams; every other descriptor is
// closed. Returns only when the program cannot be run: the Win32 error.
PLATFORM_KERNEL_EXPORT DWORD replaceProgram(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments);
// Waits up to `timeout_ms` (negative: for ever) for a program started by spawnProgram to end and
// reaps it. Its exit code (128 + the signal's number when a signal ended it), or ERROR_TIMEOUT
// while it still runs, or ERROR_INVALID_HANDLE when `pid` is no child of this process.
PLATFORM_KERNEL_EXPORT Expected<int, DWORD> waitForProgram(int pid, int timeout_ms);

// Opens an http or https address in the user's browser: the opener program gets the address as
// its only argument, started detached (SpawnOptions::detached). The opener is $FLARION_URL_OPENER
// when set (an absolute path; tests record the call), else /usr/bin/xdg-open.
// ERROR_INVALID_PARAMETER for another scheme, an address with a space or control character, or a
// relative opener path.
PLATFORM_KERNEL_EXPORT Expected<int, DWORD> openUrl(std::string_view address);

// Opens a local file with the same opener, its absolute path as the only argument.
// ERROR_INVALID_PARAMETER for a relative path or one with a control character,
// ERROR_FILE_NOT_FOUND when it names no regular file.
PLATFORM_KERNEL_EXPORT Expected<int, DWORD> openFile(const std::filesystem::path& file);

}  // namespace platform
