// regtool: the registry of the configuration folder ($FLARION_CONFIG_DIR) as REGEDIT4 text.
//   regtool import FILE.reg     write the keys and values of the file (a regular file, 256 MiB at
//                               most; REGEDIT4, or the Unicode form in UTF-16 or UTF-8)
//   regtool export KEY [FILE]   the key and everything below it, to FILE or standard output
//   regtool dump KEY            the same, for people: types, protection and links decoded
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/checked_io.h"
#include "platform/program/program.h"
#include "platform/registry/store_control.h"
#include "regfile.h"

namespace {

constexpr platform::ProgramText kProgram{
    "regtool",
    "regtool import FILE.reg\n"
    "regtool export KEY [FILE.reg]\n"
    "regtool dump KEY\n",
    "Reads and writes the registry of the suite: registry.db in the configuration folder\n"
    "($FLARION_CONFIG_DIR, else $XDG_CONFIG_HOME/flarion, else ~/.config/flarion).\n"
    "\n"
    "  import FILE.reg   writes the keys and values of a registry text file, all or nothing:\n"
    "                    REGEDIT4, or \"Windows Registry Editor Version 5.00\" text in UTF-16\n"
    "                    with a byte-order mark or in UTF-8\n"
    "  export KEY [FILE] the key and everything below it as REGEDIT4 text, to FILE or the\n"
    "                    standard output; import reads it back unchanged\n"
    "  dump KEY          the same for people: types, protected values and links decoded\n"
    "\n"
    "KEY is a root name and a path: HKEY_CURRENT_USER\\Software\\Veltrane, or HKCU\\Software\\...\n"
    "(HKCR, HKCU, HKLM, HKU and HKCC stand for the roots).\n"
    "\n"
    "Exit status: 0 done; 1 the file, the key or the store failed (the reason on standard\n"
    "error); 2 usage error.\n"};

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

int run(int argc, char** argv) {
    if (argc < 2) return platform::usageError(kProgram, "no command");
    const std::string command = argv[1];
    if (command != "import" && command != "export" && command != "dump")
        return platform::usageError(kProgram, "unknown command " + command);
    const int most = command == "export" ? 4 : 3;
    if (argc < 3)
        return platform::usageError(
            kProgram, command + (command == "import" ? " needs a file" : " needs a key"));
    if (argc > most) return platform::usageError(kProgram, "too many arguments for " + command);
    if (command == "import") {
        const auto text = platform::readInputFile(argv[2], kMaxImportBytes);
        if (!text) return report(text.error());
        if (!storeReady()) return 1;
        const auto done = regfile::importText(*text);
        return done ? 0 : report(std::string(argv[2]) + ": " + done.error().message);
    }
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

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, run); }
