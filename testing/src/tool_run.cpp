/*
 * Runs shell commands, returning their output and exit status, and quotes paths for use in them.
 */
#include "testing/tool_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testing_support {

ToolRun runTool(const std::string& command) {
    ToolRun result{-1, {}};
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // -1 also stands for a pipe that couldn't be opened; a program the shell can't find gives 127.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string shellQuoted(const std::filesystem::path& path) {
    // Single quotes can't hold a quote, so each one closes the string, adds an escaped quote and
    // reopens it: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (const char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace testing_support
