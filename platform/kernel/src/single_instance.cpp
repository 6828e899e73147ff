#include "platform/kernel/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/paths.h"
#include "platform/base/replacing_file.h"

namespace platform {

UniqueFd lockFile(const std::filesystem::path& path, std::string* failure) {
    if (failure != nullptr) failure->clear();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        // A link (dangling or not) or a folder in the lock's place says more than the open's
        // own error (ELOOP, EISDIR).
        const int error = errno;
        struct stat info {};
        if (failure != nullptr)
            *failure = ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                           ? notRegularReason(info.st_mode)
                           : std::strerror(error);
        return UniqueFd();
    }
    // The lock is held on a description of the same file opened for reading only: a holder keeps
    // no file open for writing for its whole life, which would keep the file system from being
    // made read-only.
    UniqueFd held(
        ::open(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), O_RDONLY | O_CLOEXEC));
    if (!held) {
        if (failure != nullptr) *failure = std::strerror(errno);
        return UniqueFd();
    }
    if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        if (failure != nullptr && errno != EWOULDBLOCK) *failure = std::strerror(errno);
        return UniqueFd();
    }
    // The holder's id, for the message of whoever finds the lock taken; the lock holds without
    // it.
    const std::string id = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) == 0)
        static_cast<void>(::pwrite(fd.get(), id.data(), id.size(), 0));
    return held;
}

std::optional<LockHolder> lockHolder(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    // Lines such as "1: FLOCK  ADVISORY  WRITE 4242 00:2a:1234 0 EOF": the device in hex,
    // major:minor, then the inode.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, access, place;
        int pid = 0;
        if (!(words >> number >> kind) || kind == "->") continue;
        if (!(words >> advisory >> access >> pid >> place) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(place.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (inode != info.st_ino || major != ::major(info.st_dev) || minor != ::minor(info.st_dev))
            continue;
        // The third field of /proc/PID/stat, after the parenthesised name, is the state.
        std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
        const std::string stat_line((std::istreambuf_iterator<char>(stat_file)), {});
        const auto end = stat_line.rfind(')');
        const bool stopped = end != std::string::npos && end + 2 < stat_line.size() &&
                             (stat_line[end + 2] == 'T' || stat_line[end + 2] == 't');
        return LockHolder{pid, stopped};
    }
    return std::nullopt;
}

UniqueFd lockInstance(const std::string& name) {
    const auto folder = runtimeFolder();
    if (!folder || name.empty() || name.find('/') != std::string::npos) return UniqueFd();
    return lockFile(*folder / name);
}

bool forwardTerminationSignals(std::function<void(int)> handler) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return false;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return false;
    // The thread lives as long as the process: a signal can come at any time until the end.
    std::thread([signals, handler = std::move(handler)] {
        for (;;) {
            int number = 0;
            if (sigwait(&signals, &number) == 0) handler(number);
        }
    }).detach();
    return true;
}

}  // namespace platform
