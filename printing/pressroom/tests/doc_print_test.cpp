// The document print object over the spooler stand-in's fixture printers: spoolhost's road, the
// slots' edge cases, the DEVMODE it builds and the settings it reads back.
#include "engine/doc_print.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "doc_print_test_support.h"
#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "platform/registry/registry.h"
#include "platform/ui/property_classes.h"
#include "platform/window/message_box.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"

using namespace pressroom;
using namespace doc_print_test;

namespace {

// Takes a document through its life: start on an engine, choose a printer, read and change
// settings, run dialogs, let go of the engine. Initialize must succeed before the slots work;
// until then they answer with an error and leave the caller's text alone. Documents share the
// engine's printer manager, settings list and interface object, so several tests check that a
// change reaches the right document. A scripted question policy answers the dialogs and is put
// back afterwards.
constexpr DWORD kAppCodeOther = makeAppCode('W', 'R', '9');

// Stops at the first zero, so the buffer must be terminated; comparing strings also compares
// characters, not addresses.
std::string text(const char* buffer) { return std::string(buffer); }

}  // namespace

TEST_F(DocPrintTest, SpoolhostsRoadOnAFixturePrinter) {
    Document document = startedDocument();
    // A started document holds one reference to the engine, and releasing the document at the end
    // must give it back.
    EXPECT_EQ(engine().references, 1);
    INT count = 0;
    EXPECT_EQ(document->GetPrinterCount(&count), 0);
    EXPECT_EQ(count, 2);
    char name[64] = {};
    EXPECT_EQ(document->GetPrinterName(sizeof name, name), 0);
    EXPECT_EQ(text(name), "Laser");

    tagFORM wanted{};
    SetRecordName(wanted, "A4");
    wanted.paperId = 9;
    wanted.width = 9921;
    wanted.height = 14031;
    wanted.kind = 1;
    wanted.orientation = 1;
    tagFORM found{};
    BOOL matched = 0;
    EXPECT_EQ(document->MatchPrinterForm(&wanted, &found, &matched), 0);
    ASSERT_TRUE(matched);
    EXPECT_EQ(found.paperId, 9);
    tagFORM standard{};
    INT deviation = 0;
    // The form matched on the printer is the input here; its size is exactly that of the standard
    // A4, hence the deviation of 0.
    EXPECT_EQ(document->MatchStandardForm(&found, &standard, &deviation), 0);
    EXPECT_EQ(std::pair(standard.width, standard.height), std::pair(9921, 14031));
    EXPECT_EQ(deviation, 0);

    DWORD size = 0;
    EXPECT_EQ(document->GetDevModeSize(&size), 0);
    // May be larger than the struct, since a driver can append private data, so the buffer is
    // allocated from the reported size.
    ASSERT_GE(size, sizeof(DEVMODEA));
    std::vector<BYTE> devmode(size);
    EXPECT_EQ(document->GetDevMode(devmode.data()), 0);
    INT rect[4] = {};
    EXPECT_EQ(document->GetFormPrintableArea(rect, &found), 0);
    // A left edge above 0 and a right edge below the width mean that there is a margin on both
    // sides.
    EXPECT_GT(rect[0], 0);
    EXPECT_LT(rect[2], found.width);
    INT feed = -1;
    EXPECT_EQ(document->GetPaperFeed("Generic PostScript Printer", &feed), S_OK);
    EXPECT_EQ(feed, 2);
    EXPECT_EQ(document->GetPaperFeed("No Such Model", &feed), S_OK);
    // An unknown model is no error: the call succeeds and resets the feed to 0, replacing the 2
    // from the call before.
    EXPECT_EQ(feed, 0);
    document.reset();
    EXPECT_EQ(engine().references, 0);
}

TEST_F(DocPrintTest, WithoutSettingsTheSlotsAnswerOneAndNothingIsTouched) {
    engine().fail_start = true;
    Document document = newDocument();
    EXPECT_EQ(document->Initialize(0, "EN", kAppCodeSR9, nullptr, 1), E_UNEXPECTED);
    // A document without an engine at all must behave just like one whose engine failed to start.
    Document unstarted(new CDocPrint(nullptr));
    EXPECT_EQ(unstarted->Initialize(0, "EN", kAppCodeSR9, nullptr, 1), E_UNEXPECTED);
    for (CDocPrint* doc : {document.get(), unstarted.get()}) {
        // Starts at 7, so the 0 checked further down shows that a number is cleared even though
        // the calls answer 1.
        INT value = 7;
        char buffer[8] = "x";
        DATE date = 0;
        EXPECT_EQ(doc->GetCopies(&value), 1);
        EXPECT_EQ(doc->SetCopies(3), 1);
        EXPECT_EQ(doc->GetSettingsValue55(&value), 1);
        EXPECT_EQ(doc->SetSettingsValue55(3), 1);
        EXPECT_EQ(doc->GetSettingsText2(sizeof buffer, buffer), 1);
        EXPECT_EQ(doc->SetSettingsText1("a"), 1);
        EXPECT_EQ(doc->GetPageRangeText(sizeof buffer, buffer), 1);
        EXPECT_EQ(doc->GetDate(&date), 1);
        EXPECT_EQ(doc->GetColour(&value), 1);
        // This slot uses 1 for "yes", so it needs a different code to report missing settings.
        EXPECT_EQ(doc->HasSettingsPrinter(), E_FAIL);
        EXPECT_EQ(doc->GetSettingsValue43(&value), 1);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(doc->SaveNamedSettings("mine"), 1);
        // Text getters, unlike the numeric ones, leave the caller's buffer as it was.
        EXPECT_EQ(text(buffer), "x");
        DWORD size = 5;
        // Far too small for a DEVMODE, so the refused call must not write one into it.
        BYTE devmode[4] = {};
        EXPECT_EQ(doc->GetDevModeSize(&size), 1);
        // Cleared, so a caller that ignores the answer does not allocate from a stale size.
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(doc->GetDevMode(devmode), 1);
    }
    // A failed start is tried again by the next Initialize.
    engine().fail_start = false;
    EXPECT_EQ(document->Initialize(0, "EN", kAppCodeSR9, nullptr, 1), S_OK);
    INT copies = 0;
    EXPECT_EQ(document->GetCopies(&copies), 0);
    // The failed start counts as well: one failure and one success.
    EXPECT_EQ(engine().starts, 2);
}

TEST_F(DocPrintTest, EdgeCasesOfTheSlots) {
    Document document = newDocument();
    ASSERT_EQ(document->Initialize(0, "EN", kAppCodeOther, nullptr, 0), S_OK);
    CPrintUIInterface& ui = *engine().GetUIInterface();
    CPropertyPage page;
    CStringArray not_a_page;
    char buffer[32] = {};
    INT value = 0;
    const struct Case {
        const char* name;
        // The rows share the document, the buffer and the value by reference and run in table
        // order, so a row that changes something later rows depend on has to put it back.
        std::function<void()> run;
    } cases[] = {
        {"an empty name selects the default printer and stores it",
         [&] {
             EXPECT_EQ(document->SelectPrinter(""), 0);
             // The name stored is that of the default printer found, not the empty one passed in.
             EXPECT_EQ(document->GetSettings()->GetPrinterName(), "Laser");
             EXPECT_EQ(document->HasSettingsPrinter(), 1);
             EXPECT_EQ(document->SelectPrinter("Nobody"), 1);
         }},
        {"a page range of zeros becomes 1-1 and stores the pages",
         [&] {
             EXPECT_EQ(document->GetPageRangeText(sizeof buffer, buffer), 0);
             EXPECT_EQ(text(buffer), "1-1");
             // Building the text is what stores the pages: both were zero before the call.
             EXPECT_EQ(document->GetFirstPage(&value), 0);
             EXPECT_EQ(value, 1);
             // The derived "1-1" is not kept as the stored text, which would otherwise win over
             // later changes of the pages.
             EXPECT_TRUE(document->GetSettings()->GetOutputText1().empty());
         }},
        {"a stored page range text wins",
         [&] {
             document->SetPageRangeText("2-5,7");
             // A size of 4 leaves room for three characters and the zero, so "2-5,7" is cut to
             // "2-5".
             document->GetPageRangeText(4, buffer);
             EXPECT_EQ(text(buffer), "2-5");
             // Clears the text, since a stored one would win over the page numbers in later rows.
             document->SetPageRangeText("");
         }},
        {"a mode outside 0 to 5 stores 0",
         [&] {
             EXPECT_EQ(document->SetFacadeMode(4), 0);
             EXPECT_EQ(ui.GetUnit(), 4);
             EXPECT_EQ(document->SetFacadeMode(6), 1);
             // The refused 6 does not keep the earlier 4 but falls back to 0, and the unit still
             // counts as set.
             EXPECT_EQ(ui.GetUnit(), 0);
             EXPECT_TRUE(ui.IsUnitSet());
         }},
        {"the same page twice is kept once; other objects are refused",
         [&] {
             EXPECT_EQ(document->AddExtraPropertyPage(&page, 1), 0);
             EXPECT_EQ(document->AddExtraPropertyPage(&page, 1), 0);
             EXPECT_EQ(document->AddExtraPropertyPage(&not_a_page, 1), 1);
             EXPECT_EQ(document->AddExtraPropertyPage(&page, 2), 1);
             INT cursor = 0;
             CPropertyPage* out = nullptr;
             EXPECT_EQ(document->GetExtraPropertyPage(&cursor, &out, 1), 0);
             EXPECT_EQ(out, &page);
             // The end of the walk is shown by a null page, not by the return code, and the cursor
             // moves on even then, from 1 to 2.
             EXPECT_EQ(document->GetExtraPropertyPage(&cursor, &out, 1), 0);
             EXPECT_EQ(out, nullptr);
             EXPECT_EQ(cursor, 2);
         }},
        {"negative copies are stored as 0",
         [&] {
             document->SetCopies(-4);
             document->GetCopies(&value);
             EXPECT_EQ(value, 0);
         }},
        {"duplex modes 4 and 5 are two-sided",
         [&] {
             for (const auto& [mode, duplex] : {std::pair{4, 1}, {5, 1}, {1, 0}, {0, 0}}) {
                 document->SetDuplexMode(mode);
                 document->GetDuplex(&value);
                 // GetDuplex reduces the mode to yes or no, so callers cannot tell 4 from 5 by it.
                 EXPECT_EQ(value, duplex) << mode;
             }
         }},
        {"a monochrome printer forces colour off",
         [&] {
             document->SetColour(1);
             ASSERT_EQ(document->SelectPrinter("Mono"), 0);
             document->GetColour(&value);
             EXPECT_EQ(value, 0);
             // Only the answer is forced to 0; the setting keeps its 1, so the wish for colour
             // survives a stay on a monochrome printer.
             EXPECT_EQ(document->GetSettings()->GetColor(), 1);
             // Puts back the printer that the other rows work with.
             ASSERT_EQ(document->SelectPrinter("Laser"), 0);
         }},
        {"the facade's switches and values",
         [&] {
             INT switches[3] = {};
             document->SetFacadeSelection(3);
             document->SetFacadeSelection(7);
             ui.GetOptionSwitches(switches);
             EXPECT_EQ(switches[1], 0);
             EXPECT_EQ(switches[0], 1);
             document->SetFacadeValue3(5);
             document->GetFacadeValue3(&value);
             EXPECT_EQ(value, 5);
             EXPECT_EQ(document->SetOutputFileName("/tmp/out.pdf"), 0);
             document->GetOutputFileName(sizeof buffer, buffer);
             EXPECT_EQ(text(buffer), "/tmp/out.pdf");
         }},
        {"extra values",
         [&] {
             EXPECT_EQ(document->QueryExtraValue2(nullptr), E_POINTER);
             document->SetExtraValue2(9);
             document->SetExtraValue1(3);
             EXPECT_EQ(document->QueryExtraValue2(&value), S_OK);
             // The 9 is gone because setting the first extra value afterwards resets the second.
             EXPECT_EQ(value, 0);
         }},
        {"page size limits below 1 are refused",
         [&] {
             EXPECT_EQ(document->SetPageSizeLimits(0, 5), E_INVALIDARG);
             EXPECT_EQ(document->SetPageSizeLimits(100, 200), S_OK);
             // The accepted limit of 100 takes effect only once the interface object stops
             // ignoring document limits, which the next line arranges.
             EXPECT_EQ(ui.GetMaxPageWidth(), kNoPageSizeLimit);
             ui.SetIgnoreDocumentSizeLimits(0);
             EXPECT_EQ(ui.GetMaxPageWidth(), 100);
         }},
        {"dialogs without a window answer 3",
         [&] {
             INT answer = 0;
             // Without a window the call itself still succeeds; the 3 in the answer, the same as
             // for a cancelled dialog, tells that nothing was confirmed.
             EXPECT_EQ(document->PrintDialog(&answer), 0);
             EXPECT_EQ(answer, 3);
             EXPECT_EQ(document->PageSetupDialog(&answer), 0);
             EXPECT_EQ(answer, 3);
             // Still the 0 set by the row before, now that both dialogs have returned.
             EXPECT_EQ(ui.GetIgnoreDocumentSizeLimits(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST_F(DocPrintTest, PageRangeTextOfTheSpoolerApplication) {
    Document document = startedDocument();
    char buffer[16] = {};
    INT page = -1;
    EXPECT_EQ(document->GetPageRangeText(sizeof buffer, buffer), 0);
    // For this application zero pages print as nothing on either side of the dash, and the first
    // page stays 0 instead of being set to 1.
    EXPECT_EQ(text(buffer), "-");
    EXPECT_EQ(document->GetFirstPage(&page), 0);
    EXPECT_EQ(page, 0);
    document->SetLastPage(4);
    document->GetPageRangeText(sizeof buffer, buffer);
    // Only the end page is known, so the side of the first page stays empty.
    EXPECT_EQ(text(buffer), "-4");
}

TEST_F(DocPrintTest, CopiesIntoCallersBuffersStayTerminatedWithinTheirSize) {
    Document document = startedDocument();
    char buffer[8];
    const struct {
        UINT size;
        // A size counts the final zero: 4 leaves three characters, "spo", and 8 leaves seven,
        // "spool:l".
        const char* want;  // null: nothing written
    } cases[] = {{0, nullptr}, {1, ""}, {4, "spo"}, {8, "spool:l"}, {64, "spool:laser"}};
    for (const auto& c : cases) {
        char wide[64];
        // The real buffer is larger than the size passed and filled with a marker, so a call with
        // size 0 can be seen to write nothing.
        std::memset(wide, '#', sizeof wide);
        EXPECT_EQ(document->GetPort(c.size, wide), S_OK) << c.size;
        if (c.want)
            EXPECT_EQ(text(wide), c.want);
        else
            EXPECT_EQ(wide[0], '#');
    }
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(document->GetDefaultSettingsName(sizeof buffer, reinterpret_cast<BYTE*>(buffer)), 0);
    // Eight bytes hold seven characters and the zero, so the text is compared up to there.
    EXPECT_EQ(text(buffer), loadText(kTextPrinterOnlySetting).substr(0, 7));
    // Cut before a character that does not fit whole.
    char cut[5];
    // A size of 4 leaves three bytes for text. After "ab" only one is left, but the accented
    // letter needs two, so it is dropped whole.
    copyToBuffer("ab\xC3\xA9z", cut, 4);
    EXPECT_EQ(text(cut), "ab");
}

TEST_F(DocPrintTest, SettingsValue55GoesToTheDocumentItIsSetOn) {
    Document first = startedDocument();
    Document second = startedDocument();
    INT value = 0;
    second->GetSettingsValue55(&value);  // the second is the facade's current document
    // Set on the first document while the second is current, so a slot that wrote to the current
    // document would show up in the second.
    EXPECT_EQ(first->SetSettingsValue55(1), 0);
    first->GetSettingsValue55(&value);
    EXPECT_EQ(value, 1);
    second->GetSettingsValue55(&value);
    EXPECT_EQ(value, 0);
    // A released document is no longer the facade's current one.
    second.reset();
    // Nothing takes its place: the first document is still alive but does not become current by
    // itself.
    EXPECT_EQ(engine().GetUIInterface()->GetCurrentDocument(), nullptr);
}

TEST_F(DocPrintTest, EnvelopeValuesHaveExactSizes) {
    Document document = startedDocument();
    BYTE zip[34];
    // Each byte differs from the others, so a shifted or shortened copy cannot pass the
    // comparison.
    for (int i = 0; i < 34; ++i) zip[i] = static_cast<BYTE>(i);
    BYTE back[34] = {};
    EXPECT_EQ(document->SetEnvelopeZipBox("Box", 1, zip), 0);
    // The number is part of the key: what was stored under 1 is not found under 0.
    EXPECT_EQ(document->GetEnvelopeZipBox("Box", 0, back), 1);
    EXPECT_EQ(document->GetEnvelopeZipBox("Box", 1, back), 0);
    EXPECT_EQ(std::memcmp(zip, back, sizeof zip), 0);

    const PrinterRef printer = engine().GetPrinterManager()->GetSelectedPrinter(TRUE);
    const std::string path = printer->GetRegistryKey() + "Envelope\\Far East";
    foundation::CPrintRegKey key(path.c_str(), KEY_ALL_ACCESS);
    // Written straight to the registry, one byte short of the 16 that the reader requires, so the
    // reader must refuse it instead of returning a partly filled record.
    ASSERT_TRUE(key.SetBinary("Short", zip, 15));
    BYTE far_east[16] = {};
    DWORD size = 0;
    EXPECT_EQ(document->GetEnvelopeFarEast("Short", far_east, &size), 1);
    EXPECT_EQ(document->SetEnvelopeFarEast("Whole", zip), 0);
    EXPECT_EQ(document->GetEnvelopeFarEast("Whole", far_east, &size), 0);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(document->GetEnvelopeFarEast(nullptr, far_east, &size), 1);
}

TEST_F(DocPrintTest, NamedSettingsRefuseTheBuiltInNames) {
    Document document = startedDocument();
    CPrintSettingsList& list = *engine().GetSettingsList();
    const std::size_t before = list.GetCount();
    const std::string reserved = loadText(kTextDefaultNamedSetting);
    // The answer is 0 even for a reserved name, so only the unchanged count shows that nothing was
    // saved.
    EXPECT_EQ(document->SaveNamedSettings(reserved.c_str()), 0);
    EXPECT_EQ(list.GetCount(), before);
    document->SetCopies(4);
    EXPECT_EQ(document->SaveNamedSettings("Four copies"), 0);
    ASSERT_NE(list.Find("Four copies"), nullptr);
    // Moves the document away from 4, so the 4 read back must come from the saved settings.
    document->SetCopies(1);
    EXPECT_EQ(document->ApplyNamedSettings("Four copies"), 0);
    INT copies = 0;
    document->GetCopies(&copies);
    EXPECT_EQ(copies, 4);
    EXPECT_EQ(document->DeleteNamedSettings("Four copies"), 0);
    EXPECT_EQ(list.Find("Four copies"), nullptr);
}

TEST_F(DocPrintTest, SystemPrintDialogReadsTheConfirmedPrinter) {
    auto policy = std::make_shared<platform::AutoAnswerPolicy>();
    // The policy is shared beyond this test, so the old one is kept and put back at the end.
    const auto previous = platform::setQuestionPolicy(policy);
    Document document = startedDocument();
    document->SetUseSystemDialog(1);
    document->SetFacadeValue1(1);
    document->SetPrintRange(1);
    INT answer = 0;
    // Serves the first dialog only; the second gets the policy's own answer.
    policy->planAnswer(IDCANCEL);
    EXPECT_EQ(document->PrintDialog(&answer), 0);
    EXPECT_EQ(answer, 3);
    INT range = 0;
    document->GetPrintRange(&range);
    // Cancelling must leave the document's print range untouched.
    EXPECT_EQ(range, 1);
    EXPECT_EQ(document->PrintDialog(&answer), 0);
    EXPECT_EQ(answer, 1);
    document->GetPrintRange(&range);
    // Confirming replaces the range 1 set above with what the dialog returned.
    EXPECT_EQ(range, 4);
    platform::setQuestionPolicy(previous);
}

// The printer, pages and copies chosen in the system dialog become the document's; each choice
// of pages makes its own range text.
TEST_F(DocPrintTest, SystemPrintDialogRebuildsThePageRange) {
    auto policy = std::make_shared<platform::AutoAnswerPolicy>();
    const auto previous = platform::setQuestionPolicy(policy);
    Document document = startedDocument();
    document->SetUseSystemDialog(1);
    document->SetExtraValue2(0x10012);  // 18 pages, the high half is not a page count
    document->SetCopies(2);
    using Range = platform::PrintChoice::Range;
    struct Case {
        platform::PrintChoice choice;
        INT range;
        // Printing all pages does not clear the text, so the third row still shows the "7-9" of
        // the second.
        const char* text;  // the page range text afterwards
    };
    const Case cases[] = {
        {{"Mono", Range::Pages, 2, 5, 3}, 3, "2-5"},
        {{"Mono", Range::Pages, 7, 9, 1}, 3, "7-9"},
        {{"Laser", Range::All, 0, 0, 4}, 1, "7-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The answer must be planned before the dialog opens, since PrintDialog returns only once
        // it has been answered.
        policy->planPrint(c.choice);
        INT answer = 0;
        EXPECT_EQ(document->PrintDialog(&answer), 0);
        EXPECT_EQ(answer, 1);
        INT range = 0;
        document->GetPrintRange(&range);
        // The dialog's page choice is stored as 3 and its choice of all pages as 1.
        EXPECT_EQ(range, c.range);
        char text[32] = {};
        document->GetPageRangeText(sizeof text, text);
        EXPECT_STREQ(text, c.text);
        char name[32] = {};
        document->GetPrinterName(sizeof name, name);
        EXPECT_EQ(std::string(name), c.choice.printer);
        // The choice must reach the shared printer manager too, not only the name stored in the
        // document.
        EXPECT_EQ(engine().GetPrinterManager()->GetSelectedPrinter(FALSE)->GetName(),
                  c.choice.printer);
        INT copies = 0;
        document->GetCopies(&copies);
        EXPECT_EQ(copies, c.choice.copies);
    }
    const auto asked = policy->printLog();
    ASSERT_EQ(asked.size(), 3u);
    const platform::PrintQuestion& first = asked[0].question;
    EXPECT_EQ(first.flags, 0x10u | 0x4u);  // collate, no selection
    EXPECT_EQ(first.initial.from_page, 1);
    // The low half of 0x10012 is 0x12, which is 18; taking the whole number would give 65554.
    EXPECT_EQ(first.initial.to_page, 18);
    EXPECT_EQ(first.min_page, 1);
    // The upper bound is the widest 16-bit page number, not the 18 pages offered as the initial
    // range.
    EXPECT_EQ(first.max_page, 65535);
    EXPECT_EQ(first.initial.copies, 2);
    EXPECT_EQ(first.initial.printer, "Laser");
    // The second dialog opens with the 3 copies chosen in the first, so the result was stored
    // before it was asked.
    EXPECT_EQ(asked[1].question.initial.copies, 3);
    platform::setQuestionPolicy(previous);
}

// The driver's properties dialog runs with the printer manager held for the caller, and with
// the page list made before it.
TEST_F(DocPrintTest, PrinterPropertiesHoldThePrinterManager) {
    class Watching : public platform::QuestionPolicy {
    public:
        explicit Watching(pressroom::CPrinterManager& manager) : m_manager(manager) {}
        int answer(const platform::Question& question) override {
            // Looks at the manager while the question is open, the only moment at which the hold
            // can be seen from outside.
            held = m_manager.IsHeld() != FALSE;
            ++asked;
            return question.defaultButton();
        }
        bool held = false;
        int asked = 0;

    private:
        pressroom::CPrinterManager& m_manager;
    };
    Document document = startedDocument();
    auto policy = std::make_shared<Watching>(*engine().GetPrinterManager());
    const auto previous = platform::setQuestionPolicy(policy);
    EXPECT_EQ(document->EditPrinterProperties(nullptr), 0);
    platform::setQuestionPolicy(previous);
    // Shows that the dialog was really reached; without a question the flag below would just keep
    // its initial value.
    EXPECT_EQ(policy->asked, 1);
    EXPECT_TRUE(policy->held);
    // The hold must end with the call, or the manager would stay held after the dialog.
    EXPECT_FALSE(engine().GetPrinterManager()->IsHeld());
    EXPECT_NE(engine().GetFormListManager()->GetPageList()->GetCount(), 0u);
}

TEST_F(DocPrintTest, InitializeSelectsTheNamedPrinterAndTakesItsValues) {
    Document document = newDocument();
    ASSERT_EQ(document->Initialize(0, "EN", kAppCodeOther, "Mono", 1), S_OK);
    CPrintSettings& settings = *document->GetSettings();
    EXPECT_EQ(settings.GetPrinterName(), "Mono");
    char name[16] = {};
    document->GetPrinterName(sizeof name, name);
    EXPECT_EQ(text(name), "Mono");
    ASSERT_EQ(settings.GetDeviceValueMode(), 1);
    EXPECT_TRUE(settings.GetDeviceValuesValid());
    // The device values name their own printer, which shows that they were read from Mono and not
    // from the default printer.
    EXPECT_EQ(std::string(settings.GetDeviceValues().PrinterName), "Mono");
    // A second Initialize keeps the settings and only starts the engine again.
    settings.SetCopies(6);
    // Names another printer on purpose, with 6 copies set beforehand to show whether the settings
    // were built anew.
    EXPECT_EQ(document->Initialize(0, "EN", kAppCodeOther, "Laser", 1), S_OK);
    EXPECT_EQ(document->GetSettings()->GetCopies(), 6);
    // Exactly two letters and the final zero.
    char language[3] = {};
    EXPECT_EQ(document->GetLanguage(sizeof language, language), S_OK);
    EXPECT_EQ(text(language), "EN");
}
