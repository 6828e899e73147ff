#include "platform/base/fault_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "platform/base/seh.h"

namespace {

TEST(FaultSignals, MapToTheWindowsCodes) {
    struct Case {
        int signal;
        int code;
        DWORD want;
    };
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

TEST(FaultSignalsDeathTest, AreLoggedAndEndTheProcessWithTheSignal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::installFaultHandlers();
            ::raise(SIGILL);
        },
        testing::KilledBySignal(SIGILL), "fault 0xC000001D \\(SIGILL\\)");
    EXPECT_EXIT(
        {
            platform::installFaultHandlers();
            ::raise(SIGBUS);
        },
        testing::KilledBySignal(SIGBUS), "fault 0xC0000006 \\(SIGBUS\\)");
}

TEST(FaultSignals, EveryThreadGetsItsOwnAlternateStack) {
    bool worker_has = false;
    std::thread worker([&] {
        worker_has =
            platform::ensureAlternateSignalStack() && platform::threadHasAlternateSignalStack();
    });
    worker.join();
    EXPECT_TRUE(worker_has);
}

}  // namespace
