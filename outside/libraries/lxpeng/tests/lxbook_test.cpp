/*
 * Checks the dictd readers, the WordNet mapping and the book format on small inputs written out in
 * the tests, so no data files are needed. The gzip helper makes the input for gunzip with zlib
 * itself. The markup and the book are compared as full strings, so a change to either output or to
 * the sort order has to be made here too.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "lxpeng/book.h"
#include "lxpeng/dictd.h"
#include "lxpeng/wordnet.h"

namespace {

std::string gzip(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The single deflate call must finish the stream, so the buffer gets 64 bytes beyond
    // compressBound as room for the gzip framing.
    std::string out(compressBound(text.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// "VPo0" is 21 * 64^3 + 15 * 64^2 + 40 * 64 + 52 = 5569076. Nine digits are refused for their
// length, though their value would be 0.
TEST(Dictd, NumbersAndIndexLines) {
    struct Case {
        std::string text;
        std::optional<std::uint64_t> value;
    } cases[] = {{"A", 0},
                 {"B", 1},
                 {"/", 63},
                 {"BA", 64},
                 {"VPo0", 5569076},
                 {"", std::nullopt},
                 {"a-b", std::nullopt},
                 {"AAAAAAAAA", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(lxpeng::decodeDictdNumber(c.text), c.value) << c.text;
    }
    std::size_t bad = 0;
    // Three lines are faults: one without tabs, one with an empty headword and one with ! as a
    // digit. The last line has no line break and still counts.
    const auto entries =
        lxpeng::parseDictdIndex("color\tVPo0\tsw\nbroken line\n\tA\tB\nx\tA\t!\nred\tB\tC", &bad);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].headword, "color");
    EXPECT_EQ(entries[0].length, 44u * 64 + 48);
    EXPECT_EQ(entries[1].offset, 1u);
    EXPECT_EQ(bad, 3u);
}

TEST(Dictd, GzipDataWholeTruncatedAndOverLimit) {
    const std::string text(100000, 'w');
    const std::string packed = gzip(text);
    EXPECT_EQ(lxpeng::gunzip(packed, 1 << 20), text);
    EXPECT_EQ(lxpeng::gunzip(packed + packed, 1 << 20), text + text);  // two members
    // The gzip trailer takes 8 bytes, so cutting 9 also loses the end of the compressed data.
    EXPECT_FALSE(lxpeng::gunzip(packed.substr(0, packed.size() - 9), 1 << 20));
    EXPECT_FALSE(lxpeng::gunzip("not gzip at all", 1 << 20));
    EXPECT_FALSE(lxpeng::gunzip(packed, 1000));
}

TEST(WordNet, SensesExamplesAndLinks) {
    // The example is broken across two lines, sense 2 names no part of speech and so stays with n,
    // and v opens a second group.
    const auto entry = lxpeng::mapWordNet(
        "tack\n"
        "    n 1: a short nail with a wide head; \"pin it up with a\n"
        "         tack\" [syn: {tack}, {thumbtack}]\n"
        "    2: a course of a sailing boat & its crew [ant: {run}]\n"
        "    v 1: to fasten lightly\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->headword, "tack");
    // A hex escape takes in every hex digit that follows, so in these literals a word starting
    // with a to f could not stand right after \x01.
    EXPECT_EQ(entry->body,
              "<se><ps>n</ps><s2 num=1><df>a short nail with a wide head</df>"
              "<ex>pin it up with a tack</ex><sy>syn: \x01tack\x02, \x01thumbtack\x02</sy></s2>"
              "<s2 num=2><df>a course of a sailing boat &amp; its crew</df>"
              "<sy>ant: \x01run\x02</sy></s2></se>"
              "<se><ps>v</ps><s2 num=1><df>to fasten lightly</df></s2></se>");
    const auto find = [](std::string_view word) -> std::optional<std::int32_t> {
        if (word == "run") {
            return 7;
        }
        return std::nullopt;
    };
    EXPECT_EQ(lxpeng::resolveLinks("a \x01run\x02 b \x01gone\x02 \x01open", find),
              "a <x targ=7>run</x> b gone \x01open");
    EXPECT_FALSE(lxpeng::mapWordNet("just a headword"));
}

TEST(Book, FormatSortsByKeyThenHeadwordThenHomograph) {
    std::vector<lxpeng::BookEntry> entries;
    for (const char* line : {"<hw>b</hw>", "<hw>-a</hw>", "<hw>B</hw>", "<hw>a</hw><hm>2</hm>",
                             "<hw>a</hw><hm>1</hm>", "<hw>b</hw>"}) {
        entries.push_back(*lxpeng::parseEntry(line));
    }
    // Six lines give five entries, as the second plain b is a duplicate. B comes before b by
    // headword, and homograph 1 before 2 although it was added later.
    const std::string book = lxpeng::formatBook("UK", entries);
    EXPECT_EQ(book,
              "LXBOOK 1\ndialect UK\nentries 5\n<hw>-a</hw>\n<hw>a</hw><hm>1</hm>\n"
              "<hw>a</hw><hm>2</hm>\n<hw>B</hw>\n<hw>b</hw>\n");
    std::string error;
    const auto parsed = lxpeng::parseBook(book, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->entries.size(), 5u);
    EXPECT_EQ(parsed->entries[2].homograph, 2);
}

}  // namespace
