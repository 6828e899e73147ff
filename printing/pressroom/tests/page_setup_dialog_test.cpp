// The Page Setup sheet, its two pages and the page definition dialog in scripted sessions on
// the real model.
#include "ui/page_setup_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "dialog_session_support.h"
#include "engine/texts.h"
#include "platform/window/input.h"
#include "settings/print_settings_list.h"
#include "ui/page_definition_dialog.h"
#include "ui/page_setup_definition_page.h"
#include "ui/page_setup_layout_page.h"
#include "ui/print_dialog_runners.h"

namespace {

using dialog_session::DialogSessionTest;
using pressroom::makeAppCode;

// Control ids on the definition page of the sheet; the layout page's ids stand in the test that
// uses them.
constexpr int kLeftMargin = 1216;
constexpr int kList = 1204;
constexpr int kFilter = 1212;
constexpr int kDeleteButton = 1203;

class PageSetupSession : public DialogSessionTest {
protected:
    // With the unit set to millimetres, a margin typed as "30" means 30 mm in the tests below. A
    // test may still change m_values before calling run.
    void SetUp() override {
        DialogSessionTest::SetUp();
        ui()->SetUnit(3);  // millimetres
        PageDefinitionRecordFromDocument();
    }
    // Fills the values from the document's current definition, so the sheet opens on a real form
    // and not on zeros. The null arguments are results that are not needed here.
    void PageDefinitionRecordFromDocument() {
        document().QueryPageDefinition(&m_values.record, nullptr, nullptr, nullptr);
        m_values.pageSetupState = 1;
        m_values.pairedPages = FALSE;
        m_values.duplexChoice = 45;
    }
    // The sheet works on m_values directly: after IDOK the tests read the new values from it, and
    // after IDCANCEL it must be as it was.
    INT run(DWORD appCode = makeAppCode('S', 'R', '9')) {
        const pressroom::PropertyPageArray none;
        return pressroom::RunPrintPageSetupDialog("Page Setup", ui(), appCode, TRUE, TRUE, &none,
                                                  nullptr, m_values);
    }
    pressroom::PageSetupValues m_values{};
};

TEST_F(PageSetupSession, SheetHasThePagesAndTemplatesOfEachApplication) {
    // Only SR9 and GW9 get the layout page, and no_layout takes it away again. The unknown code
    // XX9 falls back to definition template 30072, but without a layout page.
    const struct {
        DWORD code;
        BOOL no_layout;
        int pages;
        UINT definition_template;
    } cases[] = {
        {makeAppCode('S', 'R', '9'), FALSE, 2, 30072},
        {makeAppCode('G', 'W', '9'), FALSE, 2, 30072},
        {makeAppCode('S', 'R', '9'), TRUE, 1, 30072},
        {makeAppCode('K', 'V', '9'), FALSE, 1, 30102},
        {makeAppCode('T', 'B', '9'), FALSE, 1, 30091},
        {makeAppCode('A', 'B', '9'), FALSE, 1, 30103},
        {makeAppCode('A', 'E', '9'), FALSE, 1, 30103},
        {makeAppCode('X', 'X', '9'), FALSE, 1, 30072},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const pressroom::PropertyPageArray none;
        // The sheet is built but not shown: its pages and their templates are already settled by
        // the constructor.
        pressroom::CPrintPageSetupDialog sheet("Page Setup", &m_values.record, ui(), c.code,
                                               c.no_layout, TRUE, TRUE, &none, nullptr, 1, FALSE,
                                               45, 0);
        EXPECT_EQ(sheet.GetPageCount(), c.pages);
        EXPECT_EQ(sheet.GetDefinitionPage()->templateId(), c.definition_template);
        if (c.pages == 2) {
            EXPECT_EQ(sheet.GetLayoutPage()->templateId(), 30076u);
        }
    }
}

TEST_F(PageSetupSession, EnterInAMarginFieldClosesWithOkAndTheTypedMargin) {
    step([](HWND sheet) { type(sheet, kLeftMargin, "30"); });
    // The focus is still in the margin field, so no focus change has committed the text when Enter
    // arrives. Closing the sheet must take the typed value all the same.
    step([](HWND) { platform::ui::userKey(VK_RETURN, false, false); });
    ASSERT_EQ(run(), IDOK);
    // 30 mm in 1/1200 inch, to the nearest unit.
    EXPECT_EQ(m_values.record.margins[0], 1417);
}

TEST_F(PageSetupSession, EditAllowedFlagNeverTouchesThePreviewCallback) {
    // The pages keep "the list has definitions" in the controls data: the application's
    // callback stays what the application set, so the Print sheet's extra button never calls
    // through a flag.
    ui()->SetPreviewCallback(nullptr);
    BOOL editable = FALSE;
    step([&](HWND sheet) {
        auto* dialog =
            dynamic_cast<pressroom::CPrintPageSetupDialog*>(CWnd::FromHandlePermanent(sheet));
        ASSERT_NE(dialog, nullptr);
        // IsPreviewShown on the controls data is where the flag for a list with definitions can be
        // read, despite its name.
        editable = dialog->GetControlsData().IsPreviewShown();
        platform::ui::userClick(GetDlgItem(sheet, IDOK));
    });
    ASSERT_EQ(run(), IDOK);
    EXPECT_TRUE(editable);
    EXPECT_EQ(ui()->GetPreviewCallback(), nullptr);
}

TEST_F(PageSetupSession, CancelLeavesTheCallersValues) {
    // A full copy taken before the session, because the sheet is given m_values itself.
    const pressroom::PageSetupValues before = m_values;
    step([](HWND sheet) { type(sheet, kLeftMargin, "30"); });
    step([](HWND sheet) { platform::ui::userClick(GetDlgItem(sheet, IDCANCEL)); });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(pressroom::PageDefinitionsEqual(m_values.record, before.record));
    EXPECT_EQ(m_values.pageSetupState, before.pageSetupState);
}

TEST_F(PageSetupSession, OkWithoutChangesGivesTheSameDefinitionBack) {
    // Odd lengths that a truncating conversion would move by one unit.
    m_values.record.margins[0] = 1201;
    m_values.record.margins[1] = 1203;
    m_values.record.margins[2] = 1207;
    m_values.record.margins[3] = 1211;
    const pressroom::PageDefinitionRecord before = m_values.record;
    step([](HWND sheet) { platform::ui::userClick(GetDlgItem(sheet, IDOK)); });
    ASSERT_EQ(run(), IDOK);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_values.record.margins[i], before.margins[i]) << i;
    EXPECT_EQ(m_values.record.columns, before.columns);
    EXPECT_EQ(m_values.record.rows, before.rows);
    EXPECT_EQ(pressroom::recordName(m_values.record.form), pressroom::recordName(before.form));
}

TEST_F(PageSetupSession, FilterShowsThePrintersDefinitionsOrAll) {
    int printer_only = -1;
    int all = -1;
    step([&](HWND sheet) {
        // Entry 0 of the filter limits the list to the printer's definitions, entry 1 shows all of
        // them. The list is counted after each choice in the same session.
        platform::ui::userChoose(control(sheet, kFilter), 0);
        printer_only =
            static_cast<int>(SendMessageA(control(sheet, kList), LVM_GETITEMCOUNT, 0, 0));
        platform::ui::userChoose(control(sheet, kFilter), 1);
        all = static_cast<int>(SendMessageA(control(sheet, kList), LVM_GETITEMCOUNT, 0, 0));
        platform::ui::userClick(GetDlgItem(sheet, IDCANCEL));
    });
    run();
    // The printer must have at least one definition; an empty list would make the comparison below
    // pass for the wrong reason.
    EXPECT_GT(printer_only, 0);
    EXPECT_GT(all, printer_only);
}

// A page larger than the application takes is refused with the application's name as caption
// and the largest size in the message; the sheet stays open.
TEST_F(PageSetupSession, APageLargerThanTheApplicationTakesIsRefused) {
    engine().application_name = "Writer";
    document().SetPageSizeLimits(1200, 1200);  // one inch square
    bool open_after_ok = false;
    // The limits set above count only while they are not ignored, so the flag is set to 0
    // explicitly.
    ui()->SetIgnoreDocumentSizeLimits(0);  // as the document's own Page Setup runs it
    // This OK is refused and the sheet stays, so a second step is needed to look at it and close
    // it with Cancel.
    step([](HWND sheet) { platform::ui::userClick(GetDlgItem(sheet, IDOK)); });
    step([&](HWND sheet) {
        open_after_ok = IsWindow(sheet) != FALSE;
        platform::ui::userClick(GetDlgItem(sheet, IDCANCEL));
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(open_after_ok);
    const auto log = answers().log();
    // Exactly one message: the refusal is neither repeated nor followed by another question.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].question.caption, "Writer");
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(
        log[0].question.text.rfind("Writer cannot use this page size: the largest page is ", 0), 0u)
        << log[0].question.text;
    // The limit of 1200 units is one inch, shown as 25.4 in the millimetres chosen in SetUp.
    EXPECT_NE(log[0].question.text.find("25.4"), std::string::npos) << log[0].question.text;
}

// The layout page in a person's hands: the duplex radios move the binding onto an edge of the
// new group, the two-sided edge radios follow the choice, and paired pages belong to one-sided
// printing only.
TEST_F(PageSetupSession, DuplexEdgeAndPairedPagesOnTheLayoutPage) {
    constexpr int kPairedPages = 1049, kEdgeTop = 1256, kOneSided = 1260, kLongEdge = 1261,
                  kShortEdge = 1262, kEdgeOutside = 1267;
    m_values.duplexChoice = 45;
    m_values.pairedPages = FALSE;
    // Each default is the opposite of the expected value, so a step that did not run cannot pass
    // for a success.
    struct Seen {
        bool paired_enabled_one_sided = false, paired_enabled_two_sided = true;
        bool long_edge_left = false, short_edge_top = false;
    } seen;
    step([&](HWND sheet) {
        SendMessageA(sheet, PSM_SETCURSEL, 1, 0);
        // Paired pages are chosen while printing is still one-sided. The choice outlives the
        // disabling of the box by the two-sided radios, which is why it is still expected as TRUE
        // after OK.
        click(sheet, kPairedPages);
        seen.paired_enabled_one_sided = IsWindowEnabled(control(sheet, kPairedPages)) != FALSE;
        click(sheet, kEdgeTop);   // one-sided, bound at the top
        click(sheet, kLongEdge);  // long edge: the binding moves to the left
        seen.paired_enabled_two_sided = IsWindowEnabled(control(sheet, kPairedPages)) != FALSE;
        // Control 1266 is the first edge of the two-sided group: the left under the long edge and
        // the top under the short one, so the same id is checked twice. IsDlgButtonChecked finds
        // only direct children, hence the parent of the control and not the sheet.
        seen.long_edge_left = IsDlgButtonChecked(GetParent(control(sheet, 1266)), 1266) != 0;
        click(sheet, kShortEdge);  // short edge: the binding moves to the top
        seen.short_edge_top = IsDlgButtonChecked(GetParent(control(sheet, 1266)), 1266) != 0;
        click(sheet, kEdgeOutside);  // the bottom under the short edge
        EXPECT_FALSE(IsDlgButtonChecked(GetParent(control(sheet, kOneSided)), kOneSided));
        platform::ui::userClick(GetDlgItem(sheet, IDOK));
    });
    ASSERT_EQ(run(), IDOK);
    EXPECT_TRUE(seen.paired_enabled_one_sided);
    EXPECT_FALSE(seen.paired_enabled_two_sided);
    EXPECT_TRUE(seen.long_edge_left);
    EXPECT_TRUE(seen.short_edge_top);
    // The choice started at 45 for one-sided; the short edge radio turns it into 47.
    EXPECT_EQ(m_values.duplexChoice, 47);
    EXPECT_TRUE(m_values.pairedPages);
    // The binding lies at the bottom: only the last of the four entries may be non-zero.
    EXPECT_EQ(m_values.record.binding[0], 0);
    EXPECT_EQ(m_values.record.binding[1], 0);
    EXPECT_EQ(m_values.record.binding[2], 0);
}

// Choosing a definition whose printable area is not known yet asks the page's worker for it; the
// answer comes back to the page, which then shows that definition with the area known.
TEST_F(PageSetupSession, ThePrintableAreaOfAChosenDefinitionComesFromTheWorker) {
    std::string name;
    bool known_before = true, known_after = false;
    int focused = -1;
    step([&](HWND sheet) {
        const HWND list = control(sheet, kList);
        auto* page = dynamic_cast<pressroom::CPrintPageSetupDefinitionPage*>(
            CWnd::FromHandlePermanent(GetParent(list)));
        ASSERT_NE(page, nullptr);
        CListCtrl& items = page->GetList();
        RECT area{};
        // Walks from the end of the list and stops at the first definition whose area is still
        // unknown, so the test is not tied to a certain form name.
        for (int i = items.GetItemCount() - 1; i >= 0 && name.empty(); --i) {
            const std::string candidate = items.GetItemText(i, 0);
            if (!ui()->GetKnownFormPrintableArea(candidate.c_str(), &area)) {
                name = candidate;
                focused = i;
            }
        }
        // If all areas were known, choosing an item would ask the worker for nothing and the test
        // would prove nothing.
        ASSERT_FALSE(name.empty()) << "every area is known already";
        known_before = ui()->GetKnownFormPrintableArea(name.c_str(), &area) != FALSE;
        chooseItem(list, focused);
        // First wait for the worker, then handle the messages: the other way round, the queue
        // could be emptied before the answer is in it.
        page->WaitUntilIdle();
        // This step runs inside one message handler of the sheet, so messages for the page are
        // dispatched by hand here, before the area is asked for again.
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        known_after = ui()->GetKnownFormPrintableArea(name.c_str(), &area) != FALSE;
        // The arriving answer must not move the person's place in the list.
        EXPECT_EQ(items.GetNextItem(-1, LVNI_FOCUSED), focused);
        platform::ui::userClick(GetDlgItem(sheet, IDCANCEL));
    });
    run();
    EXPECT_FALSE(known_before);
    EXPECT_TRUE(known_after) << name;
}

TEST_F(PageSetupSession, DeletingTheLastItemSelectsTheNewLastOne) {
    int count_before = 0;
    int count_after = 0;
    std::string deleted;
    std::string selected;
    step([&](HWND sheet) {
        const HWND list = control(sheet, kList);
        auto* page = dynamic_cast<pressroom::CPrintPageSetupDefinitionPage*>(
            CWnd::FromHandlePermanent(GetParent(list)));
        ASSERT_NE(page, nullptr);
        CListCtrl& items = page->GetList();
        count_before = items.GetItemCount();
        const int last = count_before - 1;
        // The last item is the special case: after its deletion the same index is out of range, so
        // the selection has to move back by one.
        chooseItem(list, last);
        deleted = items.GetItemText(last, 0);
    });
    step([&](HWND sheet) {
        // The delete button asks first, so the answer must be waiting before the click.
        answers().planAnswer(IDYES);
        click(sheet, kDeleteButton);
        auto* page = dynamic_cast<pressroom::CPrintPageSetupDefinitionPage*>(
            CWnd::FromHandlePermanent(GetParent(control(sheet, kList))));
        CListCtrl& items = page->GetList();
        count_after = items.GetItemCount();
        const int at = items.GetNextItem(-1, LVNI_SELECTED);
        if (at >= 0) selected = items.GetItemText(at, 0);
        platform::ui::userClick(GetDlgItem(sheet, IDCANCEL));
    });
    run();
    // At least two items are needed, or no new last item would remain to be selected.
    ASSERT_GT(count_before, 1);
    EXPECT_EQ(count_after, count_before - 1);
    pressroom::tagFORM gone{};
    // The sheet was cancelled and yet the form is gone from the model: a deletion is not undone by
    // Cancel.
    EXPECT_FALSE(ui()->FindFormByName(deleted.c_str(), 0, &gone));
    EXPECT_FALSE(selected.empty());
    EXPECT_NE(selected, deleted);
}

TEST(PageDefinitionNames, ProposedNameSkipsEveryUsedNumber) {
    // Builds the array of used names from a plain list, so each case below fits on one line.
    const auto bundle_free = [](std::initializer_list<const char*> names) {
        CStringArray used;
        for (const char* name : names) used.Add(name);
        return pressroom::CPrintPageDefinitionDialog::ProposeName(used);
    };
    // Without the bundle string 402 is empty: the loop still ends.
    EXPECT_EQ(bundle_free({}), "");
    // Here the single proposal is already in use and counting up cannot change it, so a loop
    // waiting for a free name would not end by itself.
    EXPECT_EQ(bundle_free({""}), "");
}

class PageDefinitionSession : public DialogSessionTest {
protected:
    // `form` goes in as the starting record and is overwritten with the result after IDOK. After
    // any other answer both `form` and `standard` keep their values.
    INT runDialog(BOOL newMode, pressroom::tagFORM& form, BOOL* standard) {
        pressroom::CPrintPageDefinitionDialog dialog(
            nullptr, newMode, std::string(pressroom::recordName(form)).c_str(), &form, ui(), FALSE);
        const INT result = static_cast<INT>(dialog.DoModal());
        if (result == IDOK) dialog.GetResult(&form, standard);
        return result;
    }
};

TEST_F(PageDefinitionSession, ProposedNameSkipsNamesInUse) {
    CStringArray used;
    used.Add(pressroom::formatText(402, {"1"}));
    used.Add(pressroom::formatText(402, {"2"}));
    // With 1, 2 and 4 taken the answer is 3: the lowest free number, neither one past the count
    // (4) nor one past the highest (5).
    used.Add(pressroom::formatText(402, {"4"}));
    EXPECT_EQ(pressroom::CPrintPageDefinitionDialog::ProposeName(used),
              pressroom::formatText(402, {"3"}));
}

TEST_F(PageDefinitionSession, NegativeAdjustmentShowsItsSizeAndDirection) {
    pressroom::tagFORM form{};
    ASSERT_TRUE(ui()->FindFormByName("A4", 0, &form));
    // A negative value is shown as a size without a sign, and the direction list carries the sign.
    form.horizontalAdjustment = -600;
    form.verticalAdjustment = 0;
    ui()->SetUnit(3);
    std::string horizontal_text;
    int horizontal_direction = -1;
    int vertical_direction = -1;
    step([&](HWND dialog) {
        horizontal_direction =
            static_cast<int>(SendMessageA(GetDlgItem(dialog, 1227), CB_GETCURSEL, 0, 0));
        vertical_direction =
            static_cast<int>(SendMessageA(GetDlgItem(dialog, 1239), CB_GETCURSEL, 0, 0));
        char text[32] = {};
        GetWindowTextA(GetDlgItem(dialog, 1236), text, sizeof(text));
        horizontal_text = text;
        platform::ui::userClick(GetDlgItem(dialog, IDCANCEL));
    });
    BOOL standard = FALSE;
    EXPECT_EQ(runDialog(FALSE, form, &standard), IDCANCEL);
    EXPECT_EQ(horizontal_direction, 1);
    // A zero adjustment also selects entry 1, the same one as a negative value.
    EXPECT_EQ(vertical_direction, 1);
    EXPECT_EQ(horizontal_text, "12.7");  // 600/1200 inch
}

TEST_F(PageDefinitionSession, CancelOfAnEditedUnknownNameAddsNothing) {
    pressroom::tagFORM form{};
    ASSERT_TRUE(ui()->FindFormByName("A4", 0, &form));
    // The record has A4's measures under a name the model does not know, so the lookups below can
    // find it only if the dialog added it.
    pressroom::SetRecordName(form, "Nowhere yet");
    step([](HWND dialog) { platform::ui::userClick(GetDlgItem(dialog, IDCANCEL)); });
    BOOL standard = FALSE;
    EXPECT_EQ(runDialog(FALSE, form, &standard), IDCANCEL);
    pressroom::tagFORM found{};
    EXPECT_FALSE(ui()->FindFormByName("Nowhere yet", 0, &found));

    // The same record again, closed with OK this time. The cancelled session left `form`
    // unchanged, so the only difference is the button.
    step([](HWND dialog) { platform::ui::userClick(GetDlgItem(dialog, IDOK)); });
    EXPECT_EQ(runDialog(FALSE, form, &standard), IDOK);
    EXPECT_TRUE(ui()->FindFormByName("Nowhere yet", 0, &found));
    // A standard definition (also stored among the printer's forms: the standard radio stays
    // selected while editing).
    INT origin = -1;
    ui()->LookUpFormName("Nowhere yet", &origin);
    EXPECT_NE(origin, 0);
}

// An application edits a definition by name through its document: the dialog starts from the
// stored form, and what the user changed is kept.
TEST_F(PageDefinitionSession, EditingByNameStartsFromTheStoredFormAndKeepsTheEdit) {
    ui()->SetUnit(3);  // millimetres
    pressroom::tagFORM label{};
    ASSERT_TRUE(ui()->FindFormByName("A4", 0, &label));
    // Renamed before the size changes, so A4 itself stays as it was.
    pressroom::SetRecordName(label, "Shelf label");
    label.width = 2362;   // 50 mm
    label.height = 1417;  // 30 mm
    label.paperId = 256;
    ASSERT_TRUE(ui()->AddForm(&label, TRUE));

    // The document's call needs an active window to own the dialog.
    const HWND owner = CreateWindowExA(0, "Static", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    SetActiveWindow(owner);
    std::string width_shown, height_shown;
    // The fields are read before the edit, which proves that the dialog was filled from the stored
    // form and not from defaults.
    step([&](HWND dialog) {
        char text[32] = {};
        GetWindowTextA(GetDlgItem(dialog, 1226), text, sizeof text);
        width_shown = text;
        GetWindowTextA(GetDlgItem(dialog, 1225), text, sizeof text);
        height_shown = text;
        const HWND width = GetDlgItem(dialog, 1226);
        SetFocus(width);
        SendMessageA(width, EM_SETSEL, 0, -1);
        platform::ui::userType(width, "60");
        // Moving the focus to the height field commits the width. The height gets the focus but no
        // new text, so it must come back unchanged.
        SetFocus(GetDlgItem(dialog, 1225));
        platform::ui::settle();
        platform::ui::userClick(GetDlgItem(dialog, IDOK));
    });
    INT answer = 0, where = -1, what = -1;
    // The return value 0 reports that the call worked; which button the person used comes back
    // separately in `answer`.
    EXPECT_EQ(document().EditPageDefinition("Shelf label", 0, &answer, &where, &what, 0), 0);
    DestroyWindow(owner);
    EXPECT_EQ(answer, IDOK);
    // Only the first two characters are compared, so the decimals shown after "50" and "30" do not
    // matter.
    EXPECT_EQ(width_shown.substr(0, 2), "50");
    EXPECT_EQ(height_shown.substr(0, 2), "30");
    pressroom::tagFORM stored{};
    ASSERT_TRUE(ui()->FindFormByName("Shelf label", 0, &stored));
    // 60 mm are 60 / 25.4 * 1200 = 2834.6 units, which rounds to 2835; one unit of tolerance
    // allows either rounding.
    EXPECT_NEAR(stored.width, 2835, 1);  // 60 mm
    EXPECT_NEAR(stored.height, 1417, 1);
}

}  // namespace

namespace {

// GNU units' value of `length` (1/1200 inch) in `unit`.
double unitsSays(INT length, const char* unit) {
    // The -t switch makes units print the bare number: for a length of 1200 and "mm" that is 25.4.
    // The quotes keep the shell from interpreting the brackets.
    const std::string command =
        "units -t '(" + std::to_string(length) + "/1200) inch' '" + unit + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char text[64] = {};
    // A failed start or an empty output ends as -1, which no real paper size can match, so the
    // comparison fails visibly.
    const bool read = std::fgets(text, sizeof text, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::strtod(text, nullptr) : -1;
}

TEST_F(PageSetupSession, SizeColumnAgreesWithGnuUnits) {
    pressroom::tagFORM form{};
    ASSERT_TRUE(ui()->FindFormByName("A4", 0, &form));
    // The expected values come from a separate program, so a wrong conversion factor cannot cancel
    // itself out in the test.
    const struct {
        INT unit_code;
        const char* units_name;
        double half_step;  // half the last decimal basekit shows
    } cases[] = {{0, "inch", 0.005}, {2, "cm", 0.005}, {3, "mm", 0.05}, {4, "point", 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units_name);
        // The unit is set before the sheet opens, and every case runs a new session, so the size
        // column is built in that unit.
        ui()->SetUnit(c.unit_code);
        std::string size;
        step([&](HWND sheet) {
            const HWND list = control(sheet, kList);
            LVFINDINFOA find{LVFI_STRING, "A4", 0};
            // A start of -1 makes the search begin at the first item, and LVFI_STRING asks for the
            // whole text, so a longer name starting with "A4" does not match.
            const int at = static_cast<int>(SendMessageA(
                list, LVM_FINDITEMA, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&find)));
            auto* items = dynamic_cast<CListCtrl*>(CWnd::FromHandlePermanent(list));
            // If the item is not found, `size` stays empty and the scan below fails with a count
            // other than 4.
            if (items && at >= 0) size = items->GetItemText(at, 1);
            platform::ui::userClick(GetDlgItem(sheet, IDCANCEL));
        });
        run();
        // "<width> <unit> x <height> <unit>"
        char width_unit[16] = {}, height_unit[16] = {};
        double width = 0, height = 0;
        // %15s leaves room for the terminator in the 16-byte buffers. All four parts must be read,
        // or the numbers compared below would still be 0.
        ASSERT_EQ(std::sscanf(size.c_str(), "%lf %15s x %lf %15s", &width, width_unit, &height,
                              height_unit),
                  4)
            << size;
        // A value rounded for display may be off by half of its last decimal, for instance 0.05
        // for millimetres with one decimal. The 1e-9 covers floating point noise when it lies
        // exactly on that border.
        EXPECT_NEAR(width, unitsSays(form.width, c.units_name), c.half_step + 1e-9) << size;
        EXPECT_NEAR(height, unitsSays(form.height, c.units_name), c.half_step + 1e-9) << size;
        EXPECT_STREQ(width_unit, height_unit);
    }
}

}  // namespace
