// regtool: the registry of the configuration folder ($FLARION_CONFIG_DIR) as REGEDIT4 text.
//   regtool import FILE.reg     write the keys and values of the file
//   regtool export KEY [FILE]   the key and everything below it, to FILE or standard output
//   regtool dump KEY            the same, for people: types, protection and links decoded
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string command = argv[1];
    // A store that cannot be opened is a fault of the setup, not of the text or the key: say
    // what it is before anything else.
    if (command == "import" || command == "export" || command == "dump") {
        if (const std::string problem = platform::registry::storeProblem(); !problem.empty())
            return report(problem);
    }
    if (command == "import" && argc == 3) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "regtool: cannot read %s\n", argv[2]);
            return 1;
        }
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const auto done = regfile::importText(text);
        return done ? 0 : report(done.error());
    }
    if ((command == "export" && (argc == 3 || argc == 4)) || (command == "dump" && argc == 3)) {
        const auto text =
            command == "export" ? regfile::exportText(argv[2]) : regfile::dumpText(argv[2]);
        if (!text) return report(text.error());
        if (argc == 4) {
            std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
            out << *text;
            if (!out.flush()) {
                std::fprintf(stderr, "regtool: cannot write %s\n", argv[3]);
                return 1;
            }
            return 0;
        }
        std::fwrite(text->data(), 1, text->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return usage();
}
