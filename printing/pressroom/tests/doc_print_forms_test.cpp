// Page definitions and form matching of the document print object on the fixture printers, and
// the DEVMODE that a document's settings give (and give back).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "doc_print_test_support.h"
#include "engine/texts.h"
#include "printers/form_list_manager.h"
#include "printers/printer_manager.h"

using namespace pressroom;
using namespace doc_print_test;

namespace {

// Builds form records and checks how a document matches them, keeps them in its lists and carries
// them into a DEVMODE and back. Sizes are in 1/1200 inch, so A4 is 9921 by 14031, and fields the
// helper does not set stay zero. The slots report a match through an output flag or deviation, not
// through their return code. The document, the printer's form list, the standard list and the page
// list are tied together, so tests look at more than one after an edit. The last two tests read
// and edit the lists while a second thread rebuilds them.
tagFORM form(const char* name, INT paperId, INT width, INT height, INT kind = 1,
             INT orientation = 1) {
    tagFORM record{};
    SetRecordName(record, name);
    record.paperId = paperId;
    record.width = width;
    record.height = height;
    record.kind = kind;
    record.orientation = orientation;
    return record;
}

std::string nameOf(const tagFORM& record) { return std::string(recordName(record)); }

}  // namespace

TEST_F(DocPrintTest, MatchTable) {
    Document laser = startedDocument("Laser");
    const struct Case {
        const char* name;
        const char* printer;
        // Sizes of 1 or 5000 are deliberately wrong where the name or id should decide, so a match
        // there cannot have come from the size.
        tagFORM wanted;
        bool standard;      // MatchStandardForm instead of MatchPrinterForm
        const char* found;  // null: no match
        // 13200 by 10200 units is 11 by 8.5 inches, Letter on its side, so that row finds Letter
        // with orientation 2.
        INT orientation;
        // Compared only for the rows that search the standard forms.
        INT kind;
    } cases[] = {
        {"A4 by name whatever its size", "Laser", form("A4", 9, 5000, 5000), false, "A4", 1, 1},
        {"a name with trailing blanks", "Laser", form("A4   ", 0, 1, 1), false, "A4", 1, 1},
        {"by id when the name is unknown", "Laser", form("Mine", 11, 1, 1), false, "A5", 1, 1},
        {"a user size turned", "Mono", form("Wide", kUserDefinedPaperId, 13200, 10200), false,
         "Letter", 2, 1},
        {"a user size never falls back to its id", "Mono",
         form("Odd", kUserDefinedPaperId, 3000, 3000), false, nullptr, 0, 0},
        {"nothing near", "Laser", form("", 0, 100000, 100000), false, nullptr, 0, 0},
        {"an envelope stays an envelope", "Laser", form("Env", 0, 9921, 14031, 5), true, nullptr, 1,
         kFormKindEnvelope},
        {"a sheet fits the smallest sheet", "Laser", form("Sheet", 0, 9900, 14000), true, nullptr,
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selected anew in each row, so no row depends on the printer the row before it used.
        ASSERT_EQ(laser->SelectPrinter(c.printer), 0);
        tagFORM found{};
        if (c.standard) {
            INT deviation = 0;
            EXPECT_EQ(laser->MatchStandardForm(&c.wanted, &found, &deviation), 0);
            EXPECT_GE(deviation, 0);
            EXPECT_EQ(found.kind, c.kind);
        } else {
            BOOL matched = 0;
            EXPECT_EQ(laser->MatchPrinterForm(&c.wanted, &found, &matched), 0);
            EXPECT_EQ(matched != 0, c.found != nullptr);
            // Without a match the record has no defined meaning here, so the row's orientation is
            // not compared.
            if (!matched) continue;
        }
        // A null name can reach this point only from a standard row, where it leaves the name open
        // and only kind and orientation count.
        if (c.found) {
            EXPECT_EQ(nameOf(found), c.found);
        }
        EXPECT_EQ(found.orientation, c.orientation);
    }
}

TEST_F(DocPrintTest, BadFormRecordsGiveNoMatch) {
    Document document = startedDocument();
    tagFORM wanted{};
    std::memset(&wanted, 'A', sizeof wanted);  // a name without its zero, nonsense values
    // The smallest int, written as a subtraction because 2147483648 is no int literal. Negating
    // it, or subtracting it from the height, would overflow.
    wanted.width = -2147483647 - 1;
    wanted.height = 2147483647;
    // Too large for the 16-bit paper size of a DEVMODE; cut to 16 bits it would turn into 4464, a
    // different id.
    wanted.paperId = 70000;
    tagFORM found{};
    // Starts at 1, so the 0 after the first call shows that the flag was written.
    BOOL matched = 1;
    INT deviation = 0;
    INT rect[4] = {};
    EXPECT_EQ(document->MatchPrinterForm(&wanted, &found, &matched), 0);
    EXPECT_EQ(matched, 0);
    EXPECT_EQ(document->MatchPageForm(&wanted, &found, &matched), 0);
    EXPECT_EQ(matched, 0);
    EXPECT_EQ(document->MatchStandardForm(&wanted, &found, &deviation), 0);
    // -1 marks "nothing found", as a real deviation is 0 or more. The call itself still returns 0,
    // so callers must look at the deviation.
    EXPECT_EQ(deviation, -1);
    // With nothing found, the output holds the wanted record byte for byte.
    EXPECT_EQ(std::memcmp(&found, &wanted, sizeof found), 0);
    EXPECT_EQ(document->GetFormPrintableArea(rect, &wanted), 0);
    PageDefinitionRecord definition = MakePageDefinition(&wanted);
    // Setting a definition refuses with 1, where the match calls above return 0 and report through
    // their outputs.
    EXPECT_EQ(document->SetPageDefinition(&definition, 0, 45, 0, 1, 1), 1);
    EXPECT_EQ(document->MatchPrinterForm(nullptr, &found, &matched), 0);
}

TEST_F(DocPrintTest, PageDefinitions) {
    Document document = startedDocument();
    PageDefinitionRecord own{}, standard{};
    // -1 makes an output that was never written stand out.
    INT layout1 = -1, layout2 = -1, binding = -1;
    EXPECT_EQ(document->GetPageDefinition(&own, &layout1, &layout2, &binding, 0), 0);
    EXPECT_EQ(document->GetDefaultPageDefinition(&standard), 0);
    // Margins share the forms' unit: 1200 is one inch and 600 half an inch.
    EXPECT_EQ(own.margins[0], 1200);
    EXPECT_EQ(standard.margins[3], 600);
    EXPECT_EQ(binding, kArrangementSingle);
    EXPECT_EQ(nameOf(own.form), nameOf(standard.form));
    EXPECT_EQ(document->GetPageDefinition(nullptr, nullptr, nullptr, nullptr, 0), 1);

    // A known form is taken with the record's orientation; an unknown size becomes a user form.
    PageDefinitionRecord wanted = MakePageDefinition(nullptr);
    wanted.form = form("A5", 11, 6992, 9921, 1, 2);
    wanted.form.paperSource = 99;  // no such bin
    EXPECT_EQ(document->SetPageDefinition(&wanted, 3, kArrangementAboveEachOther, 0, 2, 2), 0);
    // A null for a single output is allowed and the others are still filled; only the call with
    // all of them null was refused.
    document->GetPageDefinition(&own, &layout1, nullptr, &binding, 0);
    EXPECT_EQ(nameOf(own.form), "A5");
    EXPECT_EQ(own.form.orientation, 2);
    // An unknown bin does not make the call fail; the source falls back to 0 and the form is kept.
    EXPECT_EQ(own.form.paperSource, 0);
    EXPECT_EQ(layout1, 3);
    EXPECT_EQ(binding, kArrangementAboveEachOther);
    wanted.form = form("Postcard", kUserDefinedPaperId, 4000, 6000);
    EXPECT_EQ(document->SetPageDefinition(&wanted, 0, kArrangementSingle, 0, 1, 1), 0);
    BOOL found = 0;
    tagFORM page{};
    // The return value is 0 whether or not the name exists; the flag carries the answer.
    EXPECT_EQ(document->FindPageByName("Postcard", &page, &found), 0);
    EXPECT_TRUE(found);
}

TEST_F(DocPrintTest, MinimumMargins) {
    Document document = startedDocument();
    INT margins[4] = {};
    const tagFORM a4 = form("A4", 9, 9921, 14031);
    EXPECT_EQ(document->GetMinimumMargins(margins, &a4), 0);
    INT area[4] = {};
    ASSERT_EQ(document->GetFormPrintableArea(area, &a4), 0);
    // The fixture's A4 margins (5 and 6 mm) as the driver's resolution gives them.
    EXPECT_EQ(margins[0], area[0]);
    EXPECT_EQ(margins[1], area[1]);
    // Index 2 of the area is an edge measured from the left, so the margin is what remains of the
    // width to its right.
    EXPECT_EQ(margins[2], a4.width - area[2]);
    // The top margin of 6 mm is 6 * 1200 / 25.4 = 283 units.
    EXPECT_NEAR(margins[1], 283, 10);
    EXPECT_EQ(document->GetMinimumMargins(nullptr, &a4), 1);
    // A5's printable area reaches the right edge of a form wider than the driver's paper: 10.
    const tagFORM wide = form("A5", 11, 1, 9921);
    EXPECT_EQ(document->GetMinimumMargins(margins, &wide), 0);
    // The record is only 1 unit wide, so subtracting the area's right edge cannot give 10; the
    // value replaces a margin that the subtraction could not supply.
    EXPECT_EQ(margins[2], 10);
}

TEST_F(DocPrintTest, UserForms) {
    Document document = startedDocument();
    tagFORM user = form("Card", kUserDefinedPaperId, 3000, 5000);
    EXPECT_EQ(document->AddForm(FALSE, &user, FALSE), 0);
    EXPECT_EQ(document->AddForm(FALSE, &user, FALSE), 1);  // the name exists
    tagFORM renamed = form("Big card", kUserDefinedPaperId, 3100, 5100);
    // Finds the form by its old name, then takes both the new name and the new size from the
    // record.
    EXPECT_EQ(document->ChangeForm("Card", &renamed, FALSE), 0);
    BOOL found = 0;
    tagFORM page{};
    document->FindPageByName("Big card", &page, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(page.width, 3100);
    EXPECT_EQ(document->DeleteForm("Big card"), 0);
    EXPECT_EQ(document->DeleteForm("Big card"), 1);
    // A name that only the standard list holds is not on the page list, so it cannot go.
    tagFORM standard_only = form("Standard only", kUserDefinedPaperId, 2000, 2000);
    // Put on the standard list directly, since adding it through the document would put it on the
    // page list as well.
    EXPECT_EQ(engine().GetFormListManager()->GetStandardList().AddAndSave(standard_only), 1);
    EXPECT_EQ(document->DeleteForm("Standard only"), 1);
    tagFORM empty = form("", kUserDefinedPaperId, 2000, 2000);
    EXPECT_EQ(document->AddForm(TRUE, &empty, FALSE), 1);
}

// The facade's replace changes the standard list's form only when it is asked to.
TEST_F(DocPrintTest, ReplacingAFormTouchesTheStandardListOnlyWhenAsked) {
    Document document = startedDocument();
    pressroom::CFormListManager& forms = *engine().GetFormListManager();
    for (const BOOL standard : {FALSE, TRUE}) {
        SCOPED_TRACE(standard);
        tagFORM both = form("Both lists", kUserDefinedPaperId, 3000, 5000);
        both.paperSource = 7;  // a paper source: on the printer's forms too
        // TRUE as the first argument puts the form on the standard list too, which the lookup
        // below relies on.
        ASSERT_EQ(document->AddForm(TRUE, &both, FALSE), 0);
        tagFORM wider = form("Both lists", kUserDefinedPaperId, 3500, 5000);
        EXPECT_EQ(document->ReplaceForm("Both lists", &wider, standard), 0);
        const pressroom::CForm* in_standard = forms.GetStandardList().FindByName("Both lists");
        ASSERT_NE(in_standard, nullptr);
        // Without the request the standard form keeps its 3000 while the printer's own form below
        // becomes 3500.
        EXPECT_EQ(in_standard->GetWidth(), standard ? 3500 : 3000);
        const pressroom::CForm* own = forms.GetPrinterFormList()->FindByName("Both lists");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetWidth(), 3500);
        // Frees the name, so that the second round can add the same form again.
        EXPECT_EQ(document->DeleteForm("Both lists"), 0);
    }
    // A form of the printer's alone, not among the page definitions: replaced there when the
    // standard list is left alone, refused when it is asked to change too.
    const tagFORM printers_only = form("Printer only", kUserDefinedPaperId, 3000, 5000);
    // Added straight to the printer's list, so neither the standard list nor the page definitions
    // know the form.
    ASSERT_TRUE(forms.GetPrinterFormList()->AddAndSave(printers_only));
    tagFORM wider = form("Printer only", kUserDefinedPaperId, 3500, 5000);
    // The refusal comes first, and the call after it shows that the form can still be replaced.
    EXPECT_EQ(document->ReplaceForm("Printer only", &wider, TRUE), 1);
    EXPECT_EQ(document->ReplaceForm("Printer only", &wider, FALSE), 0);
    const pressroom::CForm* own = forms.GetPrinterFormList()->FindByName("Printer only");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetWidth(), 3500);
    // The replacement must not create a standard form as a side effect.
    EXPECT_EQ(forms.GetStandardList().FindByName("Printer only"), nullptr);
}

TEST_F(DocPrintTest, DevModeGoldenForAnA4SettingsPageDefinition) {
    Document document = startedDocument();
    PageDefinitionRecord definition = MakePageDefinition(nullptr);
    definition.form = form("A4", 9, 9921, 14031);
    ASSERT_EQ(document->SetSettingsPageDefinition(definition), 0);
    document->GetSettings()->SetLayoutKind(1);
    document->SetCopies(3);
    document->SetDuplexMode(5);
    document->SetCollate(0);
    document->SetColour(0);
    DWORD size = 0;
    // GetDevMode takes no buffer size, so the caller must ask for the size first and allocate all
    // of it, including the driver's private part.
    ASSERT_EQ(document->GetDevModeSize(&size), 0);
    std::vector<BYTE> bytes(size);
    ASSERT_EQ(document->GetDevMode(bytes.data()), 0);
    DEVMODEA devmode{};
    // Copies only the public part, into a properly aligned struct.
    std::memcpy(&devmode, bytes.data(), sizeof devmode);
    EXPECT_EQ(devmode.dmPaperSize, 9);
    // The exact A4 figures in tenths of a millimetre. Converting 9921 and 14031 units by cutting
    // off the fraction would give 2099 and 2969.
    EXPECT_EQ(devmode.dmPaperWidth, 2100);
    EXPECT_EQ(devmode.dmPaperLength, 2970);
    EXPECT_EQ(devmode.dmOrientation, 1);
    EXPECT_EQ(devmode.dmCopies, 3);
    // Duplex mode 5 with layout kind 1 becomes 3, DMDUP_HORIZONTAL, not the mode number itself.
    EXPECT_EQ(devmode.dmDuplex, 3);
    EXPECT_EQ(devmode.dmCollate, 0);
    // The setting 0 becomes 1, DMCOLOR_MONOCHROME, since the DEVMODE counts its colour values from
    // 1.
    EXPECT_EQ(devmode.dmColor, 1);
    EXPECT_EQ(std::string(devmode.dmDeviceName), "Laser");
}

TEST_F(DocPrintTest, SettingsThroughTheDevModeAndBack) {
    Document document = startedDocument();
    PageDefinitionRecord definition = MakePageDefinition(nullptr);
    definition.form = form("A5", 11, 6992, 9921, 1, 2);
    document->SetSettingsPageDefinition(definition);
    document->GetSettings()->SetLayoutKind(2);
    document->SetCopies(2);
    document->SetDuplexMode(4);
    document->SetCollate(1);
    document->SetColour(1);
    const PrinterRef printer = engine().GetPrinterManager()->GetSelectedPrinter(TRUE);
    ASSERT_TRUE(document->MergeSettingsIntoDevMode(*printer.get()));
    // A copy, not a reference: the settings are overwritten below and would otherwise be compared
    // with themselves.
    const PrintSettingsValues before = document->GetSettings()->values();
    // Other values in the settings; the DEVMODE brings the merged ones back.
    document->SetCopies(9);
    document->SetDuplexMode(0);
    document->SetCollate(0);
    document->SetColour(0);
    PageDefinitionRecord other = definition;
    // A4 upright differs from the merged A5 in name, id and orientation, so each of these must
    // come back from the DEVMODE.
    other.form = form("A4", 9, 9921, 14031);
    document->SetSettingsPageDefinition(other);
    // Reads the working DEVMODE of the same printer object that the merge wrote to.
    EXPECT_TRUE(document->ReadDevModeIntoSettings(printer->GetWorkingDevMode()));
    const PrintSettingsValues& after = document->GetSettings()->values();
    EXPECT_EQ(after.Copies, before.Copies);
    EXPECT_EQ(after.Duplex, before.Duplex);
    EXPECT_EQ(after.Collate, before.Collate);
    EXPECT_EQ(after.Color, before.Color);
    EXPECT_EQ(after.PageDefinition.form.paperId, 11);
    EXPECT_EQ(nameOf(after.PageDefinition.form), "A5");
    EXPECT_EQ(after.PageDefinition.form.orientation, 2);
}

// User forms added and deleted while the worker builds page lists from the same lists: each edit
// waits for the build that reads them.
TEST_F(DocPrintTest, UserFormEditsWaitForTheBuildThatReadsTheLists) {
    Document document = startedDocument("Laser");
    CFormListManager& forms = *engine().GetFormListManager();
    const PrinterRef laser = engine().GetPrinterManager()->GetSelectedPrinter(TRUE);
    ASSERT_TRUE(laser);
    std::atomic<bool> done{false};
    // Nothing between here and the join may leave the test early, since destroying a thread that
    // was not joined ends the process.
    std::thread builds([&] {
        for (int round = 0; round < 150; ++round) {
            // Dropping the list first makes each request build it anew instead of finding a
            // finished one.
            forms.DiscardPageList(laser.get());
            forms.RequestBuild(laser.get());
            forms.WaitForPrinter(laser.get());
        }
        done = true;
    });
    int deleted = 0;
    for (INT round = 0; !done; ++round) {
        // The width runs from 5000 to 5099, so the form keeps changing while its name stays the
        // same.
        tagFORM user = form("Stress form", kUserDefinedPaperId, 5000 + round % 100, 7000);
        document->AddForm(TRUE, &user, FALSE);
        // Only successful deletions are counted; the result of a single round is not fixed while
        // the other thread works.
        if (document->DeleteForm("Stress form") == 0) ++deleted;
    }
    builds.join();
    // At least one add and delete must have gone through; otherwise the edits would not have been
    // exercised at all.
    EXPECT_GT(deleted, 0);
}

// The printer's forms read again from the driver, and its page list rebuilt, while a document
// reads the forms, the page list and a form's printable area, and adds and deletes a user form:
// the rebuild holds the readers out, and a reader keeps the list it was given whole. (Races
// under ThreadSanitizer and freed forms under AddressSanitizer before.)
TEST_F(DocPrintTest, RebuildingThePrintersFormsWhileADocumentReadsThem) {
    Document document = startedDocument("Laser");
    CFormListManager& forms = *engine().GetFormListManager();
    std::atomic<bool> done{false};
    std::thread rebuilds([&] {
        for (int round = 0; round < 40; ++round) {
            forms.RebuildCurrentPrinter();
            // Asks for the page list right after the rebuild, so that the list is made again in
            // each round.
            forms.GetPageList();
        }
        done = true;
    });
    int matched = 0, counted = 0;
    for (INT round = 0; !done; ++round) {
        const tagFORM a4 = form("A4", 9, 9921, 14031);
        tagFORM found{};
        BOOL ok = 0;
        document->MatchPrinterForm(&a4, &found, &ok);
        matched += ok;
        INT count = 0;
        document->CountPagesOfKind(1, &count);
        // Counts rounds in which the page list had a page of this kind, not the pages themselves.
        counted += count > 0;
        INT margins[4] = {};
        document->GetMinimumMargins(margins, &a4);
        tagFORM user = form("Reader's form", kUserDefinedPaperId, 5000 + round % 100, 7000);
        document->AddForm(FALSE, &user, FALSE);
        document->DeleteForm("Reader's form");
    }
    rebuilds.join();
    // A single round may miss, but readers that never found A4 or a page would have been shut out
    // or given empty lists.
    EXPECT_GT(matched, 0);
    EXPECT_GT(counted, 0);
}
