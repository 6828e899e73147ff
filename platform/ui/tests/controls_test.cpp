// The controls' state and their notifications: a person's input notifies, a program's change
// does not.
#include <string>
#include <vector>

#include "platform/ui/caret.h"
#include "platform/ui/list_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/render.h"
#include "platform/window/input.h"
#include "ui_fixture.h"

namespace {

using platform::ui::settle;
using platform::ui::userChoose;
using platform::ui::userClick;
using platform::ui::userKey;
using platform::ui::userType;
using ui_test::makeControl;
using ui_test::Notification;
using ui_test::RecordingParent;

// Reads a control's text through a fixed buffer: at most 255 bytes come back, and longer text is
// cut. The buffer starts zeroed, so a control without text gives an empty string.
std::string textOf(HWND hwnd) {
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

TEST(Controls, OnlyAPersonsInputNotifies) {
    RecordingParent parent;
    HWND check = makeControl(parent.hwnd(), "Button", BS_AUTOCHECKBOX | WS_TABSTOP, 10, "Check");
    HWND edit = makeControl(parent.hwnd(), "Edit", WS_TABSTOP, 11);
    HWND combo = makeControl(parent.hwnd(), "ComboBox", CBS_DROPDOWNLIST, 12);
    ASSERT_TRUE(check && edit && combo);
    for (const char* item : {"Letter", "Legal", "A4"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    settle();
    // Throws away whatever making and filling the controls produced, so the first case starts from
    // an empty record.
    parent.take();

    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<Notification> want;
    };
    // The cases run in this order on the same three controls, and each begins where the last one
    // ended. Moving one changes what others expect: the combo box case starts with EN_KILLFOCUS
    // only because the typing before it gave the edit the focus.
    const std::vector<Case> cases = {
        {"BM_SETCHECK", [&] { SendMessageA(check, BM_SETCHECK, BST_CHECKED, 0); }, {}},
        {"click", [&] { userClick(check); }, {{10, BN_CLICKED}}},
        {"BM_CLICK stands for a click",
         [&] { SendMessageA(check, BM_CLICK, 0, 0); },
         {{10, BN_CLICKED}}},
        {"WM_SETTEXT on the edit", [&] { SetWindowTextA(edit, "12"); }, {}},
        {"EM_REPLACESEL",
         [&] { SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("3")); },
         {}},
        {"typing",
         [&] { userType(edit, "ab"); },
         {{11, EN_SETFOCUS}, {11, EN_UPDATE}, {11, EN_CHANGE}, {11, EN_UPDATE}, {11, EN_CHANGE}}},
        {"CB_SETCURSEL", [&] { SendMessageA(combo, CB_SETCURSEL, 1, 0); }, {}},
        {"choosing from the list",
         [&] { userChoose(combo, 2); },
         {{11, EN_KILLFOCUS},
          {12, CBN_SETFOCUS},
          {12, CBN_DROPDOWN},
          {12, CBN_SELCHANGE},
          {12, CBN_CLOSEUP},
          {12, CBN_SELENDOK}}},
        {"the Up key", [&] { userKey(VK_UP, false, false); }, {{12, CBN_SELCHANGE}}},
        {"a key that changes nothing",
         [&] {
             // The Up key before this moved the selection from 2 to 1. Home moves it to 0, and Up
             // then has nowhere to go, so the single CBN_SELCHANGE belongs to Home.
             userKey(VK_HOME, false, false);
             userKey(VK_UP, false, false);
         },
         {{12, CBN_SELCHANGE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // Lets queued messages be handled before the record is read; otherwise a late notification
        // would be counted in the next case.
        settle();
        EXPECT_EQ(parent.take(), c.want);
    }
    // Set by BM_SETCHECK, cleared by the click, set again by BM_CLICK.
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
    // "12" with the caret at 0 becomes "312" after EM_REPLACESEL, and "ab" typed behind the 3
    // gives "3ab12".
    EXPECT_EQ(textOf(edit), "3ab12");  // WM_SETTEXT left the caret at the start
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(textOf(combo), "Letter");
}

TEST(Controls, RadioGroupsAndDisabledButtons) {
    RecordingParent parent;
    // WS_GROUP opens a group that runs to the next control with that style, so the first two
    // buttons exclude each other and the third begins a new group.
    HWND first = makeControl(parent.hwnd(), "Button", BS_AUTORADIOBUTTON | WS_GROUP, 1);
    HWND second = makeControl(parent.hwnd(), "Button", BS_AUTORADIOBUTTON, 2);
    HWND other_group = makeControl(parent.hwnd(), "Button", BS_AUTORADIOBUTTON | WS_GROUP, 3);
    HWND push = makeControl(parent.hwnd(), "Button", BS_PUSHBUTTON, 4);
    // Checked before the clicks, so that a click clearing buttons beyond its own group would be
    // noticed.
    SendMessageA(other_group, BM_SETCHECK, BST_CHECKED, 0);
    userClick(first);
    userClick(second);
    EXPECT_EQ(SendMessageA(first, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessageA(second, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessageA(other_group, BM_GETCHECK, 0, 0), 1);  // another group
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), 0);
    SendMessageA(push, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), 0);  // push buttons have no check
    // Drops the radio buttons' notifications, so that the record checked next can hold only what
    // the disabled button sent.
    parent.take();
    EnableWindow(push, FALSE);
    // The simulated click reports that it was not delivered, and BM_CLICK, which stands for a
    // click elsewhere, must be just as silent on a disabled button.
    EXPECT_FALSE(userClick(push));
    SendMessageA(push, BM_CLICK, 0, 0);
    EXPECT_TRUE(parent.take().empty());

    // A press released outside the button is no click.
    EnableWindow(push, TRUE);
    // The press is at the button's corner (0, 0), and the release is at x = 500, beyond its right
    // edge. The button must let go of its pushed look as well as send nothing.
    PostMessageA(push, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    PostMessageA(push, WM_LBUTTONUP, 0, MAKELONG(500, 5));
    settle();
    EXPECT_TRUE(parent.take().empty());
    EXPECT_EQ(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
}

TEST(Controls, EditTypingRules) {
    RecordingParent parent;
    struct Case {
        const char* name;
        DWORD style;
        std::size_t limit;
        const char* typed;
        const char* want;
    };
    // The first literal is split because a hex escape takes in every hex digit after it: joined,
    // the final "e" would become part of \x9f. In the limit-of-2 case the second character needs
    // two UTF-16 units or four UTF-8 bytes; only one unit of room is left after "a", so the
    // character is dropped whole.
    const Case cases[] = {
        {"plain", 0, 0,
         "Gr\xc3\xb6\xc3\x9f"
         "e",
         "Gr\xc3\xb6\xc3\x9f"
         "e"},
        {"numbers only", ES_NUMBER, 0, "1a2-3", "123"},
        {"upper case", ES_UPPERCASE, 0, "mm", "MM"},
        {"read-only", ES_READONLY, 0, "x", ""},
        {"limit", 0, 3, "abcdef", "abc"},
        {"limit never splits a character", 0, 2, "a\xf0\x9f\x98\x80", "a"},
        {"one line keeps no tabs", 0, 0, "a\tb", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND edit = makeControl(parent.hwnd(), "Edit", c.style, 20);
        // A limit of 0 in the table means that no limit is set and the control keeps its default.
        if (c.limit) SendMessageA(edit, EM_LIMITTEXT, c.limit, 0);
        userType(edit, c.typed);
        EXPECT_EQ(textOf(edit), c.want);
        // Each case gets a new edit, so neither text nor limit carries over to the next one.
        DestroyWindow(edit);
    }

    HWND edit = makeControl(parent.hwnd(), "Edit", 0, 21, "hello");
    SetFocus(edit);
    // Selects "el". The E replaces the selection and the Y goes in after it, giving "h" + "EY" +
    // "lo" with an empty selection at 3.
    SendMessageA(edit, EM_SETSEL, 1, 3);
    userType(edit, "EY");
    EXPECT_EQ(textOf(edit), "hEYlo");
    DWORD start = 0, end = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    userKey(VK_HOME, false, false);
    // The last argument holds Shift down, so End stretches the selection from the start, where
    // Home left the caret, to the end.
    userKey(VK_END, false, true);  // select all
    userKey(VK_DELETE, false, false);
    EXPECT_EQ(textOf(edit), "");
    userType(edit, "a\xf0\x9f\x98\x80");
    // A single Backspace has to remove the whole second character; removing one unit of it would
    // leave broken text behind the "a".
    userKey(VK_BACK, false, false);  // the whole pair goes
    EXPECT_EQ(textOf(edit), "a");
    EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
}

// The caret: one per thread; the edit or typed combo box with the focus keeps it after its
// insertion point, and gives it up with the focus. A drop-down list has none.
TEST(Controls, CaretFollowsTheInsertionPoint) {
    // The thread starts with no caret, so there is nothing to destroy and no position to report.
    EXPECT_FALSE(DestroyCaret());
    POINT at{};
    EXPECT_FALSE(GetCaretPos(&at));
    RecordingParent parent;
    HWND edit = makeControl(parent.hwnd(), "Edit", WS_TABSTOP, 11);
    HWND combo = makeControl(parent.hwnd(), "ComboBox", CBS_DROPDOWN, 12);
    HWND list = makeControl(parent.hwnd(), "ComboBox", CBS_DROPDOWNLIST, 13);
    for (HWND typed : {edit, combo}) {
        SetFocus(typed);
        // A copy taken before typing, so its position stays the starting point for the comparisons
        // after the letters.
        const auto caret = platform::ui::threadCaret();
        EXPECT_EQ(caret.owner, typed);
        EXPECT_TRUE(caret.visible);
        EXPECT_GT(caret.height, 0);
        const LONG start = caret.position.x;
        for (const char c : std::string("word")) SendMessageA(typed, WM_CHAR, WPARAM(c), 0);
        ASSERT_TRUE(GetCaretPos(&at));
        // The bound asks for just over two pixels a letter, so it does not depend on the exact
        // widths of the font.
        EXPECT_GT(at.x, start + 8);  // four letters on
        if (typed == edit) {
            // Equal ends make an empty selection after the first letter, so the caret must move
            // back to between its start and its place after "word".
            SendMessageA(edit, EM_SETSEL, 1, 1);
            POINT one{};
            ASSERT_TRUE(GetCaretPos(&one));
            EXPECT_GT(one.x, start);
            EXPECT_LT(one.x, at.x);
        }
    }
    // Moving the focus here takes it from the typed combo box, whose caret must go, and the list
    // makes none of its own.
    SetFocus(list);
    EXPECT_EQ(platform::ui::threadCaret().owner, nullptr);
    EXPECT_FALSE(GetCaretPos(&at));

    // By hand: hidden until shown as often as hidden.
    ASSERT_TRUE(CreateCaret(parent.hwnd(), nullptr, 2, 10));
    EXPECT_FALSE(platform::ui::threadCaret().visible);
    EXPECT_TRUE(ShowCaret(parent.hwnd()));
    EXPECT_TRUE(HideCaret(nullptr));
    EXPECT_TRUE(ShowCaret(nullptr));
    EXPECT_TRUE(platform::ui::threadCaret().visible);
    EXPECT_FALSE(ShowCaret(edit));  // not its caret
    EXPECT_TRUE(SetCaretPos(5, 6));
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at.x, 5);
    EXPECT_EQ(at.y, 6);
    // Leaves the thread without a caret, which is the state this test itself expects at its start.
    EXPECT_TRUE(DestroyCaret());
}

TEST(Controls, ComboListsFindSortAndSelect) {
    RecordingParent parent;
    // The sort ignores case, hence a3, A4, legal, Letter. By byte value the capitals would come
    // first: A4, Letter, a3, legal.
    HWND combo = makeControl(parent.hwnd(), "ComboBox", CBS_DROPDOWNLIST | CBS_SORT, 30);
    for (const char* item : {"legal", "A4", "Letter", "a3"})
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    // CB_GETLBTEXT is told no buffer size, so the buffer must be large enough for the longest item
    // and its terminator.
    char text[32];
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i) {
        SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        order.emplace_back(text);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a3", "A4", "legal", "Letter"}));
    // The search begins after the index in start, and -1 means from the top. With "legal" at 2 and
    // "Letter" at 3, "le" from 2 finds 3, and from 3 it goes round to 2.
    const auto find = [&](UINT message, WPARAM start, const char* what) {
        return SendMessageA(combo, message, start, reinterpret_cast<LPARAM>(what));
    };
    EXPECT_EQ(find(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "LETTER"), 3);
    EXPECT_EQ(find(CB_FINDSTRING, static_cast<WPARAM>(-1), "le"), 2);
    EXPECT_EQ(find(CB_FINDSTRING, 2, "le"), 3);
    EXPECT_EQ(find(CB_FINDSTRING, 3, "le"), 2);  // wraps
    EXPECT_EQ(find(CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), "B5"), CB_ERR);
    EXPECT_EQ(find(CB_SELECTSTRING, static_cast<WPARAM>(-1), "a4"), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    // An index past the end does more than fail: it also clears the selection, so the next query
    // gives CB_ERR and not the earlier 1.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 9, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // The return value is the number of items left, and those behind the deleted one move up, so
    // index 1 is now "legal".
    EXPECT_EQ(SendMessageA(combo, CB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 1, 77), TRUE);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), 77);
    // Filling, searching, selecting and deleting were all done by messages from the program, so
    // the parent has heard nothing.
    EXPECT_TRUE(parent.take().empty());

    // Escape in the dropped list puts the selection back.
    SetFocus(combo);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    settle();
    // Discards what gaining the focus sent, so the list below begins with the drop-down itself.
    parent.take();
    // F4 opens the list, Down moves the selection from 0 to 1 and notifies at once, and Escape
    // closes the list and goes back to 0. That is why CBN_SELCHANGE appears twice, the second time
    // after CBN_CLOSEUP.
    userKey(VK_F4, false, false);
    userKey(VK_DOWN, false, false);
    userKey(VK_ESCAPE, false, false);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(parent.take(), (std::vector<Notification>{{30, CBN_DROPDOWN},
                                                        {30, CBN_SELCHANGE},
                                                        {30, CBN_CLOSEUP},
                                                        {30, CBN_SELCHANGE},
                                                        {30, 10}}));
}

}  // namespace

namespace {

// What an owner heard from its owner-drawn lists.
struct OwnerLog {
    // Both lists hold copies, because the structures belong to the sender and last only as long as
    // the message.
    std::vector<MEASUREITEMSTRUCT> measured;
    std::vector<DRAWITEMSTRUCT> drawn;
};
// Global because a window procedure is a plain function with no way to capture a test's locals; a
// test has to empty it before use.
OwnerLog g_owner;

LRESULT ownerProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
        // Copied before the height is filled in, so the log shows what the list asked and not the
        // answer.
        g_owner.measured.push_back(*measure);
        measure->itemHeight = 21;
        return TRUE;
    }
    if (message == WM_DRAWITEM) {
        // Nothing is painted; the request is only noted, and TRUE says that it was handled.
        g_owner.drawn.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

}  // namespace

// An owner-drawn list asks its owner for the row height once, as it is made, and then to draw
// each visible row with the item's value and state; without LBS_HASSTRINGS what it is given is
// the item's value and it keeps no text.
TEST(Controls, OwnerDrawnListsMeasureOnceAndDrawEachRow) {
    RecordingParent parent;
    // Has to be in place before the lists exist, since they ask for the row height while they are
    // being created.
    SetWindowLongPtrA(parent.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ownerProcedure));
    g_owner = {};
    // Fixes the size at 90 by 70: the width comes back in the measure request, and the height
    // decides how many rows are drawn.
    const auto make = [&](DWORD style, int id) {
        return CreateWindowExA(0, "ListBox", "", style | WS_CHILD | WS_VISIBLE, 0, 0, 90, 70,
                               parent.hwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    };
    HWND named = make(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 0x212);
    HWND plain = make(LBS_OWNERDRAWFIXED, 0x213);
    ASSERT_TRUE(named && plain);
    ASSERT_EQ(g_owner.measured.size(), 2u);
    EXPECT_EQ(g_owner.measured[0].CtlType, ODT_LISTBOX);
    EXPECT_EQ(g_owner.measured[0].CtlID, 0x212u);
    EXPECT_EQ(g_owner.measured[0].itemWidth, 90u);
    EXPECT_EQ(g_owner.measured[1].CtlID, 0x213u);
    EXPECT_EQ(SendMessageA(named, LB_GETITEMHEIGHT, 0, 0), 21);

    for (const char* name : {"Headword", "Sense", "Example", "Idiom"})
        SendMessageA(named, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // In the first list the value 100 + i is kept beside the text. In the second, LB_ADDSTRING's
    // lparam is itself the value, so its items are 0, 7, 14 and 21.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SendMessageA(named, LB_SETITEMDATA, i, 100 + i), TRUE);
        SendMessageA(plain, LB_ADDSTRING, 0, 7 * i);
    }
    EXPECT_EQ(SendMessageA(named, LB_SETITEMDATA, 4, 1), LB_ERR);
    char text[16] = {};
    // The result is the text's length without its terminator.
    EXPECT_EQ(SendMessageA(named, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "Sense");
    EXPECT_EQ(SendMessageA(named, LB_GETITEMDATA, 2, 0), 102);
    // Without strings, LB_GETTEXT writes the item's value into the buffer and returns its size, so
    // the buffer must hold a whole ULONG_PTR. Item 3 gives 7 * 3 = 21.
    ULONG_PTR value = 0;
    EXPECT_EQ(SendMessageA(plain, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(&value)),
              static_cast<LRESULT>(sizeof value));
    EXPECT_EQ(value, 21u);
    EXPECT_EQ(SendMessageA(plain, LB_GETITEMDATA, 3, 0), 21);

    SendMessageA(named, LB_SETCURSEL, 1, 0);
    SetFocus(named);
    EnableWindow(plain, FALSE);
    // Cleared after the selection, focus and enabling have changed, so that only the two
    // renderings below are counted.
    g_owner.drawn.clear();
    ASSERT_TRUE(platform::ui::renderWindowImage(named).has_value());
    ASSERT_TRUE(platform::ui::renderWindowImage(plain).has_value());
    // 70 pixels hold three whole rows of 21 and part of a fourth.
    ASSERT_EQ(g_owner.drawn.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const DRAWITEMSTRUCT& d = g_owner.drawn[i];
        const bool first_list = i < 4;
        // Entries 0 to 3 belong to the first list and 4 to 7 to the second. Entry 6, for example,
        // is row 2 of the second: top 42, value 14.
        const UINT row = static_cast<UINT>(i % 4);
        SCOPED_TRACE(i);
        EXPECT_EQ(d.CtlType, ODT_LISTBOX);
        EXPECT_EQ(d.CtlID, first_list ? 0x212u : 0x213u);
        EXPECT_EQ(d.hwndItem, first_list ? named : plain);
        EXPECT_EQ(d.itemID, row);
        EXPECT_EQ(d.itemAction, ODA_DRAWENTIRE);
        EXPECT_EQ(d.rcItem.top, static_cast<LONG>(21 * row));
        EXPECT_EQ(d.rcItem.bottom - d.rcItem.top, 21);
        EXPECT_EQ(d.itemData, first_list ? 100 + row : 7 * row);
        // Row 1 of the first list is both selected and focused. The second list has no selection,
        // so its rows are disabled and nothing more.
        const UINT state = first_list ? (row == 1 ? ODS_SELECTED | ODS_FOCUS : 0) : ODS_DISABLED;
        EXPECT_EQ(d.itemState, state);
    }
    DestroyWindow(named);
    DestroyWindow(plain);
}
