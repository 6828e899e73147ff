#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/iokit/arrays.h"
#include "platform/iokit/files.h"
#include "platform/iokit/names.h"
#include "platform/iokit/strings.h"
#include "platform/kernel/file.h"
#include "platform/resources/resources.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class IokitFiles : public ::testing::Test {
protected:
    TempDir m_dir;
    ScopedEnv m_runtime{"FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()};

    fs::path write(const std::string& name, const std::string& content) {
        const auto path = m_dir.path() / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static HANDLE openRead(const fs::path& path) {
        const UniqueSrfName name(ByteToSRFNAME(path.c_str()));
        return wopen(name.get(), kWioOpenRead);
    }
};

TEST_F(IokitFiles, ReadsSeeksAndSizesAJobFile) {
    HANDLE file = openRead(write("job", "0123456789"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(wfsize(file), 10);
    char buffer[8] = {};
    EXPECT_EQ(wread(file, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(wtell(file), 4);
    EXPECT_EQ(wseek(file, -2, kWioSeekEnd), 8);
    EXPECT_EQ(wread(file, buffer, 8), 2u) << "a short read answers what was there";
    EXPECT_EQ(wseek(file, 3, kWioSeekSet), 3);
    EXPECT_EQ(wseek(file, 2, kWioSeekCurrent), 5);
    EXPECT_EQ(wseek(file, -1, kWioSeekSet), -1) << "before the start";
    EXPECT_EQ(wseek(file, 0, 7), -1) << "bad origin";
    EXPECT_EQ(wflags(file), 0u);
    EXPECT_TRUE(wSetFlags(file, wflags(file) | kWioFlagQuiet));
    EXPECT_EQ(wflags(file), kWioFlagQuiet);
    EXPECT_TRUE(wclose(file));
    EXPECT_EQ(wfsize(file), -1) << "a closed handle is refused";
    EXPECT_FALSE(wSetFlags(file, 1));
}

TEST_F(IokitFiles, RefusesWhatIsNotARegularFile) {
    const auto fifo = m_dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(openRead(fifo), nullptr) << "a FIFO must neither block nor open";
    EXPECT_EQ(openRead(m_dir.path()), nullptr);
    EXPECT_EQ(openRead(m_dir.path() / "missing"), nullptr);
    EXPECT_EQ(wopen(nullptr, kWioOpenRead), nullptr);
    const UniqueSrfName name(ByteToSRFNAME(write("job", "x").c_str()));
    EXPECT_EQ(wopen(name.get(), kWioOpenTemporary), nullptr) << "a temporary file has no name";
    EXPECT_EQ(wopen(name.get(), 0x80), nullptr);
}

TEST_F(IokitFiles, TemporaryFilesArePrivateNamelessAndWritable) {
    HANDLE file = wopen(nullptr, kWioOpenTemporary);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(fs::is_empty(m_dir.path() / "run")) << "unlinked at once";
    EXPECT_EQ(wwrite(file, "records", 7), 7u);
    EXPECT_EQ(wfsize(file), 7);
    EXPECT_EQ(wseek(file, 0, kWioSeekSet), 0);
    char back[7] = {};
    EXPECT_EQ(wread(file, back, 7), 7u);
    EXPECT_EQ(std::memcmp(back, "records", 7), 0);
    EXPECT_EQ(fs::status(m_dir.path() / "run").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(wclose(file));
}

TEST(IokitNames, NameFormsAndPathHelpers) {
    const UniqueSrfName name(ByteToSRFNAME("/var/spool/job 1.tzq"));
    ASSERT_NE(name, nullptr);
    char buffer[kWioPathBuffer];
    EXPECT_EQ(WioSRFNameToAnsi(name.get(), buffer), 20);
    EXPECT_STREQ(buffer, "/var/spool/job 1.tzq");
    char small[8] = "x";
    EXPECT_EQ(WioSRFNameToAnsi(name.get(), small, sizeof small), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ByteToSRFNAME(""), nullptr);

    EXPECT_STREQ(WfsGetFileName("/var/spool/job.tzq"), "job.tzq");
    EXPECT_STREQ(WfsGetFileName("job.tzq"), "job.tzq");
    EXPECT_STREQ(WfsGetFileName("/var/"), "");

    struct Case {
        const char* in;
        std::size_t size;
        BOOL ok;
        const char* out;
    };
    const Case cases[] = {
        {"/data", 16, TRUE, "/data/"}, {"/data/", 16, TRUE, "/data/"}, {"", 16, TRUE, ""},
        {"/data", 7, TRUE, "/data/"},  {"/data", 6, FALSE, "/data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char path[16] = {};
        std::strcpy(path, c.in);
        EXPECT_EQ(WfsAddPathSlash(path, c.size), c.ok);
        EXPECT_STREQ(path, c.out);
    }
    EXPECT_NE(WioIsUNC("//server/share/out.prn"), 0);
    EXPECT_EQ(WioIsUNC("/server/out.prn"), 0);
    EXPECT_EQ(WioIsUNC("/"), 0);
    EXPECT_EQ(WioIsUNC(nullptr), 0);
}

TEST(IokitArrays, GrowCopyAndTruncate) {
    DAM stack;
    EXPECT_EQ(DAMadd(&stack, "x"), -1) << "not set up";
    ASSERT_TRUE(DAMinit(&stack, 53, 1325));
    std::array<BYTE, 53> element{};
    for (int i = 0; i < 3000; ++i) {
        element.fill(static_cast<BYTE>(i));
        ASSERT_EQ(DAMadd(&stack, element.data()), i);
    }
    EXPECT_TRUE(DAMcopy(&stack, 2999, element.data()));
    EXPECT_EQ(element[52], static_cast<BYTE>(2999));
    EXPECT_FALSE(DAMcopy(&stack, 3000, element.data()));
    EXPECT_TRUE(DAMtrunc(&stack, 10));
    EXPECT_EQ(stack.count(), 10u);
    EXPECT_FALSE(DAMtrunc(&stack, 11));
    EXPECT_TRUE(DAMcopy(&stack, 9, element.data()));
    EXPECT_EQ(element[0], 9);
    DAMreset(&stack);
    EXPECT_EQ(stack.count(), 0u);
    EXPECT_EQ(DAMadd(&stack, element.data()), 0) << "still set up after a reset";
}

TEST(IokitStrings, NumbersAsText) {
    struct Case {
        LONG value;
        const char* text;
    };
    const Case cases[] = {{0, "0"},
                          {42, "42"},
                          {-7, "-7"},
                          {2147483647, "2147483647"},
                          {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : cases) {
        char buffer[kWioNumberBuffer];
        EXPECT_EQ(wSD2a(c.value, buffer), static_cast<int>(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
}

// Shift-JIS codes of the product's sets 36 to 38: the ideographic space 0x8140, the first trail
// byte after 0x7F (0x8180, the division sign), the last trail byte 0xFC, and the last of set
// 38's 86 characters (0x8396, a small katakana ke).
TEST(IokitStrings, ProductCharactersAsAnsi) {
    struct Case {
        WORD character;
        WORD ansi;
    };
    const Case cases[] = {
        {0x0041, 0x41},   {0x001F, 0},      {0x007F, 0},      {0x0CE9, 0xE9},
        {0x2400, 0x8140}, {0x243F, 0x8180}, {0x25BB, 0x82FC}, {0x25BC, 0},
        {0x2655, 0x8396}, {0x2656, 0},      {0x0D41, 0},      {0x2300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(TpiGetAnsi(c.character), c.ansi);
    }
}

TEST(IokitStrings, LanguageStringsAsSixteenBitText) {
    static const platform::BuiltinString texts[] = {{32774, "Sans titre \xC3\xA9"}};
    platform::setBuiltinStrings(texts);
    char16_t* text = WresLoadString(nullptr, 32774);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Sans titre \u00E9");
    WresFreeString(text);
    EXPECT_EQ(WresLoadString(nullptr, 32775), nullptr);
    platform::setBuiltinStrings({});
}

}  // namespace
