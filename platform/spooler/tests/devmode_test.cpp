// DocumentProperties: sizes, modes, validation of the caller's DEVMODE and the prompt policy.
#include "devmode.h"

#include <cstring>
#include <memory>

#include "platform/base/locale_info.h"
#include "platform/gdi/gdi.h"
#include "platform/window/message_box.h"
#include "spooler_fixture.h"

using namespace spooler_test;
using platform::spooler::FullDevMode;

// Adds one helper to the spooler fixture. The tests take a printer's current settings as their
// starting point, alter the public DEVMODEA part, pass it back in and look at the merged result.
// FullDevMode is that public part followed by the tail, which holds the paper and tray keywords.
class DevModeTest : public SpoolerTest {
protected:
    // Reads the settings the handle starts from, with no input DEVMODE. The call writes the tail
    // as well as the public part, so the target has to be a whole FullDevMode, not just a
    // DEVMODEA.
    FullDevMode current(HANDLE h) {
        FullDevMode d{};
        EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, &d.dm, nullptr, DM_OUT_BUFFER), IDOK);
        return d;
    }
};

TEST_F(DevModeTest, ModesAnswerAsDriversDo) {
    HANDLE h = open("Laser");
    // Mode 0 returns the number of bytes a caller must allocate, tail included.
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, nullptr, nullptr, 0),
              static_cast<LONG>(sizeof(FullDevMode)));
    const FullDevMode d = current(h);
    EXPECT_EQ(d.dm.dmSize, sizeof(DEVMODEA));
    // dmSize and dmDriverExtra together must equal the size returned above, since callers copy a
    // DEVMODE by that sum.
    EXPECT_EQ(d.dm.dmDriverExtra, sizeof(platform::spooler::DevModeTail));
    EXPECT_EQ(d.dm.dmPaperSize, DMPAPER_A4);
    EXPECT_EQ(d.dm.dmDefaultSource, DMBIN_AUTO);
    EXPECT_STREQ(d.tail.paper_keyword, "iso_a4_210x297mm");

    // Mode 8 alone takes the settings and writes nothing.
    DEVMODEA in = d.dm;
    // The copy is a bare DEVMODEA with no tail behind it. Left as it was, dmDriverExtra would
    // announce bytes that lie past the end of the variable.
    in.dmDriverExtra = 0;  // the public part alone
    in.dmFields = DM_ORIENTATION;
    in.dmOrientation = DMORIENT_LANDSCAPE;
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, nullptr, &in, DM_IN_BUFFER), IDOK);
    // Output is asked for without a place to put it, so the call fails even though the input is
    // valid.
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, nullptr, &in, DM_OUT_BUFFER), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Modes 10 and 14: the result, with the question policy standing in for the person.
    FullDevMode result{};
    // Mode 10 is input (8) plus output (2). Mode 14 adds the prompt (4), which is why only that
    // mode consults the policy.
    EXPECT_EQ(
        DocumentPropertiesA(nullptr, h, nullptr, &result.dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER),
        IDOK);
    EXPECT_EQ(result.dm.dmOrientation, DMORIENT_LANDSCAPE);
    auto policy = std::make_shared<platform::AutoAnswerPolicy>();
    platform::setQuestionPolicy(policy);
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, &result.dm, &in, 14), IDOK);
    // The planned answer makes the next prompt end in Cancel. The output starts zeroed, so a
    // dmSize still at 0 proves that nothing was written.
    policy->planAnswer(IDCANCEL);
    FullDevMode untouched{};
    EXPECT_EQ(DocumentPropertiesA(nullptr, h, nullptr, &untouched.dm, &in, 14), IDCANCEL);
    EXPECT_EQ(untouched.dm.dmSize, 0);
    // The policy is global to the process and would otherwise answer prompts in later tests.
    platform::setQuestionPolicy(nullptr);

    // This value did not come from OpenPrinter, and with no device name given the call has only
    // the handle to go by.
    EXPECT_EQ(DocumentPropertiesA(nullptr, reinterpret_cast<HANDLE>(0x5550), nullptr, &result.dm,
                                  nullptr, DM_OUT_BUFFER),
              -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    ClosePrinter(h);
}

// Runs a table of cases. Each alters a fresh copy of the printer's settings, sends it through
// DocumentProperties and checks the merged result.
TEST_F(DevModeTest, TheCallersDevModeIsValidatedAgainstThePrinter) {
    HANDLE h = open("Laser");
    const FullDevMode base = current(h);
    struct Case {
        const char* name;
        // Plain function pointers suffice because the lambdas below capture nothing.
        void (*change)(DEVMODEA&);
        void (*check)(const FullDevMode&);
    };
    const Case cases[] = {
        {"a kept paper id gets that paper's own size",
         [](DEVMODEA& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             // Id 11 is A5. The size of 1 by 1 given with it must lose to the paper's own 148 ×
             // 210 mm, which is 1480 by 2100 in the DEVMODE's tenths of a millimetre.
             d.dmPaperSize = 11;
             d.dmPaperWidth = 1;
             d.dmPaperLength = 1;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmPaperSize, 11);
             EXPECT_EQ(r.dm.dmPaperWidth, 1480);
             EXPECT_EQ(r.dm.dmPaperLength, 2100);
             EXPECT_STREQ(r.dm.dmFormName, "A5");
             EXPECT_STREQ(r.tail.paper_keyword, "iso_a5_148x210mm");
         }},
        {"a custom size within the printer's extents is kept",
         [](DEVMODEA& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             // DMPAPER_USER makes the width and length count, here 120 × 250 mm. Such a sheet
             // matches no paper, so the form name comes back empty.
             d.dmPaperSize = DMPAPER_USER;
             d.dmPaperWidth = 1200;
             d.dmPaperLength = 2500;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmPaperSize, DMPAPER_USER);
             EXPECT_EQ(r.dm.dmPaperWidth, 1200);
             EXPECT_EQ(r.dm.dmPaperLength, 2500);
             EXPECT_STREQ(r.dm.dmFormName, "");
         }},
        // As a job's lengths in 1/1200 inch come out in 0.1 mm.
        {"a custom size a tenth of a millimetre short of a paper is that paper",
         [](DEVMODEA& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = DMPAPER_USER;
             // A5 is 148 mm wide, or 6992.1 units of 1/1200 inch. Cut to 6992 and converted back
             // it is 1479.97 tenths of a millimetre, which is cut to 1479. In the same way 2100
             // becomes 2099.
             d.dmPaperWidth = 1479;
             d.dmPaperLength = 2099;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmPaperSize, 11);
             EXPECT_EQ(r.dm.dmPaperWidth, 1480);
             EXPECT_EQ(r.dm.dmPaperLength, 2100);
             EXPECT_STREQ(r.dm.dmFormName, "A5");
         }},
        // Not a sheet of the widest paper's width and the shortest's length.
        {"a custom size past the printer's extents gets a whole paper of the printer",
         [](DEVMODEA& d) {
             d.dmFields = DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
             d.dmPaperSize = DMPAPER_USER;
             // The width is too large and the length too small. Clamping each by itself would give
             // a sheet that does not exist, so both are replaced together by A4.
             d.dmPaperWidth = 5000;
             d.dmPaperLength = 10;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmPaperSize, DMPAPER_A4);
             EXPECT_EQ(r.dm.dmPaperWidth, 2100);
             EXPECT_EQ(r.dm.dmPaperLength, 2970);
             EXPECT_STREQ(r.dm.dmFormName, "A4");
             EXPECT_STREQ(r.tail.paper_keyword, "iso_a4_210x297mm");
         }},
        {"an unknown paper id is not taken",
         [](DEVMODEA& d) {
             d.dmFields = DM_PAPERSIZE;
             // The printer does not list this id, and no size comes with it, so the A4 it started
             // from stays.
             d.dmPaperSize = 70;
         },
         [](const FullDevMode& r) { EXPECT_EQ(r.dm.dmPaperSize, DMPAPER_A4); }},
        {"a form name chooses its paper",
         [](DEVMODEA& d) {
             d.dmFields = DM_FORMNAME;
             // Only the form name is flagged, so the paper number has to follow from the name. The
             // result, 300, lies above DMPAPER_USER, in the range for a printer's own papers.
             std::strcpy(d.dmFormName, "card");
         },
         [](const FullDevMode& r) { EXPECT_EQ(r.dm.dmPaperSize, 300); }},
        {"copies are clamped up",
         [](DEVMODEA& d) {
             d.dmFields = DM_COPIES;
             // 0 copies becomes 1, the least that makes sense.
             d.dmCopies = 0;
         },
         [](const FullDevMode& r) { EXPECT_EQ(r.dm.dmCopies, 1); }},
        {"copies are clamped down",
         [](DEVMODEA& d) {
             d.dmFields = DM_COPIES;
             // 5000 copies is cut to 50, the most this printer takes.
             d.dmCopies = 5000;
         },
         [](const FullDevMode& r) { EXPECT_EQ(r.dm.dmCopies, 50); }},
        {"a source the printer has",
         [](DEVMODEA& d) {
             d.dmFields = DM_DEFAULTSOURCE;
             // The public number and the keyword in the tail must name the same tray, so both are
             // checked.
             d.dmDefaultSource = 1;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmDefaultSource, 1);
             EXPECT_STREQ(r.tail.bin_keyword, "tray-1");
         }},
        {"a source it lacks",
         [](DEVMODEA& d) {
             d.dmFields = DM_DEFAULTSOURCE;
             // A missing tray falls back to automatic choice and does not make the call fail.
             d.dmDefaultSource = 4;
         },
         [](const FullDevMode& r) { EXPECT_EQ(r.dm.dmDefaultSource, DMBIN_AUTO); }},
        {"duplex and a resolution of the list",
         [](DEVMODEA& d) {
             d.dmFields = DM_DUPLEX | DM_PRINTQUALITY | DM_YRESOLUTION;
             d.dmDuplex = DMDUP_VERTICAL;
             d.dmPrintQuality = 200;
             d.dmYResolution = 200;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmDuplex, DMDUP_VERTICAL);
             EXPECT_EQ(r.dm.dmPrintQuality, 200);
         }},
        {"fields not flagged are not read",
         [](DEVMODEA& d) {
             // With no flags set the other values are leftovers. Orientation and copies keep the
             // printer's own 1 and 1, not the 2 and 9 written here.
             d.dmFields = 0;
             d.dmOrientation = 2;
             d.dmCopies = 9;
         },
         [](const FullDevMode& r) {
             EXPECT_EQ(r.dm.dmOrientation, 1);
             EXPECT_EQ(r.dm.dmCopies, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the untouched base, so no change reaches the next one.
        DEVMODEA in = base.dm;
        in.dmDriverExtra = 0;  // the public part alone
        c.change(in);
        FullDevMode out{};
        ASSERT_EQ(
            DocumentPropertiesA(nullptr, h, nullptr, &out.dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
        c.check(out);
    }
    ClosePrinter(h);
}

TEST_F(DevModeTest, TheCallersDevModeIsReadOnlyWithinItsSizes) {
    HANDLE h = open("Laser");
    // An old, short DEVMODE: only the bytes up to dmSize are read; the rest of the allocation
    // is not there.
    const std::size_t short_size = offsetof(DEVMODEA, dmFormName);
    // The allocation ends exactly where dmFormName would begin, so a read past dmSize leaves the
    // block and shows up under a memory checker.
    auto bytes = std::make_unique<BYTE[]>(short_size);
    DEVMODEA head{};
    head.dmSize = static_cast<WORD>(short_size);
    // The form name is flagged although it lies outside dmSize. The flag must then be ignored, and
    // the paper stays A4.
    head.dmFields = DM_ORIENTATION | DM_FORMNAME;
    head.dmOrientation = DMORIENT_LANDSCAPE;
    std::memcpy(bytes.get(), &head, short_size);
    FullDevMode out{};
    EXPECT_EQ(
        DocumentPropertiesA(nullptr, h, nullptr, &out.dm, reinterpret_cast<DEVMODEA*>(bytes.get()),
                            DM_IN_BUFFER | DM_OUT_BUFFER),
        IDOK);
    EXPECT_EQ(out.dm.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(out.dm.dmPaperSize, DMPAPER_A4);

    // These sizes lie just outside what is accepted. 43 is one byte short of the end of dmFields
    // at 44, and 157 is one more than the whole 156-byte structure. 0 and 0xFFFF are the extremes.
    for (const WORD size : {WORD{0}, WORD{43}, WORD{157}, WORD{0xFFFF}}) {
        SCOPED_TRACE(size);
        DEVMODEA bad{};
        bad.dmSize = size;
        EXPECT_LT(
            DocumentPropertiesA(nullptr, h, nullptr, &out.dm, &bad, DM_IN_BUFFER | DM_OUT_BUFFER),
            0);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        // CreateDC takes a DEVMODE too and must refuse the same sizes instead of falling back to
        // the printer's defaults.
        HDC dc = CreateDCA(nullptr, "Laser", nullptr, &bad);
        EXPECT_EQ(dc, nullptr);
    }
    ClosePrinter(h);
}

TEST_F(DevModeTest, DefaultsGivenToOpenPrinterAreTheHandlesStartingPoint) {
    FullDevMode wanted{};
    HANDLE probe = open("Laser");
    wanted = current(probe);
    ClosePrinter(probe);
    // The settings are complete, but only the paper is flagged, so it is the only choice handed
    // over. The tail still follows in memory, so dmDriverExtra may stay as it is.
    wanted.dm.dmFields = DM_PAPERSIZE;
    wanted.dm.dmPaperSize = 11;
    PRINTER_DEFAULTSA defaults{nullptr, &wanted.dm, 0};
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterA("Laser", &h, &defaults));
    // No input DEVMODE is passed here, so the A5 can come only from the defaults stored with the
    // handle.
    EXPECT_EQ(current(h).dm.dmPaperSize, 11);
    ClosePrinter(h);

    // A driver that turns the orientation it is given.
    writePrinters(R"({"printers": [{"name": "Turner", "papers": [{"id": 9, "size": [2100, 2970]}],
                                   "faults": {"turn_orientation": true}}]})");
    // The printer list has just been replaced, so a new handle is opened on the printer it now
    // holds.
    h = open("Turner");
    DEVMODEA in = current(h).dm;
    in.dmDriverExtra = 0;  // the public part alone
    in.dmFields = DM_ORIENTATION;
    in.dmOrientation = DMORIENT_PORTRAIT;
    FullDevMode out{};
    DocumentPropertiesA(nullptr, h, nullptr, &out.dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER);
    // Portrait went in and landscape comes out: what the driver answers is passed on, not
    // corrected to the request.
    EXPECT_EQ(out.dm.dmOrientation, DMORIENT_LANDSCAPE);
    ClosePrinter(h);
}

// A paper the printer lacks, asked for by its number and size as the job server asks for a form
// that fell back (A3, and A5 on a printer without it), prints on a whole paper the printer has:
// the locale's A4 or Letter, as the job server reckons the locale's paper; on a printer with
// neither, its default paper.
TEST_F(DevModeTest, APaperThePrinterLacksGetsTheLocalesPaperWhole) {
    // Office spans 2100 to 2159 in width and 2794 to 2970 in length, so neither A3 nor A5 fits its
    // range. Labels spans 1000 to 2159 by 500 to 3556, so 1480 by 2100 fits and is kept as a
    // custom size, while the 2970 width of A3 does not.
    writePrinters(R"({"printers": [
        {"name": "Office", "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]},
                                      {"id": 1, "name": "Letter", "size": [2159, 2794]}]},
        {"name": "Labels", "papers": [{"id": 5, "name": "Legal", "size": [2159, 3556]},
                                      {"id": 300, "name": "Label", "size": [1000, 500]}],
         "default_paper": 300}]})");
    struct Case {
        const char* name;
        const char* printer;
        std::string telephone_prefix;
        SHORT size, width, length;  // asked
        SHORT want_size, want_width, want_length;
    };
    // Prefix 49 leads to A4, and both 1 and an empty prefix lead to Letter. The Labels printer has
    // neither, so its default paper 300 is used whatever the locale.
    const Case cases[] = {
        {"A3 in Germany", "Office", "49", 8, 2970, 4200, DMPAPER_A4, 2100, 2970},
        {"A3 in the United States", "Office", "1", 8, 2970, 4200, DMPAPER_LETTER, 2159, 2794},
        {"A5 in Germany", "Office", "49", 11, 1480, 2100, DMPAPER_A4, 2100, 2970},
        {"A5 where no telephone code is known", "Office", "", 11, 1480, 2100, DMPAPER_LETTER, 2159,
         2794},
        {"A3 on a printer without A4 or Letter", "Labels", "49", 8, 2970, 4200, 300, 1000, 500},
        {"a size of the printer's range is kept", "Labels", "49", 11, 1480, 2100, DMPAPER_USER,
         1480, 2100},
    };
    // The locale source below captures nothing and reads this variable when it is called. Being
    // static, it can be used without a capture and stays valid after the loop.
    static std::string prefix;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefix = c.telephone_prefix;
        platform::setLocaleSource([] {
            platform::LocaleFacts facts;
            facts.telephone_prefix = prefix;
            return facts;
        });
        HANDLE h = open(c.printer);
        DEVMODEA in = current(h).dm;
        in.dmDriverExtra = 0;  // the public part alone
        in.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        // Landscape is asked for in all cases to show that replacing the paper leaves the other
        // choices alone.
        in.dmOrientation = DMORIENT_LANDSCAPE;
        in.dmPaperSize = c.size;
        in.dmPaperWidth = c.width;
        in.dmPaperLength = c.length;
        FullDevMode out{};
        ASSERT_EQ(
            DocumentPropertiesA(nullptr, h, nullptr, &out.dm, &in, DM_IN_BUFFER | DM_OUT_BUFFER),
            IDOK);
        EXPECT_EQ(out.dm.dmPaperSize, c.want_size);
        // Width and length describe the upright sheet even in landscape, so they are not swapped
        // here.
        EXPECT_EQ(out.dm.dmPaperWidth, c.want_width);
        EXPECT_EQ(out.dm.dmPaperLength, c.want_length);
        EXPECT_EQ(out.dm.dmOrientation, DMORIENT_LANDSCAPE);
        // The printer DC made with the request is that paper's sheet, turned.
        HDC dc = CreateDCA(nullptr, c.printer, nullptr, &in);
        ASSERT_NE(dc, nullptr);
        // An inch is 254 tenths of a millimetre. At 600 dots per inch this gives 2.362 dots for
        // each tenth.
        const double dots_per_tenth_mm = GetDeviceCaps(dc, LOGPIXELSX) / 254.0;
        // The DC was made from the raw request, not from the merged result, so CreateDC has to
        // replace the paper itself. Landscape swaps the sides: turned A4 at 600 dots per inch is
        // 7016 dots wide and 4961 high. One dot of tolerance allows for rounding.
        EXPECT_NEAR(GetDeviceCaps(dc, PHYSICALWIDTH), c.want_length * dots_per_tenth_mm, 1);
        EXPECT_NEAR(GetDeviceCaps(dc, PHYSICALHEIGHT), c.want_width * dots_per_tenth_mm, 1);
        DeleteDC(dc);
        ClosePrinter(h);
    }
    // The locale source is global, so it is reset for the tests that follow.
    platform::setLocaleSource(nullptr);
}
