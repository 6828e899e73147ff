// The command-line tool as its users run it: what it prints and its exit status for ordinary
// files, for files it must refuse without reading, and for output that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/text.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using testing_support::shellQuoted;

struct ToolRun {
    int exit_status = -1;
    std::string out;
    std::string err;
};

// Runs the tool with `arguments` (quoted for the shell), its standard output going to `output`
// when one is given; a tool that blocks is stopped after a minute and fails the case.
ToolRun runTool(const std::filesystem::path& folder, const std::string& arguments,
                const std::string& output) {
    const auto out = folder / "stdout";
    const auto err = folder / "stderr";
    const std::string command = "timeout 60 " + std::string(PDFPROBE_TOOL) + " " + arguments +
                                " > " + (output.empty() ? shellQuoted(out) : output) + " 2> " +
                                shellQuoted(err);
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (output.empty()) run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

TEST(PdfprobeTool, AnswersRefusesAndFailsOnOutputItCannotWrite) {
    testing_support::TempDir dir;
    const auto work = dir.path() / "work";
    std::filesystem::create_directory(work);
    const std::string fixture =
        shellQuoted(std::filesystem::path(PDFPROBE_FIXTURES) / "source.pdf");
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto huge = dir.path() / "huge.pdf";
    std::ofstream(huge).close();
    std::filesystem::resize_file(huge, std::uintmax_t{3} << 30);  // a hole: no disk is used

    struct Case {
        const char* name;
        std::string arguments;
        std::string output;  // empty: captured
        int exit_status;
        std::string out_start;
        std::string err_part;
    };
    const Case cases[] = {
        {"a document", fixture, "", 0, "status: 0 (read)\ntitle: Probe fixture\n", ""},
        {"as JSON", "--json " + fixture, "", 0,
         "{\"file\": " + platform::jsonString(std::string(PDFPROBE_FIXTURES) + "/source.pdf") +
             ", \"status\": 0, \"meaning\": \"read\", \"title\": \"Probe fixture\"",
         ""},
        {"a password check", "--check-password any " + fixture, "", 0, "status: 0 (read)\n", ""},
        // Anything but a regular file is refused before it is read, and the reason is told.
        {"a folder", shellQuoted(work), "", 1,
         "status: 4 (the file cannot be opened for reading)\n", "is a directory"},
        {"a FIFO without a writer", shellQuoted(fifo), "", 1, "status: 4 (", "is a FIFO"},
        {"a device", "/dev/zero", "", 1, "status: 4 (", "/dev/zero: is a device"},
        {"a 3 GiB file read whole", "--whole-file " + shellQuoted(huge), "", 1,
         "status: 3 (out of memory, or a file above 1 GiB read whole)\n", ""},
        {"a missing file", shellQuoted(dir.path() / "missing.pdf"), "", 1, "status: 4 (",
         "missing.pdf: No such file or directory"},
        // With several files each record names its file.
        {"two files", fixture + " " + shellQuoted(dir.path() / "missing.pdf"), "", 1,
         "file: " + std::string(PDFPROBE_FIXTURES) + "/source.pdf\nstatus: 0 (read)\n", ""},
        {"no file", "", "", 2, "", "pdfprobe: no file\nusage: pdfprobe"},
        // An answer that cannot be written is a failure, not a success.
        {"to a full device", fixture, "/dev/full", 3, "",
         "pdfprobe: cannot write the standard output"},
        {"JSON to a full device", "--json " + fixture, "/dev/full", 3, "", "cannot write"},
        {"a check to a full device", "--check-password any " + fixture, "/dev/full", 3, "",
         "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool(work, c.arguments, c.output);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
        EXPECT_EQ(run.out.substr(0, c.out_start.size()), c.out_start);
        EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
    }
}

}  // namespace
