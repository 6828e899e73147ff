// Programs started with posix_spawn: argv as given, no shell, descriptors closed.
#include "platform/kernel/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "named_file.h"
#include "platform/base/errors.h"

// POSIX leaves this declaration to the program; spawned and replaced programs both inherit this
// environment.
extern char** environ;

namespace platform {
namespace {

// Destroys the spawn attribute objects on every path.
struct SpawnSetup {
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    // A copy would destroy the same spawn objects a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

// posix_spawn from a helper child that ends at once: the program becomes the child of the
// system's reaper, not of this process. The helper reports the result and the program's id
// through a pipe and is reaped here before the answer.
Expected<int, DWORD> spawnLetGo(const std::string& path, SpawnSetup& setup,
                                std::vector<char*>& argv) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Unexpected<DWORD>{kernel::win32FromErrno(errno)};
    const pid_t helper = ::fork();
    if (helper == 0) {
        pid_t pid = 0;
        const int error = posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), environ);
        // Two ints fit well within PIPE_BUF, so the pipe takes the message whole or not at all.
        const int message[2] = {error, static_cast<int>(pid)};
        const ssize_t written = ::write(report[1], message, sizeof message);
        ::_exit(written == static_cast<ssize_t>(sizeof message) ? 0 : 1);
    }
    // Saved before close can overwrite errno. The parent's write end has to go as well: otherwise
    // the read below would never see end of file when the helper ends without reporting.
    const int fork_error = errno;
    ::close(report[1]);
    if (helper < 0) {
        ::close(report[0]);
        return Unexpected<DWORD>{kernel::win32FromErrno(fork_error)};
    }
    int message[2] = {ENOMEM, 0};
    ssize_t got = 0;
    while ((got = ::read(report[0], message, sizeof message)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    // A read of 0 bytes means that the helper ended before it could write its message, so there is
    // no error code to pass on.
    if (got != static_cast<ssize_t>(sizeof message))
        return Unexpected<DWORD>{ERROR_NOT_ENOUGH_MEMORY};
    if (message[0] != 0) return Unexpected<DWORD>{kernel::win32FromErrno(message[0])};
    // This id is not a child of the caller: waitForProgram on it answers ERROR_INVALID_HANDLE,
    // because waitpid finds no such child.
    return message[1];
}

}  // namespace

Expected<int, DWORD> spawnProgram(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const SpawnOptions& options) {
    return spawnProgramAs(program, program.string(), arguments, options);
}

// `program` is the file that runs, while `argv0` is merely what it sees as its own name. The path
// must be absolute because no search through PATH is made and a relative one would depend on the
// current folder.
Expected<int, DWORD> spawnProgramAs(const std::filesystem::path& program, const std::string& argv0,
                                    const std::vector<std::string>& arguments,
                                    const SpawnOptions& options) {
    if (!program.is_absolute()) return Unexpected<DWORD>{ERROR_INVALID_PARAMETER};
    const std::string path = program.string();
    const std::string output = options.output.empty() ? "/dev/null" : options.output.string();

    SpawnSetup setup;
    // The setup calls return an error number instead of setting errno. Their results are ORed for
    // a single check, which mixes the numbers, so the failure is reported under one fixed code.
    int failures = 0;
    failures |= posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    failures |= posix_spawn_file_actions_addopen(&setup.actions, 1, output.c_str(),
                                                 O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY, 0600);
    // The actions run in the order they were added: descriptor 1 must be open before it is
    // duplicated to 2, and everything from 3 up is closed last. Standard output and error thus
    // share one open file and its append mode.
    failures |= posix_spawn_file_actions_adddup2(&setup.actions, 1, 2);
    failures |= posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    // Without these two flags, posix_spawn ignores the signal mask and the default set given
    // below.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) flags |= POSIX_SPAWN_SETSID;
    failures |= posix_spawnattr_setflags(&setup.attributes, flags);
    // The new program starts with no signal blocked and default actions, whatever its starter
    // had set up.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    failures |= posix_spawnattr_setsigmask(&setup.attributes, &none);
    failures |= posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (failures != 0) return Unexpected<DWORD>{ERROR_NOT_ENOUGH_MEMORY};

    // The pointers refer to the callers' strings, which stay alive until the spawn call has
    // returned. The list must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (options.detached) return spawnLetGo(path, setup, argv);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, path.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) return Unexpected<DWORD>{kernel::win32FromErrno(error)};
    return static_cast<int>(pid);
}

// Returns only on failure. Unlike spawnProgramAs, it leaves descriptors 0 to 2, blocked signals
// and ignored signals as they are, and the new program inherits them.
DWORD replaceProgram(const std::filesystem::path& program,
                     const std::vector<std::string>& arguments) {
    if (!program.is_absolute()) return ERROR_INVALID_PARAMETER;
    const std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Marked rather than closed, so that this process keeps them when the program cannot run.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) return kernel::win32FromErrno(errno);
    ::execve(path.c_str(), argv.data(), environ);
    return kernel::win32FromErrno(errno);
}

namespace {

// An empty variable counts as unset.
std::filesystem::path opener() {
    const char* chosen = std::getenv("FLARION_URL_OPENER");
    return (chosen && *chosen) ? chosen : "/usr/bin/xdg-open";
}

// Nobody here waits for an opener, so it is detached; as a direct child it would remain a zombie
// after its end.
SpawnOptions letGo() {
    SpawnOptions options;
    options.detached = true;
    return options;
}

bool hasControlCharacter(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and pass for a control
        // character; the cast keeps it at 195.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return true;
    }
    return false;
}

}  // namespace

Expected<int, DWORD> openUrl(std::string_view address) {
    const auto starts = [address](std::string_view scheme) {
        if (address.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            const char c = address[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != scheme[i]) return false;
        }
        return true;
    };
    if (!starts("http://") && !starts("https://"))
        return Unexpected<DWORD>{ERROR_INVALID_PARAMETER};
    if (hasControlCharacter(address) || address.find(' ') != std::string_view::npos)
        return Unexpected<DWORD>{ERROR_INVALID_PARAMETER};
    return spawnProgram(opener(), {std::string(address)}, letGo());
}

Expected<int, DWORD> openFile(const std::filesystem::path& file) {
    // An absolute path starts with a slash, so the opener cannot mistake it for an option.
    if (!file.is_absolute() || hasControlCharacter(file.native()))
        return Unexpected<DWORD>{ERROR_INVALID_PARAMETER};
    // With an error code the check answers false instead of throwing, so a path that cannot be
    // examined is reported as not found too.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return Unexpected<DWORD>{ERROR_FILE_NOT_FOUND};
    return spawnProgram(opener(), {file.lexically_normal().string()}, letGo());
}

}  // namespace platform
