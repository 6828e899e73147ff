/*
 * Drives PrintDlgA with no person present: an AutoAnswerPolicy answers its questions and logs
 * them. A test plans answers first or leaves the initial choices to stand, calls the dialog, then
 * compares the PRINTDLGA record, its DEVMODE and DEVNAMES blocks and the policy's logs. The record
 * is kept between calls within a test, so a later dialog opens with what an earlier one gave back.
 * Answers must be planned before the call that uses them, because PrintDlgA returns only when it
 * is finished.
 */
#include "platform/ui/print_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/base/global_memory.h"
#include "platform/spooler/spooler.h"
#include "platform/spooler/types.h"
#include "platform/window/message_box.h"
#include "spooler_fixture.h"

namespace {

// "Laser" (the default, up to 50 copies) and "Proof" from a printer file of the test's own.
const char* kDialogPrinters = R"({
  "default": "Laser",
  "printers": [
    {"name": "Laser", "driver": "Test Raster", "port": "spool:laser", "max_copies": 50,
     "resolutions": [[100, 100]],
     "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}], "output": {"folder": "out"}},
    {"name": "Proof", "driver": "Test PS", "port": "spool:proof", "kind": "postscript",
     "resolutions": [[72, 72]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}], "output": {"folder": "out"}}
  ]
})";

using Range = platform::PrintChoice::Range;

// Holds the print record and the answering policy for one test. The helpers devmode and devnames
// read the two global blocks, so they need a call that has filled the handles.
class PrintDialog : public spooler_test::SpoolerTest {
protected:
    // Runs before SetUp, so both printers are on file before a test opens the dialog.
    PrintDialog() { writePrinters(kDialogPrinters); }
    void SetUp() override {
        // The call returns the policy it replaces, which TearDown puts back so that later tests
        // are not answered by this one.
        m_previous = platform::setQuestionPolicy(m_policy);
        m_dialog.lStructSize = sizeof(PRINTDLGA);
        m_dialog.Flags = PD_COLLATE | PD_NOSELECTION;
        m_dialog.nFromPage = 1;
        // The initial range 1 to 9 lies inside the allowed pages 1 to 20; the refused cases
        // further down step over either end of that allowance.
        m_dialog.nToPage = 9;
        m_dialog.nMinPage = 1;
        m_dialog.nMaxPage = 20;
        m_dialog.nCopies = 2;
    }
    void TearDown() override {
        // The blocks belong to the caller once the dialog returns, so the fixture frees whatever
        // the last call left in the record.
        GlobalFree(m_dialog.hDevMode);
        GlobalFree(m_dialog.hDevNames);
        platform::setQuestionPolicy(m_previous);
    }

    // Copies the fixed head out of the locked block, so the result stays usable after the unlock
    // and after a later call replaces the block. The driver's private bytes behind the head are
    // not copied.
    DEVMODEA devmode() const {
        DEVMODEA head{};
        EXPECT_GE(GlobalSize(m_dialog.hDevMode), sizeof head);
        std::memcpy(&head, GlobalLock(m_dialog.hDevMode), sizeof head);
        GlobalUnlock(m_dialog.hDevMode);
        return head;
    }
    // Driver, device and port, and whether the block marks the default printer.
    std::string devnames() const {
        const auto* bytes = static_cast<const char*>(GlobalLock(m_dialog.hDevNames));
        DEVNAMES names;
        // Each offset counts from the start of the block and leads to a zero-terminated string.
        // The strings are joined into one text while the block is still locked.
        std::memcpy(&names, bytes, sizeof names);
        std::string text = std::string(bytes + names.wDriverOffset) + "|" +
                           (bytes + names.wDeviceOffset) + "|" + (bytes + names.wOutputOffset) +
                           (names.wDefault == DN_DEFAULTPRN ? "|default" : "");
        GlobalUnlock(m_dialog.hDevNames);
        return text;
    }

    std::shared_ptr<platform::AutoAnswerPolicy> m_policy =
        std::make_shared<platform::AutoAnswerPolicy>();
    std::shared_ptr<platform::QuestionPolicy> m_previous;
    PRINTDLGA m_dialog{};
};

// With nobody choosing, OK takes what the dialog opened with: the default printer, all pages.
TEST_F(PrintDialog, OkTakesTheInitialChoices) {
    ASSERT_EQ(PrintDlgA(&m_dialog), TRUE);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // The flags come back as they went in: PD_ALLPAGES is 0, so choosing all pages adds no bit.
    EXPECT_EQ(m_dialog.Flags, PD_COLLATE | PD_NOSELECTION);
    EXPECT_EQ(m_dialog.nCopies, 2);
    EXPECT_EQ(devnames(), "Test Raster|Laser|spool:laser|default");
    const DEVMODEA head = devmode();
    EXPECT_STREQ(head.dmDeviceName, "Laser");
    EXPECT_EQ(head.dmCopies, 2);
    // The block is exactly as large as the head and the driver's extra bytes that it declares.
    EXPECT_EQ(GlobalSize(m_dialog.hDevMode), std::size_t{head.dmSize} + head.dmDriverExtra);

    const auto asked = m_policy->printLog();
    // A single print question means that no choice was refused and asked again.
    ASSERT_EQ(asked.size(), 1u);
    const platform::PrintQuestion& q = asked[0].question;
    EXPECT_EQ(q.printers, (std::vector<std::string>{"Laser", "Proof"}));
    EXPECT_EQ(q.initial.printer, "Laser");
    EXPECT_EQ(q.initial.range, Range::All);
    EXPECT_EQ(q.min_page, 1);
    EXPECT_EQ(q.max_page, 20);
    ASSERT_EQ(m_policy->log().size(), 1u);  // the OK or Cancel question
    EXPECT_EQ(m_policy->log()[0].question.type, static_cast<UINT>(MB_OKCANCEL));
}

TEST_F(PrintDialog, ChosenPrinterPagesAndCopiesComeBack) {
    struct Case {
        platform::PrintChoice choice;
        DWORD flags;  // the range flags that come back
        const char* devnames;
    };
    // A choice reads printer, range, first page, last page, copies: the first case is Proof, pages
    // 3 to 7, four copies.
    const Case cases[] = {
        {{"Proof", Range::Pages, 3, 7, 4}, PD_PAGENUMS, "Test PS|Proof|spool:proof"},
        {{"Laser", Range::Selection, 0, 0, 1},
         PD_SELECTION,
         "Test Raster|Laser|spool:laser|default"},
        {{"Proof", Range::All, 0, 0, 1}, 0, "Test PS|Proof|spool:proof"},
    };
    // PD_NOSELECTION is dropped here because the second case chooses the selection, which that
    // flag rules out. The record is not reset inside the loop, so each case starts from the result
    // of the one before.
    m_dialog.Flags = PD_COLLATE | PD_PAGENUMS;  // opens with pages 1 to 9
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.printer + " " + std::to_string(static_cast<int>(c.choice.range)));
        m_policy->planPrint(c.choice);
        ASSERT_EQ(PrintDlgA(&m_dialog), TRUE);
        EXPECT_EQ(m_dialog.Flags & (PD_PAGENUMS | PD_SELECTION), c.flags);
        EXPECT_EQ(m_dialog.Flags & PD_COLLATE, PD_COLLATE);
        // The page numbers count only when PD_PAGENUMS came back, so the other ranges leave them
        // unchecked.
        if (c.flags == PD_PAGENUMS) {
            EXPECT_EQ(m_dialog.nFromPage, c.choice.from_page);
            EXPECT_EQ(m_dialog.nToPage, c.choice.to_page);
        }
        EXPECT_EQ(m_dialog.nCopies, c.choice.copies);
        EXPECT_EQ(devnames(), c.devnames);
        const DEVMODEA head = devmode();
        EXPECT_EQ(std::string(head.dmDeviceName), c.choice.printer);
        EXPECT_EQ(head.dmCopies, c.choice.copies);
    }
    // Each dialog opened with the last one's answer (the blocks it gave back).
    const auto asked = m_policy->printLog();
    ASSERT_EQ(asked.size(), 3u);
    // The first question shows the pages set above, the second opens with Proof from case one, and
    // the third with the selection from case two.
    EXPECT_EQ(asked[0].question.initial.range, Range::Pages);
    EXPECT_EQ(asked[1].question.initial.printer, "Proof");
    EXPECT_EQ(asked[2].question.initial.range, Range::Selection);
}

// The caller's DEVMODE for the printer is where the dialog starts; the old block is freed (the
// leak check would see it otherwise).
TEST_F(PrintDialog, TheCallersDevModeIsTheStartingPoint) {
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterA("Laser", &printer, nullptr));
    // Called without a buffer and with mode 0, this returns the bytes the driver needs, including
    // its private part. The second call then fills a block of that size with the driver's
    // settings.
    const LONG size = DocumentPropertiesA(nullptr, printer, "Laser", nullptr, nullptr, 0);
    ASSERT_GT(size, 0);
    m_dialog.hDevMode = GlobalAlloc(GHND, static_cast<std::size_t>(size));
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(m_dialog.hDevMode));
    ASSERT_EQ(DocumentPropertiesA(nullptr, printer, "Laser", dm, nullptr, DM_OUT_BUFFER), IDOK);
    ClosePrinter(printer);
    dm->dmOrientation = DMORIENT_LANDSCAPE;
    // The bit in dmFields declares the orientation member valid; without it a reader may ignore
    // the value.
    dm->dmFields |= DM_ORIENTATION;
    GlobalUnlock(m_dialog.hDevMode);
    // Too many copies are reduced rather than refused: 80 is accepted and comes back as 50,
    // whereas zero copies is turned down in the next test.
    m_policy->planPrint(platform::PrintChoice{"Laser", Range::All, 0, 0, 80});  // over the 50
    ASSERT_EQ(PrintDlgA(&m_dialog), TRUE);
    const DEVMODEA head = devmode();
    EXPECT_EQ(head.dmOrientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(head.dmCopies, 50);  // as the driver allows
}

// Plans a bad answer and then a good one for each case. The second is used only if the first was
// refused, so coming back with pages 2 to 4 proves that the dialog asked again.
TEST_F(PrintDialog, RefusedChoicesAreAskedAgain) {
    struct Case {
        platform::PrintChoice choice;
        bool message_box;  // the dialog tells the person why
    };
    // The selection is refused because SetUp passes PD_NOSELECTION, Nowhere is not in the printer
    // file, and the last case asks for zero copies.
    const Case cases[] = {
        {{"Laser", Range::Pages, 5, 21, 1}, true},  // past the last page
        {{"Laser", Range::Pages, 0, 3, 1}, true},   // before the first
        {{"Laser", Range::Pages, 6, 5, 1}, true},   // backwards
        {{"Laser", Range::Selection, 0, 0, 1}, false}, {{"Nowhere", Range::All, 0, 0, 1}, false},
        {{"Laser", Range::All, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.printer + " " + std::to_string(c.choice.from_page) + "-" +
                     std::to_string(c.choice.to_page));
        // The log grows over the cases, so the count is compared with its size before the call. A
        // planned print choice brings no OK or Cancel question, which leaves only the box
        // explaining a bad page range.
        const std::size_t boxes = m_policy->log().size();
        m_policy->planPrint(c.choice);
        m_policy->planPrint(platform::PrintChoice{"Proof", Range::Pages, 2, 4, 1});
        ASSERT_EQ(PrintDlgA(&m_dialog), TRUE);
        EXPECT_EQ(m_dialog.nFromPage, 2);
        EXPECT_EQ(m_dialog.nToPage, 4);
        EXPECT_EQ(m_policy->log().size(), boxes + (c.message_box ? 1 : 0));
        // The repeated question carries the reason the previous answer was refused, even where no
        // box was shown.
        EXPECT_FALSE(m_policy->printLog().back().question.refused_reason.empty());
    }
}

TEST_F(PrintDialog, CancelsAndErrorsLeaveTheRecordAlone) {
    // An empty choice cancels the print question itself. A cancel returns FALSE with error 0,
    // which tells it apart from a failure.
    m_policy->planPrint(std::nullopt);
    EXPECT_EQ(PrintDlgA(&m_dialog), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    m_policy->planAnswer(IDCANCEL);  // the OK or Cancel question
    EXPECT_EQ(PrintDlgA(&m_dialog), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // (Compared as values: the record is packed, its handles are not aligned.)
    EXPECT_TRUE(m_dialog.hDevMode == nullptr);
    EXPECT_TRUE(m_dialog.hDevNames == nullptr);

    // Works on a copy, so the wrong size does not reach the later calls.
    PRINTDLGA wrong = m_dialog;
    wrong.lStructSize = 66;
    EXPECT_EQ(PrintDlgA(&wrong), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    EXPECT_EQ(PrintDlgA(nullptr), FALSE);

    // A DEVNAMES block naming a printer the system does not know.
    const char kNames[] = "\x08\x00\x0a\x00\x0f\x00\x00\x00x\0Gone\0y";
    m_dialog.hDevNames = GlobalAlloc(GHND, sizeof kNames);
    std::memcpy(GlobalLock(m_dialog.hDevNames), kNames, sizeof kNames);
    GlobalUnlock(m_dialog.hDevNames);
    EXPECT_EQ(PrintDlgA(&m_dialog), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), PDERR_PRINTERNOTFOUND);
    // A failed call leaves the block with the caller. The handle must be cleared after the free,
    // or TearDown would free it again and the next call would look up the unknown printer instead
    // of the default.
    GlobalFree(m_dialog.hDevNames);
    m_dialog.hDevNames = nullptr;

    // The rewritten file takes effect at the next call: with no printers there is no default to
    // open with.
    writePrinters(R"({"printers": []})");
    EXPECT_EQ(PrintDlgA(&m_dialog), FALSE);
    EXPECT_EQ(CommDlgExtendedError(), PDERR_NODEFAULTPRN);
    // Only the two cancelled calls got as far as asking; the failing ones returned before any
    // question.
    EXPECT_EQ(m_policy->printLog().size(), 2u);
}

}  // namespace
