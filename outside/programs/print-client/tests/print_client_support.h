#pragma once
// Runs prclient as a separate process in a private profile: its own runtime and configuration
// folders, and the printers of a printer file copied into the test's folder (their output lands
// in "out" beside it).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace print_client_test {

struct Outcome {
    int status = -1;     // exit status
    std::string output;  // standard output and error
};

inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `command` through the shell; the output and exit status.
inline Outcome shell(const std::string& command) {
    Outcome run;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) run.output += chunk;
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline Outcome prclient(const std::vector<std::string>& args) {
    std::string command = quoted(PRCLIENT_PATH);
    for (const auto& arg : args) command += ' ' + quoted(arg);
    return shell(command);
}

class Profile {
public:
    Profile()
        : m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()),
          m_config("FLARION_CONFIG_DIR", (m_dir.path() / "config").string()) {
        for (const char* folder : {"run", "config"}) {
            std::filesystem::create_directories(m_dir.path() / folder);
            std::filesystem::permissions(m_dir.path() / folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
    }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    // The files of `extension` that the printers wrote into their output folder.
    std::vector<std::filesystem::path> outputs(const std::string& extension) const {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() / "out", ec))
            if (entry.path().extension() == extension) found.push_back(entry.path());
        return found;
    }

private:
    testing_support::TempDir m_dir;
    testing_support::ScopedEnv m_runtime;
    testing_support::ScopedEnv m_config;
};

}  // namespace print_client_test
