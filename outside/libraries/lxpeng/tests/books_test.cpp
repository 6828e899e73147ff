// The engine on the books built from Debian's data, checked against grep.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "lexitool/dictionary/lxp_eng.h"
#include "platform/base/text.h"

namespace {

std::string books() {
    const char* dir = std::getenv("LXPENG_BOOKS_DIR");
    return dir != nullptr ? dir : "";
}

// Runs a command and reads the number it prints. The exit status is ignored, because grep -c
// prints 0 and exits with 1 when nothing matches. A failure gives -1, which equals no hit count,
// so the comparison then fails.
long shellCount(const std::string& command) {
    FILE* pipe = popen(("LC_ALL=C.UTF-8 " + command).c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    long value = -1;
    if (std::fscanf(pipe, "%ld", &value) != 1) {
        value = -1;
    }
    pclose(pipe);
    return value;
}

class BooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (books().empty()) {
            // An unset variable and an empty one look the same here; skipping in SetUp keeps the
            // test body from running without books.
            GTEST_SKIP() << "LXPENG_BOOKS_DIR is not set";
        }
    }
    void open(CLxpEng& engine, const std::string& name) {
        ASSERT_EQ(engine.OpenBook(platform::utf8ToUtf16(books() + "/" + name).c_str()), LXP_OK);
    }
};

TEST_F(BooksTest, PrefixCountsMatchGrepOnTheWordList) {
    CLxpEng engine;
    open(engine, "words-us.book");
    // A fixed seed repeats the same prefixes from run to run. They hold only the letters a to z,
    // so they need no quoting for the shell or grep.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> letter('a', 'z'), length(1, 3);
    for (int i = 0; i < 200; ++i) {
        std::string prefix;
        for (int n = length(random); n > 0; --n) {
            prefix += static_cast<char>(letter(random));
        }
        std::int32_t count = 0;
        const LXP_STATUS status =
            engine.LookupText(2, 3, u"", platform::utf8ToUtf16(prefix + "*").c_str(), &count);
        // grep counts lines, so the numbers agree only while the book has one entry for each line
        // of the word list.
        const long expected =
            shellCount("grep -ic '^" + prefix + "' /usr/share/dict/american-english");
        EXPECT_EQ(status, expected == 0 ? LXP_NOT_FOUND : LXP_OK) << prefix;
        EXPECT_EQ(count, expected) << prefix;
    }
}

TEST_F(BooksTest, SearchHitsMatchGrepOnTagStrippedEntries) {
    CLxpEng engine;
    open(engine, "us.book");
    for (const char* term : {"tack", "crimson", "Everest"}) {
        std::int32_t count = 0;
        // The operators matter although two terms are null, because MakeSearch checks all of them.
        engine.MakeSearch(platform::utf8ToUtf16(term).c_str(), nullptr, nullptr, 1, 1, 1, 0, 0, u"",
                          &count);
        // tail skips the three header lines, sed turns each tag into a space as SearchText does,
        // and grep counts an entry once however often the term stands in it.
        const long expected =
            shellCount("tail -n +4 '" + books() +
                       "/us.book' | sed -e 's/<[^>]*>/ /g' | grep -ciw '" + term + "'");
        EXPECT_EQ(count, expected) << term;
    }
}

TEST_F(BooksTest, EachDialectHasOnlyItsOwnSpelling) {
    struct Case {
        const char* book;
        const char16_t* present;
        const char16_t* absent;
    } cases[] = {{"us.book", u"color", u"colour"}, {"uk.book", u"colour", u"color"}};
    for (const Case& c : cases) {
        CLxpEng engine;
        open(engine, c.book);
        std::int32_t count = 0;
        EXPECT_EQ(engine.LookupText(2, 0, u"", c.present, &count), LXP_OK) << c.book;
        EXPECT_EQ(engine.LookupText(2, 0, u"", c.absent, &count), LXP_NOT_FOUND) << c.book;
        // Catches a book that has the right spelling but lost most of its entries.
        EXPECT_EQ(engine.GetNumberOfEntries(&count), LXP_OK);
        EXPECT_GT(count, 200000) << c.book;
    }
}

}  // namespace
