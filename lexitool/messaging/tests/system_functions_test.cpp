// Folders, registry values, server data values, the small text functions and the download
// program's start.
#include "system_functions.h"

#include <sys/stat.h>

#include <cstring>

#include "messaging_fixture.h"

namespace {

using messaging_test::MessagingFixture;

// Calls the folder, registry, text and version helpers directly and checks results, sizes and
// untouched buffers. Several of them take the size as an in-out value, capacity going in and
// needed or actual size coming out, so a test has to set it again after a call that changed it.
// They differ in whether the terminator is counted and whether an exact fit is enough, which the
// tests around each boundary pin down. Registry values are written through the helpers or the raw
// API and then read back, also as other types.
class SystemFunctions : public MessagingFixture {};

unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    // 0xFFFF can't come out of the 0777 mask, so a failed stat never matches an expected mode.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0xFFFF;
}

TEST_F(SystemFunctions, FoldersArePrivateAndRelativePathsAreNeverCreated) {
    const auto deep = dir() / "a" / "b" / "c";
    EXPECT_TRUE(CreateFolderPath(deep.c_str()));
    EXPECT_EQ(modeOf(dir() / "a"), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_TRUE(IsExistingFolder((deep.string() + "/").c_str()));
    EXPECT_FALSE(IsExistingFolder(""));
    EXPECT_FALSE(CreateFolderPath("relative/folder"));
    EXPECT_FALSE(std::filesystem::exists("relative"));
    EXPECT_FALSE(CreateFolderPath(""));
    writeAll(dir() / "file", "x");
    EXPECT_FALSE(CreateFolderPath((dir() / "file").c_str()));
    EXPECT_TRUE(FileExists((dir() / "file").c_str()));
    EXPECT_FALSE(FileExists(deep.c_str()));
    // One name of 300 characters is over the 255 that Linux file systems usually allow, so
    // creating it fails.
    EXPECT_FALSE(CreateFolderPath(("/" + std::string(300, 'x')).c_str()));

    char common[kMaxPathBytes];
    ASSERT_TRUE(GetCommonAppDataFolder(common));
    EXPECT_EQ(std::string(common), (dir() / "data" / "common").string());
    const std::string user = (dir() / "data").string();
    char buffer[kMaxPathBytes] = "untouched";
    struct Case {
        DWORD size;
        bool ok;
    };
    const auto length = static_cast<DWORD>(user.size());
    // The capacity has to include the terminator, but the length given back leaves it out. The
    // fitting size comes last because it overwrites the "untouched" that the two short sizes must
    // leave.
    for (const Case c : {Case{length - 1, false}, Case{length, false}, Case{length + 1, true}}) {
        DWORD size = c.size;
        EXPECT_EQ(GetUserAppDataFolder(buffer, &size), c.ok);
        EXPECT_EQ(size, length);
        EXPECT_STREQ(buffer, c.ok ? user.c_str() : "untouched");
    }
}

TEST_F(SystemFunctions, RegistryValuesByType) {
    const char* key = "Software\\Veltrane\\Test";
    EXPECT_TRUE(RegWriteStringValue(HKEY_CURRENT_USER, key, "s", " \t padded \n"));
    EXPECT_STREQ(RegReadStringValue(HKEY_CURRENT_USER, key, "s").c_str(), "padded");
    HKEY raw = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw,
                              nullptr),
              ERROR_SUCCESS);
    const platform::registry::UniqueKey handle(raw);
    const BYTE eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const BYTE four[4] = {0x78, 0x56, 0x34, 0x12};
    // The raw handle lets the test choose type and byte count itself: "%X%" goes in with its
    // terminator as 4 bytes, and the string with a NUL inside as 5 without one.
    RegSetValueExA(raw, "expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%X%"), 4);
    RegSetValueExA(raw, "bin4", 0, REG_BINARY, four, 4);
    RegSetValueExA(raw, "bin8", 0, REG_BINARY, eight, 8);
    RegSetValueExA(raw, "nul", 0, REG_SZ, reinterpret_cast<const BYTE*>("ab\0cd"), 5);

    EXPECT_TRUE(RegReadStringValue(HKEY_CURRENT_USER, key, "expand").IsEmpty());
    EXPECT_STREQ(RegReadStringValue(HKEY_CURRENT_USER, key, "nul").c_str(), "ab");
    EXPECT_TRUE(RegReadStringValue(HKEY_CURRENT_USER, "Software\\Missing", "s").IsEmpty());
    DWORD value = 0;
    // Four binary bytes count as a DWORD, low byte first: 78 56 34 12 reads as 0x12345678. Eight
    // bytes are refused, though the number in them would fit.
    EXPECT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, key, "bin4", &value));
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_FALSE(RegReadDwordValue(HKEY_CURRENT_USER, key, "bin8", &value));
    EXPECT_TRUE(RegWriteDwordValue(HKEY_CURRENT_USER, key, "d", 0xFFFFFFFFu));
    EXPECT_TRUE(RegReadDwordValue(HKEY_CURRENT_USER, key, "d", &value));
    EXPECT_EQ(value, 0xFFFFFFFFu);

    // The buffer contract of binary values: too small, exact, none, missing, other type.
    BYTE buffer[8] = {};
    // A size of 7 fails but comes back as the needed 8. Without a buffer the size going in doesn't
    // matter, and for a value of another type it comes back as 0.
    DWORD size = 7;
    EXPECT_FALSE(RegReadBinaryValue(HKEY_CURRENT_USER, key, "bin8", buffer, &size));
    EXPECT_EQ(size, 8u);
    size = 8;
    EXPECT_TRUE(RegReadBinaryValue(HKEY_CURRENT_USER, key, "bin8", buffer, &size));
    EXPECT_EQ(size, 8u);
    size = 99;
    EXPECT_FALSE(RegReadBinaryValue(HKEY_CURRENT_USER, key, "bin8", nullptr, &size));
    EXPECT_EQ(size, 8u);
    size = 8;
    EXPECT_FALSE(RegReadBinaryValue(HKEY_CURRENT_USER, key, "d", buffer, &size));
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(RegWriteBinaryValue(HKEY_CURRENT_USER, key, "b", four, 0));

    char text[8] = {};
    // The text "padded" needs 7 bytes with its terminator, so 6 is one short.
    EXPECT_FALSE(RegReadStringToBuffer(HKEY_CURRENT_USER, key, "s", text, 6));
    EXPECT_TRUE(RegReadStringToBuffer(HKEY_CURRENT_USER, key, "s", text, 7));
    EXPECT_STREQ(text, "padded");

    EXPECT_TRUE(RegRemoveValue(HKEY_CURRENT_USER, key, "s"));
    EXPECT_FALSE(RegRemoveValue(HKEY_CURRENT_USER, key, "s"));
    EXPECT_FALSE(RegRemoveValue(HKEY_CURRENT_USER, "Software\\Missing", "s"));
    // Returns false because there is no value to delete, but the key is created on the way, as the
    // open below shows.
    EXPECT_FALSE(RegDeleteValueCreating(HKEY_CURRENT_USER, "Software\\Made", "s"));
    HKEY made = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Made", 0, KEY_READ, &made),
              ERROR_SUCCESS);
    RegCloseKey(made);
}

TEST_F(SystemFunctions, ServerDataValues) {
    const char* product = "Software\\Veltrane\\Product";
    EXPECT_TRUE(GetServerDataString(product).IsEmpty());
    EXPECT_TRUE(SetServerDataValue(product, "a", "1"));
    EXPECT_TRUE(SetServerDataValue(product, "b", "2"));
    RegWriteDwordValue(HKEY_CURRENT_USER, "Software\\Veltrane\\Product\\NXC\\ServerData", "n", 5);
    // The DWORD n isn't text and is left out. Setting an empty value, as below, removes the name
    // from the string.
    EXPECT_STREQ(GetServerDataString(product).c_str(), "a=1&b=2");
    EXPECT_TRUE(SetServerDataValue(product, "a", ""));
    EXPECT_STREQ(GetServerDataString(product).c_str(), "b=2");
    EXPECT_FALSE(SetServerDataValue(product, "", "x"));
    EXPECT_FALSE(SetServerDataValue("", "a", "x"));
    EXPECT_FALSE(SetServerDataValue(product, nullptr, "x"));
    EXPECT_TRUE(GetServerDataString(nullptr).IsEmpty());
}

TEST_F(SystemFunctions, QuoteTitleArgumentAndItsBuffer) {
    struct Case {
        const char* in;
        const char* want;
    };
    // An attribute counts at the start or after a space, so subtitle= and ?title= stay as they
    // are. The value ends at the next space, and one already quoted is left alone.
    const Case cases[] = {
        {"-x title=Hello -y", "-x title=\"Hello\" -y"},
        {"title=\"Quoted\" -y", "title=\"Quoted\" -y"},
        {"title=Last", "title=\"Last\""},
        {"subtitle=a title=b c", "subtitle=a title=\"b\" c"},
        {"url=http://h/?title=x title=y z", "url=http://h/?title=x title=\"y\" z"},
        {"no attribute here", "no attribute here"},
        {"title=", "title=\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char buffer[128] = {};
        DWORD size = sizeof buffer;
        EXPECT_TRUE(QuoteTitleArgument(c.in, buffer, &size));
        EXPECT_STREQ(buffer, c.want);
        EXPECT_EQ(size, std::strlen(c.want) + 1);
    }
    // The result is copied only when its length plus one is below the size.
    const DWORD needed = sizeof("title=\"ab\" x");
    // The needed size is 13: 12 characters and the terminator. So 12 and 13 are refused and 14 is
    // copied, while the size comes back as 13 each time.
    for (const DWORD offered : {needed - 1, needed, needed + 1}) {
        SCOPED_TRACE(offered);
        char buffer[32] = "untouched";
        DWORD size = offered;
        const bool copied = QuoteTitleArgument("title=ab x", buffer, &size);
        EXPECT_EQ(copied, offered > needed);
        EXPECT_EQ(size, needed);
        EXPECT_STREQ(buffer, copied ? "title=\"ab\" x" : "untouched");
    }
    DWORD size = 0;
    EXPECT_FALSE(QuoteTitleArgument("title=ab x", nullptr, &size));
    EXPECT_EQ(size, needed);
}

TEST_F(SystemFunctions, PackCodesFillsThreeSlots) {
    char target[13];
    std::memset(target, '#', sizeof target);
    // ABCDE is cut to four characters, xy is filled up with two zero bytes, and the null code
    // gives four. The # in the thirteenth byte shows that nothing is written past the slots.
    EXPECT_TRUE(PackCodes(target, "ABCDE", "xy", nullptr));
    EXPECT_EQ(std::string(target, 12), std::string("ABCDxy\0\0\0\0\0\0", 12));
    EXPECT_EQ(target[12], '#');
}

TEST_F(SystemFunctions, CriticalSectionIsRecursive) {
    VTRQMX::CQMXCriticalSection section;
    VTRQMX::CQMXLock outer(section);
    // The same thread locks again while outer is held. A lock that isn't recursive would hang or
    // fail here, so reaching the end is the check.
    VTRQMX::CQMXLock inner(section);
    SUCCEED();
}

}  // namespace

// The lexitool module's version, from the resource the build gives it; the size rule of the
// buffer as for every text here.
TEST_F(SystemFunctions, FileVersionOfTheModule) {
    char buffer[32] = {};
    DWORD size = sizeof buffer;
    ASSERT_TRUE(GetFileVersionString(LEXITOOL_MODULE, buffer, &size));
    EXPECT_STREQ(buffer, "14.0.0.0");
    EXPECT_EQ(size, 9u);
    char small[8] = {'x'};
    // The text has 8 characters, so 8 bytes lack room for the terminator. An exact 9 is enough
    // further down, unlike in QuoteTitleArgument.
    size = sizeof small;
    EXPECT_FALSE(GetFileVersionString(LEXITOOL_MODULE, small, &size));
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(small[0], 'x');
    size = 9;
    EXPECT_TRUE(GetFileVersionString(LEXITOOL_MODULE, buffer, &size));
    // A module without a version resource, and a file that is none.
    size = sizeof buffer;
    EXPECT_FALSE(GetFileVersionString("/bin/true", buffer, &size));
    EXPECT_EQ(size, sizeof buffer);
    // The file's text looks like a version, but it isn't a module with a resource, so it doesn't
    // count.
    writeAll(dir() / "notes.txt", "14.0.0.0");
    EXPECT_FALSE(GetFileVersionString((dir() / "notes.txt").c_str(), buffer, &size));
}
