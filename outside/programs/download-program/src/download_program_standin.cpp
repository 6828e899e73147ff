// Records its arguments and the parameter file it was given; see README.md.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/program/program.h"

namespace {

constexpr platform::ProgramText kProgram{
    "JOV.exe", "JOV.exe -file=\"PARAMETER FILE\" -launch=N [ARGUMENT...]\n",
    "Stands in for the outside download and install program that the messaging library starts\n"
    "for a download job. With $FLARION_RECORD_DIR set it records its arguments (argv.txt, one a\n"
    "line) and a copy of the parameter file named by -file= (file.txt) there, and exits with the\n"
    "number in the folder's file exit-code (0 without one); without it, it does nothing.\n"
    "Arguments it does not know are its own and are kept as given.\n"
    "\n"
    "Exit status: the number in exit-code, else 0; 1 when it cannot record.\n"};

// Records the arguments first, then the parameter file, and takes the exit status from the folder
// last. An unset or empty variable ends it at once with 0.
int record(int argc, char** argv) {
    const char* record = std::getenv("FLARION_RECORD_DIR");
    if (record == nullptr || *record == '\0') return 0;
    const std::string folder(record);
    {
        std::ofstream out(folder + "/argv.txt", std::ios::binary);
        // Starts at 0, so the first line of argv.txt is the name the program was started by.
        for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
        // A run that recorded nothing must not look like one that did.
        if (!out.flush()) {
            std::fprintf(stderr, "JOV.exe: cannot record into %s/argv.txt\n", folder.c_str());
            return 1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        // Searching backwards from position 0 matches at the start alone, which makes this a
        // prefix test. The 6 below is the length of "-file=": "-file=a.txt" gives "a.txt".
        if (argument.rfind("-file=", 0) != 0) continue;
        std::ifstream in(argument.substr(6), std::ios::binary);
        if (!in) break;
        std::ofstream out(folder + "/file.txt", std::ios::binary);
        out << in.rdbuf();
        // The first -file= settles it; later ones are listed in argv.txt but not copied.
        break;
    }
    std::ifstream code(folder + "/exit-code");
    int exit_code = 0;
    // A missing file, or one that doesn't start with a number, fails the extraction and leads to
    // 0.
    if (code >> exit_code) return exit_code;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return platform::runProgram(kProgram, argc, argv, record); }
