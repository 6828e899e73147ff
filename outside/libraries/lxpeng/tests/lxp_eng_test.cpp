/*
 * Runs the dictionary engine against a 40-entry fixture book and checks what each call returns.
 * The fixture class opens that book before every test, and the free helpers turn engine results
 * into short strings, so a table row can compare a whole result at once. The order of calls
 * matters: a look-up or search stores its hits in the engine, a hit number then yields an entry
 * number, and the entry number yields the text. Failures are folded into the same strings as a
 * status, so one comparison covers both outcomes.
 */
#include "lexitool/dictionary/lxp_eng.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lxpeng/test_hooks.h"
#include "platform/base/text.h"
#include "testing/temp_dir.h"

namespace {

const std::u16string fixture = platform::utf8ToUtf16(LXPENG_FIXTURE_BOOK);

// Asks for the length first with a null buffer, then fetches into a buffer one unit longer for the
// terminator, which the final resize cuts off again.
std::u16string entryText(CLxpEng& engine, std::int32_t entry) {
    std::int32_t length = 0;
    if (engine.GetEntryText(entry, nullptr, &length) != LXP_OK) {
        return u"<failed>";
    }
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    EXPECT_EQ(engine.GetEntryText(entry, text.data(), &length), LXP_OK);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Relies on the entry starting with "<hw>", hence the 4. The 5 is the length of "</hw>", and a
// "<hm>" right after it adds one digit of the homograph number: "<hw>bank</hw><hm>2</hm>" gives
// "bank#2".
std::string headword(CLxpEng& engine, std::int32_t entry) {
    const std::string text = platform::utf16ToUtf8(entryText(engine, entry));
    const std::size_t end = text.find("</hw>");
    return text.substr(4, end - 4) +
           (text.compare(end + 5, 4, "<hm>") == 0 ? '#' + text.substr(end + 9, 1) : std::string());
}

// Headwords of every look-up hit, or the status when it is not LXP_OK.
std::string lookup(CLxpEng& engine, std::int32_t mode, const std::u16string& pattern) {
    // Starts at -1 so that a call that leaves the count alone can be told from one that sets it to
    // 0. The table below expects both outcomes.
    std::int32_t count = -1;
    const LXP_STATUS status = engine.LookupText(2, mode, u"", pattern.c_str(), &count);
    if (status != LXP_OK) {
        return (std::ostringstream() << "status " << status << " count " << count).str();
    }
    std::string out;
    for (std::int32_t hit = 0; hit < count; ++hit) {
        std::int32_t entry = -1;
        EXPECT_EQ(engine.GetLookupHit(hit, &entry), LXP_OK);
        if (hit) out += ' ';
        out += headword(engine, entry);
    }
    return out;
}

// Passes 1 for the three settings after the terms in every search, so the cases differ only in
// terms and operators.
std::string search(CLxpEng& engine, const char16_t* t1, const char16_t* t2, const char16_t* t3,
                   std::int32_t op1, std::int32_t op2) {
    std::int32_t count = -1;
    const LXP_STATUS status = engine.MakeSearch(t1, t2, t3, 1, 1, 1, op1, op2, u"", &count);
    if (status != LXP_OK) {
        return (std::ostringstream() << "status " << status).str();
    }
    std::string out;
    for (std::int32_t hit = 0; hit < count; ++hit) {
        std::int32_t entry = -1;
        // Null position arrays make the call answer LXP_MORE_DATA rather than LXP_OK, although the
        // entry number is filled in.
        EXPECT_EQ(engine.GetSearchHit(hit, &entry, nullptr, nullptr, nullptr), LXP_MORE_DATA);
        if (hit) out += ' ';
        out += headword(engine, entry);
    }
    return out;
}

class LxpEngTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(engine.OpenBook(fixture.c_str()), LXP_OK); }
    // Disarms the failure hook, so that a count set by one test cannot reach the next.
    void TearDown() override { LxpEngFailNthCall(0); }
    CLxpEng engine;
};

TEST_F(LxpEngTest, PrefixAndExactLookUps) {
    std::int32_t count = 0;
    ASSERT_EQ(engine.GetNumberOfEntries(&count), LXP_OK);
    EXPECT_EQ(count, 40);
    // Mode 3 takes a trailing "*" and ignores case, so "BA*" finds the same entries as "ba*". Mode
    // 0 wants the whole headword in the same case: "apple" does not bring up "Apple", and "ban"
    // finds nothing. No match gives status 1 with a count of 0, while the unknown mode 7 gives
    // status 3 and leaves the count at -1.
    struct Case {
        std::int32_t mode;
        std::u16string pattern;
        std::string expected;
    } cases[] = {
        {3, u"ba*", "bank#1 bank#2 bank#3"},
        {3, u"BA*", "bank#1 bank#2 bank#3"},
        {3, u"is*", "-ism"},  // leading hyphen skipped
        {3, u"o'*", "o'clock"},
        {3, u"app*", "Apple apple"},
        {3, u"col*", "color colour"},
        {3, u"qq*", "status 1 count 0"},
        {0, u"bank", "bank#1 bank#2 bank#3"},
        {0, u"apple", "apple"},
        {0, u"Apple", "Apple"},
        {0, u"ban", "status 1 count 0"},
        {7, u"bank", "status 3 count -1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookup(engine, c.mode, c.pattern), c.expected)
            << platform::utf16ToUtf8(c.pattern) << " mode " << c.mode;
    }
    // A bare "*" matches the whole book, and hit 39 being entry 39 shows that the hits come in
    // book order. Hit 40 is the first number out of range.
    ASSERT_EQ(engine.LookupText(2, 3, u"", u"*", &count), LXP_OK);
    EXPECT_EQ(count, 40);
    std::int32_t entry = -1;
    ASSERT_EQ(engine.GetLookupHit(39, &entry), LXP_OK);
    EXPECT_EQ(entry, 39);
    EXPECT_EQ(engine.GetLookupHit(40, &entry), LXP_BAD_ARGUMENT);
    EXPECT_EQ(engine.GetLookupHit(-1, &entry), LXP_BAD_ARGUMENT);
}

TEST_F(LxpEngTest, OperatorSearch) {
    // Operator 0 keeps entries holding both terms, 1 those holding either, and 2 removes those
    // holding the second. They apply from left to right: "red" minus "blue" leaves apple, colour
    // and ripe, and joining "sky" then adds blue and sky. An empty term drops out together with
    // its operator.
    struct Case {
        const char16_t *t1, *t2, *t3;
        std::int32_t op1, op2;
        std::string expected;
    } cases[] = {
        {u"red", u"blue", nullptr, 0, 0, "blue red"},
        {u"RED", u"zebra", nullptr, 1, 0, "apple blue colour red ripe zebra"},
        {u"red", u"blue", nullptr, 2, 0, "apple colour ripe"},
        {u"red", u"blue", u"sky", 2, 1, "apple blue colour ripe sky"},
        {u"", u"blue", u"sky", 2, 0, "blue sky"},           // empty first term: "blue + sky"
        {u"red", u"", u"blue", 1, 2, "apple colour ripe"},  // "red - blue"
        {u"re", nullptr, nullptr, 0, 0, "status 1"},        // whole words only
        {u"", u"", nullptr, 0, 0, "status 4"},
        {nullptr, nullptr, nullptr, 0, 0, "status 4"},
        {u"red", u"blue", nullptr, 5, 0, "status 4"},
        {u"nato", nullptr, nullptr, 0, 0, "NATO"},
        {u"quot", nullptr, nullptr, 0, 0, "status 1"},  // "&quot;" is read as one character
        {u"hw", nullptr, nullptr, 0, 0, "status 1"},    // tag names are not text
        {u"caf\u00e9", nullptr, nullptr, 0, 0, "cafe"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search(engine, c.t1, c.t2, c.t3, c.op1, c.op2), c.expected)
            << platform::utf16ToUtf8(c.t1 ? c.t1 : u"(null)") << " " << c.op1 << " " << c.op2;
    }
}

TEST_F(LxpEngTest, SearchPositionsCountUtf16UnitsAndNeverFallInsideTags) {
    std::int32_t count = 0;
    ASSERT_EQ(engine.MakeSearch(u"caf\u00e9", u"restaurant", nullptr, 1, 1, 1, 0, 0, u"", &count),
              LXP_OK);
    // Both terms must occur, and one entry has them. Its three marks show that a term is marked at
    // every occurrence, not once.
    ASSERT_EQ(count, 1);
    std::int32_t entry = -1, marks = 0;
    ASSERT_EQ(engine.GetSearchHit(0, &entry, nullptr, nullptr, &marks), LXP_MORE_DATA);
    const std::u16string text = entryText(engine, entry);
    ASSERT_EQ(marks, 3);
    std::vector<std::int32_t> positions(8), lengths(8);
    std::int32_t capacity = 8;
    ASSERT_EQ(engine.GetSearchHit(0, &entry, positions.data(), lengths.data(), &capacity), LXP_OK);
    ASSERT_EQ(capacity, 3);
    // The marks are not in the order of the terms: "restaurant" was given second but comes first
    // here. Lengths measure the raw entry text, so the same four-letter word takes 4 units when
    // written directly and 9 when its last letter is a character reference.
    EXPECT_EQ(text.substr(positions[0], lengths[0]), u"restaurant");
    EXPECT_EQ(text.substr(positions[1], lengths[1]), u"caf\u00e9");
    EXPECT_EQ(text.substr(positions[2], lengths[2]), u"caf&#233;");
    // A capacity too small for the three marks is no error: the call fills what fits and reports
    // 1.
    capacity = 1;
    ASSERT_EQ(engine.GetSearchHit(0, &entry, positions.data(), lengths.data(), &capacity), LXP_OK);
    EXPECT_EQ(capacity, 1);
    EXPECT_EQ(engine.GetSearchHit(1, &entry, nullptr, nullptr, nullptr), LXP_BAD_ARGUMENT);
}

TEST_F(LxpEngTest, EntryTextTwoCallProtocolAndBadNumbers) {
    std::int32_t length = 0;
    ASSERT_EQ(engine.GetEntryText(0, nullptr, &length), LXP_OK);
    std::u16string small(4, u'x');
    // The room excludes the terminator: 3 units plus the zero fill the buffer of 4. The short copy
    // still succeeds.
    std::int32_t room = 3;
    ASSERT_EQ(engine.GetEntryText(0, small.data(), &room), LXP_OK);
    EXPECT_EQ(room, 3);
    EXPECT_EQ(small, std::u16string(u"<hw\0", 4));
    for (const std::int32_t bad : {-1, 40, 0x7FFFFFFF}) {
        EXPECT_EQ(engine.GetEntryText(bad, nullptr, &length), LXP_BAD_ARGUMENT) << bad;
    }
}

TEST_F(LxpEngTest, InstancesShareTheBookButNotTheirHits) {
    CLxpEng other;
    ASSERT_EQ(other.OpenBook(fixture.c_str()), LXP_OK);
    std::int32_t count = 0, entry = -1;
    ASSERT_EQ(engine.LookupText(2, 3, u"", u"ba*", &count), LXP_OK);
    // The second engine searches before the first one's hit is read, so hits kept in common would
    // turn "bank#1" into "zebra".
    ASSERT_EQ(other.LookupText(2, 3, u"", u"ze*", &count), LXP_OK);
    ASSERT_EQ(engine.GetLookupHit(0, &entry), LXP_OK);
    EXPECT_EQ(headword(engine, entry), "bank#1");
    ASSERT_EQ(other.GetLookupHit(0, &entry), LXP_OK);
    EXPECT_EQ(headword(other, entry), "zebra");
}

TEST_F(LxpEngTest, BadBooksAreRefusedAndTheOpenBookKept) {
    testing_support::TempDir dir;
    const std::string good = "LXBOOK 1\ndialect US\nentries 2\n<hw>a</hw>\n<hw>b</hw>\n";
    // Each book breaks one rule: the header, the dialect, an entry count that is too high or too
    // large for 32 bits, the sort order, a repeated headword without numbers, homographs out of
    // order, a missing or empty headword, or a homograph that is not a number.
    const std::string books[] = {
        "",
        "LXBOOK 2\ndialect US\nentries 0\n",
        "LXBOOK 1\ndialect FR\nentries 0\n",
        "LXBOOK 1\ndialect US\nentries 3\n<hw>a</hw>\n<hw>b</hw>\n",
        "LXBOOK 1\ndialect US\nentries 99999999999\n<hw>a</hw>\n",
        "LXBOOK 1\ndialect US\nentries 2\n<hw>b</hw>\n<hw>a</hw>\n",
        "LXBOOK 1\ndialect US\nentries 2\n<hw>a</hw>\n<hw>a</hw>\n",
        "LXBOOK 1\ndialect US\nentries 2\n<hw>a</hw><hm>2</hm>\n<hw>a</hw><hm>1</hm>\n",
        "LXBOOK 1\ndialect US\nentries 1\n<df>no headword</df>\n",
        "LXBOOK 1\ndialect US\nentries 1\n<hw></hw>\n",
        "LXBOOK 1\ndialect US\nentries 1\n<hw>a</hw><hm>x</hm>\n",
    };
    int n = 0;
    for (const std::string& bytes : books) {
        const auto path = dir.path() / ("bad" + std::to_string(n++) + ".book");
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(engine.OpenBook(platform::utf8ToUtf16(path.string()).c_str()), LXP_BAD_BOOK)
            << bytes;
    }
    // Still 40 entries after all the refusals, so a failed open leaves the earlier book in use.
    std::int32_t count = 0;
    ASSERT_EQ(engine.GetNumberOfEntries(&count), LXP_OK);
    EXPECT_EQ(count, 40);
    const auto path = dir.path() / "good.book";
    std::ofstream(path, std::ios::binary) << good;
    ASSERT_EQ(engine.OpenBook(platform::utf8ToUtf16(path.string()).c_str()), LXP_OK);
    ASSERT_EQ(engine.GetNumberOfEntries(&count), LXP_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(engine.OpenBook(u"/nonexistent/x.book"), LXP_BAD_BOOK);
}

TEST_F(LxpEngTest, TestHookFailsTheNthCall) {
    std::int32_t count = 0;
    // Armed after the fixture has opened the book, so that open is not counted. The first call
    // passes, the second fails, and the third works again: the hook fires once.
    LxpEngFailNthCall(2);
    EXPECT_EQ(engine.GetNumberOfEntries(&count), LXP_OK);
    EXPECT_EQ(engine.LookupText(2, 3, u"", u"ba*", &count), LXP_OUT_OF_MEMORY);
    EXPECT_EQ(engine.LookupText(2, 3, u"", u"ba*", &count), LXP_OK);
}

}  // namespace
