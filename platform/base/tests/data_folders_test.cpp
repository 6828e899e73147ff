// The user's data folders, paths chosen by outside input, and private file writes.
#include "platform/base/data_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/base/wall_clock.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Looks at the path itself through lstat, so a link is not followed. A failed lookup gives 0xFFFF,
// which no masked mode can equal (the largest is 0777, or 0x1FF), so comparing a missing path with
// a real mode fails.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0xFFFF;
    return info.st_mode & 0777;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DataFolders, AreFoundFromTheEnvironmentAndPrivate) {
    TempDir dir;
    {
        ScopedEnv data("FLARION_DATA_DIR", (dir.path() / "data").string());
        ScopedEnv runtime("FLARION_RUNTIME_DIR", (dir.path() / "run").string());
        auto user = platform::userDataFolder();
        ASSERT_TRUE(user);
        EXPECT_EQ(*user, dir.path() / "data");
        auto common = platform::commonDataFolder();
        ASSERT_TRUE(common);
        EXPECT_EQ(*common, dir.path() / "data" / "common");
        auto temporary = platform::temporaryFolder();
        ASSERT_TRUE(temporary);
        EXPECT_EQ(*temporary, dir.path() / "run" / "tmp");
        // The modes must match exactly, so a folder created with the process's ordinary umask,
        // such as 0755, would not pass.
        EXPECT_EQ(modeOf(*common), 0700u);
        EXPECT_EQ(modeOf(*temporary), 0700u);
    }
    {
        ScopedEnv data("FLARION_DATA_DIR", "");
        // The XDG folder is shared between programs, so flarion is added below it, whereas
        // FLARION_DATA_DIR names the folder itself.
        ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "xdg").string());
        auto user = platform::userDataFolder();
        ASSERT_TRUE(user);
        EXPECT_EQ(*user, dir.path() / "xdg" / "flarion");
    }
    // A folder open to others is refused rather than used.
    ::chmod((dir.path() / "data").c_str(), 0755);
    // The folder exists since the first block, where it was accepted as private; the changed mode
    // alone makes the difference. The variable has to be set again because its earlier setting
    // ended with that block.
    ScopedEnv data("FLARION_DATA_DIR", (dir.path() / "data").string());
    EXPECT_FALSE(platform::userDataFolder());
}

TEST(DataFolders, CreatePrivateFoldersMakesEveryLevelPrivate) {
    TempDir dir;
    const auto deep = dir.path() / "a" / "b" / "c";
    // None of the three folders exists yet, so one call has to make them all. The topmost and the
    // deepest are compared.
    auto made = platform::createPrivateFolders(deep);
    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(dir.path() / "a"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    // The unnamed stream closes at the end of this statement, so a regular file already stands
    // where the next call wants a folder.
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_FALSE(platform::createPrivateFolders(dir.path() / "file"));
}

TEST(DataFolders, ResolveBeneathRefusesEscapes) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "in" / "sub");
    // This link leads from "in" to its own parent, so "out-link/x" would land outside; the next
    // link stays within "in".
    std::filesystem::create_directory_symlink(dir.path(), dir.path() / "in" / "out-link");
    std::filesystem::create_directory_symlink(dir.path() / "in" / "sub",
                                              dir.path() / "in" / "in-link");
    struct Case {
        const char* relative;
        bool ok;
    };
    // The target need not exist, as "new/file" shows. "sub/../../x" goes down one level and up
    // two, which ends beside "in". "sub/.." ends on the base folder itself, and that is refused
    // too.
    const Case cases[] = {
        {"sub/page.html", true}, {"new/file", true},     {"in-link/x", true},    {"./sub", true},
        {"../in/sub", false},    {"sub/../../x", false}, {"/etc/passwd", false}, {"", false},
        {"out-link/x", false},   {"..", false},          {"sub/..", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        auto resolved = platform::resolveBeneath(dir.path() / "in", c.relative);
        EXPECT_EQ(static_cast<bool>(resolved), c.ok);
        if (resolved) {
            // The answer is the joined path as it was written, not a canonical one: "in-link/x"
            // keeps the link's name and "./sub" keeps its dot.
            EXPECT_EQ(*resolved, dir.path() / "in" / c.relative);
        }
    }
}

TEST(DataFolders, PrivateFileWritesReplaceThroughTheUsersLinksAndAppendWithoutLinks) {
    TempDir dir;
    const auto file = dir.path() / "f.xml";
    ASSERT_TRUE(platform::writeFileReplacing(file, "one"));
    ASSERT_TRUE(platform::writeFileReplacing(file, "two"));
    EXPECT_EQ(readAll(file), "two");
    EXPECT_EQ(modeOf(file), 0600u);

    const auto log = dir.path() / "log.txt";
    ASSERT_TRUE(platform::appendToFile(log, "a\n"));
    ASSERT_TRUE(platform::appendToFile(log, "b\n"));
    EXPECT_EQ(readAll(log), "a\nb\n");
    EXPECT_EQ(modeOf(log), 0600u);

    const auto target = dir.path() / "target";
    std::ofstream(target) << "keep";
    std::filesystem::create_symlink(target, dir.path() / "link");
    // The link names an existing file of the same user, and the append is still refused.
    EXPECT_FALSE(platform::appendToFile(dir.path() / "link", "x"));
    // A replacing write takes the rule of every output: the user's own link is followed to the
    // file it names, which is replaced; the link stays.
    ASSERT_TRUE(platform::writeFileReplacing(dir.path() / "link", "new"));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link"));
}

std::int64_t fixedClock() { return 2208988800; /* 2040-01-01 */ }

TEST(WallClock, CanBeReplacedAndRestored) {
    const auto before = platform::wallClockSeconds();
    EXPECT_GT(before, 1700000000);
    // The clock is passed as a plain function pointer, so the replacement cannot carry state of
    // its own.
    platform::setWallClock(&fixedClock);
    EXPECT_EQ(platform::wallClockSeconds(), 2208988800);
    platform::setWallClock(nullptr);
    EXPECT_GE(platform::wallClockSeconds(), before);
}

}  // namespace
