/*
 * Drives the list's scroll and selection arithmetic without a window. A height and a row height
 * give the number of visible rows, and the item count then limits how far the top can move. Scroll
 * actions and keys change this state one after another, so each step in the tables starts from
 * where the previous one ended. The scroll bar position is a percentage of the largest top, not an
 * item number.
 */
#include "huge_list_model.h"

#include <gtest/gtest.h>

#include "platform/window/input.h"

namespace lexitool::dictionary {
namespace {

// A list whose child shows 10 rows: 9 rows of 16 pixels fit in 150, plus the partial one.
HugeListModel list(std::int32_t count) {
    HugeListModel model;
    model.Resize(150, 16);
    model.SetCount(count);
    return model;
}

TEST(HugeListModel, FewItemsDisableTheScrollBar) {
    HugeListModel model = list(3);
    EXPECT_EQ(model.visibleRows(), 10);
    // Ten rows would fit, but no more are shown than there are items.
    EXPECT_EQ(model.rowsShown(), 3);
    EXPECT_FALSE(model.ScrollBar().enabled);
    EXPECT_EQ(model.ScrollBar().position, 0);
    EXPECT_EQ(model.top(), 0);
}

TEST(HugeListModel, ScrollingAThousandItems) {
    HugeListModel model = list(1000);
    // The largest top is 1000 - 10 + 2 = 992. Thumb 50 gives 992 * 50 / 100 = 496. A page up from
    // the bottom gives 982, whose position 98200 / 992 is rounded down to 98.
    struct Step {
        ScrollAction action;
        std::int32_t thumb;
        std::int32_t top;
        std::int32_t position;
    } steps[] = {
        {ScrollAction::Thumb, 50, 496, 50},    {ScrollAction::Bottom, 0, 992, 100},
        {ScrollAction::LineDown, 0, 992, 100}, {ScrollAction::PageUp, 0, 982, 98},
        {ScrollAction::Top, 0, 0, 0},          {ScrollAction::LineUp, 0, 0, 0},
        {ScrollAction::PageDown, 0, 10, 1},
    };
    for (const Step& step : steps) {
        model.Scroll(step.action, step.thumb);
        EXPECT_EQ(model.top(), step.top) << static_cast<int>(step.action);
        EXPECT_EQ(model.ScrollBar().position, step.position) << static_cast<int>(step.action);
    }
    EXPECT_EQ(model.ItemOfRow(3), 13);
}

TEST(HugeListModel, KeysMoveTheSelectionWhichBecomesTheTop) {
    HugeListModel model = list(30);
    // The first Down selects item 0, so nothing was selected before. A page moves by ten rows, and
    // a key that cannot move the selection, or is not a movement key, returns false.
    struct Press {
        int key;
        bool moved;
        std::int32_t selection;
    } presses[] = {
        {VK_DOWN, true, 0},   {VK_NEXT, true, 10}, {VK_END, true, 29}, {VK_DOWN, false, 29},
        {VK_PRIOR, true, 19}, {VK_HOME, true, 0},  {VK_UP, false, 0},  {'A', false, 0},
    };
    for (const Press& press : presses) {
        EXPECT_EQ(model.Key(press.key), press.moved) << press.key;
        EXPECT_EQ(model.selection(), press.selection) << press.key;
    }
    // The selection would like to be the top, but 25 is beyond the limit of 30 - 10 + 2.
    model.SetSelection(25);
    EXPECT_EQ(model.top(), 22);  // at most count - rows shown + 2
    EXPECT_EQ(model.SetSelection(30), -1);
    EXPECT_EQ(model.SetSelection(-5), -1);
    // The refused selections left the top at 22: row 7 is the last item, 29, and row 8 lies past
    // the end.
    EXPECT_EQ(model.ItemOfRow(7), 29);
    EXPECT_EQ(model.ItemOfRow(8), -1);
    HugeListModel empty = list(0);
    EXPECT_FALSE(empty.Key(VK_DOWN));
    EXPECT_EQ(empty.ItemOfRow(0), -1);
}

}  // namespace
}  // namespace lexitool::dictionary
