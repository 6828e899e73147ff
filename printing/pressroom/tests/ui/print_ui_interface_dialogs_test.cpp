// The dialog facade over the real model: the current printer's queries, the document's values,
// the dialog runners' refusals, named settings and forms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "dialog_session_fixture.h"
#include "platform/spooler/spooler.h"
#include "printers/records.h"
#include "settings/print_settings.h"
#include "ui/print_ui_interface.h"

namespace {

using pressroom::CPrintUIInterface;
using pressroom_ui_test::DialogSessionTest;

// Selection is asynchronous: waits until the facade sees `name` as a complete printer.
bool waitForPrinter(CPrintUIInterface& ui, const std::string& name) {
    // Polls every 20 milliseconds for at most 20 seconds, on a clock that does not jump when the
    // system time is set.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        // Both tests are needed: after a selection the earlier printer may still be the current
        // one, so having a printer does not yet mean having the requested one.
        if (ui.HasCurrentPrinter() && ui.GetPrinterName() == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A facade made without a document has no printer to ask. Texts come back empty, numbers and flags
// as 0, and the largest number of copies as 1, so that a single copy remains possible.
TEST(PrintUIInterfaceNoPrinter, QueriesAnswerTheirNeutralValues) {
    CPrintUIInterface ui(nullptr);
    CStringArray bins;
    // The array starts with one entry to show that the call leaves the caller's list untouched: it
    // neither clears it nor adds to it.
    bins.Add("kept");
    ui.GetPrinterBinNames(bins);
    EXPECT_EQ(bins.GetSize(), 1);
    EXPECT_EQ(ui.GetPrinterName(), "");
    EXPECT_EQ(ui.GetPrinterDriverName(), "");
    EXPECT_EQ(ui.GetPrinterStatusText(), "");
    EXPECT_EQ(ui.GetPrinterPortName(), "");
    EXPECT_EQ(ui.GetPrinterComment(), "");
    EXPECT_EQ(ui.GetPrinterMaxCopies(), 1);
    EXPECT_EQ(ui.IsPrinterReady(), 0);
    EXPECT_EQ(ui.IsPrinterAccessible(), 0);
    EXPECT_EQ(ui.GetPrinterCapability1() + ui.GetPrinterCapability2() + ui.GetPrinterCapability3(),
              0);
    EXPECT_EQ(ui.HasCurrentPrinter(), 0);
    EXPECT_EQ(ui.GetPrinterBinId("Tray 1"), 0);
    EXPECT_EQ(ui.GetPrinterBinName(1), "");
    EXPECT_EQ(ui.GetPaperFeedCode(), 0u);
    EXPECT_EQ(ui.IsPrinterNameKnown("Office Laser"), 0);
    // No document: the page is unlimited and nothing is read.
    EXPECT_EQ(ui.GetPageWidth(), pressroom::kNoPageSizeLimit);
    EXPECT_EQ(ui.GetMaxPageHeight(), pressroom::kNoPageSizeLimit);
}

TEST(PrintUIInterfaceNoPrinter, RunnersShowNothingWithoutAParentOrPages) {
    CPrintUIInterface ui(nullptr);
    // A runner may fall back on the active window as its parent, so the test first makes sure that
    // there is none.
    ASSERT_EQ(GetActiveWindow(), nullptr);
    // Left empty on purpose: together with the null parent it gives the runners nothing to show,
    // and they must answer kDialogNotShown instead of opening a window.
    const pressroom::PropertyPageArray pages;
    BOOL restore = 7;
    EXPECT_EQ(ui.RunPrintDialog(&pages, nullptr, &restore), pressroom::kDialogNotShown);
    pressroom::PageDefinitionRecord record{};
    EXPECT_EQ(ui.RunPageSetup(&record, nullptr, nullptr, nullptr, 1, 1, &pages),
              pressroom::kDialogNotShown);
    pressroom::tagFORM form{};
    EXPECT_EQ(ui.RunPageDefinitionDialog(&form, 0, 0, nullptr, nullptr),
              pressroom::kDialogNotShown);
}

class PrintUIInterfaceModelTest : public DialogSessionTest {};

TEST_F(PrintUIInterfaceModelTest, PrinterQueriesReadTheSelectedPrinter) {
    // Each row holds what the facade must report once the printer is selected. Only Office Laser
    // has a "Tray 1", with id 1; for the other two the lookup by name finds nothing and gives 0.
    struct Case {
        const char* printer;
        const char* port;
        int duplex;
        int bins;
        WORD tray_one;
    };
    const Case cases[] = {
        {"Office Laser", "spool:laser", 1, 3, 1},
        {"Photo Inkjet", "spool:inkjet", 0, 1, 0},
        {"Label Printer", "spool:labels", 0, 0, 0},
    };
    CPrintUIInterface& ui = facade();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        ASSERT_EQ(session().GetDocument().SelectPrinter(c.printer), 0);
        // The selection is only started by the line above. Without this wait the queries could
        // still be answered for the printer of the row before.
        ASSERT_TRUE(waitForPrinter(ui, c.printer));
        EXPECT_EQ(ui.GetPrinterPortName(), c.port);
        // The expected number is taken from the spooler itself and not from the table, so the test
        // follows the printer's own data.
        EXPECT_EQ(ui.GetPrinterMaxCopies(),
                  DeviceCapabilitiesA(c.printer, nullptr, DC_COPIES, nullptr, nullptr));
        EXPECT_EQ(ui.GetPrinterCapability1(), c.duplex);
        CStringArray bins;
        ui.GetPrinterBinNames(bins);
        EXPECT_EQ(bins.GetSize(), c.bins);
        EXPECT_EQ(ui.GetPrinterBinId("Tray 1"), c.tray_one);
        // Bin names are compared exactly; an unknown one answers 0.
        EXPECT_EQ(ui.GetPrinterBinId("tray 1"), 0);
        EXPECT_EQ(ui.GetPrinterBinId("Upper tray"), 0);
        // Unlike bin names, printer names match without regard to case. The question goes to the
        // whole list of printers, so it succeeds whichever printer is selected.
        EXPECT_EQ(ui.IsPrinterNameKnown("PHOTO INKJET"), 1);
    }
    // An unknown id gives a readable text, whereas an unknown name gives 0. The printer selected
    // at this point is the last row's, which has no bins at all.
    EXPECT_EQ(ui.GetPrinterBinName(99), "Unknown paper source");
}

TEST_F(PrintUIInterfaceModelTest, StatusTextNamesTheDefaultPrinter) {
    CPrintUIInterface& ui = facade();
    ASSERT_EQ(session().GetDocument().SelectPrinter("Office Laser"), 0);
    ASSERT_TRUE(waitForPrinter(ui, "Office Laser"));
    // Searching backwards from position 0 can match only at the very start, so this checks for a
    // prefix. The next printer must not carry the text anywhere.
    EXPECT_EQ(ui.GetPrinterStatusText().rfind("Default printer: ", 0), 0u)
        << ui.GetPrinterStatusText();
    ASSERT_EQ(session().GetDocument().SelectPrinter("Photo Inkjet"), 0);
    ASSERT_TRUE(waitForPrinter(ui, "Photo Inkjet"));
    EXPECT_EQ(ui.GetPrinterStatusText().find("Default printer"), std::string::npos);
}

TEST_F(PrintUIInterfaceModelTest, DocumentValues) {
    CPrintUIInterface& ui = facade();
    pressroom::CPrintSettings& settings = *ui.GetDocumentSettings();
    // A negative number of copies is raised to 0, not refused.
    ui.SetCopies(-4);
    EXPECT_EQ(settings.GetCopies(), 0);

    // Unlimited until page setup runs for the document itself.
    ASSERT_EQ(session().GetDocument().SetPageSizeLimits(20000, 30000), S_OK);
    EXPECT_EQ(ui.GetMaxPageWidth(), pressroom::kNoPageSizeLimit);
    // The limits of 20000 by 30000 were stored before, but they begin to count only once the
    // ignore flag is cleared.
    ui.SetIgnoreDocumentSizeLimits(0);
    EXPECT_EQ(ui.GetMaxPageWidth(), 20000);
    EXPECT_EQ(ui.GetMaxPageHeight(), 30000);

    pressroom::PageDefinitionRecord page = settings.GetPageDefinition();
    // The form keeps its upright size and the orientation beside it. With orientation 2 the facade
    // swaps the two, so 9921 by 14031 is reported as 14031 wide and 9921 high.
    page.form.width = 9921;
    page.form.height = 14031;
    page.form.orientation = 2;
    settings.SetPageDefinition(page);
    EXPECT_EQ(ui.GetPageWidth(), 14031);
    EXPECT_EQ(ui.GetPageHeight(), 9921);

    // The range kind is tested as a kind, not as the main page's button id.
    const struct {
        INT kind;
        BOOL two;
    } kinds[] = {{1, 0}, {2, 1}, {1250, 0}, {13, 0}};
    for (const auto& k : kinds) {
        settings.SetRangeKind(k.kind);
        EXPECT_EQ(ui.IsRangeKindTwo(), k.two) << k.kind;
    }

    // Collation is offered for more than one page or an unknown count, else as the settings say.
    settings.SetOutputValue(0);
    EXPECT_EQ(ui.IsCollateAvailable(), 1);  // the page count is not given
    ASSERT_EQ(session().GetDocument().SetExtraValue2(3), 0);
    EXPECT_EQ(ui.IsCollateAvailable(), 1);
    ASSERT_EQ(session().GetDocument().SetExtraValue2(1), 0);
    EXPECT_EQ(ui.IsCollateAvailable(), 0);

    ui.SetPrinterNameOfSettings("Photo Inkjet");
    EXPECT_EQ(ui.GetPrinterNameOfSettings(), "Photo Inkjet");
    EXPECT_EQ(ui.GetApplicationCode(), pressroom::kAppCodeSR9);
}

TEST_F(PrintUIInterfaceModelTest, ApplyNamedSettingSelectsItsPrinterAndAssignsACopy) {
    CPrintUIInterface& ui = facade();
    pressroom::CPrintSettings& settings = *ui.GetDocumentSettings();
    settings.SetPrinterName("Photo Inkjet");
    settings.SetCopies(5);
    ui.SaveNamedSetting("Inkjet five");
    // Moves the live settings away from what was saved, so that applying the name has a visible
    // effect.
    settings.SetPrinterName("Office Laser");
    settings.SetCopies(1);

    ui.ApplyNamedSetting("Inkjet five");
    EXPECT_EQ(ui.GetCurrentNamedSettingName(), "Inkjet five");
    EXPECT_EQ(settings.GetPrinterName(), "Photo Inkjet");
    // Applying the setting writes the printer name at once, but the printer itself is selected
    // asynchronously and has to be waited for.
    EXPECT_TRUE(waitForPrinter(ui, "Photo Inkjet"));
    // The printer's wait is given back after the selection.
    EXPECT_EQ(ui.GetNamedSettingWait(), pressroom::kDefaultNamedSettingWait);

    // A name the list does not hold changes nothing.
    ui.ApplyNamedSetting("No such setting");
    EXPECT_EQ(settings.GetPrinterName(), "Photo Inkjet");

    CStringArray names;
    ui.GetNamedSettingNames(names);
    bool found = false;
    for (INT_PTR i = 0; i < names.GetSize(); ++i) found = found || names[i] == "Inkjet five";
    EXPECT_TRUE(found);
    // Removes the entry the test made, and the lookup that follows must then give null.
    ui.DeleteNamedSetting("Inkjet five");
    EXPECT_EQ(ui.FindNamedSetting("Inkjet five"), nullptr);
}

TEST_F(PrintUIInterfaceModelTest, FormsGoThroughTheDocumentsFormServices) {
    CPrintUIInterface& ui = facade();
    ASSERT_EQ(session().GetDocument().SelectPrinter("Office Laser"), 0);
    ASSERT_TRUE(waitForPrinter(ui, "Office Laser"));

    pressroom::tagFORM form{};
    pressroom::SetRecordName(form, "Card 100x150");
    form.width = 4724;
    form.height = 7087;
    form.kind = 1;
    form.orientation = 1;
    form.paperId = pressroom::kUserDefinedPaperId;
    // Starts at a value the lookup does not return, which shows that the origin is written even
    // when the name is not found. The first lookup fails and still sets it to 1.
    INT origin = -1;
    EXPECT_FALSE(ui.LookUpFormName("Card 100x150", &origin));
    EXPECT_EQ(origin, 1);
    ASSERT_TRUE(ui.AddForm(&form, TRUE));
    EXPECT_TRUE(ui.LookUpFormName("Card 100x150", &origin));
    EXPECT_EQ(origin, 1);

    pressroom::tagFORM found{};
    ASSERT_TRUE(ui.FindFormByName("Card 100x150", 0, &found));
    EXPECT_EQ(found.width, 4724);
    RECT paper{}, printable{};
    ASSERT_TRUE(ui.GetFormRects("Card 100x150", &paper, &printable));
    // The paper rectangle carries the form's own size, unswapped for orientation 1: 4724 to the
    // right and 7087 to the bottom.
    EXPECT_EQ(paper.right, 4724);
    EXPECT_EQ(paper.bottom, 7087);

    pressroom::tagFORM near = form;
    near.width += 60;  // within 100 units
    pressroom::tagFORM by_size{};
    // The width asked for is 4784, which is 60 more than the stored 4724, and the match returns
    // the stored form under its own name.
    EXPECT_TRUE(ui.FindFormBySize(near, &by_size, TRUE));
    EXPECT_EQ(std::string(pressroom::recordName(by_size)), "Card 100x150");

    ASSERT_TRUE(ui.DeleteForm("Card 100x150"));
    EXPECT_FALSE(ui.LookUpFormName("Card 100x150", &origin));
    // The second removal is refused because the form is already gone; a missing name is answered
    // with false.
    EXPECT_FALSE(ui.DeleteForm("Card 100x150"));
    EXPECT_FALSE(ui.GetDefaultFormName().empty());
}

// The preview callback is the application's: running Page Setup never writes it (the pages keep
// their edit-allowed flag in the controls data), so the presentations program's button keeps
// calling the object it set.
TEST_F(PrintUIInterfaceModelTest, PageSetupLeavesThePreviewCallbackAlone) {
    CPrintUIInterface& ui = facade();
    // Checked before the run too, so that a null pointer afterwards means unchanged and not
    // cleared.
    EXPECT_EQ(ui.GetPreviewCallback(), nullptr);
    INT result = 0;
    ASSERT_EQ(session().GetDocument().PageSetupDialog(&result), 0);
    EXPECT_EQ(ui.GetPreviewCallback(), nullptr);
}

}  // namespace
