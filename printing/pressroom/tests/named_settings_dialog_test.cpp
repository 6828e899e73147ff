// The named settings dialog in scripted sessions: save, apply, delete and reset through the
// settings list, the tree of field groups, and a saved setting read back from a regtool export
// by a Python reader of the stored form.
#include "ui/named_settings_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "dialog_session_support.h"
#include "engine/texts.h"
#include "nlohmann/json.hpp"
#include "settings/print_settings.h"
#include "settings/print_settings_list.h"
#include "testing/temp_dir.h"

namespace {

using dialog_session::DialogSessionTest;

// Control ids in the dialog. The tests also use 1028 directly: it is the button that closes the
// dialog, and DoModal then returns IDCANCEL.
constexpr int kSave = 1027;
constexpr int kApply = 1029;
constexpr int kDelete = 1030;
constexpr int kNames = 1032;
constexpr int kPrinterValues = 1034;
constexpr int kFollow = 1035;
constexpr int kKeep = 1036;

// A snapshot of the controls' state, taken inside a step because the windows no longer exist once
// run returns. The delete button's text is kept as well, since that button turns into a reset
// button for the default setting.
struct Buttons {
    bool save, apply, remove, follow, keep;
    std::string remove_text;
};

Buttons buttons(HWND dialog) {
    char text[64] = {};
    GetWindowTextA(GetDlgItem(dialog, kDelete), text, sizeof(text));
    // The values are matched to the fields by position, so this order has to follow the
    // declaration of Buttons.
    return {IsWindowEnabled(GetDlgItem(dialog, kSave)) != 0,
            IsWindowEnabled(GetDlgItem(dialog, kApply)) != 0,
            IsWindowEnabled(GetDlgItem(dialog, kDelete)) != 0,
            IsWindowEnabled(GetDlgItem(dialog, kFollow)) != 0,
            IsWindowEnabled(GetDlgItem(dialog, kKeep)) != 0,
            text};
}

// CB_GETLBTEXT is given no buffer size, so an entry must fit into 259 characters and its
// terminator.
std::vector<std::string> comboEntries(HWND combo) {
    std::vector<std::string> out;
    const int count = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[260] = {};
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

// Gives null when no permanent CWnd belongs to the handle or when it is of another class.
pressroom::CPrintNamedSettingsDialog* dialogOf(HWND dialog) {
    return dynamic_cast<pressroom::CPrintNamedSettingsDialog*>(CWnd::FromHandlePermanent(dialog));
}

class NamedSettingsSession : public DialogSessionTest {
protected:
    // Blocks until a planned step closes the dialog, so steps have to be queued before this is
    // called.
    INT run() {
        pressroom::CPrintNamedSettingsDialog dialog(ui(), nullptr);
        return static_cast<INT>(dialog.DoModal());
    }
    static void setName(HWND dialog, const std::string& name) { type(dialog, kNames, name); }
};

TEST_F(NamedSettingsSession, NewNameSavesAndIsReadBackByAnIndependentReader) {
    Buttons typed{};
    Buttons saved{};
    std::vector<std::string> entries;
    std::string selected;
    step([&](HWND dialog) {
        setName(dialog, "Two up");
        // Taken between typing and saving: a new name can be saved, but there is nothing stored
        // under it to apply yet.
        typed = buttons(dialog);
        click(dialog, kPrinterValues);  // the setting takes no printer values
        click(dialog, kSave);
        // Taken straight after saving, when the save button must be disabled again.
        saved = buttons(dialog);
        entries = comboEntries(GetDlgItem(dialog, kNames));
        selected = dialogOf(dialog)->GetCurrentName();
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    EXPECT_EQ(run(), IDCANCEL);
    EXPECT_TRUE(typed.save);
    EXPECT_FALSE(typed.apply);
    EXPECT_FALSE(saved.save);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "Two up"), entries.end());
    EXPECT_EQ(selected, "Two up");
    EXPECT_EQ(std::find(entries.begin(), entries.end(), pressroom::loadText(30409)), entries.end());

    // The registry's stored form, read by Python's struct module.
    const std::string key = engine().GetSettingsList()->GetNamedSettingsPath();
    testing_support::TempDir dir;
    const auto reg = dir.path() / "named.reg";
    // The last character of the path is cut off here and twice in the command, so that the export
    // and the reader name the same key. The unnamed stream is destroyed at the end of this
    // statement, which closes the file before the reader opens it.
    std::ofstream(reg) << exportReg(key.substr(0, key.size() - 1));
    // The single quotes keep the blank in 'Two up' from splitting the name into two arguments.
    const std::string command = std::string(PYTHON3) +
                                " " PRESSROOM_FIXTURES "/../decode_settings.py '" + reg.string() +
                                "' '" + key.substr(0, key.size() - 1) + "' 'Two up'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // fread gives 0 at the end of the output, which ends the loop; blocks of any smaller size are
    // appended as they come.
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // pclose waits for the reader and gives its exit status. Whatever the reader printed is shown
    // if it failed.
    ASSERT_EQ(::pclose(pipe), 0) << output;
    const auto fields = nlohmann::json::parse(output);
    // The document's settings are the reference: saving under a new name should have stored their
    // values.
    const pressroom::CPrintSettings* document = ui()->GetDocumentSettings();
    // The result of clearing the printer values box before saving.
    EXPECT_EQ(fields["DeviceValueMode"], 0);
    EXPECT_EQ(fields["Copies"], document->GetCopies());
    // GetMasks fills three masks at once; the general one is compared with the stored field.
    DWORD general = 0, layout = 0, output_mask = 0;
    document->GetMasks(general, layout, output_mask);
    EXPECT_EQ(fields["GeneralMask"], general);
    EXPECT_EQ(fields["PageDefinition"]["form"],
              std::string(pressroom::recordName(document->GetPageDefinition().form)));
}

TEST_F(NamedSettingsSession, DefaultSettingOffersResetOnlyOnceItDiffers) {
    Buttons shown{};
    step([&](HWND dialog) {
        setName(dialog, pressroom::loadText(pressroom::kTextDefaultNamedSetting));
        shown = buttons(dialog);
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    run();
    // For the default setting the delete button carries text 20 in place of its usual one, and
    // stays disabled while there is nothing to reset.
    EXPECT_EQ(shown.remove_text, pressroom::loadText(20));
    EXPECT_FALSE(shown.remove);
}

TEST_F(NamedSettingsSession, EmptyNameDisablesSaveApplyAndDelete) {
    Buttons shown{};
    step([&](HWND dialog) {
        setName(dialog, "");
        shown = buttons(dialog);
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    run();
    EXPECT_FALSE(shown.save);
    EXPECT_FALSE(shown.apply);
    EXPECT_FALSE(shown.remove);
}

TEST_F(NamedSettingsSession, ClearingPrinterValuesDisablesBothRadios) {
    Buttons shown{};
    step([&](HWND dialog) {
        // The click toggles the box, so it is made only when the box is checked; otherwise it
        // would switch the values on.
        if (IsDlgButtonChecked(dialog, kPrinterValues)) click(dialog, kPrinterValues);
        shown = buttons(dialog);
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    run();
    EXPECT_FALSE(shown.follow);
    EXPECT_FALSE(shown.keep);
}

TEST_F(NamedSettingsSession, SavedSettingAppliesAndDeletes) {
    std::vector<std::string> after_delete;
    // This step leaves the dialog open, and the next one goes on in the same session with the
    // setting already saved.
    step([&](HWND dialog) {
        setName(dialog, "Drafts");
        click(dialog, kSave);
    });
    step([&](HWND dialog) {
        // Deleting asks for confirmation while the click is still being handled, so the answer has
        // to be planned beforehand.
        answers().planAnswer(IDYES);
        click(dialog, kDelete);
        after_delete = comboEntries(GetDlgItem(dialog, kNames));
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    run();
    EXPECT_EQ(std::find(after_delete.begin(), after_delete.end(), "Drafts"), after_delete.end());
    // The dialog was closed through 1028, which counts as a cancel, and still the setting is gone
    // from the model: deleting takes effect at once.
    EXPECT_EQ(ui()->FindNamedSetting("Drafts"), nullptr);
}

TEST_F(NamedSettingsSession, GroupToggleChecksAndUnchecksItsChildren) {
    UINT cleared = 0, partial = 0, checked = 0, unchecked = 0;
    step([&](HWND dialog) {
        auto& tree = dialogOf(dialog)->GetTree();
        // The group's starting state depends on the settings, so it is first toggled until
        // unchecked. That takes one toggle from checked and two from partly checked, which becomes
        // checked first.
        HTREEITEM group = tree.GetRootItem();
        ASSERT_NE(group, nullptr);
        while (tree.GetItemCheckState(group) != pressroom::kStateUnchecked) tree.ToggleItem(group);
        // Read from the child, not the group, to show that clearing the group reached the items
        // below it.
        cleared = tree.GetItemCheckState(tree.GetChildItem(group));
        // One child on: the group shows partly checked; a click checks all, the next none.
        tree.ToggleItem(tree.GetChildItem(group));
        partial = tree.GetItemCheckState(group);
        // A partly checked group becomes fully checked, not cleared; only the following toggle
        // clears it.
        tree.ToggleItem(group);
        checked = tree.GetItemCheckState(group);
        tree.ToggleItem(group);
        unchecked = tree.GetItemCheckState(group);
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    run();
    EXPECT_EQ(cleared, pressroom::kStateUnchecked);
    EXPECT_EQ(partial, pressroom::kStatePartial);
    EXPECT_EQ(checked, pressroom::kStateChecked);
    EXPECT_EQ(unchecked, pressroom::kStateUnchecked);
}

// Runs the same dialog under another application code; the override is all that separates it from
// the base fixture.
class SpreadsheetNamedSettingsSession : public NamedSettingsSession {
protected:
    DWORD applicationCode() const override { return pressroom::makeAppCode('G', 'W', '9'); }
};

TEST_F(SpreadsheetNamedSettingsSession, TreeHasOnlyTheGeneralGroup) {
    std::vector<std::string> groups;
    step([&](HWND dialog) {
        auto& tree = dialogOf(dialog)->GetTree();
        // Groups are the items at the root level, so walking the siblings of the root item lists
        // them without their children.
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            groups.push_back(tree.GetItemText(item));
        platform::ui::userClick(GetDlgItem(dialog, 1028));
    });
    run();
    // Comparing the whole vector checks two things together: the one group is there, and no other
    // is.
    EXPECT_EQ(groups, std::vector<std::string>{pressroom::loadText(35)});
}

}  // namespace
