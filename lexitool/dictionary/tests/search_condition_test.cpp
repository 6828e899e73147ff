/*
 * Checks how a typed search condition is split into terms and operators, and how an entry's
 * headword and homograph number are read. The parser's cases go through show(), which flattens the
 * optional result into one string, so a table row can state terms, operators and refusal together.
 * Text outside ASCII is compared as UTF-16 instead.
 */
#include "search_condition.h"

#include <gtest/gtest.h>

namespace lexitool::dictionary {
namespace {

std::string show(const std::optional<SearchCondition>& condition) {
    if (!condition) {
        return "bad";
    }
    std::string out;
    for (int i = 0; i < 3; ++i) {
        const auto& term = condition->terms[static_cast<std::size_t>(i)];
        // Each UTF-16 unit is narrowed to a char, so this suits ASCII terms only. An empty term
        // prints as [] and an absent one as null.
        out += term ? '[' + std::string(term->begin(), term->end()) + ']' : "null";
        if (i < 2) {
            out += ' ' + std::to_string(condition->operators[static_cast<std::size_t>(i)]) + ' ';
        }
    }
    return out;
}

TEST(SearchCondition, OperatorsAndPieces) {
    // The operators print as + 0, * 1 and - 2, and an unused slot also prints 0. Three terms are
    // the limit: "a*b-c+" is refused because its last + opens a fourth, empty one.
    struct Case {
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"red", "[red] 0 null 0 null"},
        {u"  red + blue ", "[red] 0 [blue] 0 null"},
        {u"a + b * c", "[a] 0 [b] 1 [c]"},
        {u"a - b", "[a] 2 [b] 0 null"},
        {u"red +", "[red] 0 [] 0 null"},
        {u"+ red", "[] 0 [red] 0 null"},
        {u"a + b + c + d", "bad"},
        {u"+++", "bad"},
        {u"a*b-c+", "bad"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(ParseSearchCondition(c.text)), c.expected);
    }
}

TEST(SearchCondition, TextKeepsItsCharactersThroughTheCodePage) {
    // U+2019 is byte 0x92 in Windows-1252: it must come back as U+2019, not U+0092.
    const auto condition = ParseSearchCondition(u"o\u2019clock + caf\u00e9");
    ASSERT_TRUE(condition);
    EXPECT_EQ(*condition->terms[0], u"o\u2019clock");
    EXPECT_EQ(*condition->terms[1], u"caf\u00e9");
}

TEST(SearchCondition, HeadwordAndHomograph) {
    // A homograph that is not a number, or does not directly follow the headword, reads as 0.
    struct Case {
        std::u16string entry;
        std::u16string headword;
        std::int32_t homograph;
    } cases[] = {
        {u"<hw>bank</hw><hm>3</hm><df>x</df>", u"bank", 3},
        {u"<hw>bank</hw> <hm>3</hm>", u"bank", 0},  // not right after the headword
        {u"<hw>bank</hw><hm>x</hm>", u"bank", 0},
        {u"<df>x</df><hw>late</hw>", u"late", 0},
    };
    for (const Case& c : cases) {
        const auto read = ReadEntryHeadword(c.entry);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->headword, c.headword);
        EXPECT_EQ(read->homograph, c.homograph);
    }
    EXPECT_FALSE(ReadEntryHeadword(u"<df>no headword</df>"));
}

}  // namespace
}  // namespace lexitool::dictionary
