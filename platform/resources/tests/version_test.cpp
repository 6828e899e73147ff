// Version resources: this test program's own (added by the build), one added to a copy of an
// outside program by objcopy, and files that carry none or are not well-formed.
#include "platform/resources/version.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/base/errors.h"
#include "platform/base/library.h"
#include "testing/temp_dir.h"
#include "testing/tool_run.h"

namespace {

using platform::readVersionResource;

// Replaces the whole file, so one path can serve case after case; binary mode keeps an ELF image's
// bytes unchanged. The temporary stream closes at the end of the statement, so the file is
// complete before the next one reads it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(VersionResource, TheBuildGivesTheProgramItsVersion) {
    const auto resource = readVersionResource(platform::executablePath());
    ASSERT_TRUE(resource) << resource.error();
    ASSERT_EQ(resource->translations.size(), 1u);
    EXPECT_EQ(resource->translations[0].language, 0x0409);
    EXPECT_EQ(resource->translations[0].code_page, 0x04b0);
    // ASSERT rather than EXPECT, since the next line dereferences the pointer.
    ASSERT_NE(resource->value("040904B0", "FileVersion"), nullptr);
    EXPECT_EQ(*resource->value("040904B0", "FileVersion"), "1.2.3.4");
    // Two ways to miss, both answered with null: a string the table lacks, and a language with no
    // table.
    EXPECT_EQ(resource->value("040904b0", "ProductVersion"), nullptr);
    EXPECT_EQ(resource->value("040704b0", "FileVersion"), nullptr);
}

// The section written by binutils, not by our build, into a program that had none.
TEST(VersionResource, ReadsASectionAddedByObjcopy) {
    const testing_support::TempDir dir;
    const auto plain = dir.path() / "plain";
    const auto versioned = dir.path() / "versioned";
    std::filesystem::copy_file("/bin/true", plain);
    // The copy must start without the section, or the later result would prove nothing about
    // objcopy. A missing section has its own error, apart from ERROR_BAD_FORMAT for a damaged
    // file.
    EXPECT_EQ(readVersionResource(plain).error(), ERROR_RESOURCE_TYPE_NOT_FOUND);
    // Eight hex digits hold the language, then the code page: "040904e4" gives 0x0409 and 0x04e4.
    // The two lists spell that key in different case on purpose.
    writeFile(dir.path() / "section",
              R"({"translations": ["04070000", "040904e4"],)"
              R"( "strings": {"040904E4": {"FileVersion": "9.8.7.6"}, "04070000": {}}})");
    const auto run = testing_support::runTool("objcopy --add-section .flarion.version='" +
                                              (dir.path() / "section").string() + "' '" +
                                              plain.string() + "' '" + versioned.string() + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto resource = readVersionResource(versioned);
    ASSERT_TRUE(resource) << resource.error();
    ASSERT_EQ(resource->translations.size(), 2u);
    EXPECT_EQ(resource->translations[0].language, 0x0407);
    EXPECT_EQ(resource->translations[1].code_page, 0x04e4);
    // A table that is present but empty answers like a missing one.
    EXPECT_EQ(resource->value("04070000", "FileVersion"), nullptr);
    // Stored as "040904E4" and found as "040904e4": the lookup ignores the case of the hex digits.
    EXPECT_EQ(*resource->value("040904e4", "FileVersion"), "9.8.7.6");
}

TEST(VersionResource, RefusesWhatIsNotAWellFormedModule) {
    const testing_support::TempDir dir;
    std::ifstream in(platform::executablePath(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guarantees that the byte edits and the 64-byte cut below stay inside the image.
    ASSERT_GT(elf.size(), 4096u);
    struct Case {
        const char* name;
        std::string bytes;
        DWORD error;
    };
    std::string big_endian = elf;
    // Byte 5 of an ELF file names its byte order, 1 for little-endian and 2 for big-endian. Only
    // the mark changes here.
    big_endian[5] = 2;
    std::string wide_entries = elf;
    wide_entries[0x3A] = 65;  // section header size
    // An ELF64 header is 64 bytes, so "header only" keeps a complete header whose section table
    // offset points past the end of the file.
    const Case cases[] = {
        {"empty", "", ERROR_BAD_FORMAT},
        {"text", "FileVersion 1.2.3.4\n", ERROR_BAD_FORMAT},
        {"header only", elf.substr(0, 64), ERROR_BAD_FORMAT},
        {"cut before the section table", elf.substr(0, elf.size() / 2), ERROR_BAD_FORMAT},
        {"big-endian", big_endian, ERROR_BAD_FORMAT},
        {"odd section header size", wide_entries, ERROR_BAD_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path() / "module", c.bytes);
        const auto resource = readVersionResource(dir.path() / "module");
        ASSERT_FALSE(resource);
        EXPECT_EQ(resource.error(), c.error);
    }
    // Nothing but a regular file is opened: a FIFO would block the read.
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(readVersionResource(dir.path() / "fifo").error(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(readVersionResource(dir.path() / "missing").error(), ERROR_FILE_NOT_FOUND);
}

TEST(VersionResource, RefusesMalformedSectionTexts) {
    // In order: a top level that is no object, JSON cut short, translations that are no array, a
    // key of four digits, a key with non-hex letters, a string value that is a number, and a table
    // key that is no hex number.
    for (const char* text :
         {"[]", "{", R"({"translations": "040904b0"})", R"({"translations": ["0409"]})",
          R"({"translations": ["0409zzzz"]})", R"({"strings": {"040904b0": {"FileVersion": 1}}})",
          R"({"strings": {"english": {}}})"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::parseVersionResource(text).error(), ERROR_BAD_FORMAT);
    }
}

}  // namespace
