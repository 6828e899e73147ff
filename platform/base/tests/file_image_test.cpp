/*
 * Checks that a file opened read-only yields the same bytes whether it is read into memory or
 * mapped. The first test passes the size reported by the open file to both loaders; the second
 * tries paths that are not regular files. Failures come back as error values that tell opening
 * from reading.
 */
#include "platform/base/file_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "testing/temp_dir.h"

namespace {

// The length is passed along because the content holds a zero byte, at which a plain C string
// would end.
std::string bytesOf(const platform::FileImage& image) {
    return {reinterpret_cast<const char*>(image.data()), static_cast<std::size_t>(image.size())};
}

TEST(FileImage, ReadWholeAndMappedGiveTheSameBytes) {
    testing_support::TempDir dir;
    const auto path = dir.path() / "data.bin";
    // The count of 14 includes the embedded zero (6 + 1 + 5 + 2). With the filler the file has
    // 5014 bytes, more than one page of 4096.
    const std::string content = std::string("binary\0bytes\r\n", 14) + std::string(5000, 'x');
    std::ofstream(path, std::ios::binary) << content;

    auto file = platform::ReadOnlyFile::open(path);
    ASSERT_TRUE(file);
    const auto size = file->size();
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, content.size());
    auto whole = platform::FileImage::readWhole(*file, *size);
    auto mapped = platform::FileImage::map(*file, *size);
    ASSERT_TRUE(whole);
    ASSERT_TRUE(mapped);
    file->close();  // a mapping outlives the descriptor
    EXPECT_EQ(bytesOf(*whole), content);
    EXPECT_EQ(bytesOf(*mapped), content);

    // Asking for more than the file holds is a short read.
    auto longer = platform::ReadOnlyFile::open(path);
    ASSERT_TRUE(longer);
    auto short_read = platform::FileImage::readWhole(*longer, content.size() + 1);
    ASSERT_FALSE(short_read);
    EXPECT_EQ(short_read.error(), platform::FileImageError::CannotRead);
}

TEST(FileImage, OpensOnlyExistingRegularFiles) {
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& path : {dir.path() / "missing", dir.path(), fifo}) {
        SCOPED_TRACE(path.string());
        // A FIFO without a writer must not block the open.
        const auto file = platform::ReadOnlyFile::open(path);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), platform::FileImageError::CannotOpen);
    }
}

}  // namespace
