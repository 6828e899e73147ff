// The DEVMODE wrapper: its setters against a printer's capabilities, its buffer, the driver
// merge (only for a DEVMODE of the driver's own size) and the printable area.
#include "engine/devmode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_errors.h"
#include "fake_devmode_printer.h"
#include "printers/form.h"
#include "spooler_object_fixture.h"

using pressroom::CDevMode;
using spooler_object_test::SpoolerObjectTest;

using devmode_test::FakePrinter;

// Drives CDevMode through fake printers and judges it by return values, by the dmFields word and
// by what the getters read back. Setters take a value only after checking it, and a wrapper needs
// Bind or InitFromPrinter before they accept anything. Validate and ShowProperties then pass the
// buffer to the driver, which completes it. Within a test one wrapper carries its state from step
// to step, so the order of the calls is part of what is checked.
TEST_F(SpoolerObjectTest, SettersCheckTheirValuesAndMarkTheirFields) {
    FakePrinter printer(&spooler(), "Slow");
    CDevMode dm;
    ASSERT_TRUE(dm.Bind(&printer));

    struct Case {
        const char* what;
        // The lambdas hold the wrapper by reference and run in the loop below, not while the table
        // is built, so each row starts from the state the rows before it left.
        std::function<BOOL()> set;
        BOOL answer;
        // The bits that must be on afterwards. A row gives 0 when its bit is already on, as paper
        // 68 does after paper 300.
        DWORD added;    // dmFields bits set by the call
        DWORD removed;  // dmFields bits cleared by it
    };
    // The paper rows depend on their order. Length and then paper 256 leave both bits on, a width
    // takes DM_PAPERSIZE away, and paper 300 brings it back while clearing length and width.
    const std::vector<Case> cases = {
        {"orientation 3", [&] { return dm.SetOrientation(3); }, FALSE, 0, 0},
        {"orientation 2", [&] { return dm.SetOrientation(2); }, TRUE, DM_ORIENTATION, 0},
        {"paper 48", [&] { return dm.SetPaperSize(48); }, FALSE, 0, 0},
        {"paper 49", [&] { return dm.SetPaperSize(49); }, FALSE, 0, 0},
        {"paper 69", [&] { return dm.SetPaperSize(69); }, FALSE, 0, 0},
        {"paper 301 (not the printer's)", [&] { return dm.SetPaperSize(301); }, FALSE, 0, 0},
        {"paper length", [&] { return dm.SetPaperLength(1200); }, TRUE, DM_PAPERLENGTH, 0},
        {"paper 256", [&] { return dm.SetPaperSize(256); }, TRUE, DM_PAPERSIZE, 0},
        {"paper width", [&] { return dm.SetPaperWidth(2400); }, TRUE, DM_PAPERWIDTH, DM_PAPERSIZE},
        {"paper 300 (the printer's)", [&] { return dm.SetPaperSize(300); }, TRUE, DM_PAPERSIZE,
         DM_PAPERLENGTH | DM_PAPERWIDTH},
        {"paper 68", [&] { return dm.SetPaperSize(68); }, TRUE, 0, 0},
        {"copies 0", [&] { return dm.SetCopies(0); }, FALSE, 0, 0},
        {"copies 21", [&] { return dm.SetCopies(21); }, FALSE, 0, 0},
        {"copies 20", [&] { return dm.SetCopies(20); }, TRUE, DM_COPIES, 0},
        {"source 16", [&] { return dm.SetDefaultSource(16); }, FALSE, 0, 0},
        {"source 261", [&] { return dm.SetDefaultSource(261); }, FALSE, 0, 0},
        {"source 260 (a bin)", [&] { return dm.SetDefaultSource(260); }, TRUE, DM_DEFAULTSOURCE, 0},
        {"colour 3", [&] { return dm.SetColor(3); }, FALSE, 0, 0},
        {"colour 2", [&] { return dm.SetColor(2); }, TRUE, DM_COLOR, 0},
        {"duplex 0", [&] { return dm.SetDuplex(0); }, FALSE, 0, 0},
        {"duplex 3", [&] { return dm.SetDuplex(3); }, TRUE, DM_DUPLEX, 0},
        {"collate 2", [&] { return dm.SetCollate(2); }, FALSE, 0, 0},
        {"collate 1", [&] { return dm.SetCollate(1); }, TRUE, DM_COLLATE, 0},
        {"form Legal", [&] { return dm.SetFormName("Legal"); }, FALSE, 0, 0},
        {"form Card", [&] { return dm.SetFormName("Card"); }, TRUE, DM_FORMNAME, 0},
        {"quality x 150", [&] { return dm.SetPrintQualityX(150); }, FALSE, 0, 0},
        {"quality x 300", [&] { return dm.SetPrintQualityX(300); }, TRUE, DM_PRINTQUALITY, 0},
        {"resolution y 600", [&] { return dm.SetResolutionY(600); }, TRUE, DM_YRESOLUTION, 0},
        {"resolution y 0", [&] { return dm.SetResolutionY(0); }, FALSE, 0, 0},
        {"quality -5", [&] { return dm.SetPrintQuality(-5); }, FALSE, 0, 0},
        {"quality -4", [&] { return dm.SetPrintQuality(-4); }, TRUE, DM_PRINTQUALITY, 0},
    };
    for (const Case& c : cases) {
        const DWORD before = dm.GetFields();
        EXPECT_EQ(c.set(), c.answer) << c.what;
        // A refused call must leave the whole word as it was, not just its own bit. For the width
        // row, orientation, length and size bits become orientation, length and width.
        const DWORD expected = c.answer ? (before | c.added) & ~c.removed : before;
        EXPECT_EQ(dm.GetFields(), expected) << c.what;
    }
    // These are the last accepted values. A refusal after an acceptance, such as resolution 0
    // after 600, must not have changed the stored value.
    EXPECT_EQ(dm.GetOrientation(), 2);
    EXPECT_EQ(dm.GetPaperSize(), 68);
    EXPECT_EQ(dm.GetPaperLength(), 0);  // cleared by the printer's own paper
    EXPECT_EQ(dm.GetCopies(), 20);
    EXPECT_EQ(dm.GetDefaultSource(), 260);
    EXPECT_EQ(dm.GetColor(), 2);
    EXPECT_EQ(dm.GetDuplex(), 3);
    EXPECT_EQ(dm.GetCollate(), 1);
    EXPECT_EQ(dm.GetFormName(), "Card");
    // SetPrintQualityX and SetPrintQuality mark the same field, so the later -4 replaces the 300.
    EXPECT_EQ(dm.GetPrintQuality(), -4);
    EXPECT_EQ(dm.GetResolutionY(), 600);
}

TEST_F(SpoolerObjectTest, PaperLengthsAreStoredInTenthsOfAMillimetre) {
    FakePrinter printer(&spooler(), "Slow");
    CDevMode dm;
    dm.Bind(&printer);
    struct Row {
        INT given;     // 1/1200 inch
        INT answered;  // after the trip through 0.1 mm
    };
    // Both conversions cut off fractions. 14031 * 254 / 1200 gives 2969, and 2969 * 1200 / 254
    // gives 14026; a single unit is less than 0.1 mm and becomes 0. The last row stops at 32767,
    // the most a DEVMODE's short holds, which reads back as 154804.
    for (const Row& row : {Row{1200, 1200}, Row{1, 0}, Row{2400, 2400}, Row{14031, 14026},
                           Row{-1200, -1200}, Row{10'000'000, 154'804}}) {
        dm.SetPaperLength(row.given);
        dm.SetPaperWidth(row.given);
        EXPECT_EQ(dm.GetPaperLength(), row.answered) << row.given;
        EXPECT_EQ(dm.GetPaperWidth(), row.answered) << row.given;
    }
}

TEST_F(SpoolerObjectTest, CapabilitiesThePrinterLacksAreNotTaken) {
    FakePrinter printer(&spooler(), "Drifting");
    printer.colour = FALSE;
    printer.collate = FALSE;
    CDevMode dm;
    dm.Bind(&printer);
    EXPECT_TRUE(dm.SetColor(1));
    // Taken after the first colour call, so that a bit set by that call does not count as a
    // change.
    const DWORD fields = dm.GetFields();
    // TRUE does not prove that the value was stored; a caller has to read the colour back.
    EXPECT_TRUE(dm.SetColor(2));  // accepted, but not taken
    EXPECT_EQ(dm.GetColor(), 1);
    EXPECT_EQ(dm.GetFields(), fields);
    // Unlike colour, collating is refused outright when the printer lacks it, while switching it
    // off still succeeds.
    EXPECT_FALSE(dm.SetCollate(1));
    EXPECT_TRUE(dm.SetCollate(0));
}

TEST_F(SpoolerObjectTest, ReadsTheDriversDevModeAndMergesOnlyItsOwnSize) {
    FakePrinter printer(&spooler(), "Slow");
    CDevMode dm;
    // No Bind comes first: InitFromPrinter also leaves the wrapper able to use the printer, as the
    // setters and Validate below need.
    ASSERT_TRUE(dm.InitFromPrinter(&printer));
    EXPECT_TRUE(dm.IsInitialized());
    const DEVMODEA* buffer = dm.GetBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer->dmDeviceName, "Slow");
    EXPECT_EQ(dm.GetSize(), buffer->dmSize + buffer->dmDriverExtra);
    EXPECT_GT(buffer->dmDriverExtra, 0);  // the printer's private part came along
    EXPECT_EQ(dm.GetPaperSize(), 9);
    // The first call has something to release, the second finds nothing and says so.
    EXPECT_TRUE(dm.FreeScratch());
    EXPECT_FALSE(dm.FreeScratch());

    // The driver completes a paper it was given by id: its size comes back.
    ASSERT_TRUE(dm.SetPaperSize(300));
    ASSERT_TRUE(dm.SetOrientation(2));
    EXPECT_TRUE(dm.Validate());
    EXPECT_EQ(dm.GetPaperSize(), 300);
    EXPECT_EQ(dm.GetOrientation(), 2);
    // Only the id 300 was set. The driver adds 1500 by 1000 tenths of a millimetre, which read
    // back as 7086 and 4724 units.
    EXPECT_EQ(dm.GetPaperLength(), 1500 * 1200 / 254);
    EXPECT_EQ(dm.GetPaperWidth(), 1000 * 1200 / 254);
    EXPECT_TRUE(dm.ShowProperties(nullptr));  // the headless answer is OK
    dm.RestoreSnapshot();

    // A copy is unbound: what needs the printer is refused.
    CDevMode copy;
    // A wrapper that was never filled has no buffer to copy.
    EXPECT_FALSE(copy.CopyFrom(CDevMode()));
    ASSERT_TRUE(copy.CopyFrom(dm));
    EXPECT_EQ(copy.GetPrinter(), nullptr);
    EXPECT_EQ(copy.GetPaperSize(), 300);
    EXPECT_FALSE(copy.SetCopies(2));
    EXPECT_FALSE(copy.SetPaperSize(300));
    // The setters refuse by returning FALSE, but these two calls throw, each its own error type.
    EXPECT_THROW(copy.Validate(), pressroom::InvalidArgumentError);
    EXPECT_THROW(copy.ShowProperties(nullptr), pressroom::ResourceError);
    // Compares the driver's private bytes too, and shows that the refused calls left the copy
    // unchanged.
    EXPECT_EQ(std::memcmp(copy.GetBuffer(), dm.GetBuffer(), dm.GetSize()), 0);

    // A DEVMODE with another private part is never handed to the driver to merge.
    DEVMODEA foreign = *dm.GetBuffer();
    // The local struct has only the public part, so the extra size must be 0; otherwise the header
    // would promise bytes that are not behind it.
    foreign.dmDriverExtra = 0;
    // Differs from the 2 set earlier, so reading 1 proves that the new buffer was taken.
    foreign.dmOrientation = 1;
    dm.SetFromBuffer(&foreign);
    EXPECT_EQ(dm.GetSize(), sizeof(DEVMODEA));
    EXPECT_EQ(dm.GetOrientation(), 1);
    // On a size mismatch Validate throws, while ShowProperties only returns FALSE.
    EXPECT_THROW(dm.Validate(), pressroom::DriverError);
    EXPECT_FALSE(dm.ShowProperties(nullptr));
    EXPECT_EQ(dm.GetBuffer()->dmDriverExtra, 0);
}

TEST_F(SpoolerObjectTest, WithoutAPrinterNothingIsRead) {
    CDevMode dm;
    EXPECT_FALSE(dm.Bind(nullptr));
    EXPECT_THROW(dm.InitFromPrinter(nullptr), pressroom::InvalidArgumentError);
    EXPECT_EQ(dm.GetBuffer(), nullptr);
    // A null buffer is tolerated without an error, and the wrapper still refuses its setters.
    dm.SetFromBuffer(nullptr);
    EXPECT_FALSE(dm.SetCopies(1));

    FakePrinter refusing(&spooler(), "Refusing");
    // A driver that refuses gives FALSE; only a null printer throws.
    EXPECT_FALSE(dm.InitFromPrinter(&refusing));
    EXPECT_FALSE(dm.IsInitialized());
    // No context, no area: unbound, or a printer that makes none.
    for (const char* name : {"", "Nobody"}) {
        FakePrinter printer(&spooler(), name);
        CDevMode wrapper;
        if (*name) wrapper.Bind(&printer);
        // Starts with values other than zero, so the zeros below show that the rectangle was
        // written.
        RECT area{1, 2, 3, 4};
        wrapper.GetPrintableAreaInPage(area, 100, 100);
        EXPECT_TRUE(area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0) << name;
    }
}

TEST_F(SpoolerObjectTest, PrintableAreaFollowsThePapersMargins) {
    FakePrinter printer(&spooler(), "Slow");
    CDevMode dm;
    ASSERT_TRUE(dm.InitFromPrinter(&printer));
    // A4 with margins of 5 mm left and right, 6 mm top and bottom, at 100 dpi: one device
    // pixel is 12 units of 1/1200 inch.
    const auto mm = [](double millimetres) { return static_cast<LONG>(millimetres * 1200 / 25.4); };
    // Allows two device pixels, 2 * 12 units, for rounding to the printer's resolution.
    const auto near = [](LONG a, LONG b) { return std::labs(a - b) <= 24; };
    RECT area{};
    dm.GetPrintableArea(area);
    EXPECT_TRUE(near(area.left, mm(5))) << area.left;
    EXPECT_TRUE(near(area.top, mm(6))) << area.top;
    // The right edge is measured from the paper's left side: 210 - 5 = 205 mm, or 9685 units. The
    // bottom is likewise 297 - 6 = 291 mm.
    EXPECT_TRUE(near(area.right, mm(205))) << area.right;
    EXPECT_TRUE(near(area.bottom, mm(291))) << area.bottom;

    RECT in_page{};
    dm.GetPrintableAreaInPage(in_page, mm(210), mm(297));
    EXPECT_EQ(in_page.left, area.left);
    EXPECT_TRUE(near(in_page.right, mm(205))) << in_page.right;
    EXPECT_TRUE(near(in_page.bottom, mm(291))) << in_page.bottom;

    FakePrinter missing(&spooler(), "Nobody");
    CDevMode unknown;
    unknown.Bind(&missing);
    // Without a device context this call throws, whereas GetPrintableAreaInPage answers with an
    // empty rectangle.
    EXPECT_THROW(unknown.GetPrintableArea(area), pressroom::DriverError);
}
