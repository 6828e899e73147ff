/*
 * Stores, reads and deletes protected settings through the account object, then opens the
 * Settings.ini behind it to check or damage what is on disk. A value takes two entries: the sealed
 * blob under its own name and the blob's size under that name plus Length. The file lies below
 * FLARION_CONFIG_DIR, while the key that opens the blob depends on FLARION_DATA_DIR. Tests point
 * both at a private folder and can change one without the other.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/ini_file.h"
#include "platform/registry/store_control.h"
#include "settings_file.h"
#include "testing/temp_dir.h"
#include "webaccount/web_account.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using webaccount::VWASettingsFile;

class Settings : public ::testing::Test {
protected:
    // The body runs after the members are initialised, so the folder and both environment
    // variables are in place before the account is created. The destructor likewise gives up the
    // account before they are restored.
    Settings() {
        platform::registry::useMemoryStore();
        m_account = CreateWebAccount();
    }
    ~Settings() override { m_account->DestroyServices(); }

    std::filesystem::path file() const {
        return m_dir.path() / "config" / "Veltrane" / "Web Account" / "1.0" / "Settings.ini";
    }
    // Turns a failed read into a marker text, so that a missing value and a stored empty one
    // compare differently. Values must fit 63 UTF-16 units plus the terminator.
    std::u16string read(const char16_t* name) {
        char16_t buffer[64] = {};
        if (m_account->GetProtectedSetting(name, buffer, sizeof buffer) != 0) return u"<none>";
        return buffer;
    }

    TempDir m_dir;
    ScopedEnv m_config{"FLARION_CONFIG_DIR", (m_dir.path() / "config").string()};
    ScopedEnv m_data{"FLARION_DATA_DIR", (m_dir.path() / "data").string()};
    IWebAccount* m_account = nullptr;
};

TEST_F(Settings, RoundTripAndDelete) {
    EXPECT_EQ(m_account->SetProtectedSetting(u"Password", u"p\u00e4ss \U0001F600"), 0);
    EXPECT_EQ(m_account->SetProtectedSetting(u"Other", u""), 0);
    EXPECT_EQ(read(u"Password"), u"p\u00e4ss \U0001F600");
    EXPECT_EQ(read(u"Other"), u"");
    EXPECT_EQ(read(u"Missing"), u"<none>");

    // The value abc: a Length key whose four bytes give the blob's size, and the blob.
    EXPECT_EQ(m_account->SetProtectedSetting(u"Short", u"abc"), 0);
    const auto length = platform::ini::readStruct(file(), "Settings", "ShortLength", 4);
    ASSERT_TRUE(length);
    // The size is stored low byte first. The top byte is cast before the shift because a value of
    // 0x80 or more would not fit a signed int.
    const uint32_t size = (*length)[0] | ((*length)[1] << 8) | ((*length)[2] << 16) |
                          (static_cast<uint32_t>((*length)[3]) << 24);
    // The 6 is abc as three UTF-16 units of two bytes each; the terminator is not stored.
    EXPECT_EQ(size, platform::protect::kBlobHeaderBytes + 6 + platform::protect::kBlobTagBytes);
    EXPECT_TRUE(platform::ini::readStruct(file(), "Settings", "Short", size));
    // No clear text in the file.
    std::ifstream in(file());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // The file holds bytes as hex digits, so clear text would show as 616263 in single bytes or as
    // 610062006300 in UTF-16.
    EXPECT_EQ(text.find("616263"), std::string::npos);
    EXPECT_EQ(text.find("610062006300"), std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // Only the owner may read or write the file, and nobody may execute it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(m_account->DeleteProtectedSetting(u"Password"), 0);
    EXPECT_EQ(read(u"Password"), u"<none>");
    // Deleting a value that is no longer there is an error, and the other stored values stay
    // readable.
    EXPECT_EQ(m_account->DeleteProtectedSetting(u"Password"), E_FAIL);
    EXPECT_EQ(read(u"Short"), u"abc");
}

// The only value deleted and then stored again (a sign-out, then a sign-in) is read back.
TEST_F(Settings, AValueStoredAfterTheLastOneWentIsReadBack) {
    ASSERT_EQ(m_account->SetProtectedSetting(u"Password", u"first"), 0);
    ASSERT_EQ(m_account->DeleteProtectedSetting(u"Password"), 0);
    ASSERT_EQ(m_account->SetProtectedSetting(u"Password", u"second"), 0);
    EXPECT_EQ(read(u"Password"), u"second");
    EXPECT_EQ(m_account->DeleteProtectedSetting(u"Password"), 0);
}

TEST_F(Settings, BufferMustHoldTheTerminator) {
    ASSERT_EQ(m_account->SetProtectedSetting(u"Name", u"abcde"), 0);
    char16_t buffer[8];
    // The filler is not zero, so the comparison below succeeds only if the call writes the
    // terminator itself.
    std::memset(buffer, 0x55, sizeof buffer);
    // The size counts bytes: abcde needs five units and a terminator, 6 * 2 = 12, so 10 is too
    // small.
    EXPECT_EQ(m_account->GetProtectedSetting(u"Name", buffer, 10), E_FAIL);
    EXPECT_EQ(m_account->GetProtectedSetting(u"Name", buffer, 12), 0);
    EXPECT_EQ(std::u16string(buffer), u"abcde");
    EXPECT_EQ(m_account->GetProtectedSetting(u"Name", nullptr, 12), E_FAIL);
    EXPECT_EQ(m_account->GetProtectedSetting(nullptr, buffer, 12), E_FAIL);
    EXPECT_EQ(m_account->SetProtectedSetting(u"Name", nullptr), E_FAIL);
    // An equals sign separates key from value in an ini file, so it cannot be part of a name.
    EXPECT_EQ(m_account->SetProtectedSetting(u"a=b", u"x"), E_FAIL);
}

TEST_F(Settings, DamageReadsNotPresent) {
    ASSERT_EQ(m_account->SetProtectedSetting(u"Password", u"hunter2"), 0);
    const auto blob_text = platform::ini::readString(file(), "Settings", "Password");
    ASSERT_TRUE(blob_text);

    // A changed hex digit: the checksum no longer matches.
    auto digit = *blob_text;
    // The replacement is another valid hex digit, so the text keeps its form and length and only
    // the checksum can reveal the change.
    digit[40] = digit[40] == '0' ? '1' : '0';
    ASSERT_TRUE(platform::ini::writeString(file(), "Settings", "Password", digit));
    EXPECT_EQ(read(u"Password"), u"<none>");

    // A changed byte with its checksum mended: the seal's tag no longer matches.
    auto bytes = *platform::ini::decodeStruct(*blob_text, (blob_text->size() - 2) / 2);
    bytes[20] ^= 0x01;
    ASSERT_TRUE(platform::ini::writeStruct(file(), "Settings", "Password", bytes));
    EXPECT_EQ(read(u"Password"), u"<none>");

    // A length key that disagrees with the blob.
    ASSERT_TRUE(platform::ini::writeString(file(), "Settings", "Password", *blob_text));
    EXPECT_EQ(read(u"Password"), u"hunter2");
    const uint8_t wrong[4] = {5, 0, 0, 0};
    ASSERT_TRUE(platform::ini::writeStruct(file(), "Settings", "PasswordLength", wrong));
    EXPECT_EQ(read(u"Password"), u"<none>");
    const uint8_t huge[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(platform::ini::writeStruct(file(), "Settings", "PasswordLength", huge));
    EXPECT_EQ(read(u"Password"), u"<none>");
}

TEST_F(Settings, AnotherUsersKeyCannotRead) {
    ASSERT_EQ(m_account->SetProtectedSetting(u"Password", u"hunter2"), 0);
    {
        // The settings file stays where it is, so the blob is found but cannot be opened. The same
        // account object sees the new folder, so the variable must be looked up after creation;
        // once the scope ends, the value reads again.
        ScopedEnv other("FLARION_DATA_DIR", (m_dir.path() / "other-user").string());
        EXPECT_EQ(read(u"Password"), u"<none>");
    }
    EXPECT_EQ(read(u"Password"), u"hunter2");
}

TEST(SettingsFolder, MissingApplicationDataFails) {
    TempDir dir;
    // An ordinary file stands where a folder is needed, so nothing can be created below it,
    // whatever rights the user running the test has.
    const auto blocker = dir.path() / "file";
    std::ofstream(blocker) << "x";
    ScopedEnv config("FLARION_CONFIG_DIR", (blocker / "config").string());
    ScopedEnv data("FLARION_DATA_DIR", (dir.path() / "data").string());
    platform::registry::useMemoryStore();
    IWebAccount* account = CreateWebAccount();
    EXPECT_EQ(account->SetProtectedSetting(u"Password", u"x"), E_FAIL);
    char16_t buffer[8];
    EXPECT_EQ(account->GetProtectedSetting(u"Password", buffer, sizeof buffer), E_FAIL);
    account->DestroyServices();
}

}  // namespace
