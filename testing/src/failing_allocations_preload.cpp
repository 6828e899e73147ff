// Makes an allocation of a whole program fail, from outside it: preloaded (LD_PRELOAD) into a
// program of the build, this library replaces its global operator new (failing_allocations.cpp)
// and arms it from the environment before the program's main runs. FLARION_FAIL_ALLOCATION=N
// lets the next N allocations of the main thread succeed and fails the one after; when it fails,
// the file FLARION_FAIL_ALLOCATION_MARK is made, so that a test knows the run got that far.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "failing_allocations.h"

namespace {

const char* g_mark = nullptr;

void markFailure() {
    if (g_mark == nullptr) return;
    const int fd = ::open(g_mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

[[gnu::constructor]] void armFromEnvironment() {
    const char* count = std::getenv("FLARION_FAIL_ALLOCATION");
    if (count == nullptr) return;
    g_mark = std::getenv("FLARION_FAIL_ALLOCATION_MARK");
    testing_support::onAllocationFailure(markFailure);
    testing_support::failAllocationAfter(std::atol(count));
}

}  // namespace
