/*
 * Exercises seal() and open() against a real key file in a temporary data folder, which the
 * fixture selects through an environment variable. The tests cover the round trip, damaged blobs,
 * the modes of key and folder, and keys that must be refused.
 */
#include "platform/protect/protect.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing/temp_dir.h"

namespace {

using platform::protect::open;
using platform::protect::seal;
using testing_support::ScopedEnv;
using testing_support::TempDir;

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOf(const platform::protect::SecretBytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class Protect : public ::testing::Test {
protected:
    std::filesystem::path keyFile() const { return m_dir.path() / "data" / "protect" / "user.key"; }

    TempDir m_dir;
    // Declared after m_dir because it uses its path; members are also destroyed in reverse, so the
    // variable goes before the folder.
    ScopedEnv m_data{"FLARION_DATA_DIR", (m_dir.path() / "data").string()};
};

TEST_F(Protect, RoundTripsUnderTheSameDescription) {
    // The empty string reaches the case where open() has no cipher text and its buffer holds just
    // the spare byte.
    for (const std::string& value : {std::string(), std::string("abc"), std::string(5000, 'z')}) {
        const auto blob = seal(bytesOf(value), "Purpose A");
        ASSERT_TRUE(blob);
        EXPECT_EQ(blob->size(), platform::protect::kBlobHeaderBytes + value.size() +
                                    platform::protect::kBlobTagBytes);
        const auto plain = open(*blob, "Purpose A");
        ASSERT_TRUE(plain);
        EXPECT_EQ(textOf(*plain), value);
        EXPECT_FALSE(open(*blob, "Purpose B"));
    }
    // Two seals of one value differ (fresh nonce each time).
    EXPECT_NE(*seal(bytesOf("same"), "d"), *seal(bytesOf("same"), "d"));
}

TEST_F(Protect, AnyChangedOrMissingByteReadsNotPresent) {
    const auto blob = seal(bytesOf("secret"), "d");
    ASSERT_TRUE(blob);
    // Flips in the magic or version fail the header comparison; flips in the nonce, cipher text or
    // tag fail authentication.
    for (std::size_t i = 0; i < blob->size(); ++i) {
        auto damaged = *blob;
        damaged[i] ^= 0x01;
        EXPECT_FALSE(open(damaged, "d")) << "byte " << i;
    }
    // Short prefixes fail the size test. Longer ones fail authentication, because their last bytes
    // are taken for the tag.
    for (std::size_t size = 0; size < blob->size(); ++size) {
        EXPECT_FALSE(open(std::span(blob->data(), size), "d")) << "size " << size;
    }
}

TEST_F(Protect, KeyIsPrivateAndBelongsToOneDataFolder) {
    const auto blob = seal(bytesOf("secret"), "d");
    ASSERT_TRUE(blob);
    struct stat info {};
    ASSERT_EQ(::stat(keyFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 32);
    ASSERT_EQ(::stat(keyFile().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    {
        // The other folder gets a key of its own, under which this blob's tag does not match.
        ScopedEnv other("FLARION_DATA_DIR", (m_dir.path() / "other").string());
        EXPECT_FALSE(open(*blob, "d"));
    }
    EXPECT_TRUE(open(*blob, "d"));
}

TEST_F(Protect, RefusesAKeyOthersCouldReadOrAKeyThroughALink) {
    const auto blob = seal(bytesOf("secret"), "d");
    ASSERT_TRUE(blob);
    ASSERT_EQ(::chmod(keyFile().c_str(), 0640), 0);
    EXPECT_FALSE(open(*blob, "d"));
    EXPECT_FALSE(seal(bytesOf("x"), "d"));
    ASSERT_EQ(::chmod(keyFile().c_str(), 0600), 0);
    // Opening the old blob again shows that the refused key was left in place and not replaced.
    EXPECT_TRUE(open(*blob, "d"));

    const auto moved = m_dir.path() / "moved.key";
    // The target keeps its owner, mode and size, so the link alone causes the refusal.
    std::filesystem::rename(keyFile(), moved);
    std::filesystem::create_symlink(moved, keyFile());
    EXPECT_FALSE(open(*blob, "d"));
    EXPECT_FALSE(seal(bytesOf("x"), "d"));
}

TEST_F(Protect, AnotherUserCannotReadTheKey) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    ASSERT_TRUE(seal(bytesOf("secret"), "d"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group changes first, since after setuid the process may no longer change it. Exit
        // status 2 means the switch failed, 1 that the key could be opened, 0 that it was refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::open(keyFile().c_str(), O_RDONLY);
        ::_exit(fd < 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
