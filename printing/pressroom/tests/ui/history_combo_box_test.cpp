// History combo boxes: the most recent entries first, trimmed to the maximum, kept in the
// registry as "a" to "z" with an "MRUList"; information combo boxes: a tooltip for long texts.
#include "ui/history_combo_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/print_reg_key.h"
#include "platform/registry/store_control.h"
#include "platform/ui/controls.h"
#include "platform/window/test_window.h"

namespace {

using pressroom::CHistoryComboBox;
using pressroom::CInfoComboBox;

// Ends in a backslash because the list's name is appended directly, here and in the keys the tests
// open themselves.
constexpr const char* kBase = "HKEY_CURRENT_USER\\Software\\Test\\";

class ComboBoxes : public testing::Test {
protected:
    ComboBoxes() {
        platform::registry::useMemoryStore();
        platform::ui::ensureControlClasses();
    }
    ~ComboBoxes() override { platform::registry::resetStore(); }

    // The combo is a child of m_parent, so the window belongs to the fixture and not to the
    // wrapper object in the test. The tests unsubclass at their end to detach that object before
    // it goes out of scope.
    HWND makeCombo(int width = 120) {
        return CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 0, 0, width,
                               100, m_parent.hwnd(), nullptr, nullptr, nullptr);
    }
    static std::vector<std::string> entries(const CComboBox& combo) {
        std::vector<std::string> out;
        for (int i = 0; i < combo.GetCount(); ++i) {
            std::string text;
            combo.GetLBText(i, text);
            out.push_back(text);
        }
        return out;
    }
    window_testing::TestWindow m_parent{400, 300};
};

using Strings = std::vector<std::string>;

TEST_F(ComboBoxes, HistoryKeepsTheMostRecentFirst) {
    CHistoryComboBox combo;
    ASSERT_TRUE(combo.SubclassWindow(makeCombo()));
    combo.SetMaxCount(30);
    // 30 is cut to 26, as an entry is stored under one letter from "a" to "z".
    EXPECT_EQ(combo.GetMaxCount(), 26);
    combo.SetMaxCount(4);
    for (const char* text : {"one", "two", "three", "four", "five"})
        EXPECT_EQ(combo.AddToHistory(text), 0);
    EXPECT_EQ(entries(combo), (Strings{"five", "four", "three", "two"}));  // "one" dropped
    EXPECT_EQ(combo.AddToHistory("THREE"), 0);  // same entry, whatever its case: moved up
    // The new spelling replaces the old one, and the count stays at four because the earlier
    // "three" is removed.
    EXPECT_EQ(entries(combo), (Strings{"THREE", "five", "four", "two"}));
    EXPECT_EQ(combo.AddToHistory(""), -1);
    // Inserting into a full list pushes out the last entry, here "two".
    EXPECT_EQ(combo.InsertAt(1, "inserted"), 1);
    EXPECT_EQ(entries(combo), (Strings{"THREE", "inserted", "five", "four"}));
    // With a maximum of 4 the valid positions are 0 to 3, so 4 is refused and the list stays as it
    // was.
    EXPECT_EQ(combo.InsertAt(4, "beyond"), -1);
    EXPECT_EQ(entries(combo).size(), 4u);
    // A maximum of 0 leaves no room, so even a text that is not empty is refused with -1.
    combo.SetMaxCount(0);
    EXPECT_EQ(combo.AddToHistory("none"), -1);
    combo.UnsubclassWindow();
}

TEST_F(ComboBoxes, RegistryListsRoundTrip) {
    {
        foundation::CPrintRegKey key((std::string(kBase) + "Printers").c_str(), KEY_ALL_ACCESS);
        // The order comes from this string: c, a, b gives gamma, alpha, beta. The "?" names no
        // entry and is skipped, and "d" has a value but is not listed, so it is not loaded.
        key.SetString("MRUList", "cab?");
        key.SetString("a", "alpha");
        key.SetString("b", "beta");
        key.SetString("c", "gamma");
        key.SetString("d", "stale");
    }
    CHistoryComboBox combo;
    ASSERT_TRUE(combo.SubclassWindow(makeCombo()));
    combo.LoadFromRegistry(kBase, "Printers");
    EXPECT_EQ(entries(combo), (Strings{"gamma", "alpha", "beta"}));

    CHistoryComboBox two;
    ASSERT_TRUE(two.SubclassWindow(makeCombo()));
    two.AddToHistory("older");
    two.AddToHistory("newer");
    two.SaveToRegistry(kBase, "Printers");
    foundation::CPrintRegKey key((std::string(kBase) + "Printers").c_str(), KEY_READ);
    std::string text;
    ASSERT_TRUE(key.GetString("MRUList", text));
    // Letters are given out afresh by position on each save, so the newest entry is "a". The
    // values "c" and "d" left from the first list must be deleted, as the checks below require.
    EXPECT_EQ(text, "ab");
    ASSERT_TRUE(key.GetString("a", text));
    EXPECT_EQ(text, "newer");
    ASSERT_TRUE(key.GetString("b", text));
    EXPECT_EQ(text, "older");
    EXPECT_FALSE(key.GetString("c", text));
    EXPECT_FALSE(key.GetString("d", text));

    // What was typed joins the history when it is new.
    SetWindowTextA(two.GetSafeHwnd(), "typed");
    // Saving also takes the text in the edit field. It goes to the front, so "typed" becomes "a"
    // and the two older entries move on to "b" and "c".
    two.SaveToRegistry(kBase, "Printers");
    ASSERT_TRUE(key.GetString("MRUList", text));
    EXPECT_EQ(text, "abc");
    ASSERT_TRUE(key.GetString("a", text));
    EXPECT_EQ(text, "typed");
    combo.UnsubclassWindow();
    two.UnsubclassWindow();
}

TEST_F(ComboBoxes, InfoTipIsActiveOnlyForTextsThatDoNotFit) {
    CInfoComboBox combo;
    ASSERT_TRUE(combo.SubclassWindow(makeCombo(80)));
    combo.AddString("A4");
    combo.AddString("A very long paper name that cannot fit in the box");
    combo.SetCurSel(0);
    // Called by hand because CB_SETCURSEL sends the parent no CBN_SELCHANGE, so a selection made
    // in code brings no notification to react to.
    combo.UpdateToolTip();
    EXPECT_FALSE(combo.IsToolTipActive());
    combo.SetCurSel(1);
    combo.UpdateToolTip();
    EXPECT_TRUE(combo.IsToolTipActive());
    std::string tip;
    combo.GetToolTip().GetText(tip, &combo);
    EXPECT_EQ(tip, "A very long paper name that cannot fit in the box");
    combo.UnsubclassWindow();
}

}  // namespace
