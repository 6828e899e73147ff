// regtool: the registry of the configuration folder ($FLARION_CONFIG_DIR) as REGEDIT4 text.
//   regtool import FILE.reg     write the keys and values of the file (a regular file, 256 MiB at
//   most) regtool export KEY [FILE]   the key and everything below it, to FILE or standard output
//   regtool dump KEY            the same, for people: types, protection and links decoded
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/checked_io.h"
#include "platform/registry/store_control.h"
#include "regfile.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: regtool import FILE.reg\n"
                 "       regtool export KEY [FILE.reg]\n"
                 "       regtool dump KEY\n");
    return 2;
}

int report(const std::string& message) {
    std::fprintf(stderr, "regtool: %s\n", message.c_str());
    return 1;
}

int report(const regfile::Error& error) { return report(error.message); }

// A file to import is read whole, up to this size (many times what a registry export holds).
constexpr std::uint64_t kMaxImportBytes = std::uint64_t{256} << 20;

// A store that cannot be opened is a fault of the setup, not of the text or the key: say what
// it is before anything is written.
bool storeReady() {
    const std::string problem = platform::registry::storeProblem();
    if (problem.empty()) return true;
    report(problem);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    if (command == "import" && argc == 3) {
        const auto text = platform::readInputFile(argv[2], kMaxImportBytes);
        if (!text) return report(text.error());
        if (!storeReady()) return 1;
        const auto done = regfile::importText(*text);
        return done ? 0 : report(done.error());
    }
    if ((command == "export" && (argc == 3 || argc == 4)) || (command == "dump" && argc == 3)) {
        if (!storeReady()) return 1;
        const auto text =
            command == "export" ? regfile::exportText(argv[2]) : regfile::dumpText(argv[2]);
        if (!text) return report(text.error());
        if (argc == 4) {
            const auto written = platform::writeOutputFile(argv[3], *text);
            return written ? 0 : report(written.error());
        }
        std::fwrite(text->data(), 1, text->size(), stdout);
        // A full disk or a closed pipe often shows only at the flush or the close.
        return platform::closeStandardOutput("regtool") ? 0 : 1;
    }
    return usage();
}
