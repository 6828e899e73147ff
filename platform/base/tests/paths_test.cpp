/*
 * Checks how private folders are made and vetted, how the environment steers the runtime and
 * config folders, and how a code address leads to its module. The folder tests work on real
 * directories inside a temporary one and read modes and error codes back from the system. A folder
 * passes only as a real directory, owned by the current user and closed to everyone else.
 */
#include "platform/base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/errors.h"
#include "testing/temp_dir.h"

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the setuid, setgid and sticky bits too, so a comparison with 0700 also proves
    // those are clear.
    return info.st_mode & 07777;
}

TEST(PrivateFolder, IsCreatedWithOwnerOnlyAccess) {
    testing_support::TempDir temp;
    // Neither "a" nor "runtime" exists yet, so the call has to create the parent as well.
    const auto folder = temp.path() / "a" / "runtime";
    const auto result = platform::ensurePrivateFolder(folder);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(modeOf(folder), 0700u);
    // A second call accepts the folder it made.
    EXPECT_TRUE(platform::ensurePrivateFolder(folder));
}

TEST(PrivateFolder, RefusesGroupOrOtherAccess) {
    testing_support::TempDir temp;
    for (mode_t mode : {0750, 0705, 0770, 0777, 0701}) {
        SCOPED_TRACE(mode);
        // The name holds the mode in decimal: 0750 gives "f488". Each mode thus gets its own
        // folder.
        const auto folder = temp.path() / ('f' + std::to_string(mode));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // mkdir's mode is cut by the umask; chmod sets the bits exactly.
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        const auto result = platform::ensurePrivateFolder(folder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, ERROR_ACCESS_DENIED);
    }
}

TEST(PrivateFolder, RefusesSymlinkAndFile) {
    testing_support::TempDir temp;
    const auto target = temp.path() / "real";
    ASSERT_TRUE(platform::ensurePrivateFolder(target));
    const auto link = temp.path() / "link";
    // The link's target has just been accepted, so a refusal can only be due to the link itself.
    std::filesystem::create_directory_symlink(target, link);
    EXPECT_FALSE(platform::ensurePrivateFolder(link));
    const auto file = temp.path() / "file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(platform::ensurePrivateFolder(file));
}

TEST(PrivateFolder, RefusesAFolderOwnedByAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
    testing_support::TempDir temp;
    const auto folder = temp.path() / "foreign";
    // Mode 0700 leaves the foreign owner as the only ground for refusal.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    const auto result = platform::ensurePrivateFolder(folder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ERROR_ACCESS_DENIED);
}

TEST(PrivateFolder, EnvironmentOverridesRuntimeAndConfig) {
    testing_support::TempDir temp;
    testing_support::ScopedEnv runtime("FLARION_RUNTIME_DIR", (temp.path() / "run").string());
    testing_support::ScopedEnv config("FLARION_CONFIG_DIR", (temp.path() / "cfg").string());
    const auto run = platform::runtimeFolder();
    const auto cfg = platform::configFolder();
    ASSERT_TRUE(run);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(*run, temp.path() / "run");
    EXPECT_EQ(*cfg, temp.path() / "cfg");
}

TEST(ModuleFolder, FindsTheTestProgram) {
    const auto folder = platform::moduleFolder(reinterpret_cast<const void*>(&modeOf));
    char exe[4096] = {};
    // readlink writes no terminating null; the zeroed array and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(folder, std::filesystem::path(exe).parent_path());
    EXPECT_EQ(platform::modulePath(reinterpret_cast<const void*>(&modeOf)),
              std::filesystem::path(exe));
}

}  // namespace
