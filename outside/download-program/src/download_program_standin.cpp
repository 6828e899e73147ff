// Records its arguments and the parameter file it was given; see README.md.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// Saves its arguments, one per line, and a copy of the file named by the first "-file=" argument
// into the folder the environment names, then exits with the status found there. With no folder
// set it records nothing and returns 0.
int main(int argc, char** argv) {
    const char* record = std::getenv("FLARION_RECORD_DIR");
    if (record == nullptr || *record == '\0') return 0;
    const std::string folder(record);
    {
        std::ofstream out(folder + "/argv.txt", std::ios::binary);
        for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
    }
    for (int i = 1; i < argc; ++i) {
        const std::string argument(argv[i]);
        if (argument.rfind("-file=", 0) != 0) continue;
        std::ifstream in(argument.substr(6), std::ios::binary);
        if (!in) break;
        std::ofstream out(folder + "/file.txt", std::ios::binary);
        out << in.rdbuf();
        break;
    }
    // If the file is absent or does not start with a number, the extraction fails and the status
    // is 0.
    std::ifstream code(folder + "/exit-code");
    int exit_code = 0;
    if (code >> exit_code) return exit_code;
    return 0;
}
