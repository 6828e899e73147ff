/*
 * Checks reading, writing and deleting values in an ini file, and a hexadecimal form for binary
 * structs kept as such values. Many checks compare the file's whole text after a change, since
 * lines that were not addressed have to survive. A value that is absent reads as no result, which
 * differs from a value that is present but empty.
 */
#include "platform/base/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "testing/temp_dir.h"

namespace {

namespace ini = platform::ini;

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(IniFile, ReadsNamesWithoutCaseAndKeepsOtherLines) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "a.ini";
    // The spaces around the equals sign and after the value are not part of what is read back.
    put(file, "; note\r\n[One]\r\nKey = spaced value \r\nother=1\r\n\r\n[two]\r\nkey=2\r\n");
    EXPECT_EQ(ini::readString(file, "one", "KEY"), "spaced value");
    EXPECT_EQ(ini::readString(file, "TWO", "key"), "2");
    EXPECT_FALSE(ini::readString(file, "two", "other"));
    EXPECT_FALSE(ini::readString(file, "three", "key"));
    EXPECT_FALSE(ini::readString(dir.path() / "missing.ini", "one", "key"));

    ASSERT_TRUE(ini::writeString(file, "ONE", "new", "x=y"));
    ASSERT_TRUE(ini::writeString(file, "one", "key", "changed"));
    ASSERT_TRUE(ini::writeString(file, "Three", "k", ""));
    // Writing turns CRLF into LF. The existing key keeps its place but takes the caller's
    // spelling, while the header stays "[One]". A new key goes after the section's last value,
    // ahead of the blank line, and a new section goes at the end.
    EXPECT_EQ(contents(file),
              "; note\n[One]\nkey=changed\nother=1\nnew=x=y\n\n[two]\nkey=2\n[Three]\nk=\n");
    // Only the first equals sign divides name from value.
    EXPECT_EQ(ini::readString(file, "one", "new"), "x=y");
    EXPECT_EQ(ini::readString(file, "three", "k"), "");

    ASSERT_TRUE(ini::deleteValue(file, "one", "OTHER"));
    EXPECT_FALSE(ini::deleteValue(file, "one", "other"));
    EXPECT_FALSE(ini::readString(file, "one", "other"));
    EXPECT_EQ(ini::readString(file, "two", "key"), "2");

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The file was first made by a plain stream with the default mode; rewriting it leaves it
    // private.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A section whose last value went keeps its header as the file's last line; a value written
// then goes under that header, not under a second one where no read would find it.
TEST(IniFile, ASectionLeftEmptyAtTheEndTakesTheNextValue) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "a.ini";
    ASSERT_TRUE(ini::writeString(file, "S", "key", "1"));
    ASSERT_TRUE(ini::deleteValue(file, "S", "key"));
    EXPECT_EQ(contents(file), "[S]\n");
    ASSERT_TRUE(ini::writeString(file, "S", "key", "2"));
    EXPECT_EQ(contents(file), "[S]\nkey=2\n");
    EXPECT_EQ(ini::readString(file, "S", "key"), "2");
    EXPECT_TRUE(ini::deleteValue(file, "S", "key"));
}

TEST(IniFile, RefusesNamesAndValuesThatWouldChangeTheFileShape) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "a.ini";
    // Each of these would read back as something else: "a=b" would become the name "a" with the
    // value "b=v", ";a" a comment, and "1\n[x]" would open a new section.
    const struct {
        const char* section;
        const char* name;
        const char* value;
    } cases[] = {
        {"s", "a=b", "v"},    {"s", "a\nb", "v"}, {"s", "", "v"},
        {"s", " a", "v"},     {"s", "[a]", "v"},  {"s", ";a", "v"},
        {"s", "a", "1\n[x]"}, {"s]", "a", "v"},   {"", "a", "v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.name + "/" + c.value);
        EXPECT_FALSE(ini::writeString(file, c.section, c.name, c.value));
    }
    // The refusal comes before the file is created.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(IniFile, StructFormCarriesAChecksum) {
    const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF, 0x10};
    // The last byte is the sum of the others, cut to eight bits: 00 + AB + FF + 10 is 1BA, so BA
    // is appended.
    EXPECT_EQ(ini::encodeStruct(bytes), "00ABFF10BA");
    EXPECT_EQ(ini::encodeStruct({}), "00");
    EXPECT_EQ(ini::decodeStruct("00ABFF10BA", 4), std::vector<std::uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(ini::decodeStruct("00abff10ba", 4), std::vector<std::uint8_t>(bytes, bytes + 4));
    // The first has a wrong checksum. In the second a changed byte makes the sum BB against the
    // stored BA. The others have an odd digit count, a byte too many, a character that is not
    // hexadecimal, or no digits.
    for (const char* bad :
         {"00ABFF10BB", "01ABFF10BA", "00ABFF10B", "00ABFF10BA00", "00ABFF1GBA", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ini::decodeStruct(bad, 4));
    }

    testing_support::TempDir dir;
    const auto file = dir.path() / "s.ini";
    ASSERT_TRUE(ini::writeStruct(file, "Settings", "Blob", bytes));
    EXPECT_EQ(ini::readString(file, "Settings", "Blob"), "00ABFF10BA");
    EXPECT_EQ(ini::readStruct(file, "Settings", "Blob", 4),
              std::vector<std::uint8_t>(bytes, bytes + 4));
    // The stored struct has four bytes; asking for three fails instead of cutting it short.
    EXPECT_FALSE(ini::readStruct(file, "Settings", "Blob", 3));
}

}  // namespace
