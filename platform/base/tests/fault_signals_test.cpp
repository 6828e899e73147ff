/*
 * Checks how fault signals become Windows exception codes and what a process writes to standard
 * error before such a signal ends it. The mapping is an ordinary function and is called directly,
 * while the handlers are installed only in child processes, because a signal they handle ends the
 * process. A fault raised by the processor is reported with its code and address, a signal that
 * was sent with its sender's process id. The last test covers the alternate stack, which each
 * thread must set up for itself.
 */
#include "platform/base/fault_signals.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/base/seh.h"

namespace {

TEST(FaultSignals, MapToTheWindowsCodes) {
    struct Case {
        int signal;
        int code;
        DWORD want;
    };
    // The signal alone does not decide the result: SIGBUS means misalignment with BUS_ADRALN and a
    // failed page-in with BUS_ADRERR. SIGTRAP has no entry in the mapping and gives 0.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, EXCEPTION_ACCESS_VIOLATION},
        {SIGSEGV, SEGV_ACCERR, EXCEPTION_ACCESS_VIOLATION},
        {SIGBUS, BUS_ADRALN, EXCEPTION_DATATYPE_MISALIGNMENT},
        {SIGBUS, BUS_ADRERR, EXCEPTION_IN_PAGE_ERROR},
        {SIGFPE, FPE_INTDIV, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_INTOVF, EXCEPTION_INT_OVERFLOW},
        {SIGFPE, FPE_FLTDIV, EXCEPTION_FLT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_FLTINV, EXCEPTION_FLT_INVALID_OPERATION},
        {SIGILL, ILL_ILLOPC, EXCEPTION_ILLEGAL_INSTRUCTION},
        {SIGILL, ILL_PRVOPC, EXCEPTION_PRIV_INSTRUCTION},
        {SIGTRAP, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "signal " << c.signal << " code " << c.code);
        EXPECT_EQ(platform::windowsFaultCode(c.signal, c.code), c.want);
    }
}

// Reads a page of a file mapped past its end: the processor's SIGBUS.
int readPastAMappedFilesEnd() {
    // The new memory file has length zero, so even its first page lies past the end. Mapping it
    // succeeds and only the read faults; volatile keeps the compiler from dropping that read.
    const int fd = ::memfd_create("empty", 0);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    return page[0];
}

TEST(FaultSignalsDeathTest, AreLoggedAndEndTheProcessWithTheSignal) {
    // In this style the child runs the test program afresh instead of going on from a bare fork,
    // so threads of the parent do not matter.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handlers are installed inside the statement, so they exist in the child and the test
    // program keeps its own.
    EXPECT_EXIT(
        {
            platform::installFaultHandlers();
            __builtin_trap();
        },
        testing::KilledBySignal(SIGILL), "flarion: fault 0xC000001D \\(SIGILL\\) at address 0x");
    EXPECT_EXIT(
        {
            platform::installFaultHandlers();
            readPastAMappedFilesEnd();
        },
        testing::KilledBySignal(SIGBUS), "flarion: fault 0xC0000006 \\(SIGBUS\\) at address 0x");
    // raise() sends the signal too: nothing faulted.
    EXPECT_EXIT(
        {
            platform::installFaultHandlers();
            ::raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), ": SIGSEGV sent by process [0-9]+ \\(itself\\); ending");
}

// A fault signal that another process sends is no fault of this one: the line says which signal,
// from which process, under the program's own name, with no fault code or address (the place of
// the address holds the sender's process id), and the process still ends with the signal.
TEST(FaultSignals, ASignalSentByAnotherProcessIsSaidAsSent) {
    struct Case {
        int signal;
        bool queued;  // sigqueue, not kill
    };
    // Signals from kill and from sigqueue carry different codes (SI_USER and SI_QUEUE), and both
    // have to be recognised as sent.
    for (const Case c :
         {Case{SIGSEGV, false}, Case{SIGBUS, true}, Case{SIGFPE, false}, Case{SIGILL, true}}) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.queued ? ", queued" : ""));
        // The first pipe tells the parent that the handlers are in place, the second carries the
        // child's standard error.
        int ready[2];
        int said[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(said), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(said[1], STDERR_FILENO);
            platform::installFaultHandlers();
            // This byte must follow the installation: a signal arriving earlier would end the
            // child by default action, without a line.
            [[maybe_unused]] const auto written = ::write(ready[1], "r", 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        ::close(said[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        if (c.queued) {
            ASSERT_EQ(::sigqueue(child, c.signal, sigval{}), 0);
        } else {
            ASSERT_EQ(::kill(child, c.signal), 0);
        }
        std::string words;
        char buffer[256];
        // Reading ends when the last write end closes. The parent has closed its own copy, and the
        // child's copies go when it dies; an open one left here would block this loop for good.
        for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
            words.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        ::close(said[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        // The abbreviation comes without its prefix, "SEGV" for SIGSEGV. The whole output is
        // compared, so an added fault code or address would fail.
        const std::string name = sigabbrev_np(c.signal);
        EXPECT_EQ(words, std::string(program_invocation_short_name) + ": SIG" + name +
                             " sent by process " + std::to_string(::getpid()) +
                             "; ending the process\n");
    }
}

TEST(FaultSignals, EveryThreadGetsItsOwnAlternateStack) {
    bool worker_has = false;
    std::thread worker([&] {
        worker_has =
            platform::ensureAlternateSignalStack() && platform::threadHasAlternateSignalStack();
    });
    // The join makes the worker's write to the flag visible before it is read.
    worker.join();
    EXPECT_TRUE(worker_has);
}

}  // namespace
