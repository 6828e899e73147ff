// The file dialog's request and response against a recording component, and their registry
// values.
#include "ui/file_dialog_manager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/registry/store_control.h"

namespace {

using pressroom::CFileDlgInParams;
using pressroom::CFileDlgManager;
using pressroom::CFileDlgOutParams;

// A scripted result entry. Numeric reads put their id into asked, which a test must point at a
// vector first; string reads are not recorded. An id without a scripted value answers 0 or an
// empty string, because operator[] creates the missing entry.
struct Item final : pressroom::IFileDlgResultItem {
    std::map<DWORD, DWORD> dwords;
    std::map<DWORD, std::int64_t> wide;
    std::map<DWORD, std::string> strings;
    std::vector<DWORD>* asked;
    DWORD GetDword(DWORD id) override {
        asked->push_back(id);
        return dwords[id];
    }
    std::int64_t GetInt64(DWORD id) override {
        asked->push_back(id);
        return wide[id];
    }
    std::string GetString(DWORD id) override { return strings[id]; }
};

// Records what is set on it and answers what was set (and a scripted show and results).
struct Dialog final : pressroom::IFileDlgObject {
    // Must be set before a setter or Show runs. Pointing it at the binding's log puts the calls on
    // both objects into one sequence.
    std::vector<std::string>* log;
    std::map<DWORD, DWORD> dwords;
    std::map<DWORD, RECT> rects;
    LONG answer = 1;
    std::vector<std::unique_ptr<pressroom::IFileDlgResultItem>> results;
    void SetString(DWORD id, const std::string& text) override {
        log->push_back(std::to_string(id) + "=\"" + text + "\"");
    }
    void SetDword(DWORD id, DWORD value) override {
        log->push_back(std::to_string(id) + "=" + std::to_string(value));
        dwords[id] = value;
    }
    void SetRect(DWORD id, const RECT& r) override {
        log->push_back(std::to_string(id) + "=(" + std::to_string(r.left) + "," +
                       std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                       std::to_string(r.bottom) + ")");
        rects[id] = r;
    }
    BOOL GetDword(DWORD id, DWORD& value) override {
        // An id that was not set answers FALSE, so reading back after a show finds just the
        // properties that ApplyTo put here.
        if (!dwords.contains(id)) return FALSE;
        value = dwords[id];
        return TRUE;
    }
    BOOL GetRect(DWORD id, RECT& rect) override {
        if (!rects.contains(id)) return FALSE;
        rect = rects[id];
        return TRUE;
    }
    LONG Show(HWND) override {
        log->push_back("show");
        return answer;
    }
    std::vector<std::unique_ptr<pressroom::IFileDlgResultItem>> Results() override {
        // The entries move to the caller, so a second call returns an empty vector.
        return std::move(results);
    }
};

struct Binding final : pressroom::CFileDialogBinding {
    std::vector<std::string> log;
    std::unique_ptr<Dialog> next;
    BOOL Init() override {
        log.push_back("init");
        return TRUE;
    }
    void Release() override { log.push_back("release"); }
    std::unique_ptr<pressroom::IFileDlgObject> CreateDialogObject() override {
        // Ownership goes to the caller and next becomes null, so a test supplies a fresh dialog
        // for each show.
        return std::move(next);
    }
};

class FileDialog : public testing::Test {
protected:
    FileDialog() { platform::registry::useMemoryStore(); }
    ~FileDialog() override { platform::registry::resetStore(); }
    static constexpr const char* kKey = "HKEY_CURRENT_USER\\Software\\Test\\OpenDialogPersistent";
};

TEST_F(FileDialog, RegistryLoadNeedsAllFourPositionsAndMapsTheOptions) {
    {
        // The writing key lives in its own block, so it is gone before the same path is opened
        // again with read access.
        foundation::CPrintRegKey key(kKey, KEY_ALL_ACCESS);
        key.SetDWORD("DlgLeftPos", 10);
        key.SetDWORD("DlgRightPos", 500);
        key.SetDWORD("DlgTopPos", 20);  // no bottom: no dialog rectangle
        for (const char* name :
             {"PreviewLeftPos", "PreviewRightPos", "PreviewTopPos", "PreviewBottomPos"})
            key.SetDWORD(name, 7);
        key.SetDWORD("TreeSplitterPosition", 150);
        // Stored options are inverted: bits that are clear here switch dialog options on, so 0
        // loads as 0x10, 0x20 and 0x200000 together.
        key.SetDWORD("OpenDialogOptions", 0);
    }
    foundation::CPrintRegKey key(kKey, KEY_READ);
    CFileDlgInParams in;
    in.LoadFromRegistry(key);
    EXPECT_EQ(in.GetPropertyCount(), 2u);  // the preview rectangle and the tree splitter
    EXPECT_EQ(in.GetOptions(), 0x10u | 0x20u | 0x200000u);

    std::vector<std::string> log;
    Dialog dialog;
    dialog.log = &log;
    in.ApplyTo(dialog);
    // Ids and values are logged in decimal. 8704 is 0x2200, the options, which come before the
    // properties; their value 2097200 is 0x200030, the sum of the three bits above. The incomplete
    // dialog rectangle leaves no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"8704=2097200", "139294=(7,7,7,7)", "139284=150"}));
}

TEST_F(FileDialog, SamePropertyTwiceKeepsTheLaterOne) {
    CFileDlgInParams in;
    in.SetString(pressroom::kFileDlgRegistryKey, "first");
    in.SetTreeSplitter(3);
    // Replaces the first string where it stands instead of adding a property at the end, so the
    // expected log has "second" ahead of the splitter set in between.
    in.SetString(pressroom::kFileDlgRegistryKey, "second");
    in.SetOption1000(TRUE);
    // The argument is inverted: FALSE turns bit 0x200000 on. With 0x1000 from the call before, the
    // options are 0x201000, logged as 2101248.
    in.SetOption200000Cleared(FALSE);
    std::vector<std::string> log;
    Dialog dialog;
    dialog.log = &log;
    in.ApplyTo(dialog);
    EXPECT_EQ(log, (std::vector<std::string>{"8704=2101248", "139282=\"second\"", "139284=3"}));
}

// Runs the same script with both answers. The answer changes the return value of Show, while the
// files and the layout are expected in out either way.
TEST_F(FileDialog, ShowReadsResultsEvenWhenCancelledAndSavesTheLayout) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "chosen");
        Binding binding;
        std::vector<DWORD> asked;
        auto dialog = std::make_unique<Dialog>();
        // Dialog and binding share one log, so the front and back checks below prove that Init
        // precedes the calls on the dialog and Release follows them.
        dialog->log = &binding.log;
        dialog->answer = cancelled ? pressroom::kFileDlgCancelled : 1;
        auto folder = std::make_unique<Item>();  // kind 0: only its strings are read
        folder->asked = &asked;
        folder->strings[0x10422] = "/home/ann/out";
        auto file = std::make_unique<Item>();
        file->asked = &asked;
        // A nonzero 0x10400 is what makes the numeric values of this entry get read; the folder
        // above leaves it at 0.
        file->dwords = {{0x10400, 1}, {0x10420, 9}};
        // Needs more than 32 bits, so a value cut to a DWORD on the way would arrive as 0 and fail
        // the check on values[3].
        file->wide[0x10427] = 1LL << 40;
        file->strings[0x10422] = "/home/ann/out/job.prn";
        dialog->results.push_back(std::move(folder));
        dialog->results.push_back(std::move(file));
        binding.next = std::move(dialog);
        CFileDlgInParams in;
        in.SetDialogRect(RECT{1, 2, 3, 4});
        CFileDlgOutParams out;
        {
            // The manager ends with this block, so its release is in the log before the checks,
            // and out has to stay usable without it.
            CFileDlgManager manager(binding);
            ASSERT_TRUE(manager.Init());
            EXPECT_EQ(manager.Show(nullptr, in, out), cancelled ? FALSE : TRUE);
        }
        EXPECT_EQ(binding.log.front(), "init");
        EXPECT_EQ(binding.log.back(), "release");
        ASSERT_EQ(out.GetFiles().size(), 2u);
        EXPECT_EQ(out.GetFiles()[0].path, "/home/ann/out");
        EXPECT_EQ(out.GetFiles()[1].value, 9u);
        EXPECT_EQ(out.GetFiles()[1].values[3], 1LL << 40);
        // The folder accounts for the first 0x10400 alone. The file gives the second, then 0x10420
        // for value and the four ids 0x10424 to 0x10427 for values[0] to values[3].
        EXPECT_EQ(asked, (std::vector<DWORD>{0x10400, 0x10400, 0x10420, 0x10424, 0x10425, 0x10426,
                                             0x10427}));

        foundation::CPrintRegKey key(kKey, KEY_ALL_ACCESS);
        out.SaveToRegistry(key);
        DWORD value = 99;
        ASSERT_TRUE(key.GetDWORD("DlgBottomPos", &value));
        // The bottom of RECT{1, 2, 3, 4} has gone from the request into the dialog, back out
        // through GetRect and from there into the registry.
        EXPECT_EQ(value, 4u);
        ASSERT_TRUE(key.GetDWORD("OpenDialogOptions", &value));
        EXPECT_EQ(value, 2u | 4u | 16u);  // options 0: 0x10, 0x20, 0x200000 all clear
    }
}

TEST_F(FileDialog, OptionsZeroRoundTripsThroughTheRegistry) {
    {
        foundation::CPrintRegKey key(kKey, KEY_ALL_ACCESS);
        key.SetDWORD("OpenDialogOptions", 0);
    }
    foundation::CPrintRegKey key(kKey, KEY_ALL_ACCESS);
    CFileDlgInParams in;
    in.LoadFromRegistry(key);
    // Held by pointer because ReadFrom takes ownership of the dialog; ApplyTo therefore has to run
    // first, while the test still has it.
    auto dialog = std::make_unique<Dialog>();
    std::vector<std::string> log;
    dialog->log = &log;
    in.ApplyTo(*dialog);
    CFileDlgOutParams out;
    out.ReadFrom(std::move(dialog));
    EXPECT_EQ(out.GetOptions(), 0x10u | 0x20u | 0x200000u);
    out.SaveToRegistry(key);
    DWORD value = 99;
    ASSERT_TRUE(key.GetDWORD("OpenDialogOptions", &value));
    // The load turned 0 into three set bits and the save turns them back into 0. Inverting in one
    // direction only would change the user's options on each round trip.
    EXPECT_EQ(value, 0u);
}

}  // namespace
