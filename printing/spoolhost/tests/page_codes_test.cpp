/*
 * Checks page arithmetic through tables of cases, then one record handler through a real
 * translator. The first three tests call free functions for unit scaling, the binding shift and
 * the status title, and need no engine. The last plays code 67 against the fixture's engine and
 * reads the result back from the job and its print settings, state that carries over from one case
 * to the next.
 */
#include "engine/page_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/page_layout.h"
#include "engine/translator.h"
#include "engine_fixture.h"
#include "jobclient/job_file_writer.h"
#include "testing/temp_dir.h"

namespace {

using spoolhost::bindingOffset;
using spoolhost::ScaleFromDevice;
using spoolhost::ScaleToDevice;

TEST(PageCodes, ScaleBetweenInchesAndDevice) {
    struct Case {
        LONG a;
        WORD b;
        LONG c;
        LONG d;
        LONG to, from;
    };
    // To the device is a * d / (b * c), from it a * b * c / d, both rounded to nearest: 7 * 300 /
    // 1200 is 1.75, so 2, and 7 * 1200 / 300 is 28.
    const Case cases[] = {
        {1200, 1200, 1, 600, 600, 2400},  // an inch at 600 dpi
        {-1200, 1200, 1, 300, -300, -4800},
        {1, 1200, 1, 600, 1, 2},          // half a device unit rounds up
        {7, 1200, 1, 300, 2, 28},         // 1.75 rounds to 2
        {5, 1200, 1, 0, 0, 5},            // no resolution: |a| back
        {2400, 1200, 2, 600, 600, 9600},  // c divides one way, multiplies the other
        {0x7FFFFFFF, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 32768},  // 64-bit: never wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " at " + std::to_string(c.d));
        EXPECT_EQ(ScaleToDevice(c.a, c.b, c.c, c.d), c.to);
        // The cast cuts the last row's 0x7FFFFFFF to 0xFFFF, so the division is 2147483647 /
        // 65535, which rounds to 32768.
        EXPECT_EQ(ScaleFromDevice(c.a, c.b, c.c, static_cast<WORD>(c.d)), c.from);
    }
    EXPECT_EQ(ScaleToDevice(77, 0, 1, 600), 77);  // no divisor: nothing to scale by
}

TEST(PageCodes, BindingOffsetByPageAndFlags) {
    struct Case {
        const char* name;
        BYTE flags;
        LONG index;
        LONG landscape;
        std::pair<LONG, LONG> want;
    };
    // A distance of 600 is 300 units at 600 dpi. Bit 4 mirrors odd indexes alone, where bit 0
    // turns from right to left; a landscape page swaps the two components, so (300, 0) becomes (0,
    // 300).
    const Case cases[] = {
        {"right", 0x01, 0, 0, {300, 0}},
        {"left", 0x02, 1, 0, {-300, 0}},
        {"down", 0x04, 0, 0, {0, 300}},
        {"up", 0x00, 0, 0, {0, -300}},
        {"mirrored odd page: bit 1 is right", 0x12, 1, 0, {300, 0}},
        {"mirrored odd page: bit 0 is left", 0x11, 1, 0, {-300, 0}},
        {"mirrored odd page: bit 3 is down", 0x18, 1, 0, {0, 300}},
        {"mirrored even page as the flags say", 0x11, 2, 0, {300, 0}},
        {"turned page: right is down the page", 0x01, 0, 1, {0, 300}},
        {"turned page: up", 0x00, 0, 1, {-300, 0}},
    };
    spoolhost::CSpoolHostSettings job;
    job.bindingDistance = 600;
    job.pageResolutionX = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        job.bindingFlags = c.flags;
        job.landscape = c.landscape;
        EXPECT_EQ(bindingOffset(job, c.index), c.want);
    }
    job.bindingDistance = 0;
    EXPECT_EQ(bindingOffset(job, 0), (std::pair<LONG, LONG>{0, 0}));
}

TEST(PageCodes, StatusTitleShortensThePath) {
    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        std::string want;
    };
    // The limit is one above the length kept: 32 admits the 31 characters of the fourth row's
    // result, while 20 leaves 19, too few to keep the docs component, which would need 23.
    const Case cases[] = {
        {"fits", "C:\\a\\b.doc", 32, "C:\\a\\b.doc"},
        {"no separator", "abcdefghij", 5, "abcd"},
        {"one separator", "C:\\abcdefghij", 8, "abcdefg"},
        {"longest leading part that fits", "C:\\docs\\reports\\2026\\q4\\summary.doc", 32,
         "C:\\docs\\reports\\...\\summary.doc"},
        {"shorter leading part", "C:\\docs\\reports\\2026\\q4\\summary.doc", 20,
         "C:\\...\\summary.doc"},
        {"only the last component", "C:\\docs\\reports\\a-very-long-file-name.doc", 10,
         "\\a-very-long-file-n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spoolhost::shortenPath(c.path, c.limit), c.want);
    }
    const std::string title = spoolhost::statusTitle("Report", 42, 50);
    EXPECT_EQ(title.size(), 49u);
    EXPECT_EQ(title.substr(0, 7), "Report ");
    EXPECT_EQ(title.substr(title.size() - 8), "[TZP#42]");
}

class PageCodeHandlers : public ::testing::Test {
protected:
    // Must stay before the translator, whose initialiser takes m_fx.engine; members are built in
    // this order.
    spoolhost_test::EngineFixture m_fx;
    spoolhost::CQueueCodeTranslator m_translator{m_fx.engine, spoolhost::OutputKind::Printer,
                                                 spoolhost::CQueueCodeTranslator::BaseTable()};

    void play(BYTE code, const std::vector<std::uint8_t>& payload) {
        spoolhost_test::playRecord(m_translator, code, payload);
    }
};

TEST_F(PageCodeHandlers, ColourModeSetsTheDeviceColour) {
    struct Case {
        BYTE flags;
        DWORD mode;
        LONG device;
    };
    // Bit 0 wins over bit 1: flags 3 give the same as flags 1.
    const Case cases[] = {{1, 0, 0}, {2, 5, 2}, {0, 4, 1}, {3, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.flags});
        m_fx.job.pageState = 0;
        // The colour is still what the preceding case left, so the 0x800 bit is compared with a
        // real change: going from 0 to 2 sets it.
        const LONG before = m_fx.job.deviceColour;
        play(67, {c.flags});
        EXPECT_EQ(m_fx.engine.engineSettings.PrintSettings().value(
                      spoolhost::PrintSettingsBlock::kColourMode),
                  c.mode);
        EXPECT_EQ(m_fx.job.deviceColour, c.device);
        EXPECT_EQ((m_fx.job.pageState & 0x800) != 0, before != c.device);
    }
}

}  // namespace
