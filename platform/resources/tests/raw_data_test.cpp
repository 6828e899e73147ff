// Raw data resource files: written and read back, and damaged files refused.
#include "platform/resources/raw_data.h"

#include <gtest/gtest.h>

namespace {

using platform::RawDataEntry;
using platform::RawDataFile;

TEST(RawDataFile, WritesAndFindsByTypeAndId) {
    const std::vector<RawDataEntry> entries = {
        {"M", 104, {1, 2, 3}}, {"M", 105, {}}, {"ICON", 104, {9}}};
    const auto bytes = platform::writeRawDataFile(entries);
    ASSERT_FALSE(bytes.empty());
    auto file = RawDataFile::parse(bytes);
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_NE(file->find("M", 104), nullptr);
    EXPECT_EQ(*file->find("M", 104), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(file->find("M", 105)->empty());
    EXPECT_EQ(file->find("m", 104), nullptr);
    EXPECT_EQ(file->find("M", 106), nullptr);
    EXPECT_TRUE(platform::writeRawDataFile({{"", 1, {}}}).empty());
}

TEST(RawDataFile, RefusesDamagedFiles) {
    const auto good = platform::writeRawDataFile({{"M", 104, {1, 2, 3, 4}}});
    // Every cut of a good file is refused, never read past.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(RawDataFile::parse(std::span(good.data(), cut)));
    }
    auto huge = good;
    huge[8 + 4 + 2 + 1 + 4 + 3] = 0x7F;  // size field's top byte
    EXPECT_FALSE(RawDataFile::parse(huge));
    auto many = good;
    many[8] = 0xFF;  // more entries than bytes
    EXPECT_FALSE(RawDataFile::parse(many));
    EXPECT_FALSE(RawDataFile::parse(std::vector<std::uint8_t>{'M', 'Z', 0x90, 0}));
}

}  // namespace
