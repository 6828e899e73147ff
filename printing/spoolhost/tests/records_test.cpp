// Field helpers and times of the shared records.
#include <gtest/gtest.h>

#include <cstring>

#include "printing/queue_records.h"

namespace {

using namespace printing;

TEST(Records, TextFieldsAreCutToTheirWidth) {
    BYTE field[5];
    // The last byte is kept for the terminator, so a 5-byte field holds four characters.
    storeText(field, "abcdefg");
    EXPECT_EQ(loadText(field), "abcd");
    EXPECT_EQ(field[4], 0);
    std::memset(field, 'z', sizeof field);  // unterminated, as another process may leave it
    EXPECT_EQ(loadText(field), "zzzzz");

    BYTE wide[8];
    // Eight bytes hold three 16-bit units and a terminator. The emoji needs two units, so the cut
    // falls inside its pair and leaves the lone high surrogate D83D.
    storeText16(wide, u"\u00e9\u4e2d\U0001F600x");
    EXPECT_EQ(loadText16(wide), std::u16string(u"\u00e9\u4e2d\xD83D"));
    EXPECT_EQ(wide[6] | wide[7], 0);
    EXPECT_EQ(wide[0], 0xE9);  // little-endian
    std::memset(wide, 0x41, sizeof wide);
    EXPECT_EQ(loadText16(wide).size(), 4u);
}

TEST(Records, UnalignedIntegersAreLittleEndian) {
    PrintJobRecord record{};
    record.setJobId(0x11223344);
    // The page is stored twice: the 16-bit field keeps only 0x0102, while the 32-bit copy,
    // starting at byte 367, also keeps the 5.
    record.setPage(0x00050102);
    const auto* bytes = reinterpret_cast<const BYTE*>(&record);
    EXPECT_EQ(bytes[27], 0x44);
    EXPECT_EQ(bytes[30], 0x11);
    EXPECT_EQ(bytes[41], 0x02);  // the 16-bit page field
    EXPECT_EQ(bytes[42], 0x01);
    EXPECT_EQ(bytes[369], 0x05);  // the 32-bit copy
    EXPECT_EQ(record.jobId(), 0x11223344u);
}

TEST(Records, AutomationDates) {
    struct Case {
        const char* name;
        SYSTEMTIME time;
        std::optional<double> want;
    };
    // The third member is the weekday, which is not checked: 30 December 1899 was a Saturday, yet
    // 0 passes. Before the epoch, 06:00 on day -1 gives -1.25, not -0.75.
    const Case cases[] = {
        {"epoch", {1899, 12, 0, 30, 0, 0, 0, 0}, 0.0},
        {"a day and six hours", {1899, 12, 0, 31, 6, 0, 0, 0}, 1.25},
        {"before the epoch counts the fraction forwards", {1899, 12, 0, 29, 6, 0, 0, 0}, -1.25},
        {"a known day", {2024, 2, 4, 29, 12, 0, 0, 0}, 45351.5},
        {"unset", {}, std::nullopt},
        {"no such day", {2023, 2, 0, 29, 0, 0, 0, 0}, std::nullopt},
        {"bad hour", {2023, 1, 0, 1, 24, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison works because quarters and halves of a day have exact binary values.
        EXPECT_EQ(automationDate(c.time), c.want);
    }
    BYTE stored[16];
    const SYSTEMTIME now = localTimeNow();
    storeJobTime(stored, now);
    EXPECT_EQ(loadJobTime(stored).wMilliseconds, now.wMilliseconds);
    EXPECT_TRUE(automationDate(now).has_value());
}

}  // namespace
