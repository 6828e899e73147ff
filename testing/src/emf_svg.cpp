/*
 * Converts an EMF picture to SVG text with the programs emf2svg-conv and xmllint, answering
 * nothing unless both exit with 0. The bytes go into a temporary folder, the programs work on the
 * files there, and the SVG is read back.
 */
#include "testing/emf_svg.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "testing/temp_dir.h"

extern char** environ;

namespace testing_support {
namespace {

// Runs a program found on PATH with its output discarded; true when it exits with 0.
bool run(std::vector<std::string> arguments) {
    // The pointers aim into `arguments`, taken by value so its strings are writable; a null ends
    // the list, as posix_spawnp requires.
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::string> emfAsSvg(std::span<const std::uint8_t> emf) {
    TempDir folder;
    const auto input = folder.path() / "picture.emf";
    const auto output = folder.path() / "picture.svg";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // converter opens it.
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(emf.data()), static_cast<std::streamsize>(emf.size()));
    if (!run({"emf2svg-conv", "-i", input.string(), "-o", output.string()}) ||
        !run({"xmllint", "--noout", output.string()}))
        return std::nullopt;
    std::ostringstream svg;
    svg << std::ifstream(output).rdbuf();
    return svg.str();
}

}  // namespace testing_support
