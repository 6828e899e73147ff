/*
 * Checks the creation of uniquely named files and the overwriting of a named one. Both must leave
 * the file readable and writable by its owner alone, whatever its mode was before.
 */
#include "platform/base/scratch_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    // A file that cannot be examined gives 0, which matches no mode expected here.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(ScratchFile, UniqueFilesArePrivateAndDistinct) {
    testing_support::TempDir dir;
    const auto first = platform::createUniqueFile(dir.path(), "srv");
    const auto second = platform::createUniqueFile(dir.path(), "srv");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), dir.path());
    EXPECT_EQ(first.filename().string().rfind("srv", 0), 0u);
    // Three characters of prefix and six that make the name unique.
    EXPECT_EQ(first.filename().string().size(), 9u);
    EXPECT_EQ(modeOf(first), 0600u);
    EXPECT_TRUE(platform::createUniqueFile(dir.path() / "missing", "srv").empty());
}

TEST(ScratchFile, OverwriteCutsToLengthMakesPrivateAndRefusesALink) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "dump.xml";
    ASSERT_TRUE(platform::overwriteFile(file, "a longer first text"));
    EXPECT_EQ(modeOf(file), 0600u);
    // Opens the file to others so that the next overwrite has to tighten an existing mode, and cut
    // 19 bytes down to 5.
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    ASSERT_TRUE(platform::overwriteFile(file, "short"));
    EXPECT_EQ(readAll(file), "short");
    EXPECT_EQ(modeOf(file), 0600u);

    const auto link = dir.path() / "link.xml";
    std::filesystem::create_symlink(file, link);
    EXPECT_FALSE(platform::overwriteFile(link, "new"));
    // The refused write must not have reached the link's target.
    EXPECT_EQ(readAll(file), "short");
}

}  // namespace
