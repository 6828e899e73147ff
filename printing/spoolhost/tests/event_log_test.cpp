// The event log file and the registry accessor.
#include "event_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/store_control.h"
#include "testing/temp_dir.h"

namespace {

using spoolhost::CEventLoggingToFile;
using spoolhost::RegistryPropertiesAccessor;

// The sum of the fixed parts of the layout below: 9 + 8 for the thread, 8 + 8 for the process, 6 +
// 8 for the tick, and 10 for the dashes and line end. The offsets in isHeader and the file sizes
// the tests expect rest on it.
constexpr std::size_t kHeaderSize = 57;

// "ThreadID:%08x ProcID:%08x Tick:%08X--------\r\n"
bool isHeader(std::string_view text) {
    // Keeps the substr calls below in range, since string_view::substr throws when its start lies
    // past the end. Text after the header is accepted, so callers can pass the whole rest of a
    // log.
    if (text.size() < kHeaderSize) return false;
    auto hex = [&](std::size_t at, const char* digits) {
        return text.substr(at, 8).find_first_not_of(digits) == std::string_view::npos;
    };
    // The two identifiers must be in lower case hex and the tick in upper case, matching %08x and
    // %08X, so a change of case in the format fails here.
    return text.substr(0, 9) == "ThreadID:" && hex(9, "0123456789abcdef") &&
           text.substr(17, 8) == " ProcID:" && hex(25, "0123456789abcdef") &&
           text.substr(33, 6) == " Tick:" && hex(39, "0123456789ABCDEF") &&
           text.substr(47, 10) == "--------\r\n";
}

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(EventLog, WritesEntriesWithHeadersToAFreshPrivateFile) {
    testing_support::TempDir dir;
    const auto path = dir.path() / "spool.log";
    {
        // The file exists with text in it beforehand, so the later search for that text shows that
        // the log replaces an old file and does not append to it.
        std::ofstream old(path);
        old << "an earlier run\n";
    }
    CEventLoggingToFile log;
    EXPECT_EQ(log.setFileName(path.c_str()), 1);
    log.write("job %d of %s\r\n", 7, "Letter");
    log.write("%s", "");                          // an empty message writes nothing
    EXPECT_EQ(log.setFileName("/elsewhere"), 0);  // the file is open now
    log.write("%s", std::string(5000, 'x').c_str());
    // The log object is still alive here, so an entry has to be in the file by the time write
    // returns, not only when the log is destroyed.
    const std::string text = readAll(path);
    ASSERT_TRUE(isHeader(text)) << text.substr(0, 100);
    EXPECT_EQ(text.substr(kHeaderSize, 17), "job 7 of Letter\r\n");
    EXPECT_EQ(text.find("an earlier run"), std::string::npos);
    // The long message is cut at 4095 characters.
    ASSERT_EQ(text.size(), 2 * kHeaderSize + 17 + 4095);
    // The second header starts at 57 + 17 = 74, right behind the first message. The exact total of
    // 4226 bytes above also shows that the empty message left no header of its own.
    EXPECT_TRUE(isHeader(std::string_view(text).substr(kHeaderSize + 17)));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(EventLog, WithoutAFileNameNothingIsWritten) {
    testing_support::TempDir dir;
    CEventLoggingToFile log;
    EXPECT_EQ(log.write("nothing %d", 1), 0);
    EXPECT_EQ(log.setFileName((dir.path() / "late.log").c_str()), 1);
    // Setting a name is accepted but creates no file; the file appears with the first entry
    // written. The write before it had no name to go to and returned 0.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(EventLog, EntriesFromTwoThreadsNeverInterleave) {
    testing_support::TempDir dir;
    const auto path = dir.path() / "threads.log";
    CEventLoggingToFile log;
    log.setFileName(path.c_str());
    auto writer = [&log](char letter) {
        const std::string body(300, letter);
        for (int i = 0; i < 200; ++i) log.write("%s\r\n", body.c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const std::string text = readAll(path);
    // 300 letters and the two line end bytes follow each header, so an entry is 57 + 302 = 359
    // bytes and 400 of them fill the file exactly. The loop can then step by entry size without
    // searching for boundaries.
    const std::size_t entry_size = kHeaderSize + 302;
    ASSERT_EQ(text.size(), 400 * entry_size);
    for (std::size_t at = 0; at < text.size(); at += entry_size) {
        const std::string_view entry = std::string_view(text).substr(at, entry_size);
        ASSERT_TRUE(isHeader(entry)) << at;
        const std::string_view body = entry.substr(kHeaderSize, 300);
        ASSERT_TRUE(body == std::string(300, 'a') || body == std::string(300, 'b')) << at;
        ASSERT_EQ(entry.substr(kHeaderSize + 300), "\r\n");
    }
}

class RegistryAccessor : public ::testing::Test {
protected:
    void SetUp() override { platform::registry::useMemoryStore(); }
    void TearDown() override { platform::registry::resetStore(); }
};

TEST_F(RegistryAccessor, JoinsPathsWithOneBackslashAndReadsOnlyStrings) {
    // With and without backslashes at the joint, both spellings must reach the same key. The plain
    // registry call after the loop opens it by its full path.
    for (const auto& [base, sub] : {std::pair{"Software\\Test", "PrintLogging"},
                                    std::pair{"Software\\Test\\", "\\PrintLogging"}}) {
        RegistryPropertiesAccessor accessor(HKEY_CURRENT_USER, base);
        std::string text = "unchanged";
        EXPECT_FALSE(accessor.read("Activate", text));  // no key open
        ASSERT_TRUE(accessor.open(sub));
        EXPECT_TRUE(accessor.write("Activate", "ON"));
        EXPECT_TRUE(accessor.read("Activate", text));
        EXPECT_EQ(text, "ON");
    }
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Test\\PrintLogging", 0, KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    const DWORD number = 5;
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(key);
    RegistryPropertiesAccessor accessor(HKEY_CURRENT_USER, "Software\\Test");
    ASSERT_TRUE(accessor.open("PrintLogging"));
    std::string text = "unchanged";
    // A value of another type still reads as success but leaves the text alone, whereas a missing
    // value returns false. A caller therefore has to set its default before reading.
    EXPECT_TRUE(accessor.read("Number", text));
    EXPECT_EQ(text, "unchanged");
    EXPECT_FALSE(accessor.read("Missing", text));
    accessor.close();
    EXPECT_FALSE(accessor.write("Activate", "OFF"));
}

TEST_F(RegistryAccessor, LoggingIsOnOnlyWhenActivateSaysOn) {
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "spool.log").string();
    struct Case {
        const char* activate;  // null: no value
        bool on;
    };
    // Letter case is ignored, but the rest must match exactly: a trailing space, an empty string
    // or no value at all leaves logging off, and openEventLog then returns null.
    const Case cases[] = {{"ON", true},   {"on", true}, {"oN", true},    {"OFF", false},
                          {"ON ", false}, {"", false},  {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.activate != nullptr ? c.activate : "(none)");
        platform::registry::useMemoryStore();
        RegistryPropertiesAccessor settings(HKEY_CURRENT_USER, spoolhost::kEngineKeyPath);
        if (c.activate != nullptr) {
            ASSERT_TRUE(settings.open("PrintLogging"));
            settings.write("Activate", c.activate);
            settings.write("Filename", file.c_str());
        }
        auto log = spoolhost::openEventLog(settings);
        EXPECT_EQ(log != nullptr, c.on);
        if (log) {
            log->write("entry\r\n");
            EXPECT_TRUE(std::filesystem::exists(file));
        }
    }
    // The attempt creates the key, empty.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                            "Software\\Veltrane\\Scriptora Flarion\\PressRoom\\14\\PrintLogging", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
