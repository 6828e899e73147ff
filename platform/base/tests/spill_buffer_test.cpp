// Bytes far beyond what a spill buffer keeps in memory come back whole and in order, and a full
// disk fails the buffer for good instead of losing bytes without a word.
#include "platform/base/spill_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/full_disk.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct PrivateRuntime {
    testing_support::TempDir dir;
    testing_support::ScopedEnv runtime{"FLARION_RUNTIME_DIR", (dir.path() / "run").string()};
    PrivateRuntime() {
        fs::create_directory(dir.path() / "run");
        fs::permissions(dir.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
};

std::string read(const platform::SpillBuffer& buffer, std::uint64_t from) {
    std::string got;
    EXPECT_TRUE(buffer.read(from, [&](std::string_view piece) {
        got.append(piece);
        return true;
    }));
    return got;
}

TEST(SpillBuffer, GivesBackWhatItWasGivenInOrder) {
    PrivateRuntime runtime;
    platform::SpillBuffer buffer;
    EXPECT_TRUE(buffer.empty());
    std::string all;
    // Pieces of every kind of size, up to several times what memory holds.
    const std::size_t sizes[] = {1, 7, 4096, 300000, platform::SpillBuffer::kMemoryBytes, 3, 65536};
    for (std::size_t i = 0; all.size() < 5 * platform::SpillBuffer::kMemoryBytes; ++i) {
        std::string piece(sizes[i % std::size(sizes)], '\0');
        for (std::size_t j = 0; j < piece.size(); ++j)
            piece[j] = static_cast<char>('a' + (all.size() + j) * 7 % 26);
        ASSERT_TRUE(buffer.append(piece));
        all += piece;
    }
    EXPECT_EQ(buffer.size(), all.size());
    EXPECT_EQ(buffer.back(), all.back());
    EXPECT_EQ(buffer.text(), all);
    const std::uint64_t froms[] = {0,
                                   1,
                                   platform::SpillBuffer::kMemoryBytes - 1,
                                   platform::SpillBuffer::kMemoryBytes,
                                   all.size() - 5,
                                   all.size()};
    for (const std::uint64_t from : froms) {
        SCOPED_TRACE(from);
        EXPECT_EQ(read(buffer, from), all.substr(from));
    }
    // A reader that stops is told so.
    int pieces = 0;
    EXPECT_FALSE(buffer.read(0, [&](std::string_view) { return ++pieces < 2; }));
    // The file that holds the most of it has no name: nothing is left to remove.
    EXPECT_TRUE(fs::is_empty(runtime.dir.path() / "run"));
}

TEST(SpillBuffer, AFullDiskFailsItForGood) {
    PrivateRuntime runtime;
    const int status = testing_support::runWithFullDisk(64 * 1024, [] {
        platform::SpillBuffer buffer;
        const std::string piece(100000, 'x');
        bool failed = false;
        for (int i = 0; i < 40 && !failed; ++i) failed = !buffer.append(piece);
        if (!failed) return 1;
        if (!buffer.failed() || buffer.append("more")) return 2;
        if (buffer.read(0, [](std::string_view) { return true; })) return 3;
        // Why, in words: the folder of the spill file and the system's reason.
        const std::string run = (fs::path(std::getenv("FLARION_RUNTIME_DIR"))).string();
        if (buffer.failure().find("the spill file in " + run) != 0) return 4;
        if (buffer.failure().find("File too large") == std::string::npos) return 5;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
