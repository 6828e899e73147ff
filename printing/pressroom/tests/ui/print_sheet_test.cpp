// The Print sheet in scripted sessions on the real model: pages per application, Print, Apply,
// Cancel and Escape, the range check, the copies limit, the named-setting state, the preview
// pane and the print-to-file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../file_dialog_component_support.h"
#include "engine/texts.h"
#include "foundation/print_reg_key.h"
#include "platform/registry/registry.h"
#include "platform/ui/icons.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/tab_control.h"
#include "platform/window/combo_box.h"
#include "platform/window/input.h"
#include "platform/window/message_box.h"
#include "platform/window/system_metrics.h"
#include "print_sheet_fixture.h"
#include "settings/print_settings.h"
#include "ui/edit_calendar.h"
#include "ui/print_main_dialog.h"
#include "ui/print_main_page.h"

namespace {

using namespace pressroom;
using platform::ui::userClick;
using platform::ui::userKey;
using platform::ui::userType;
using print_sheet_test::PrintSheetTest;

// Id of the sheet's child control that is asked for its item count; one item stands for one page,
// so the count gives both the number of pages and the index of the last one.
constexpr int kTabs = 0x3020;

// The page window of the sheet showing now.
HWND activePage(HWND sheet) {
    // The sheet is asked each time because the active page changes with PSM_SETCURSEL; a handle
    // taken before a switch still names the old page. Controls such as the copies field are
    // children of this window, while Print, Apply and the preview button are children of the sheet
    // itself.
    return reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

std::string textOf(HWND window) {
    // Zero filled, so a window without text gives an empty string; text longer than 511 characters
    // is cut to fit.
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

// Fixture for the scripted sessions. A test first queues a lambda with script().add and then calls
// run(), which shows the sheet, hands its window to the lambda and returns the dialog result.
// Values from the controls are copied out inside the lambda, because the windows exist only while
// run() is working. The answer policy replies to message boxes that would otherwise wait for a
// user, and logs them.
class PrintSheet : public PrintSheetTest {
protected:
    void SetUp() override {
        PrintSheetTest::SetUp();
        m_answers = std::make_shared<platform::AutoAnswerPolicy>();
        // The setter hands back the policy that was in force. It is kept for TearDown, since the
        // policy is shared state and would otherwise go on answering for tests outside this
        // fixture.
        m_previous = platform::setQuestionPolicy(m_answers);
        // The open state of the preview pane is static and outlives a sheet. Without this reset, a
        // test running after the one that opens the pane would start with the wider sheet.
        CPrintMainDialog::SetPreviewWasOpen(FALSE);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: the policy goes back first, then the base fixture
        // is taken down.
        platform::setQuestionPolicy(m_previous);
        PrintSheetTest::TearDown();
    }
    // Kept as the concrete type so that a test can read log() after the run.
    std::shared_ptr<platform::AutoAnswerPolicy> m_answers;
    std::shared_ptr<platform::QuestionPolicy> m_previous;
};

// Each row gives the default range and then the main, layout and advanced templates. A template of
// 0 means the application has no such page, so GW9 ends up with a single page and TB9 with two. A
// code that is not known, here XX1, gets zeros throughout.
TEST(PrintSheetPages, EachApplicationHasItsPages) {
    struct Case {
        const char* code;
        PrintSheetPages want;
    } const cases[] = {
        {"SR9", {1, 138, 139, 141}},     {"KV9", {1, 30064, 30084, 30066}},
        {"TB9", {1, 30065, 0, 30067}},   {"GW9", {2, 30063, 0, 0}},
        {"AC9", {6, 30062, 140, 30094}}, {"XX1", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const PrintSheetPages got = PrintSheetPagesFor(print_sheet_test::appCode(c.code));
        EXPECT_EQ(got.defaultRange, c.want.defaultRange);
        EXPECT_EQ(got.mainTemplate, c.want.mainTemplate);
        EXPECT_EQ(got.layoutTemplate, c.want.layoutTemplate);
        EXPECT_EQ(got.advancedTemplate, c.want.advancedTemplate);
    }
}

// The name is cut at its first dot, not its last, so "report.final.doc" becomes "report" and then
// "report.prn". A leading dot leaves nothing before the extension. An empty document name takes
// the third argument whole. The result is held to 259 characters: 300 letters plus ".prn" would be
// 304, and the cut removes the extension along with the surplus letters.
TEST(PrintSheetOutputName, CutAtTheFirstDotThenTheExtension) {
    struct Case {
        std::string document;
        std::string want;
    } const cases[] = {
        {"report.final.doc", "report.prn"},
        {"notes", "notes.prn"},
        {"", "Untitled.prn"},
        {".hidden", ".prn"},
        {std::string(300, 'a'), std::string(259, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(DefaultOutputFileName(c.document, "prn", "Untitled.prn"), c.want);
    }
}

// The result alone does not tell a caller whether to keep the edits: Apply and Escape both return
// IDCANCEL, and only the restore flag separates them. Apply leaves it FALSE so the settings stay,
// Escape sets it TRUE.
TEST_F(PrintSheet, ButtonsKeepOrRestoreTheSettings) {
    struct Case {
        const char* name;
        int control;  // clicked, or 0 for Escape
        INT result;
        BOOL restore;
    } const cases[] = {
        {"print", IDOK, IDOK, FALSE},
        {"apply closes and keeps", kApplyButtonId, IDCANCEL, FALSE},
        {"escape restores", 0, IDCANCEL, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script().add([&](HWND sheet) {
            HWND copies = GetDlgItem(activePage(sheet), kMainCopies);
            // An edit is made in every case, so that there is something to keep or to restore when
            // the sheet closes.
            userType(copies, "3");
            if (c.control == IDOK)
                print_sheet_test::clickPrint(sheet);
            else if (c.control != 0)
                userClick(GetDlgItem(sheet, c.control));
            else
                userKey(VK_ESCAPE, false, false);
        });
        EXPECT_EQ(run(), c.result);
        EXPECT_EQ(restore(), c.restore);
    }
}

TEST_F(PrintSheet, CaptionNamesThePrinterAndButtonsAreRelabelled) {
    std::string caption, print, apply;
    // Starts at the value the test does not expect, so a script that never ran would fail the
    // check after run().
    bool cancel_visible = true;
    script().add([&](HWND sheet) {
        caption = textOf(sheet);
        print = textOf(GetDlgItem(sheet, IDOK));
        apply = textOf(GetDlgItem(sheet, kApplyButtonId));
        // Cancel is hidden, yet the Escape two lines below still closes the sheet with the cancel
        // behaviour.
        cancel_visible = IsWindowVisible(GetDlgItem(sheet, IDCANCEL)) != FALSE;
        EXPECT_NE(GetDlgItem(sheet, kPreviewButtonId), nullptr);
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_EQ(caption, "Print - " + ui().GetPrinterName());
    EXPECT_EQ(print, loadText(1606));
    EXPECT_EQ(apply, loadText(1607));
    EXPECT_FALSE(cancel_visible);
}

// The sheet routes its messages as its own class (its title-bar plug-in beside the base's help
// plug-in), not as the property sheet base.
TEST_F(PrintSheet, RoutesItsMessagesAsThePrintSheet) {
    std::string routed_as;
    script().add([&](HWND sheet) {
        // FromHandlePermanent finds only an object already attached to the window and never makes
        // a temporary wrapper, so the cast tests the real class of the running sheet.
        auto* dialog = dynamic_cast<CPrintMainDialog*>(CWnd::FromHandlePermanent(sheet));
        ASSERT_NE(dialog, nullptr);
        routed_as = dialog->m_class_name;
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_EQ(routed_as, "CPrintMainDialog");
}

// A text that cannot be parsed, "2-q", makes Print show message 30052 and leaves the sheet open,
// so the session ends with IDCANCEL. An empty text is accepted like a valid one.
TEST_F(PrintSheet, AnInvalidRangeKeepsTheSheetOpenWithItsMessage) {
    struct Case {
        const char* text;
        INT result;
        bool asked;
    } const cases[] = {{"2-5,9", IDOK, false}, {"2-q", IDCANCEL, true}, {"", IDOK, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The log keeps growing over the cases, so each case counts only the entries added since
        // this point.
        const std::size_t asked_before = m_answers->log().size();
        document();
        // Clears the stored range text, so that the text of the case before cannot pass for what
        // this case typed.
        settings().SetOutputText1("");
        script().add([&](HWND sheet) {
            HWND page = activePage(sheet);
            userClick(GetDlgItem(page, 1251));
            userType(GetDlgItem(page, kMainRangeText), c.text);
            print_sheet_test::clickPrint(sheet);
        });
        EXPECT_EQ(run(), c.result);
        const auto log = m_answers->log();
        ASSERT_EQ(log.size() - asked_before, c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(log.back().question.text, loadText(30052));
        }
    }
    EXPECT_TRUE(ui().GetPageRanges()->empty());  // the empty text passed with no ranges
}

TEST_F(PrintSheet, CopiesAboveTheLimitComeDownAtThePrinterUpdate) {
    std::string shown;
    script().add([&](HWND sheet) {
        HWND page = activePage(sheet);
        userType(GetDlgItem(page, kMainCopies), "20000");
        // The plain cast relies on the main page being the active one, which holds because the
        // sheet opens on its first page and the script has not switched.
        auto* main = static_cast<CPrintMainPage*>(CWnd::FromHandlePermanent(page));
        // Called directly so that the cut happens at a known moment: the typed 20000 has become
        // 9999 when the field is read on the next line, and Print then stores that same 9999.
        main->OnPrinterStatusChanged();
        shown = textOf(GetDlgItem(page, kMainCopies));
        print_sheet_test::clickPrint(sheet);
    });
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(shown, "9999");
    EXPECT_EQ(settings().GetCopies(), 9999);
}

// The number fields are spin fields: a typed number counts once the field is left, within the
// field's limits; a text that is no number shows the value again.
TEST_F(PrintSheet, NumberFieldsKeepTheirLimits) {
    // The cases share one sheet and run in order, so each sees what the one before left. Copies
    // goes from 0 up to 1, then to 12, and "many" falls back to that 12. The first value comes
    // down from 5000 to 1000, the second from 400 to 365 before it takes 30. The settings checked
    // at the end are therefore the last accepted number of each field: 12, 1000 and 30.
    struct Case {
        int id;
        const char* typed;
        const char* shown;
    } const cases[] = {
        {kMainCopies, "0", "1"},       {kMainCopies, "12", "12"},   {kMainCopies, "many", "12"},
        {kMainValue1, "5000", "1000"}, {kMainValue2, "400", "365"}, {kMainValue2, "30", "30"},
    };
    std::vector<std::string> shown;
    script().add([&](HWND sheet) {
        HWND page = activePage(sheet);
        for (const Case& c : cases) {
            const HWND field = GetDlgItem(page, c.id);
            SetFocus(field);
            // Selects the old text so that the typed characters replace it instead of being added
            // to it.
            SendMessageA(field, EM_SETSEL, 0, -1);
            userType(field, c.typed);
            // Moving the focus to another control is what makes the typed number count. Reading
            // the field before this step would show the raw text.
            SetFocus(GetDlgItem(page, kMainPrinterCombo));
            platform::ui::settle();
            shown.push_back(textOf(GetDlgItem(page, c.id)));
        }
        print_sheet_test::clickPrint(sheet);
    });
    EXPECT_EQ(run("AC9"), IDOK);
    // Must hold before the loop below, which uses one index for both lists.
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], cases[i].shown) << cases[i].id << " " << cases[i].typed;
    EXPECT_EQ(settings().GetCopies(), 12);
    EXPECT_EQ(settings().GetRangeValue1(), 1000);
    EXPECT_EQ(settings().GetRangeValue2(), 30);
}

// The organizer's date field is a date field with its drop-down button: F4 drops the calendar,
// Right and Enter choose the next day, and Print stores that day.
TEST_F(PrintSheet, TheDateFieldsCalendarChoosesTheStoredDay) {
    document("AC9");
    // Kind 6 is also AC9's default range, so the sheet has no reason to change it, and the last
    // check shows that choosing a day leaves it alone.
    settings().SetRangeKind(6);
    settings().SetRangeDate(
        DateTimeValue{static_cast<DATE>(COleDateTime(2024, 2, 10, 0, 0, 0)), 0});
    bool has_button = false;
    bool calendar_shown = false;
    std::string shown;
    script().add([&](HWND sheet) {
        HWND page = activePage(sheet);
        const HWND field = GetDlgItem(page, kMainDate);
        ASSERT_NE(field, nullptr);
        // The drop-down button is a child of the field, not of the page, so it is looked up inside
        // the field.
        has_button = GetDlgItem(field, CEditSelector::kId) != nullptr;
        SetFocus(field);
        userKey(VK_F4, false, false);
        platform::ui::settle();
        // The cast shows that the control is really a calendar field. The calendar is tested for
        // null before its visibility, because it need not exist while it is not dropped.
        auto* edit = dynamic_cast<CEditCalendar*>(CWnd::FromHandlePermanent(field));
        calendar_shown = edit != nullptr && edit->GetCalendar() != nullptr &&
                         edit->GetCalendar()->IsWindowVisible();
        userKey(VK_RIGHT, false, false);
        // Enter is taken by the dropped calendar and not by the sheet's default button, so the
        // sheet is still open for the field to be read and Print to be clicked. Right has moved
        // the day from 10 to 11 February.
        userKey(VK_RETURN, false, false);
        platform::ui::settle();
        shown = textOf(field);
        print_sheet_test::clickPrint(sheet);
    });
    EXPECT_EQ(run("AC9"), IDOK);
    EXPECT_TRUE(has_button);
    EXPECT_TRUE(calendar_shown);
    // The stored date is a plain DATE number; COleDateTime splits it into year, month and day for
    // the comparison.
    const COleDateTime stored(settings().GetRangeDate().date);
    EXPECT_EQ(stored.GetYear(), 2024);
    EXPECT_EQ(stored.GetMonth(), 2);
    EXPECT_EQ(stored.GetDay(), 11) << shown;
    EXPECT_EQ(settings().GetRangeKind(), 6);
}

// Opening the sheet does not cut the stored copies to the printer's maximum (99 here).
TEST_F(PrintSheet, StoredCopiesAboveThePrintersMaximumSurviveTheLoad) {
    ASSERT_EQ(document().SelectPrinter("Photo Inkjet"), 0);
    // 500 lies above this printer's 99 but below the general limit of 9999, so only a cut to the
    // printer's own maximum could change it. Such a value may come down at a printer update, not
    // while the pages load.
    settings().SetCopies(500);
    script().add([](HWND sheet) { print_sheet_test::clickPrint(sheet); });
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(settings().GetCopies(), 500);
}

TEST_F(PrintSheet, AnyDifferenceFromTheNamedSettingShowsChanged) {
    std::string before, after;
    script().add([&](HWND sheet) {
        HWND page = activePage(sheet);
        // Read before any edit, to show that the "changed" text 1623 comes from the edits and was
        // not there from the start.
        before = textOf(GetDlgItem(page, kMainNamedSettingCombo));
        userType(GetDlgItem(page, kMainCopies), "7");
        userClick(GetDlgItem(page, kMainOption));
        after = textOf(GetDlgItem(page, kMainNamedSettingCombo));
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_NE(before, loadText(1623));
    EXPECT_EQ(after, loadText(1623));
}

// Loading every page and printing with no user action changes nothing but what the sheet
// documents: the master option is cleared, the sheet records that it did not open for a file,
// and a print range the application's template does not show becomes its default range.
class PrintSheetUnchanged : public PrintSheet, public ::testing::WithParamInterface<const char*> {};

TEST_P(PrintSheetUnchanged, LoadThenPrintLeavesTheSettingsAsTheyWere) {
    const char* code = GetParam();
    document(code);
    // Set to 1 beforehand so that the clearing by the sheet can be seen.
    settings().SetOutputOption100000(1);
    // A copy, not a reference: the sheet writes to the live settings, and this has to keep the
    // state from before the run.
    const CPrintSettings before = settings();
    script().add([](HWND sheet) { print_sheet_test::clickPrint(sheet); });
    EXPECT_EQ(run(code), IDOK);
    CPrintSettings after = settings();
    EXPECT_EQ(after.GetOutputOption100000(), 0);
    EXPECT_EQ(after.GetOutputValue(), 0);
    // The default replaces the stored kind only where the template has no control for it. AC9
    // therefore ends with its default 6, while the other codes end with 1, even GW9, whose default
    // is 2.
    const INT default_range = PrintSheetPagesFor(print_sheet_test::appCode(code)).defaultRange;
    EXPECT_EQ(after.GetRangeKind(), std::string(code) == "AC9" ? default_range : 1);
    // The three documented changes are put back by hand, so that IsEqual compares everything else.
    // A new deliberate change by the sheet needs a line here, or the comparison fails for each
    // application.
    after.SetOutputOption100000(before.GetOutputOption100000());
    after.SetOutputValue(before.GetOutputValue());
    after.SetRangeKind(before.GetRangeKind());
    EXPECT_TRUE(after.IsEqual(before, TRUE, FALSE));
    // These are compared on their own as well, so that a failure prints the two values and not
    // just that the settings differ.
    EXPECT_EQ(after.GetCopies(), before.GetCopies());
    EXPECT_EQ(after.GetOutputText1(), before.GetOutputText1());
    EXPECT_EQ(after.GetPrinterName(), before.GetPrinterName());
}

INSTANTIATE_TEST_SUITE_P(EveryApplication, PrintSheetUnchanged,
                         ::testing::Values("SR9", "KV9", "TB9", "GW9", "AB9", "AC9", "AD9", "AE9"));

TEST_F(PrintSheet, ThePreviewPaneStaysOnScreenAndReopens) {
    RECT before{}, after{};
    const int screen = GetSystemMetrics(SM_CXFULLSCREEN);
    script().add([&](HWND sheet) {
        GetWindowRect(sheet, &before);
        const int width = before.right - before.left;
        // Places the sheet 5 pixels from the right edge, so that it has no room to grow there. On
        // a screen 1000 wide, a sheet of 400 spans 595 to 995; a pane of 200 would carry it to
        // 1195, so the sheet has to move left to 400 or less.
        MoveWindow(sheet, screen - width - 5, 0, width, before.bottom - before.top, TRUE);
        // Measured again after the move, so the comparison uses the width the sheet really had
        // just before the click.
        GetWindowRect(sheet, &before);
        userClick(GetDlgItem(sheet, kPreviewButtonId));
        GetWindowRect(sheet, &after);
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_GT(after.right - after.left, before.right - before.left);
    EXPECT_LE(after.right, screen);
    EXPECT_GE(after.left, 0);
    // The sheet was left with Escape, so this also shows that cancelling does not forget that the
    // pane was open.
    EXPECT_TRUE(CPrintMainDialog::WasPreviewOpen());
    std::string label;
    // The second session does not click the button. Its label can be text 1801 only because the
    // sheet opened with the pane already showing.
    script().add([&](HWND sheet) {
        label = textOf(GetDlgItem(sheet, kPreviewButtonId));
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_EQ(label, loadText(1801));
}

TEST_F(PrintSheet, TheSpreadsheetHasOnePage) {
    LRESULT pages = 0;
    script().add([&](HWND sheet) {
        pages = SendDlgItemMessageA(sheet, kTabs, TCM_GETITEMCOUNT, 0, 0);
        userKey(VK_ESCAPE, false, false);
    });
    run("GW9");
    EXPECT_EQ(pages, 1);
}

}  // namespace

namespace {

// The sheet's advanced page, made the active one.
HWND showAdvanced(HWND sheet) {
    // The advanced page is taken as the last tab, whatever the count: index 2 for an application
    // with three pages, index 1 where there is no layout page. An application with a single page
    // would get its main page here.
    const auto count = static_cast<int>(SendDlgItemMessageA(sheet, kTabs, TCM_GETITEMCOUNT, 0, 0));
    SendMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
    // Asked for after the switch, since the handle of the page shown earlier would no longer be
    // the right one.
    return activePage(sheet);
}

TEST_F(PrintSheet, ChapterTextTypedOnTheAdvancedPageMakesItAPageRange) {
    document();
    // Starts from kind 1, so the kind 3 found at the end can come only from the typed chapter
    // text.
    settings().SetRangeKind(1);
    script().add([](HWND sheet) {
        HWND page = showAdvanced(sheet);
        userType(GetDlgItem(page, 1053), "2-4");
        // Goes back to the main page before printing, so the test also shows that the main page
        // does not overwrite the new range kind with its old one.
        SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
        print_sheet_test::clickPrint(sheet);
    });
    EXPECT_EQ(run(), IDOK);
    EXPECT_EQ(settings().GetOutputText3(), "2-4");
    EXPECT_EQ(settings().GetRangeKind(), 3);
}

TEST_F(PrintSheet, AdvancedPageCouplesItsColourOptions) {
    struct Seen {
        // The initial values are the opposite of what is expected, so they cannot satisfy the
        // checks by themselves.
        bool grey_checked = false, grey_enabled = true;
    } after_clear;
    std::vector<std::string> ranges;
    script().add([&](HWND sheet) {
        HWND page = showAdvanced(sheet);
        userClick(GetDlgItem(page, 1097));  // the options on
        // Brings the option to the checked state first, whatever the page loaded, so that the next
        // click is certain to clear it.
        if (IsDlgButtonChecked(page, 1279) != BST_CHECKED) userClick(GetDlgItem(page, 1279));
        userClick(GetDlgItem(page, 1279));  // cleared: grey is forced
        after_clear.grey_checked = IsDlgButtonChecked(page, 1278) == BST_CHECKED;
        after_clear.grey_enabled = IsWindowEnabled(GetDlgItem(page, 1278)) != FALSE;
        HWND history = GetDlgItem(page, 1052);
        const auto count = SendMessageA(history, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXT takes no buffer size, so this has to hold the longest entry of the list
            // with its end mark.
            char text[64] = {};
            SendMessageA(history, CB_GETLBTEXT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(text));
            ranges.push_back(text);
        }
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_TRUE(after_clear.grey_checked);
    EXPECT_FALSE(after_clear.grey_enabled);
    EXPECT_EQ(ranges,
              (std::vector<std::string>{loadText(20035), loadText(20036), loadText(20037)}));
}

// The lists of the advanced page show their stored choice, and leaving the page keeps it.
TEST_F(PrintSheet, AdvancedListsKeepTheirStoredChoices) {
    for (const INT three : {0, 1, 2}) {
        for (const INT two : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "three " << three << ", two " << two);
            // Set up again for each of the six combinations, and before the two setters, which
            // write to the settings of the current document.
            document();
            settings().SetOutputOption4000(three);
            settings().SetOutputOption20000(two);
            // -1 is also what CB_GETCURSEL returns when nothing is selected, so neither a list
            // without a selection nor a script that did not run can match a stored choice.
            LRESULT shown_three = -1, shown_two = -1;
            script().add([&](HWND sheet) {
                HWND page = showAdvanced(sheet);
                shown_three = SendDlgItemMessageA(page, 1277, CB_GETCURSEL, 0, 0);
                shown_two = SendDlgItemMessageA(page, 1291, CB_GETCURSEL, 0, 0);
                // Switching away makes the page write its lists back. Each stored number is the
                // index in the list, so showing 2 and storing 2 is a full round trip.
                SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
                print_sheet_test::clickPrint(sheet);
            });
            EXPECT_EQ(run(), IDOK);
            EXPECT_EQ(shown_three, three);
            EXPECT_EQ(shown_two, two);
            EXPECT_EQ(settings().GetOutputOption4000(), three);
            EXPECT_EQ(settings().GetOutputOption20000(), two);
        }
    }
}

TEST_F(PrintSheet, ThePrintersFolderButtonHidesWhereTheOtherSuiteIsInstalled) {
    // The round without the key has to come first: closing the handle below does not delete the
    // key, so it is still there for the rest of the test.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        if (installed) {
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                      "Software\\Veltrane\\Scriptora Flarion\\Truesheet\\14", 0,
                                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                      ERROR_SUCCESS);
            RegCloseKey(key);
        }
        document();
        bool shown = false;
        script().add([&](HWND sheet) {
            shown = IsWindowVisible(GetDlgItem(activePage(sheet), 1114)) != FALSE;
            userKey(VK_ESCAPE, false, false);
        });
        run();
        EXPECT_EQ(shown, !installed);
    }
}

TEST_F(PrintSheet, PrintToAMissingFileKeepsPrintDisabled) {
    bool enabled_without_file = true;
    script().add([&](HWND sheet) {
        HWND page = showAdvanced(sheet);
        // The two clicks are made before the name is typed, in the same order as in the Browse
        // test, where they come before the Browse button is found enabled.
        userClick(GetDlgItem(page, 1097));
        userClick(GetDlgItem(page, 1173));
        userType(GetDlgItem(page, 1174), "/nonexistent/folder/out.prn");
        // Print is judged while the sheet is still open; the folder in the typed path does not
        // exist, so the button must already be disabled.
        enabled_without_file = IsWindowEnabled(GetDlgItem(sheet, IDOK)) != FALSE;
        userKey(VK_ESCAPE, false, false);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_FALSE(enabled_without_file);
    EXPECT_TRUE(restore());
}

TEST_F(PrintSheet, TheBrowseButtonShowsTheFolderIcon) {
    LRESULT icon = 0;
    script().add([&](HWND sheet) {
        HWND page = showAdvanced(sheet);
        // BM_GETIMAGE returns the icon's handle, or 0 when none is set. The options are not
        // switched on here, so the icon must be in place as soon as the page is shown.
        icon = SendDlgItemMessageA(page, 1175, BM_GETIMAGE, IMAGE_ICON, 0);
        userKey(VK_ESCAPE, false, false);
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_NE(icon, 0);
}

// Browse shows the outside file dialog (the component stand-in): the chosen file joins the file
// history and is selected, and the dialog's layout is kept for the next time.
TEST_F(PrintSheet, BrowseTakesTheChosenFileIntoTheHistory) {
    file_dialog_component::Registered component;
    // The component has to be registered before Browse is clicked, because the sheet creates it at
    // that moment; it is revoked at the end so that later tests do not find it.
    component.Register();
    // The dialog answers in UTF-16, while the sheet shows the name in UTF-8. The accented letter
    // U+00E9 comes back as the two bytes C3 A9, which is what the check below spells out.
    component.dialog_class->AddResultPath(u"/tmp/r\u00E9sum\u00E9.prn");
    std::string chosen;
    bool browse_enabled = false;
    script().add([&](HWND sheet) {
        HWND page = showAdvanced(sheet);
        userClick(GetDlgItem(page, 1097));
        userClick(GetDlgItem(page, 1173));
        browse_enabled = IsWindowEnabled(GetDlgItem(page, 1175)) != FALSE;
        // The click returns after the dialog has given its result, so the name can be read on the
        // next line.
        userClick(GetDlgItem(page, 1175));
        chosen = textOf(GetDlgItem(page, 1174));
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_TRUE(browse_enabled);
    EXPECT_EQ(chosen, "/tmp/r\xC3\xA9sum\xC3\xA9.prn");
    EXPECT_EQ(component.dialog_class->ObjectsMade(), 1u);
    // The layout is kept below the application's own folder in the registry. Only the presence of
    // the options value is checked, not its contents.
    const std::string key = ui().GetApplicationFolderName() + "OpenDialogPersistent\\";
    foundation::CPrintRegKey stored(key.c_str(), KEY_READ);
    DWORD options = 0xFFFF;
    EXPECT_TRUE(stored.GetDWORD("OpenDialogOptions", &options));
    component.Revoke();
}

// The sheet relays mouse moves to its tooltip: over the preview button its tip shows, away from
// it the tip hides again.
TEST_F(PrintSheet, MovingOverThePreviewButtonShowsItsTip) {
    bool shown = false, hidden = false;
    const std::string tip = loadText(1625);
    script().add([&](HWND sheet) {
        const HWND button = GetDlgItem(sheet, kPreviewButtonId);
        ASSERT_NE(button, nullptr);
        // Posted, not sent: a posted move passes through the message loop, where the sheet can
        // relay it to the tooltip, while a sent one would go straight to the button.
        PostMessageA(button, WM_MOUSEMOVE, 0, MAKELONG(3, 3));
        platform::ui::settle();
        // The tooltip window is found by its text, so a sheet with several tips cannot give the
        // wrong one.
        const HWND tips = FindWindowA("tooltips_class32", tip.c_str());
        shown = tips != nullptr && IsWindowVisible(tips);
        PostMessageA(sheet, WM_MOUSEMOVE, 0, MAKELONG(1, 1));
        platform::ui::settle();
        // Uses the window found earlier, so a tip that never existed does not count as hidden.
        hidden = tips != nullptr && !IsWindowVisible(tips);
        userKey(VK_ESCAPE, false, false);
    });
    run();
    EXPECT_FALSE(tip.empty());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(hidden);
}

}  // namespace

namespace {

// Counts the calls that reach the application's preview callback. The object lives on the test's
// stack, so AddRef and Release return a constant and never delete it; the test has to keep it
// alive while the facade holds it.
class CountingCallback : public IPrintPreviewCallback {
public:
    int shown = 0;
    HRESULT QueryInterface(REFIID riid, void** out) override {
        // Only the callback's own interface is answered. For any other id the out pointer is set
        // to null before the refusal.
        if (riid == IID_IPrintPreviewCallback) {
            *out = static_cast<IPrintPreviewCallback*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT ShowPreview() override {
        ++shown;
        return S_OK;
    }
};

// An application object that is not a preview callback: its first method must not be called.
class OtherObject : public IUnknown {
public:
    int called = 0;
    HRESULT QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // Sits in the table slot right after the three IUnknown methods, where a preview callback has
    // its own first method. A caller that skipped QueryInterface and simply cast the pointer would
    // land here and be counted.
    virtual HRESULT Other() {
        ++called;
        return S_OK;
    }
};

// The preview button, then the presentations program's extra button, come right before OK in
// the window order, which is the tab order.
TEST_F(PrintSheet, ThePreviewAndExtraButtonsComeJustBeforePrint) {
    for (const char* code : {"SR9", "KV9"}) {
        SCOPED_TRACE(code);
        document(code);
        std::vector<int> order;
        script().add([&](HWND sheet) {
            HWND at = GetDlgItem(sheet, kPreviewButtonId);
            // Collects up to three neighbours from the preview button on. SR9 needs only two, so
            // what follows OK is dropped by the resize below.
            for (int i = 0; i < 3 && at != nullptr; ++i, at = GetWindow(at, GW_HWNDNEXT))
                order.push_back(GetDlgCtrlID(at));
            userKey(VK_ESCAPE, false, false);
        });
        run(code);
        const std::vector<int> want = std::string(code) == "KV9"
                                          ? std::vector<int>{kPreviewButtonId, kExtraButtonId, IDOK}
                                          : std::vector<int>{kPreviewButtonId, IDOK};
        // Must come before the resize, which would fill a list that is too short with zeros.
        ASSERT_GE(order.size(), want.size());
        order.resize(want.size());
        EXPECT_EQ(order, want);
    }
}

// With dialog templates that name a font, the buttons the sheet adds (preview, and the
// presentations program's extra button) show their text in OK's font, as its own buttons do.
TEST_F(PrintSheet, TheButtonsItAddsTakeOksFont) {
    const testing_support::TempDir data;
    const auto lang = data.path() / "lang" / "EN";
    std::filesystem::create_directories(lang);
    // Works on a copy of the language folder, so the edits below never touch the installed texts.
    for (const auto& entry : std::filesystem::directory_iterator(PRESSROOM_LANG "/EN"))
        std::filesystem::copy(entry.path(), lang / entry.path().filename());
    std::string text;
    {
        // The inner block closes the reader before the same file is opened again for writing.
        std::ifstream in(lang / "pressroomIntl.json");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Every dialog of the bundle has a caption: each one names a font before it, and says so in
    // its style (the dialogs' styles stand six blanks in, their controls' further in).
    const std::string dialog_style = "\n      \"style\": [";
    for (auto at = text.find(dialog_style); at != std::string::npos;
         at = text.find(dialog_style, at + dialog_style.size()))
        text.insert(at + dialog_style.size(), "\"DS_SETFONT\", ");
    const std::string caption = "\"caption\":";
    const std::string fonted =
        "\"font\": {\"face\": \"Liberation Serif\", \"size\": 9}, " + caption;
    // The replacement ends with the caption key itself, so the search resumes after the whole
    // inserted text. Resuming at the match would find the same caption again and never end.
    for (auto at = text.find(caption); at != std::string::npos;
         at = text.find(caption, at + fonted.size()))
        text.replace(at, caption.size(), fonted);
    // The temporary stream is closed at the end of this statement, so the bundle load below reads
    // the complete file.
    std::ofstream(lang / "pressroomIntl.json", std::ios::trunc) << text;
    // Has to be set before loadBundle, which then looks for its data in the temporary folder.
    const testing_support::ScopedEnv where("FLARION_DATA_DIR", data.path().string());
    const platform::UniqueBundle bundle(platform::loadBundle("pressroomIntl"));
    ASSERT_NE(bundle.get(), nullptr) << platform::lastBundleError();
    const HMODULE before = platform::resourceSource();
    // The resource source is shared by the whole process. It is put back right after the run,
    // while the bundle is still alive.
    platform::setResourceSource(bundle.get());

    document("KV9");
    LRESULT ok_font = 0;
    std::vector<LRESULT> fonts;
    script().add([&](HWND sheet) {
        ok_font = SendMessageA(GetDlgItem(sheet, IDOK), WM_GETFONT, 0, 0);
        for (const int id : {kPreviewButtonId, kExtraButtonId})
            fonts.push_back(SendMessageA(GetDlgItem(sheet, id), WM_GETFONT, 0, 0));
        userKey(VK_ESCAPE, false, false);
    });
    run("KV9");
    platform::setResourceSource(before);
    // WM_GETFONT returns 0 for a control without a font of its own. Without this check, three
    // zeros would pass as equal fonts.
    EXPECT_NE(ok_font, 0);
    EXPECT_EQ(fonts, (std::vector<LRESULT>{ok_font, ok_font}));
}

TEST_F(PrintSheet, ThePresentationsExtraButtonCallsTheApplicationsCallback) {
    // The values serve as indexes into the objects array below, so the two must keep the same
    // order.
    enum class Object { None, Callback, Other };
    struct Case {
        const char* name;
        Object object;
        bool want_enabled;
        int want_calls;
    } const cases[] = {{"no callback", Object::None, false, 0},
                       {"callback", Object::Callback, true, 1},
                       {"another object", Object::Other, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each case, so both counters start from zero.
        CountingCallback callback;
        OtherObject other;
        document("KV9");
        IUnknown* const objects[] = {nullptr, &callback, &other};
        ui().SetPreviewCallback(objects[static_cast<int>(c.object)]);
        bool enabled = false;
        script().add([&](HWND sheet) {
            HWND extra = GetDlgItem(sheet, kExtraButtonId);
            // The button is enabled for any object that is set; whether it is a preview callback
            // shows only at the click. That is why the foreign object gives an enabled button and
            // no call.
            enabled = extra != nullptr && IsWindowEnabled(extra);
            if (extra) userClick(extra);
            userKey(VK_ESCAPE, false, false);
        });
        run("KV9");
        EXPECT_EQ(enabled, c.want_enabled);
        EXPECT_EQ(callback.shown, c.want_calls);
        EXPECT_EQ(other.called, 0);
        // The facade must not keep a pointer to objects that end with this pass of the loop.
        ui().SetPreviewCallback(nullptr);
    }
}

}  // namespace
