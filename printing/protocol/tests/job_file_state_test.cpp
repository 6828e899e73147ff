// What is said of a job's file after the job did not print names what stands at its path, and
// only that: a file that stays, nothing, or something that is no job file any more.
#include "printing/job_file_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(JobFileState, NamesWhatStandsAtThePath) {
    testing_support::TempDir dir;
    const fs::path file = dir.path() / "kept.job";
    std::ofstream(file) << "job";
    const fs::path folder = dir.path() / "folder.job";
    fs::create_directory(folder);
    const fs::path fifo = dir.path() / "fifo.job";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path dangling = dir.path() / "dangling.job";
    fs::create_symlink(dir.path() / "nothing", dangling);
    const struct {
        fs::path path;
        std::string said;
    } cases[] = {
        {file, "its file stays at " + file.string()},
        {dir.path() / "missing.job",
         "its file " + (dir.path() / "missing.job").string() + " is gone"},
        {dangling, "its file " + dangling.string() + " is gone"},
        {folder, "its file " + folder.string() + " is a directory now"},
        {fifo, "its file " + fifo.string() + " is no regular file now (a FIFO, socket or device)"},
    };
    for (const auto& c : cases) EXPECT_EQ(printing::jobFileState(c.path.string()), c.said);
}

}  // namespace
