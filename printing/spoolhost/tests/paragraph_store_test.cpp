// The paragraph store's side tables and the text records' readers.
#include "text/paragraph_store.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/byte_builder.h"
#include "text/text_records.h"

using namespace printing;
using namespace spoolhost;
using testing_support::ByteBuilder;

namespace {

// Builds a whole record: the code byte, a zero byte, a 32-bit payload size, then the payload. The
// size leaves out those six leading bytes, so a 13-byte payload gives a 19-byte record whose size
// field says 13.
std::vector<BYTE> record(BYTE code, const ByteBuilder& payload) {
    ByteBuilder b;
    b.u8(code).u8(0).u32(static_cast<std::uint32_t>(payload.size())).bytes(payload.data());
    return b.data();
}

}  // namespace

// An attribute word at a character that has one already: the same style replaces it, another
// style keeps the first on a mark of its own.
TEST(ParagraphStore, AttributeWordsReplaceOrCloseOnAMark) {
    ParagraphStore s;
    ASSERT_TRUE(s.addAttributes(0x02000001));
    ASSERT_TRUE(s.addAttributes(0x02000003));  // same style bits
    // The two words differ only in their low bits, so the second overwrites the first in place and
    // no character entry is made for either.
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0x02000003}));
    EXPECT_EQ(s.count(), 0);
    ASSERT_TRUE(s.addAttributes(0x04000003));  // another style
    EXPECT_EQ(s.attributes, (std::vector<DWORD>{0x02000003, 0x04000003}));
    // The first word needs an entry to belong to before the second can wait for the next
    // character, so a mark of zero width takes it and the count rises to 1.
    ASSERT_EQ(s.count(), 1);
    EXPECT_EQ(s.characters[0], kMarkCode);
    EXPECT_EQ(s.widths[0], 0);
    EXPECT_EQ(s.flags[0], kCharMark | kCharAttributes);
    EXPECT_EQ(s.marksOnLine, 1);
    // The next character takes the waiting word: its flag lands on entry 1, after the mark, and
    // nothing stays pending.
    ASSERT_TRUE(s.addCharacter(0x0041, 30));
    EXPECT_EQ(s.flags[1], kCharAttributes);
    EXPECT_EQ(s.pendingFlags(), 0);
}

// Two equal colours in a row leave one change; a second colour at the same character replaces
// the first; each kind keeps its own table and flag.
TEST(ParagraphStore, ColoursAndGaps) {
    ParagraphStore s;
    const TextColour red{255, 0, 0, 100}, blue{0, 0, 255, 100};
    ASSERT_TRUE(s.addColour(ColourKind::Text, red));
    ASSERT_TRUE(s.addCharacter(0x0041, 10));
    // Red is already in force from the first character, so this adds no table entry and the next
    // character carries no flag.
    ASSERT_TRUE(s.addColour(ColourKind::Text, red));
    ASSERT_TRUE(s.addCharacter(0x0042, 10));
    EXPECT_EQ(s.textColours.size(), 1u);
    EXPECT_EQ(s.flags[1], 0);
    ASSERT_TRUE(s.addColour(ColourKind::Text, blue));
    // No character came after blue, so this colour overwrites it: the table holds two entries, not
    // three.
    ASSERT_TRUE(s.addColour(ColourKind::Text, TextColour{0, 255, 0, 50}));
    EXPECT_EQ(s.textColours.size(), 2u);
    EXPECT_EQ(s.textColours.back(), (TextColour{0, 255, 0, 50}));
    // Red was already used for text, but each kind is compared with its own table only, so it
    // still counts as a change here.
    ASSERT_TRUE(s.addColour(ColourKind::Highlight, red));
    ASSERT_TRUE(s.addColour(ColourKind::Decoration, blue));
    EXPECT_EQ(s.pendingFlags(), kCharTextColour | kCharHighlightColour | kCharDecorationColour);

    // Gaps of one kind before the same character add up, 5 + 3 across and 0 + 1 down, while the
    // advance has another flag and gets an entry of its own.
    ASSERT_TRUE(s.addGap(kCharGap, 5, 0));
    ASSERT_TRUE(s.addGap(kCharGap, 3, 1));
    ASSERT_TRUE(s.addGap(kCharAdvance, 7, 0));
    ASSERT_EQ(s.gaps.size(), 2u);
    EXPECT_EQ(s.gaps[0].dx, 8);
    EXPECT_EQ(s.gaps[0].dy, 1);
    EXPECT_EQ(s.gaps[1].dx, 7);
}

// Counts are 16-bit: the 65536th character does not fit.
TEST(ParagraphStore, FullParagraphFails) {
    ParagraphStore s;
    for (int i = 0; i < 0xFFFF; ++i) ASSERT_TRUE(s.addCharacter(0x0041, 1));
    EXPECT_FALSE(s.addCharacter(0x0041, 1));
    // A mark takes a character entry too, so it meets the same limit, and neither refused call
    // changes the count.
    EXPECT_FALSE(s.addMark());
    EXPECT_EQ(s.count(), 0xFFFF);
}

// The first payload byte selects the encoding: 3 is one byte a character, 0 is 16-bit units and 2
// is 32-bit units.
TEST(TextRecords, RunsOfEveryEncoding) {
    // ANSI bytes become product characters: printable ASCII in set 0, the rest in set 12.
    auto ansi = readTextRun(record(kCodeTextRun, ByteBuilder().u8(3).text("A \xE9")));
    ASSERT_TRUE(ansi);
    // The set number is the high byte and the character the low one, so 0xE9 in set 12 (0x0C)
    // becomes 0x0CE9.
    EXPECT_EQ(*ansi, (std::vector<WORD>{0x0041, 0x0020, 0x0CE9}));
    auto wide =
        readTextRun(record(kCodeTextRun, ByteBuilder().u8(0).u16(0x0041).u16(0x2400).u8(0x42)));
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, (std::vector<WORD>{0x0041, 0x2400}));  // the odd byte is left out
    // Only the low 16 bits of a 32-bit unit are kept, and the two bytes left at the end are too
    // few for another unit.
    auto wider = readTextRun(record(kCodeTextRun, ByteBuilder().u8(2).u32(0x00010041).u16(7)));
    ASSERT_TRUE(wider);
    EXPECT_EQ(*wider, (std::vector<WORD>{0x0041}));
    // The encoding byte alone is a valid run of no characters; a payload without even that byte
    // reads as nothing.
    auto empty = readTextRun(record(kCodeTextRun, ByteBuilder().u8(2)));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(readTextRun(record(kCodeTextRun, ByteBuilder())));
}

// Positions are scaled by resolution / 1200: at 600, -600 becomes -300 and 12000 becomes 6000.
// Stretch, shrink, the leader character and its spacing factor come through unscaled.
TEST(TextRecords, FieldsInDeviceUnits) {
    const auto format = readParagraphFormat(
        record(kCodeParagraphFormat,
               ByteBuilder().u8(2).i16(-600).u16(0).u16(12000).u16(0).u16(120).u16(90)),
        600);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->justification, 2);
    EXPECT_EQ(format->firstIndent, -300);
    EXPECT_EQ(format->lineWidth, 6000);
    EXPECT_EQ(format->stretch, 120);
    EXPECT_EQ(format->shrink, 90);
    // At 300 the y of -7 works out at -1.75, which rounding down would turn into -2.
    const auto point =
        readTextPoint(record(kCodeTextMoveTo, ByteBuilder().i16(1200).u16(0).i16(-7)), 300);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->x, 300);
    EXPECT_EQ(point->y, -1);  // truncated toward zero
    const auto colour =
        readTextColour(record(kCodeTextColor, ByteBuilder().u32(0x11).u32(0x22).u32(0x33).u8(50)));
    ASSERT_TRUE(colour);
    EXPECT_EQ(*colour, (TextColour{0x11, 0x22, 0x33, 50}));
    const auto leader = readLeaderTab(
        record(kCodeLeaderTab, ByteBuilder().i16(2400).u16(0).i16(4800).u16(0).u16(0x002E).u8(2)),
        600);
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->tabPosition, 1200);
    EXPECT_EQ(leader->secondPosition, 2400);
    EXPECT_EQ(leader->leaderCharacter, 0x002E);
    EXPECT_EQ(leader->spacingFactor, 2);
    const auto spacing =
        readCharSpacing(record(kCodeCharSpacing, ByteBuilder().u32(120).u32(240).u32(0)), 600);
    ASSERT_TRUE(spacing);
    EXPECT_EQ(spacing->spaceExtra, 60);
    EXPECT_EQ(spacing->letterExtra, 120);
}

// Every reader refuses a record one byte shorter than its fields.
TEST(TextRecords, ShortRecordsReadAsNothing) {
    struct Case {
        const char* name;
        std::size_t fields;  // payload bytes the fields take
        // Lambdas without captures convert to this one pointer type, so readers with different
        // results, with or without a resolution, fit in one table.
        bool (*read)(std::span<const BYTE>);
    };
    const Case cases[] = {
        {"139", 13,
         [](std::span<const BYTE> r) { return readParagraphFormat(r, 600).has_value(); }},
        {"78", 6, [](std::span<const BYTE> r) { return readTextPoint(r, 600).has_value(); }},
        {"170", 2, [](std::span<const BYTE> r) { return readTextLength(r, 600).has_value(); }},
        {"168", 11, [](std::span<const BYTE> r) { return readLeaderTab(r, 600).has_value(); }},
        {"163", 2, [](std::span<const BYTE> r) { return readBaselineShift(r, 600).has_value(); }},
        {"87", 4, [](std::span<const BYTE> r) { return readTextWord(r).has_value(); }},
        {"88", 13, [](std::span<const BYTE> r) { return readTextColour(r).has_value(); }},
        {"166", 2, [](std::span<const BYTE> r) { return readCharGrid(r).has_value(); }},
        {"167", 12, [](std::span<const BYTE> r) { return readCharSpacing(r, 600).has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses code 0, so a reader that checked the code byte would refuse even the
        // whole record.
        const auto whole = record(0, ByteBuilder().fill(c.fields, 1));
        // Accepting the whole record first shows that the refusal below comes from the missing
        // byte alone.
        EXPECT_TRUE(c.read(whole));
        // The size field still states the full payload, so the reader has to measure the bytes it
        // was given: for "139", 18 bytes arrive while the field says 13 follow the first six.
        EXPECT_FALSE(c.read(std::span<const BYTE>(whole).first(whole.size() - 1)));
    }
}
