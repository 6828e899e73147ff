// Page range texts: decimal and roman numbers, open ends, commas, reversed ranges, overflow.
#include "settings/page_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace pressroom;

namespace {

using Ranges = std::vector<std::pair<DWORD, DWORD>>;

// Turns the list into plain pairs, which can be compared with == and are printed by gtest when a
// check fails.
Ranges ranges(const CDiapasonList& list) {
    Ranges out;
    for (const auto& r : list) out.emplace_back(r.from(), r.to());
    return out;
}

}  // namespace

TEST(PageRanges, ParsesTexts) {
    constexpr DWORD kEnd = kLastPage;
    struct Case {
        const char* text;
        BOOL valid;
        Ranges want;
    } cases[] = {
        {"", 1, {}},
        {"   ", 1, {}},
        {"5", 1, {{5, 5}}},
        {"  12  ", 1, {{12, 12}}},
        {"-5", 1, {{1, 5}}},
        {"5-", 1, {{5, kEnd}}},
        {"-", 0, {}},
        {"iii-v", 1, {{3, 5}}},
        {"XIV", 1, {{14, 14}}},
        {"iix", 1, {{8, 8}}},
        {"vvx", 0, {}},
        {"3-x", 0, {}},
        {"iii-5", 0, {}},
        {"5-3", 0, {}},
        {"1-3,5-3", 0, {}},
        {"1-3,", 1, {{1, 3}}},
        {",1-3", 0, {}},
        {"1,,3", 0, {}},
        {"1-3,2-6", 1, {{1, 6}}},
        {"7-9,1-3,4-5,2-2", 1, {{1, 5}, {7, 9}}},
        {"3-,10-12", 1, {{3, kEnd}}},
        {"1-3,iv-vi,5-", 1, {{1, kEnd}}},
        {"2147483647", 1, {{kEnd, kEnd}}},
        {"2147483648", 0, {}},
        {"1-99999999999999999999", 0, {}},
        {"0", 1, {{0, 0}}},
        {"1 2", 0, {}},
        {"a", 0, {}},
    };
    // Some results from the table: "iix" is 10 - 1 - 1 = 8, while "vvx" is refused. "iii-5" mixes
    // roman and decimal and is refused too. In "7-9,1-3,4-5,2-2" the ranges are sorted, and 1-3
    // and 4-5 become 1-5 because they touch.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CDiapasonList list;
        list.push_back(CDiapason(40, 50));  // emptied first
        EXPECT_EQ(ParsePageRanges(c.text, &list), c.valid);
        // After an invalid text the list is empty, even if earlier parts were good: "1-3,5-3" does
        // not leave 1-3 behind.
        EXPECT_EQ(ranges(list), c.want);
    }
}

TEST(PageRanges, TokensAndNumbers) {
    EXPECT_EQ(ClassifyToken("  42 "), kTokenDecimal);
    EXPECT_EQ(ClassifyToken("mcm"), kTokenRoman);
    EXPECT_EQ(ClassifyToken(" \t"), kTokenEmpty);
    EXPECT_EQ(ClassifyToken("4x"), kTokenInvalid);
    // Starts at 9 so that the 0 after a failed parse is seen to be written by the call.
    DWORD value = 9;
    EXPECT_FALSE(ParseRoman("", &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(ParseRoman("ix", &value));
    EXPECT_EQ(value, 9u);
    // Long runs of M cannot wrap the sum around.
    EXPECT_FALSE(ParseRoman(std::string(2147484, 'M'), &value));
    // Text of the wrong sort is refused, and the output is again set to 0 instead of keeping the 9
    // from before.
    EXPECT_FALSE(ParseDecimal("iv", &value));
    EXPECT_EQ(value, 0u);

    // A reversed range parses, but its copy (the one a list keeps) is not valid.
    const CDiapason reversed("5-3");
    EXPECT_TRUE(reversed.IsValid());
    EXPECT_FALSE(CDiapason(reversed).IsValid());
}

TEST(PageRanges, NormaliseNeverWrapsAtTheTop) {
    CDiapasonList list;
    // The upper end is the largest DWORD. Testing for touching ranges with end + 1 would wrap to 0
    // here and join this range with 1-2.
    list.push_back(CDiapason(0xFFFFFFF0u, 0xFFFFFFFFu));
    list.push_back(CDiapason(1, 2));
    list.Normalize();
    EXPECT_EQ(ranges(list), (Ranges{{1, 2}, {0xFFFFFFF0u, 0xFFFFFFFFu}}));
}
