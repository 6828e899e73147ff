/*
 * Checks the queries that turn what a user types, searches for or clicks into entries of the
 * fixture book. Each engine test opens the book anew in SetUp and works on that engine. Results
 * are compared through the entry's own headword and homograph number. Failures are told apart by
 * status, including one the engine is made to produce on demand.
 */
#include "index_queries.h"

#include <gtest/gtest.h>

#include "lxpeng/test_hooks.h"
#include "platform/base/text.h"

namespace lexitool::dictionary {
namespace {

class IndexQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on an engine without a book.
        ASSERT_EQ(engine.OpenBook(platform::utf8ToUtf16(LXPENG_FIXTURE_BOOK).c_str()), LXP_OK);
    }
    // Resets the failure hook, which belongs to the engine library and not to this object, so that
    // it does not carry over into the next test.
    void TearDown() override { LxpEngFailNthCall(0); }
    // Gives forms such as "bank#1"; 0 stands for a headword without a homograph number. If the
    // text cannot be fetched or read, the result is "none".
    std::string headwordOf(std::int32_t entry) {
        const auto text = FetchEntryText(engine, entry, nullptr);
        const auto read = text ? ReadEntryHeadword(*text) : std::nullopt;
        return read ? platform::utf16ToUtf8(read->headword) + "#" + std::to_string(read->homograph)
                    : "none";
    }
    CLxpEng engine;
};

TEST_F(IndexQueries, BrowseTargetKeepsTheLongestPrefixThatFinds) {
    struct Case {
        // Letters are dropped from the end until something is found: "bax" falls back to "ba" and
        // "qqq" to "q". Empty text leads to the first entry, and "zu" finds a capitalised
        // headword.
        std::u16string text;
        std::string headword;
    } cases[] = {{u"", "ampersand#0"},
                 {u"bax", "bank#1"},
                 {u"zu", "Zurich#0"},
                 {u"colour", "colour#0"},
                 {u"qqq", "quote#0"}};
    for (const Case& c : cases) {
        EXPECT_EQ(headwordOf(BrowseTarget(engine, c.text)), c.headword);
    }
}

TEST_F(IndexQueries, HomographsByNumber) {
    LXP_STATUS status = -1;
    for (const std::int32_t homograph : {0, 1, 2, 3}) {
        const auto entry = HomographEntry(engine, u"bank", homograph, &status);
        ASSERT_TRUE(entry) << homograph;
        const auto read = ReadEntryHeadword(*entry);
        // Asking for homograph 0 means no particular one and yields the first.
        EXPECT_EQ(read->homograph, std::max(homograph, 1));
    }
    EXPECT_FALSE(HomographEntry(engine, u"bank", 4, &status));
    EXPECT_FALSE(HomographEntry(engine, u"bandit", 0, &status));
    EXPECT_EQ(status, LXP_NOT_FOUND);
    // Makes the next engine call fail. The engine's own error must reach the caller and not be
    // reported as a missing entry.
    LxpEngFailNthCall(1);
    EXPECT_FALSE(HomographEntry(engine, u"bank", 1, &status));
    EXPECT_EQ(status, LXP_OUT_OF_MEMORY);
}

TEST_F(IndexQueries, SearchHitsComeMarked) {
    std::int32_t count = 0;
    ASSERT_EQ(engine.MakeSearch(u"red", u"blue", nullptr, 1, 1, 1, 0, 0, u"", &count), LXP_OK);
    ASSERT_EQ(count, 2);
    // The number is a position in the hit list, not an entry number. With two hits, 0 and 1 are
    // valid, and 2 below is refused.
    const auto blue = MarkedSearchEntry(engine, 0, nullptr);
    ASSERT_TRUE(blue);
    EXPECT_NE(blue->find(u"<hw><sel>blue</sel></hw>"), std::u16string::npos);
    EXPECT_NE(blue->find(u"<ex><sel>red</sel> sky, <sel>blue</sel> sea</ex>"),
              std::u16string::npos);
    LXP_STATUS status = 0;
    EXPECT_FALSE(MarkedSearchEntry(engine, 2, &status));
    EXPECT_EQ(status, LXP_BAD_ARGUMENT);
}

// In a book of 40 entries the valid numbers are 0 to 39. The whole target must be digits, and a
// ten-digit form is refused even though its value would be 4.
TEST(LinkTarget, OnlyEntryNumbersOfTheBook) {
    struct Case {
        std::u16string target;
        std::optional<std::int32_t> entry;
    } cases[] = {{u"4", 4},
                 {u"39", 39},
                 {u"40", std::nullopt},
                 {u"-1", std::nullopt},
                 {u"4a", std::nullopt},
                 {u"", std::nullopt},
                 {u"0000000004", std::nullopt},
                 {u"javascript:x", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(LinkTarget(c.target, 40), c.entry) << platform::utf16ToUtf8(c.target);
    }
}

}  // namespace
}  // namespace lexitool::dictionary
