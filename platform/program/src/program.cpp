#include "platform/program/program.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/checked_io.h"
#include "platform/base/library.h"
#include "platform/base/line_stamp.h"
#include "platform/base/memory_shortage.h"
#include "platform/resources/version.h"

namespace platform {
namespace {

// The running program's name for the out-of-memory message of the terminate handler, which
// takes no arguments; set once, before the program's own work starts.
const char* g_program_name = "program";
std::terminate_handler g_previous_terminate = nullptr;

// Writes without allocating: the heap may be what failed.
void writeError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The stamped standard error's writer. The stream's own lock is held while it runs, so that the
// state of the line begun is never shared between two writers.
bool g_at_line_start = true;
ssize_t writeStamped(void*, const char* data, std::size_t size) {
    std::string out;
    for (std::string_view rest(data, size); !rest.empty();) {
        if (g_at_line_start) {
            const LineStamp stamp = lineStamp();
            out.append(stamp.data(), stamp.size());
        }
        const std::size_t end = rest.find('\n');
        const std::size_t taken = end == std::string_view::npos ? rest.size() : end + 1;
        out.append(rest.substr(0, taken));
        g_at_line_start = end != std::string_view::npos;
        rest.remove_prefix(taken);
    }
    writeError(out);
    return static_cast<ssize_t>(size);
}

void reportOutOfMemory() {
    writeError(g_program_name);
    writeError(": out of memory\n");
}

// A thread that cannot be made is memory that ran short too: its stack could not be mapped (the
// C library says EAGAIN for that, as for a full thread table).
bool isThreadShortage(const std::system_error& error) {
    return error.code() == std::errc::not_enough_memory ||
           error.code() == std::errc::resource_unavailable_try_again;
}

bool isAllocationFailure(const std::exception_ptr& failure) {
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (const std::system_error& error) {
        return isThreadShortage(error);
    } catch (...) {
        return false;
    }
}

// What operator new calls before it gives up: the shortage is noted, whatever catches the
// bad_alloc and whatever result it is turned into on the way to the program.
void onAllocationFailure() {
    noteMemoryShortage();
    throw std::bad_alloc();
}

// A failed allocation or thread that no one catches (on another thread, or through a function
// that may not throw) ends the program here instead of in an abort. Anything else goes to the
// handler before.
[[noreturn]] void onTerminate() {
    if (isAllocationFailure(std::current_exception())) {
        reportOutOfMemory();
        // Nothing more may be asked of a heap that failed: no destructors, no flushes.
        std::_Exit(1);
    }
    if (g_previous_terminate != nullptr) g_previous_terminate();
    std::abort();
}

void printUsage(std::FILE* to, const ProgramText& program) {
    std::string_view lines = program.usage;
    const char* lead = "usage: ";
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        const std::string_view line = lines.substr(0, end);
        std::fprintf(to, "%s%.*s\n", lead, static_cast<int>(line.size()), line.data());
        lead = "       ";
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    }
    std::fprintf(to, "%s%s --help | --version\n", lead, program.name);
}

int printHelp(const ProgramText& program) {
    printUsage(stdout, program);
    if (program.help != nullptr && *program.help != '\0') std::printf("\n%s", program.help);
    return finishStandardOutput(program.name, 0);
}

int printVersion(const ProgramText& program) {
    const auto version = programVersion();
    if (!version) {
        std::fprintf(stderr, "%s: %s\n", program.name, version.error().c_str());
        return 1;
    }
    std::printf("%s (Flarion companion suite) %s\n", program.name, version->c_str());
    return finishStandardOutput(program.name, 0);
}

// The first of --help and --version before a lone "--", or null.
const char* askedAbout(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return nullptr;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0)
            return argv[i];
    }
    return nullptr;
}

}  // namespace

Expected<std::string, std::string> programVersion() {
    const auto program = executablePath();
    const auto resource = readVersionResource(program);
    if (!resource)
        return Unexpected{program.string() + " carries no version resource (error " +
                          std::to_string(resource.error()) + ")"};
    for (const auto& [table, values] : resource->strings) {
        if (const auto it = values.find("FileVersion"); it != values.end()) return it->second;
    }
    return Unexpected{program.string() + ": its version resource names no file version"};
}

Expected<std::map<std::string, std::string>, std::string> optionValues(
    int argc, char** argv, std::initializer_list<std::string_view> known) {
    std::map<std::string, std::string> values;
    for (int i = 1; i < argc; i += 2) {
        const std::string_view option = argv[i];
        if (std::find(known.begin(), known.end(), option) == known.end())
            return Unexpected{"unknown option " + std::string(option)};
        if (i + 1 >= argc) return Unexpected{std::string(option) + " needs a value"};
        values[std::string(option)] = argv[i + 1];
    }
    return values;
}

void stampStandardErrorLines() {
    std::fflush(stderr);
    // From here a fault's line, which the fault handler writes past this stream, is stamped too.
    static_cast<void>(lineStamp());
    FILE* stamped = ::fopencookie(nullptr, "w", {nullptr, writeStamped, nullptr, nullptr});
    if (stamped == nullptr) return;
    // Unbuffered, as standard error is: each message goes out whole when it is written.
    std::setvbuf(stamped, nullptr, _IONBF, 0);
    stderr = stamped;
}

bool raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur == limit.rlim_max) return true;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

int usageError(const ProgramText& program, const std::string& why) {
    if (!why.empty()) std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
    printUsage(stderr, program);
    return 2;
}

int runProgram(const ProgramText& program, int argc, char** argv, int (*body)(int, char**)) {
    g_program_name = program.name;
    g_previous_terminate = std::set_terminate(onTerminate);
    std::set_new_handler(onAllocationFailure);
    try {
        if (const char* asked = askedAbout(argc, argv)) {
            return std::strcmp(asked, "--help") == 0 ? printHelp(program) : printVersion(program);
        }
        const int status = body(argc, argv);
        // A layer may have turned the shortage into an error of its own (a failed start, a
        // dialog that cannot be opened): the failure is told in the words every program uses.
        if (status != 0 && memoryRanShort()) {
            reportOutOfMemory();
            return 1;
        }
        return status;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory();
        return 1;
    } catch (const std::system_error& error) {
        if (!isThreadShortage(error)) throw;
        reportOutOfMemory();
        return 1;
    }
}

}  // namespace platform
