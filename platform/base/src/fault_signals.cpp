#include "platform/base/fault_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/base/line_stamp.h"
#include "platform/base/seh.h"

namespace platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kAlternateStackBytes = 64 * 1024;

std::atomic<bool> g_installed{false};
std::mutex g_install_lock;

// The alternate stack of one thread; the thread stops using it before it goes.
struct AlternateStack {
    std::unique_ptr<char[]> memory;
    ~AlternateStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
};
thread_local AlternateStack t_alternate_stack;

// Only async-signal-safe work from here on: fixed buffers and write(2).
char* appendText(char* out, char* end, const char* text) {
    while (*text != '\0' && out < end) *out++ = *text++;
    return out;
}

char* appendDecimal(char* out, char* end, std::uintmax_t value) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0 && out < end) *out++ = digits[--count];
    return out;
}

char* appendHex(char* out, char* end, std::uintptr_t value, int min_digits) {
    char digits[2 * sizeof(value)];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 0xF];
        value >>= 4;
    } while (value != 0 && count < static_cast<int>(sizeof digits));
    while (count < min_digits && count < static_cast<int>(sizeof digits)) digits[count++] = '0';
    out = appendText(out, end, "0x");
    while (count > 0 && out < end) *out++ = digits[--count];
    return out;
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        default:
            return "signal";
    }
}

// Whether the signal was sent (kill, sigqueue, tkill: raise too) rather than raised by the
// processor for an instruction of this process. si_addr means nothing then: its place holds the
// sender's process id.
bool sent(const siginfo_t* info) {
    return info != nullptr &&
           (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL);
}

void onFault(int signal, siginfo_t* info, void*) {
    char line[256];
    char* const end = line + sizeof line - 1;
    char* out = line;
    // A log's lines begin with their time, this one too.
    if (const auto stamp = signalSafeLineStamp()) {
        for (const char c : *stamp) *out++ = c;
    }
    if (sent(info)) {
        // Nothing of this process went wrong: somebody ended it, and the line says who, under
        // the program's own name, as its other lines begin.
        out = appendText(out, end, program_invocation_short_name);
        out = appendText(out, end, ": ");
        out = appendText(out, end, signalName(signal));
        out = appendText(out, end, " sent by process ");
        out = appendDecimal(out, end, static_cast<std::uintmax_t>(info->si_pid));
        if (info->si_pid == ::getpid()) out = appendText(out, end, " (itself)");
        out = appendText(out, end, "; ending the process\n");
        [[maybe_unused]] const auto said =
            ::write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
        ::raise(signal);
        return;
    }
    out = appendText(out, end, "flarion: fault ");
    out = appendHex(out, end, windowsFaultCode(signal, info != nullptr ? info->si_code : 0), 8);
    out = appendText(out, end, " (");
    out = appendText(out, end, signalName(signal));
    out = appendText(out, end, ") at address ");
    out = appendHex(out, end,
                    reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr), 1);
    out = appendText(out, end, "; ending the process\n");
    [[maybe_unused]] const auto written =
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
    // The handler was reset to the default on entry (SA_RESETHAND): a signal sent by another
    // process ends us here, a real fault at the latest when its instruction runs again.
    ::raise(signal);
}

}  // namespace

DWORD windowsFaultCode(int signal, int code) {
    switch (signal) {
        case SIGSEGV:
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS:
            return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGILL:
            return code == ILL_PRVOPC || code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                            : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV:
                    return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF:
                    return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV:
                    return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF:
                    return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND:
                    return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES:
                    return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTSUB:
                    return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
                default:
                    return EXCEPTION_FLT_INVALID_OPERATION;
            }
        default:
            return 0;
    }
}

void installFaultHandlers() {
    std::lock_guard guard(g_install_lock);
    if (g_installed.load()) return;
    struct sigaction action {};
    action.sa_sigaction = &onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFaultSignals) ::sigaction(signal, &action, nullptr);
    g_installed.store(true);
}

bool faultHandlersInstalled() {
    // Someone may have put another handler in since: ask the system, not our flag.
    if (!g_installed.load()) return false;
    for (const int signal : kFaultSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) == 0 ||
            current.sa_sigaction != &onFault)
            return false;
    }
    return true;
}

bool threadHasAlternateSignalStack() {
    stack_t current{};
    return ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

bool ensureAlternateSignalStack() {
    if (threadHasAlternateSignalStack()) return true;
    // Left unfilled: zeroing it touched every page of every thread's stack, which only a fault
    // ever uses.
    auto memory = std::make_unique_for_overwrite<char[]>(kAlternateStackBytes);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = kAlternateStackBytes;
    if (::sigaltstack(&stack, nullptr) != 0) return false;
    t_alternate_stack.memory = std::move(memory);
    return true;
}

}  // namespace platform
