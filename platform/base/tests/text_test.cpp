/*
 * Checks the conversions between UTF-8, UTF-16 and code page 1252, then the helpers for cutting
 * UTF-8, quoting JSON and undoing URL escapes. Valid text must survive a round trip, while
 * malformed or unmappable input turns into a replacement instead of stopping the conversion. Most
 * tests walk a table of cases and name the failing one in the trace.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/as_code.h"

namespace {

using platform::cp1252ToUtf16;
using platform::cp1252ToUtf8;
using platform::utf16ToCp1252;
using platform::utf16ToUtf8;
using platform::utf8ToCp1252;
using platform::utf8ToUtf16;

TEST(Utf, RoundTripsEveryPlaneAndLength) {
    // Covers UTF-8 lengths of one to four bytes, with the last code point of the first plane and
    // the last of all.
    const std::u16string text = u"A\u00e9\u20ac\U0001F600z\uFFFF\U0010FFFF";
    const std::string utf8 = utf16ToUtf8(text);
    EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
    EXPECT_EQ(utf8ToUtf16(utf8), text);
}

TEST(Utf, RandomValidTextRoundTrips) {
    // The fixed seed makes each run draw the same text, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<std::uint32_t> pick(0, 0x10FFFF);
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (int i = 0; i < 20; ++i) {
            char32_t cp = pick(rng);
            // Surrogate values are no characters of their own and could not round trip.
            if (cp >= 0xD800 && cp <= 0xDFFF) cp = 'x';
            if (cp < 0x10000) {
                text.push_back(static_cast<char16_t>(cp));
            } else {
                // Splits a code point into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
                // upper bits 0x3D give 0xD83D and lower bits 0x200 give 0xDE00.
                text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            }
        }
        ASSERT_EQ(utf8ToUtf16(utf16ToUtf8(text)), text) << testing_support::asCode(text);
    }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacement) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string want;
    };
    // Each unpaired surrogate yields one U+FFFD, and the letter after it is kept. The split
    // literals stop a hex escape from swallowing the "b".
    const Case cases[] = {
        {"lone high at end", u"a\xD800", "a\xEF\xBF\xBD"},
        {"lone low", std::u16string{u'a', char16_t(0xDC00), u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"high then letter", std::u16string{char16_t(0xD83D), u'x'}, "\xEF\xBF\xBDx"},
        {"reversed pair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16ToUtf8(c.in), c.want);
    }
}

TEST(Utf, MalformedUtf8BecomesReplacement) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string want;
    };
    // The number of replacements matters: 0xC0 can never begin a character, so it and the byte
    // after it count separately, while a three- or four-byte sequence with a forbidden value gives
    // one for the whole. A cut-off sequence must not consume the ASCII letter behind it.
    const Case cases[] = {
        {"stray continuation",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
        {"truncated at end", "ok\xE2\x82", u"ok\uFFFD"},
        {"truncated before ascii",
         "\xE2\x82"
         "A",
         u"\uFFFDA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToUtf16(c.in), c.want);
    }
}

TEST(Cp1252, HighControlRangeUsesTheWindowsTable) {
    struct Case {
        unsigned char byte;
        char16_t want;
    };
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character in the table and map to the control of the
    // same number, so they too can be turned back.
    const Case cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D},
        {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x41, 0x0041},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        const std::string byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(cp1252ToUtf16(byte), std::u16string(1, c.want));
        EXPECT_EQ(utf16ToCp1252(std::u16string(1, c.want)), byte);
    }
}

TEST(Cp1252, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Cp1252, CharactersOutsideTheCodePageAreReplaced) {
    // The last character takes two UTF-16 units but yields a single question mark.
    EXPECT_EQ(utf16ToCp1252(u"a\u4e2db\U0001F600"), "a?b?");
    EXPECT_EQ(utf8ToCp1252("\xE4\xB8\xAD", '_'), "_");
}

}  // namespace

TEST(Utf8Prefix, NeverEndsInsideACharacter) {
    struct Case {
        std::string_view text;
        std::size_t limit;
        std::size_t want;
    };
    // The answer is the longest whole-character prefix within the limit. In "Gr\xC3\xB6..." a
    // limit of 3 falls inside the two-byte letter, so it drops back to 2; the three-byte sign does
    // not fit into 2 at all and gives 0.
    const Case cases[] = {
        {"abc", 5, 3},
        {"abc", 2, 2},
        {"Gr\xC3\xB6\xC3\x9F"
         "e",
         3, 2},
        {"Gr\xC3\xB6", 4, 4},
        {"\xE2\x82\xAC", 2, 0},
        {"\xF0\x9F\x98\x80x", 4, 4},
        {"", 0, 0},
        {"a", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::utf8PrefixLength(c.text, c.limit), c.want) << c.text << " " << c.limit;
}

TEST(Text, JsonStringEscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(platform::jsonString(""), "\"\"");
    EXPECT_EQ(platform::jsonString("A \"b\" \\c"), "\"A \\\"b\\\" \\\\c\"");
    EXPECT_EQ(platform::jsonString("line\nnext\x01"), "\"line\\u000anext\\u0001\"");
    EXPECT_EQ(platform::jsonString("Gr\xC3\xB6\xC3\x9F"
                                   "e"),
              "\"Gr\xC3\xB6\xC3\x9F"
              "e\"");
}

TEST(Text, UrlUnescape) {
    // Incomplete or non-hex escapes stay as they are. Decoding makes one pass only: "%2526"
    // becomes "%26" and not "&".
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a%20b%2fc%2F", "a b/c/"},
        {"%41%4a%6a", "AJj"},
        {"%", "%"},
        {"%2", "%2"},
        {"%zz%2g", "%zz%2g"},
        {"%2526", "%26"},
        {"100%", "100%"},
        {"%e2%82%ac", "\xe2\x82\xac"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(platform::urlUnescape(text), std::optional<std::string>(expected));
    }
    // An escaped null byte rejects the whole text; it is neither dropped nor kept.
    EXPECT_EQ(platform::urlUnescape("a%00b"), std::nullopt);
}
