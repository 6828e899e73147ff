#pragma once
// Hardware faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) reported under their Windows exception codes.
//
// On Windows such a fault can be turned into a thrown exception and the program goes on. Here it
// cannot: a signal handler may not throw, and a thread that faulted may hold locks or have left
// memory half written. So the handlers only write one line naming the fault (its Windows code,
// the signal and the address) to standard error and then end the process with the signal's
// default action, as if no handler had been there. In a process that stamps its lines with their
// local time (line_stamp.h) the fault's line begins with its time too.
//
// A fault signal that a process sent (kill, sigqueue, tkill) is no fault: its line says, under
// the program's own name, which signal was sent and by which process ("spoolhost: SIGSEGV sent
// by process 3281; ending the process"), and the process ends with it all the same.
#include "platform/base/export.h"
#include "platform/base/types.h"

namespace platform {

// The Windows exception code of a fault signal with its si_code; 0 for another signal.
PLATFORM_BASE_EXPORT DWORD windowsFaultCode(int signal, int code);

// Installs the handlers for the whole process; later calls do nothing.
PLATFORM_BASE_EXPORT void installFaultHandlers();
PLATFORM_BASE_EXPORT bool faultHandlersInstalled();

// Gives the calling thread an alternate signal stack, freed when the thread ends, so that a
// fault from an overflowing stack is still reported. A thread that has one keeps it.
PLATFORM_BASE_EXPORT bool ensureAlternateSignalStack();
PLATFORM_BASE_EXPORT bool threadHasAlternateSignalStack();

}  // namespace platform
