// Which documents may run page commands: opened addresses, files beneath the local folders, and
// what is refused (other pages, escapes out of the folders, links leaving them).
#include "page_trust.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Builds a small tree in which lang and cache are local folders and other is not, then registers
// two opened addresses. Member order matters: root is initialised from m_dir, so m_dir has to be
// declared first.
class PageTrust : public ::testing::Test {
protected:
    PageTrust() {
        fs::create_directories(root / "lang" / "EN");
        fs::create_directories(root / "cache" / "Sub Dir");
        fs::create_directories(root / "other");
        std::ofstream(root / "lang" / "EN" / "Page.htm") << "<html/>";
        std::ofstream(root / "cache" / "Sub Dir" / "Msg.htm") << "<html/>";
        std::ofstream(root / "other" / "evil.htm") << "<html/>";
        // Gives a path that is spelled beneath cache but resolves into other.
        fs::create_directory_symlink(root / "other", root / "cache" / "link");
        trust.AddOpenedURL("https://server.test/step1.htm?x=1");
        // No such file is created: this address is accepted because it was opened, while evil.htm
        // in the same folder is refused.
        trust.AddOpenedURL("file://" + (root / "other" / "opened.htm").string());
        trust.AddLocalFolder(root / "lang");
        trust.AddLocalFolder(root / "cache");
    }
    // A folder of each test's own: ctest runs the tests of this file side by side.
    testing_support::TempDir m_dir;
    const fs::path root = m_dir.path() / "page_trust";
    VTRQMX::CPageTrust trust;
};

TEST_F(PageTrust, DocumentsTable) {
    const std::string r = root.string();
    // For opened addresses the scheme and query must match, while a fragment is ignored. For files
    // the path is unescaped and resolved before the folder test, so "%2e%2e" climbs out of cache
    // just as ".." does. The folder itself doesn't count as beneath itself, and "cachex" shows
    // that a shared prefix is not enough.
    const std::pair<std::string, bool> cases[] = {
        {"https://server.test/step1.htm?x=1", true},
        {"https://server.test/step1.htm?x=1#top", true},
        {"https://server.test/step1.htm", false},
        {"https://server.test/step2.htm", false},
        {"http://server.test/step1.htm?x=1", false},
        {"file://" + r + "/other/opened.htm", true},
        {"FILE://" + r + "/other/./opened.htm", true},
        {"file://" + r + "/other/evil.htm", false},
        {"file://" + r + "/lang/EN/Page.htm", true},
        {"File://localhost" + r + "/lang/EN/Page.htm", true},
        {"file://" + r + "/cache/Sub%20Dir/Msg.htm", true},
        {"file://" + r + "/cache/Sub%20Dir/../../other/evil.htm", false},
        {"file://" + r + "/cache/%2e%2e/other/evil.htm", false},
        {"file://" + r + "/cache/link/evil.htm", false},
        {"file://" + r + "/cache", false},
        {"file://" + r + "/cachex/a.htm", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [url, trusted] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(trust.IsTrusted(url), trusted);
    }
}

TEST_F(PageTrust, LocalFileKeepsItsCase) {
    const std::string r = root.string();
    // The upper-case scheme is accepted, yet the path must come back with its own case, or the
    // file would not be found on a case-sensitive file system.
    const auto file = trust.LocalFileBeneath("FILE://" + r + "/lang/EN/Page.htm");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(*file, root / "lang" / "EN" / "Page.htm");
    EXPECT_TRUE(fs::exists(*file));
    EXPECT_EQ(*trust.LocalFileBeneath("file://" + r + "/cache/Sub%20Dir/Msg.htm"),
              root / "cache" / "Sub Dir" / "Msg.htm");
    // Both addresses are trusted because they were opened, but neither lies beneath a local
    // folder, so there is no file to return.
    EXPECT_FALSE(trust.LocalFileBeneath("https://server.test/step1.htm?x=1").has_value());
    EXPECT_FALSE(trust.LocalFileBeneath("file://" + r + "/other/opened.htm").has_value());
}

}  // namespace
