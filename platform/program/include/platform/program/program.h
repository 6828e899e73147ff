#pragma once
// What every command-line program of the suite shares with its Linux peers: --help prints the
// usage and what the program does on standard output and exits 0, --version prints the suite's
// version (the file version of the program's own version resource) and exits 0, a usage error
// names what is wrong and prints the usage on standard error with status 2, and an allocation
// that fails anywhere in the program ends it with a message and status 1 rather than an abort.
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/base/expected.h"
#include "platform/program/export.h"

namespace platform {

// What a program says of itself.
struct ProgramText {
    const char* name;  // as the user types it: "lsprinters"
    // The forms of its command line, one a line, each starting with the name.
    const char* usage;
    // What --help adds below the usage: what the program does, its options, its exit statuses.
    const char* help;
};

// A program's main: answers --help and --version (found anywhere before a lone "--"), or runs
// `body`. Memory that runs short ends the program with "<name>: out of memory" on standard error
// and status 1: a std::bad_alloc, or the std::system_error of a thread that cannot be made, that
// leaves `body` or ends the program anywhere else (another thread, a function that may not
// throw), and a failure status of `body` after memory ran short on the way (memory_shortage.h),
// which a layer may have turned into an error of its own.
PLATFORM_PROGRAM_EXPORT int runProgram(const ProgramText& program, int argc, char** argv,
                                       int (*body)(int argc, char** argv));

// A usage error: "<name>: <why>" (when `why` is not empty) and the usage, on standard error.
// Answers 2, the status of a usage error.
PLATFORM_PROGRAM_EXPORT int usageError(const ProgramText& program, const std::string& why);

// A command line of named options that each take one value ("--cert FILE --key FILE"): the
// values by option, or why it is not one (an option not `known`, or one without its value).
PLATFORM_PROGRAM_EXPORT Expected<std::map<std::string, std::string>, std::string> optionValues(
    int argc, char** argv, std::initializer_list<std::string_view> known);

// From now on each line that the process writes through the standard error stream begins with
// its local time ("2026-12-17 13:20:05.123 "): the log of a server, to which the runs of a day
// are appended, tells when each line was written. So does the line of a fault (fault_signals.h),
// which its handler writes to the descriptor directly.
PLATFORM_PROGRAM_EXPORT void stampStandardErrorLines();

// Raises the number of descriptors the process may have open (its soft limit) to the most the
// system lets it have (the hard limit), as a server of many clients needs: the session's
// ordinary soft limit is a tenth of that or less. False when it could not (the limit stays).
PLATFORM_PROGRAM_EXPORT bool raiseOpenFileLimit();

// Whether standard error goes to a terminal: progress lines are for a person watching, not for
// a log or a pipe.
PLATFORM_PROGRAM_EXPORT bool standardErrorIsTerminal();

// The suite's version as the version resource of the running program holds it ("14.0.0.0"), or
// why it cannot be told.
PLATFORM_PROGRAM_EXPORT Expected<std::string, std::string> programVersion();

}  // namespace platform
