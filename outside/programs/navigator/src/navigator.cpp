// FlarionNavigator.EXE stand-in: records how it was started. Each run appends one JSON line,
// {"argv":[...]} with every argument as given (argv[0] included), to $FLARION_NAVIGATOR_LOG, and
// reports the verb (argv[1]) and its argument (argv[2]) on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/program/program.h"

namespace {

constexpr platform::ProgramText kProgram{
    "FlarionNavigator.EXE", "FlarionNavigator.EXE /VERB [ARGUMENT]\n",
    "Stands in for the edition's navigator program, which the launch pad starts with one of its\n"
    "verbs (/OpenDocument, /NewNote, /OpenMRUItem FILE, /SnapShotToNewNote, /ViewDocument\n"
    "FILE). It only records how it\n"
    "was started: one JSON line {\"argv\": [...]} appended to $FLARION_NAVIGATOR_LOG, and\n"
    "\"verb VERB\" on standard output.\n"
    "\n"
    "Exit status: 0 recorded; 1 the log cannot be written; 2 no verb.\n"};

int record(int argc, char** argv) {
    std::string line = "{\"argv\":[";
    for (int i = 0; i < argc; ++i) {
        if (i) line += ",";
        line += platform::jsonString(argv[i]);
    }
    line += "]}\n";
    if (const char* log = std::getenv("FLARION_NAVIGATOR_LOG")) {
        // One write per line, so that lines of runs at the same time never interleave.
        const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        const bool written =
            fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!written) {
            std::fprintf(stderr, "%s: cannot write its log %s: %s\n", kProgram.name, log,
                         std::strerror(error));
            return 1;
        }
    }
    if (argc < 2) return platform::usageError(kProgram, "no verb");
    std::printf("verb %s\n", argv[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, record); }
