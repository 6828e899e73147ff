// Waiting for a started program in short steps, so that a time-out needs no signal or thread.
#include <sys/wait.h>
#include <time.h>

#include <cerrno>

#include "platform/base/errors.h"
#include "platform/kernel/process.h"

namespace platform {

Expected<int, DWORD> waitForProgram(int pid, int timeout_ms) {
    if (pid <= 0) return Unexpected<DWORD>{ERROR_INVALID_HANDLE};
    constexpr int kStepMs = 5;
    for (int waited = 0;; waited += kStepMs) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return Unexpected<DWORD>{ERROR_INVALID_HANDLE};
        if (done == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            continue;  // stopped or continued: still running
        }
        if (timeout_ms >= 0 && waited >= timeout_ms) return Unexpected<DWORD>{ERROR_TIMEOUT};
        const timespec step{0, kStepMs * 1000000L};
        ::nanosleep(&step, nullptr);
    }
}

}  // namespace platform
