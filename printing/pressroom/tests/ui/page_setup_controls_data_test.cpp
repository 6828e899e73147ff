// The Page Setup pages' shared values: margins, grid and binding against the form's printable
// area, and stored page definitions whose values would divide by zero or go negative.
#include "ui/page_setup_controls_data.h"

#include <gtest/gtest.h>

#include <climits>

#include "printers/records.h"

namespace {

using pressroom::CPageSetupDlgControlsData;
using pressroom::PageDefinitionRecord;
using pressroom::tagFORM;

// A portrait form of width x height with a printable area inset by `inset` on every side.
tagFORM form(const char* name, int width, int height, int inset, int kind = 1) {
    tagFORM f{};
    pressroom::SetRecordName(f, name);
    f.width = width;
    f.height = height;
    f.kind = kind;
    f.orientation = 1;
    f.printableArea[0] = inset;
    f.printableArea[1] = inset;
    f.printableArea[2] = width - inset;
    f.printableArea[3] = height - inset;
    return f;
}

// Letter at 1/1200 inch: 10200 x 13200, printable 0.25 inch in from each side.
PageDefinitionRecord letterPage(int left, int top, int right, int bottom) {
    PageDefinitionRecord page{};
    page.form = form("Letter", 10200, 13200, 300);
    page.margins[0] = left;
    page.margins[1] = top;
    page.margins[2] = right;
    page.margins[3] = bottom;
    page.columns = 1;
    page.rows = 1;
    return page;
}

CPageSetupDlgControlsData controls(const PageDefinitionRecord& page, int arrangement = 45) {
    CPageSetupDlgControlsData data;
    data.InitFromPageDefinition(page, 0, FALSE, arrangement);
    return data;
}

TEST(PageSetupControls, EqualMarginsTable) {
    struct Case {
        const char* name;
        PageDefinitionRecord page;
        int last_edited_value;
        int want;
    };
    const Case cases[] = {
        {"edited margin below the minimums: the largest minimum", letterPage(600, 600, 600, 600),
         100, 300},
        {"fits", letterPage(600, 600, 600, 600), 1000, 1000},
        {"too wide: half of the usable width less 10", letterPage(0, 0, 0, 0), 6000,
         (10200 - 10) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = controls(c.page);
        data.SetTopMargin(c.last_edited_value);
        data.EqualMargins();
        EXPECT_EQ(data.GetLeftMargin(), c.want);
        EXPECT_EQ(data.GetRightMargin(), c.want);
        EXPECT_EQ(data.GetTopMargin(), c.want);
        EXPECT_EQ(data.GetBottomMargin(), c.want);
    }
}

TEST(PageSetupControls, GridCountsLogicalPagesWithFullMargins) {
    PageDefinitionRecord page = letterPage(1200, 600, 1200, 600);
    page.form = form("Narrow", 9921, 14031, 0);
    auto data = controls(page);
    EXPECT_EQ(data.GetMaxColumns(), 4);  // 9921 / (1200 + 1200 + 11)
    EXPECT_EQ(data.GetMaxRows(), 14031 / 1211);
    data.SetColumns(9);
    data.SetLeftMargin(1200);  // any margin change clamps the grid
    EXPECT_EQ(data.GetColumns(), 4);
}

TEST(PageSetupControls, SmallerPrintableAreaMovesTheBindingAndTakesMarginsLeftFirst) {
    PageDefinitionRecord page = letterPage(2000, 600, 1000, 600);
    page.binding[0] = 4500;  // left binding
    auto data = controls(page);
    EXPECT_EQ(data.GetBindingEdge(), pressroom::kBindingLeft);
    EXPECT_EQ(data.GetBindingOffset(), 4500);
    // A small card: 5000 wide, printable from 500 to 4500.
    data.SetForm(form("Card", 5000, 7000, 500));
    EXPECT_EQ(data.GetBindingOffset(), 4500 - 500 - 10);  // printable right - min left - 10
    // Excess 2000 + 1000 + 3990 + 10 - 5000 = 2000: 1000 from the left (half), 500 from the right
    // (down to its minimum of 500), the last 500 again from the left.
    EXPECT_EQ(data.GetLeftMargin(), 500);
    EXPECT_EQ(data.GetRightMargin(), 500);
}

TEST(PageSetupControls, SideBySideMovesATopBindingToTheLeftAndCutsIt) {
    PageDefinitionRecord page = letterPage(600, 600, 600, 600);
    page.binding[1] = 12000;  // top binding, longer than the page is wide
    auto data = controls(page);
    EXPECT_EQ(data.GetBindingEdge(), pressroom::kBindingTop);
    data.SetArrangement(pressroom::kArrangementSideBySide);
    EXPECT_EQ(data.GetBindingEdge(), pressroom::kBindingLeft);
    EXPECT_EQ(data.GetBindingOffset(), 10200 - 300 - 300 - 10);
    const PageDefinitionRecord built = data.BuildPageDefinition();
    EXPECT_EQ(built.binding[0], 10200 - 300 - 300 - 10);
    EXPECT_EQ(built.binding[1], 0);
}

TEST(PageSetupControls, StoredValuesNeverDivideByZeroOrGoNegative) {
    // Margins that make the grid's denominator 0 or negative, a page too small for anything.
    PageDefinitionRecord page = letterPage(-6, -20, -5, -11);
    page.form = form("Tiny", 8, 8, 3);
    page.binding[2] = -40;
    auto data = controls(page);
    EXPECT_GE(data.GetMaxColumns(), 1);
    EXPECT_GE(data.GetMaxRows(), 1);
    EXPECT_EQ(data.MaxBindingOffset(), 0);
    EXPECT_EQ(data.GetBindingOffset(), 0);
    data.EqualMargins();
    EXPECT_EQ(data.GetLeftMargin(), 0);
    EXPECT_EQ(data.GetBottomMargin(), 0);
    data.SetForm(form("Tiny", 8, 8, 3));
    EXPECT_GE(data.GetLeftMargin(), 0);
    EXPECT_GE(data.GetRightMargin(), 0);
    EXPECT_EQ(data.GetMaxLeftMargin(), 0);
    EXPECT_GE(data.GetMinRightMargin(), 0);
}

TEST(PageSetupControls, LandscapeExchangesSizesAndPrintableSides) {
    PageDefinitionRecord page = letterPage(600, 600, 600, 600);
    page.form.printableArea[0] = 100;
    page.form.printableArea[1] = 200;
    auto data = controls(page);
    data.SetOrientation(2);
    EXPECT_EQ(data.GetPageWidth(), 13200);
    EXPECT_EQ(data.GetPageHeight(), 10200);
    EXPECT_EQ(data.GetMinLeftMargin(), 200);
    EXPECT_EQ(data.GetMinTopMargin(), 100);
    EXPECT_EQ(data.BuildPageDefinition().form.orientation, 2);
}

}  // namespace

namespace {

// Stored definitions and typed grid sizes below one page or below 0 margins: the pages build
// definitions from these values, so a grid of 0 or a negative margin must not survive.
TEST(PageSetupControls, StoredAndTypedValuesStayAtLeastOnePageAndZeroMargins) {
    PageDefinitionRecord page = letterPage(-5, 1200, INT_MIN, 600);
    page.columns = -3;
    page.rows = 0;
    auto data = controls(page);
    EXPECT_EQ(data.GetLeftMargin(), 0);
    EXPECT_EQ(data.GetRightMargin(), 0);
    EXPECT_EQ(data.GetColumns(), 1);
    EXPECT_EQ(data.GetRows(), 1);
    const struct {
        int typed, expected;
    } cases[] = {{0, 1}, {-7, 1}, {2, 2}, {100000, data.GetMaxColumns()}};
    for (const auto& c : cases) {
        data.SetColumns(c.typed);
        EXPECT_EQ(data.GetColumns(), c.expected) << c.typed;
    }
    data.SetRows(INT_MIN);
    EXPECT_EQ(data.BuildPageDefinition().rows, 1);
}

}  // namespace
