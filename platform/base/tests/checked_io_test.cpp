// Files the programs read and write: only regular files are read or replaced, and a link is
// followed to the file it names.
#include "platform/base/checked_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/replacing_file.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using testing_support::readWholeFile;

// A character device of the test's own, with the numbers of the system's "full" device (every
// write fails with ENOSPC); nothing when the test may not make device nodes.
bool makeFullDevice(const fs::path& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

TEST(ReplacingFile, NeverTakesThePlaceOfAnythingButARegularFile) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder";
    fs::create_directory(folder);
    std::vector<fs::path> targets = {fifo, folder};
    const auto device = dir.path() / "full";
    if (makeFullDevice(device)) targets.push_back(device);
    for (const auto link : {platform::LinkAtTarget::Replace, platform::LinkAtTarget::Follow}) {
        for (const auto& target : targets) {
            SCOPED_TRACE(target.string());
            const auto type = fs::status(target).type();
            const auto file = platform::ReplacingFile::create(target, 0644, false, link);
            ASSERT_FALSE(file);
            EXPECT_EQ(file.error(), ERROR_ACCESS_DENIED);
            EXPECT_EQ(fs::status(target).type(), type);
        }
    }
    // Nothing was left beside them either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(targets.size()));
}

TEST(ReplacingFile, AFollowedLinkKeepsPointingAtTheReplacedFile) {
    testing_support::TempDir dir;
    fs::create_directory(dir.path() / "real");
    const auto file = dir.path() / "real" / "out.txt";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
    // Two links deep: the chain is resolved to the file itself.
    fs::create_symlink(file, dir.path() / "first");
    fs::create_symlink(dir.path() / "first", dir.path() / "link");

    auto replacing = platform::ReplacingFile::create(dir.path() / "link", 0600, true,
                                                     platform::LinkAtTarget::Follow);
    ASSERT_TRUE(replacing);
    ASSERT_TRUE(replacing->write("new"));
    ASSERT_TRUE(replacing->commit());
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "first"));
    EXPECT_EQ(readWholeFile(file), "new");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    // The temporary file was made beside the real file, and is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()),
              1);

    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    const auto dangling = platform::ReplacingFile::create(dir.path() / "dangling", 0600, false,
                                                          platform::LinkAtTarget::Follow);
    ASSERT_FALSE(dangling);
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

TEST(ReplacingFile, ACommitRefusesADeviceThatTookTheTargetsPlace) {
    testing_support::TempDir dir;
    const auto target = dir.path() / "out";
    auto replacing = platform::ReplacingFile::create(target, 0600, false);
    ASSERT_TRUE(replacing);
    ASSERT_TRUE(replacing->write("bytes"));
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    EXPECT_FALSE(replacing->commit());
    EXPECT_TRUE(fs::is_fifo(target));
}

TEST(CheckedFiles, InputsAreRegularFilesWithinTheirCap) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto small = dir.path() / "small";
    std::ofstream(small, std::ios::binary) << std::string("a\0b", 3);
    fs::create_symlink(small, dir.path() / "link");
    struct Case {
        fs::path path;
        std::uint64_t cap;
        const char* want;  // the bytes, or the end of the message
    };
    const Case cases[] = {
        {small, 3, "a\0b"},
        {dir.path() / "link", 3, "a\0b"},
        {small, 2, ": 3 bytes, above the limit of 2 bytes"},
        {dir.path(), 100, ": is a directory, not a regular file"},
        {fifo, 100, ": is a FIFO, not a regular file"},  // never blocks for a writer
        {"/dev/zero", 100, ": is a device, not a regular file"},
        {dir.path() / "missing", 100, ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto got = platform::readInputFile(c.path, c.cap);
        if (got) {
            EXPECT_EQ(*got, std::string(c.want, 3));
        } else {
            EXPECT_EQ(got.error(), c.path.string() + c.want);
        }
    }
}

TEST(CheckedFiles, OutputsSayWhyTheyCannotBeWritten) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir.path() / "to-fifo");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    struct Case {
        fs::path path;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir.path(), dir.path().string() + ": is a directory, not a regular file"},
        {fifo, fifo.string() + ": is a FIFO, not a regular file"},
        {dir.path() / "to-fifo",
         (dir.path() / "to-fifo").string() + ": is a FIFO, not a regular file"},
        {dir.path() / "dangling", (dir.path() / "dangling").string() + ": the link names no file"},
        {dir.path() / "no" / "file",
         "cannot create " + (dir.path() / "no" / "file").string() + ": its folder does not exist"},
    };
    const auto device = dir.path() / "full";
    if (makeFullDevice(device)) {
        cases.push_back({device, device.string() + ": is a device, not a regular file"});
        fs::create_symlink(device, dir.path() / "to-full");
        cases.push_back({dir.path() / "to-full",
                         (dir.path() / "to-full").string() + ": is a device, not a regular file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto type = fs::symlink_status(c.path).type();
        const auto written = platform::writeOutputFile(c.path, "bytes");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.message);
        EXPECT_EQ(fs::symlink_status(c.path).type(), type);
    }
    if (fs::exists(device)) {
        EXPECT_TRUE(fs::is_character_file(device));
    }

    const auto made = dir.path() / "made";
    ASSERT_TRUE(platform::writeOutputFile(made, "bytes"));
    EXPECT_EQ(readWholeFile(made), "bytes");
    EXPECT_EQ(fs::status(made).permissions(), fs::perms(0644));
}

}  // namespace
