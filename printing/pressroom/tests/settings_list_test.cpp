// The named settings of an application: loading, the built-in entries, finding, adding,
// deleting (protected values included) and the comparisons behind the named settings dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/texts.h"
#include "platform/registry/registry.h"
#include "pressroom_test_support.h"
#include "printers/records.h"
#include "settings/print_settings_list.h"

using namespace pressroom;

namespace {

constexpr DWORD kWordProcessor = makeAppCode('S', 'R', '9');
constexpr DWORD kPresentations = makeAppCode('K', 'V', '9');

// Every test loads its lists with this one form, so differences in the results come from the
// stored values and the application code.
class SettingsListTest : public PressroomTest {
protected:
    // The base set-up runs first, then the form is filled. With 1200 units to the inch, 10200 by
    // 13200 is 8.5 by 11 inches.
    void SetUp() override {
        PressroomTest::SetUp();
        SetRecordName(m_form, "Letter");
        m_form.width = 10200;
        m_form.height = 13200;
        m_form.kind = 1;
        m_form.orientation = 1;
    }
    // Stores a named setting as the list itself would, under `app`'s folder.
    void store(DWORD app, const char* name, INT copies) {
        // This list is loaded just to learn the application's folder and record masks, so the
        // value lands where a later LoadForApplication looks for it.
        CPrintSettingsList list;
        list.LoadForApplication(app, &m_form, "");
        const MaskSet masks = list.GetRecordMasks();
        CPersistentPrintSettings s(list.GetNamedSettingsPath().c_str(), name, &m_form, "", masks[0],
                                   masks[1], masks[2]);
        s.SetCopies(copies);
        // A failed ASSERT here leaves this helper but not the test that called it; the test goes
        // on with the failure recorded.
        ASSERT_TRUE(s.Save());
    }
    // The order of the list is kept, because the tests compare positions as well as names.
    std::vector<std::string> names(const CPrintSettingsList& list) {
        CStringArray array;
        list.GetNames(array);
        std::vector<std::string> out;
        for (INT_PTR i = 0; i < array.GetSize(); ++i) out.push_back(array[i]);
        return out;
    }
    tagFORM m_form{};
};

}  // namespace

TEST_F(SettingsListTest, AnEmptyFolderHoldsTheTwoBuiltInEntries) {
    CPrintSettingsList list;
    EXPECT_TRUE(list.LoadForApplication(kWordProcessor, &m_form, ""));
    EXPECT_EQ(names(list), (std::vector<std::string>{loadText(22), loadText(30409)}));
    EXPECT_EQ(list.GetCurrentName(), loadText(22));
    DWORD g = 0, l = 0, o = 0;
    // The second built-in entry carries far narrower masks than the word processor's records
    // (0x7F, 0xFFF), so applying it touches few values.
    list.Find(loadText(30409).c_str())->GetMasks(g, l, o);
    EXPECT_EQ(g, 0xCu);
    EXPECT_EQ(l, 0x100u);
    EXPECT_EQ(o, 0x10u);
}

TEST_F(SettingsListTest, ApplicationsHaveTheirOwnFoldersAndMasks) {
    struct Case {
        DWORD code;
        const char* folder;
        // For the word processor and the presentations the two sets differ in one bit of the third
        // mask: 0x100FFF against 0x100FEF, and 0xC3050 against 0xC3040, are both 0x10 apart. The
        // card file has that bit in both sets.
        MaskSet records, offered;
    } cases[] = {
        {kWordProcessor, "Scriptora\\", {0x7F, 0xFFF, 0x100FEF}, {0x7F, 0xFFF, 0x100FFF}},
        {kPresentations, "Slidecraft\\", {0x3F, 0x70F, 0xC3040}, {0x3F, 0x70F, 0xC3050}},
        {makeAppCode('A', 'D', '9'),
         "Agendia\\Card File\\",
         {0x3F, 0x7FF, 0x20050},
         {0x3F, 0x7FF, 0x20050}},
        {makeAppCode('Z', 'Z', '9'),
         "Scriptora\\",
         {0x7F, 0xFFF, 0x100FEF},
         {0x7F, 0xFFF, 0x100FFF}},
    };
    // The last row uses a code with no folder of its own and expects the word processor's folder
    // and masks as the fallback. A fresh list per row keeps one application's state out of the
    // next.
    for (const auto& c : cases) {
        CPrintSettingsList list;
        list.LoadForApplication(c.code, &m_form, "");
        EXPECT_EQ(list.GetNamedSettingsPath(), std::string(kBase) + c.folder + "NamedSettings\\");
        EXPECT_EQ(list.GetRecordMasks(), c.records);
        EXPECT_EQ(list.GetOfferedMasks(), c.offered);
        // The shared path has no application folder in it, so it is the same for all four codes.
        EXPECT_EQ(list.GetSharedSettingsPath(), std::string(kBase) + "SharedSettings\\");
    }
}

TEST_F(SettingsListTest, StoredSettingsLoadAndDamagedOnesAreSkipped) {
    store(kWordProcessor, "Draft", 2);
    store(kWordProcessor, loadText(30409).c_str(), 5);
    // The value is written as registry text because `store` can produce well-formed records only.
    // Three bytes cannot be a whole record, and the entries around it must still load.
    importReg(R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Veltrane\Scriptora Flarion\PressRoom\14\Scriptora\NamedSettings]
"Damaged"=hex:41,00,01
)");
    // This goes to another application's folder, so it must not turn up in the names below.
    store(kPresentations, "Slides only", 9);
    CPrintSettingsList list;
    list.LoadForApplication(kWordProcessor, &m_form, "");
    // Stored entries come before the built-in ones. A stored value does not replace the built-in
    // entry of the same name, so text 30409 is listed twice and the order decides which one Find
    // returns.
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"Draft", loadText(30409), loadText(22), loadText(30409)}));
    // Found without regard to case; the stored printer-only value comes first.
    ASSERT_NE(list.Find("DRAFT"), nullptr);
    EXPECT_EQ(list.Find("DRAFT")->GetCopies(), 2);
    EXPECT_EQ(list.Find(loadText(30409).c_str())->GetCopies(), 5);
    EXPECT_EQ(list.Find("Damaged"), nullptr);
    EXPECT_FALSE(list.IsDefaultName("default"));
    EXPECT_TRUE(list.IsDefaultName(loadText(22).c_str()));
}

TEST_F(SettingsListTest, DocumentsStartFromTheDefaultNamedSetting) {
    // Storing a value under the default's own name changes what new documents start from: 4 copies
    // instead of the built-in value.
    store(kWordProcessor, loadText(22).c_str(), 4);
    CPrintSettingsList list;
    list.LoadForApplication(kWordProcessor, &m_form, "");
    const auto document = list.CreateDocumentSettings(&m_form, "");
    EXPECT_EQ(document->GetCopies(), 4);

    list.AddNamed(document.get(), "Four copies");
    EXPECT_NE(list.Find("four copies"), nullptr);
    document->SetCopies(6);
    list.AddNamed(document.get(), "FOUR COPIES");  // exists: nothing happens
    EXPECT_EQ(list.Find("Four copies")->GetCopies(), 4);
    list.UpdateNamed(document.get(), "Four copies", nullptr);
    // A second list reads the registry afresh, so finding 6 copies shows that UpdateNamed stored
    // the change and did not just alter the entry in memory.
    CPrintSettingsList reloaded;
    reloaded.LoadForApplication(kWordProcessor, &m_form, "");
    EXPECT_EQ(reloaded.Find("Four copies")->GetCopies(), 6);

    CPrintSettings other(&m_form, "", 0x7F, 0xFFF, 0x100FEF);
    reloaded.ApplyTo(&other, "four copies");
    EXPECT_EQ(other.GetCopies(), 6);
    // Applying a setting also makes it current, under the spelling the caller passed and not the
    // stored "Four copies".
    EXPECT_EQ(reloaded.GetCurrentName(), "four copies");
}

TEST_F(SettingsListTest, ResetAndSnapshotsAreStored) {
    store(kWordProcessor, loadText(22).c_str(), 4);
    store(kWordProcessor, "Snapshot", 1);
    CPrintSettingsList list;
    list.LoadForApplication(kWordProcessor, &m_form, "");
    // The reset must reach the registry as well: the reloaded list below expects 1 copy where 4
    // were stored.
    list.ResetDefault();
    const auto document = list.CreateDocumentSettings(&m_form, "");
    document->SetDeviceValueMode(2);  // merged into the entry, which then keeps a snapshot
    DeviceValuesRecord device{};
    // Both the stored "Snapshot" and the reset default have 1 copy, so a 12 read back later can
    // come from this record alone.
    device.Copies = 12;
    device.Collate = 1;
    device.Color = 1;
    list.UpdateNamed(document.get(), "Snapshot", &device);

    CPrintSettingsList reloaded;
    reloaded.LoadForApplication(kWordProcessor, &m_form, "");
    EXPECT_EQ(reloaded.Find(loadText(22).c_str())->GetCopies(),
              1);                                           // the application's default again
    EXPECT_EQ(reloaded.Find("Snapshot")->GetCopies(), 12);  // taken from the printer's values
}

TEST_F(SettingsListTest, DeletingTheCurrentSettingSelectsTheDefault) {
    store(kWordProcessor, "Draft", 2);
    CPrintSettingsList list;
    list.LoadForApplication(kWordProcessor, &m_form, "");
    // Selecting the entry first makes the deletion hit the current setting, which forces the list
    // to choose another one.
    list.Select("Draft");
    // The result is the setting that is current after the deletion; a refused deletion gives null,
    // as the protected case shows.
    CPersistentPrintSettings* now = list.DeleteNamed("Draft");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->GetName(), loadText(22));
    EXPECT_EQ(list.GetCurrentName(), loadText(22));
    CPrintSettingsList reloaded;
    reloaded.LoadForApplication(kWordProcessor, &m_form, "");
    EXPECT_EQ(reloaded.Find("Draft"), nullptr);
}

TEST_F(SettingsListTest, AProtectedSettingIsNotDeleted) {
    store(kWordProcessor, "Locked", 2);
    CPrintSettingsList list;
    list.LoadForApplication(kWordProcessor, &m_form, "");
    // The same bytes are written back below, so the stored value differs from the loaded one in
    // its type and nothing else.
    const std::vector<std::uint8_t> bytes = list.Find("Locked")->ToStoredValue();
    // Mark the stored value protected, as an administrator's script would.
    HKEY key = nullptr;
    // RegOpenKeyExA takes the root as a handle and the rest as a relative path, so the 18
    // characters of the root's name and its backslash are cut off.
    const std::string path =
        list.GetNamedSettingsPath().substr(std::string("HKEY_CURRENT_USER\\").size());
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // The protection mark is a high bit in the value's type: REG_BINARY is 3, so the type becomes
    // 0x40000003. The list was loaded before this, so the refusal has to come from what the
    // registry holds now.
    ASSERT_EQ(RegSetValueExA(key, "Locked", 0, REG_BINARY | 0x40000000, bytes.data(),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);

    list.Select("Locked");
    // A refusal must change nothing: the entry stays in the list and stays selected.
    EXPECT_EQ(list.DeleteNamed("Locked"), nullptr);
    EXPECT_NE(list.Find("Locked"), nullptr);
    EXPECT_EQ(list.GetCurrentName(), "Locked");
}

TEST_F(SettingsListTest, ComparesTheDocumentWithNamedSettings) {
    store(kWordProcessor, "Draft", 2);
    CPrintSettingsList list;
    list.LoadForApplication(kWordProcessor, &m_form, "");
    const auto document = list.CreateDocumentSettings(&m_form, "");
    // The document and "Draft" are both put in mode 0, so the mode itself cannot count as a
    // difference between them.
    document->SetDeviceValueMode(0);
    const MaskSet masks = list.GetRecordMasks();
    struct Case {
        const char* name;
        INT copies;
        SettingsComparison want;
    } cases[] = {
        {"Draft", 2, {0, 0, 1, 0, 0, 0}},
        {"Draft", 3, {0, 0, 1, 1, 1, 0}},
        {"New one", 1, {0, 1, 0, 0, 0, 0}},
        {"", 1, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.copies));
        document->SetCopies(c.copies);
        list.Find("Draft")->SetDeviceValueMode(0);
        const SettingsComparison got =
            list.CompareWithDocument(document.get(), c.name, masks, 0, nullptr);
        EXPECT_EQ(got.isDefault, c.want.isDefault);
        EXPECT_EQ(got.isNewName, c.want.isNewName);
        EXPECT_EQ(got.isOtherNamed, c.want.isOtherNamed);
        EXPECT_EQ(got.namedDiffers, c.want.namedDiffers);
        EXPECT_EQ(got.documentDiffers, c.want.documentDiffers);
    }
    // The last row left the document at 1 copy, which is also the default's number, so the default
    // is recognised and not reported as changed.
    const SettingsComparison def =
        list.CompareWithDocument(document.get(), loadText(22).c_str(), masks, 0, nullptr);
    EXPECT_TRUE(def.isDefault);
    EXPECT_FALSE(def.defaultChanged);
}
