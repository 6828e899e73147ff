/*
 * Runs the text-level element functions on short strings: finding the nth element of a name,
 * taking its content, keeping or removing elements, and wrapping ranges in marks. The finder
 * reports offsets into the text it was given, while the keep, remove and mark functions change the
 * string in place. Much of the input is deliberately incomplete, such as unclosed elements and
 * ranges outside the text, and has to be passed over without an error.
 */
#include "element_search.h"

#include <gtest/gtest.h>

#include <vector>

namespace lexitool::dictionary {
namespace {

TEST(ElementSearch, FindAndContent) {
    // Each closed element takes eight characters. The first "a" has its content at 3 to 4, and the
    // second with its tags covers 16 to 24; the end is exclusive.
    const std::u16string text = u"<a>1</a><b>2</b><a>3</a><a>4";
    struct Case {
        std::u16string name;
        int occurrence;
        bool withTags;
        int status;
        std::size_t start, end;
    } cases[] = {
        {u"a", 1, false, kFound, 3, 4},    {u"a", 2, true, kFound, 16, 24},
        {u"a", 3, false, kNotFound, 0, 0},  // no closing tag after it
        {u"c", 1, false, kNotFound, 0, 0}, {u"", 1, false, kNotFound, 0, 0},
        {u"a", 0, false, kNotFound, 0, 0},
    };
    for (const Case& c : cases) {
        std::size_t start = 0, end = 0;
        EXPECT_EQ(FindElement(text, c.name, c.occurrence, c.withTags, &start, &end), c.status);
        if (c.status == kFound) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
    std::u16string content;
    EXPECT_EQ(ElementContent(text, u"b", 1, &content), kFound);
    EXPECT_EQ(content, u"2");
    // Tags and spaces do not count as content, so an element holding a single space is still
    // blank.
    EXPECT_TRUE(IsBlank(u"  <x> </x> "));
    EXPECT_TRUE(IsBlank(u""));
    EXPECT_FALSE(IsBlank(u" a "));
}

TEST(ElementSearch, KeepAndRemove) {
    const std::u16string_view names[] = {u"a", u"b"};
    std::u16string text = u"junk<b>1<c>x</c></b>more<a>2</a><c>3</c><a>open";
    // Only closed top-level elements with a listed name stay. The "c" inside "b" survives with its
    // parent, while the "c" at top level, the loose words and the unclosed "a" go.
    EXPECT_EQ(KeepKnownElements(text, names), kFound);
    EXPECT_EQ(text, u"<b>1<c>x</c></b><a>2</a>");
    EXPECT_EQ(RemoveElements(text, names), kFound);
    EXPECT_EQ(text, u"");
}

TEST(ElementSearch, MarksSkipRangesTheTextDoesNotHold) {
    std::u16string text = u"red and blue";
    // The ranges are unsorted and refer to the unmarked text of 12 characters. Skipped are the
    // empty one at 4, the negative start, 10 plus 5 which passes the end, and the last, whose sum
    // does not fit in a signed 32-bit integer.
    const std::vector<std::int32_t> positions = {8, 0, 4, -1, 10, 0x7FFFFFF0};
    const std::vector<std::int32_t> lengths = {4, 3, 0, 2, 5, 0x20};
    EXPECT_EQ(MarkRanges(text, u"sel", 6, positions.data(), lengths.data()), kFound);
    EXPECT_EQ(text, u"<sel>red</sel> and <sel>blue</sel>");
    std::u16string adjacent = u"ab";
    // The first range ends where the second starts, and the closing mark has to come before the
    // next opening one.
    const std::int32_t p2[] = {0, 1}, l2[] = {1, 1};
    MarkRanges(adjacent, u"sel", 2, p2, l2);
    EXPECT_EQ(adjacent, u"<sel>a</sel><sel>b</sel>");
    EXPECT_EQ(MarkRanges(adjacent, u"sel", -1, p2, l2), kFound);
}

}  // namespace
}  // namespace lexitool::dictionary
