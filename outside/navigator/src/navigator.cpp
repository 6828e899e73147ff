// FlarionNavigator.EXE stand-in: records how it was started. Each run appends one JSON line,
// {"argv":[...]} with every argument as given (argv[0] included), to $FLARION_NAVIGATOR_LOG, and
// reports the verb (argv[1]) and its argument (argv[2]) on standard output.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/text.h"

int main(int argc, char** argv) {
    std::string line = "{\"argv\":[";
    for (int i = 0; i < argc; ++i) {
        if (i) line += ",";
        line += platform::jsonString(argv[i]);
    }
    line += "]}\n";
    if (const char* log = std::getenv("FLARION_NAVIGATOR_LOG")) {
        // One write per line, so that lines of runs at the same time never interleave.
        const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return 1;
        const bool written =
            ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        if (!written) return 1;
    }
    std::printf("verb %s\n", argc > 1 ? argv[1] : "");
    return argc > 1 ? 0 : 2;
}
