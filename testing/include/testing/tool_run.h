#pragma once
// Runs an outside tool (qpdf, ghostscript, pdftotext ...) the way the tests check output with:
// a shell command line made by the test only (fixed tool names, paths from TempDir), its
// standard output and error together.
#include <filesystem>
#include <string>

namespace testing_support {

struct ToolRun {
    int status;  // the exit status; -1 when the tool could not run or did not exit
    std::string output;
};

ToolRun runTool(const std::string& command);

// `path` as one word of a shell command line: in single quotes, each quote inside it closed,
// escaped and opened again.
std::string shellQuoted(const std::filesystem::path& path);

}  // namespace testing_support
