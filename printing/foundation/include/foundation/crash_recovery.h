#pragma once
// The per-user crash-recovery switch, the optional outside crash-recovery library crashguard, and
// the per-thread set-up of fault handling.
//
// crashguard is bound only from "crashguard.so" in the folder of the running program, never by a
// search: a library of that name on LD_LIBRARY_PATH or in a system folder is not ours to load.
// All nine entries must be there, or nothing is bound.
#include "platform/base/types.h"

class CException;
struct MSG;

namespace foundation {

inline constexpr const char* kCrashRecoveryKey = "Software\\Veltrane\\BLMR";
inline constexpr const char* kCrashRecoveryValue = "Enable";
inline constexpr const char* kCrashGuardFile = "crashguard.so";

// 0 only when the per-user value "Enable" under kCrashRecoveryKey reads as a 32-bit 0; a missing
// key or value, or a failed read, count as 1.
BOOL TzIsCrashRecoveryEnabled();

// Binds crashguard: 1 when bound (at once when it already is), else 0.
BOOL TzLoadCrashRecovery();

// For each thread that wants it. When crash recovery is enabled, hardware faults of the process
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) are logged with their Windows exception codes and end the
// process, and this thread gets an alternate signal stack so that a stack overflow is logged too.
// Then binds crashguard when needed and registers the thread with it: 1 when that was done,
// 0 when crashguard is missing (the fault handling stays in place).
BOOL TzInitThreadExceptionHandling();

// Hands an exception that escaped a window procedure to crashguard. 1 when crashguard's handler
// took it; 0 for a null exception and when crashguard is missing, so that the caller runs the
// class library's own handling and the exception is not lost.
int TzProcessWndProcException(CException* e, const MSG* msg);

}  // namespace foundation
