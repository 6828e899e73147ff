// The pane with its own controls over books in a tool folder of the test's making: set-up,
// look-up, links, search and the view's commands.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "context_help.h"
#include "lxd_setup.h"
#include "lxd_tool.h"
#include "pane_template.h"
#include "platform/base/library.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "platform/ui/common_controls.h"
#include "platform/ui/controls.h"
#include "platform/ui/menus.h"
#include "platform/ui/modal.h"
#include "platform/ui/render.h"
#include "platform/window/clipboard.h"
#include "platform/window/combo_box.h"
#include "platform/window/help_info.h"
#include "platform/window/input.h"
#include "platform/window/test_window.h"
#include "quiet_site.h"
#include "testing/temp_dir.h"

namespace lexitool::dictionary {
namespace {

using dictionary_test::QuietSite;

// The interface version SetUp hands to Init; Init must accept it, or SetUp fails and the test's
// body is skipped.
constexpr qyToolVersion kVersion = {1, 10};

// A US book of our own words: the American spellings only.
constexpr const char* kUsBook =
    "LXBOOK 1\ndialect US\nentries 3\n"
    "<hw>color</hw><se><ps>noun</ps><s2 num=1><df>the look of a thing in the light</df></s2></se>\n"
    "<hw>honor</hw><se><ps>noun</ps><s2 num=1><df>great respect</df></s2></se>\n"
    "<hw>red</hw><se><ps>adjective</ps><s2 num=1><df>of the colour of blood</df></s2></se>\n";

// Drains the thread's message queue without waiting: PeekMessage answers FALSE on an empty queue,
// which ends the loop. Messages posted while others are dispatched are taken too. The tests call
// it after changing the pane, so that queued work is done before they read the view.
void pump() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Gives each test a new tool in a new folder, with its pane created under a test window and the
// queue drained once. TearDown releases the tool before the folder, the window and the site go
// away as members.
class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Switched before the tool exists and put back by resetStore in TearDown, so that keys a
        // test writes, such as the help test's CLSID, do not carry over.
        platform::registry::useMemoryStore();
        // The Options button's class has to exist before Create makes the pane's controls;
        // DefWindowProc is enough behaviour for it here. When an earlier test in the process has
        // registered the name, RegisterClass fails and the first registration goes on serving, so
        // the result is not looked at.
        WNDCLASSA options{};
        options.lpfnWndProc = &DefWindowProcA;
        options.lpszClassName = kOptionsButtonClass;
        RegisterClassA(&options);
        const auto& folder = tool_folder.path();
        std::filesystem::copy_file(DAVOV_LIBRARY, folder / "DAVOV.DLL");
        std::filesystem::copy_file(LXPENG_FIXTURE_BOOK, folder / "uk.book");
        // The temporary stream closes at the end of the statement, so the file_size calls below
        // see the whole book. Binary mode keeps each newline one byte.
        std::ofstream(folder / "us.book", std::ios::binary) << kUsBook;
        // The sizes are measured from the files themselves, so the entries agree with the books
        // even when the text of kUsBook changes.
        std::ofstream(folder / "davov.ini")
            << "[Books]\nUS=us.book\nUSSize=" << std::filesystem::file_size(folder / "us.book")
            << "\nUK=uk.book\nUKSize=" << std::filesystem::file_size(folder / "uk.book")
            << "\n[Home]\nURL=https://example.invalid/\n";
        // Set before the tool is made, so that Init and Create already work with this folder.
        // TearDown clears it because the folder disappears with the fixture.
        SetToolFolderForTesting(folder);
        tool = new qyLXDTool;
        std::uint32_t kind = 1;
        ASSERT_EQ(tool->Init(&kind, &kVersion, 9, &site), kToolOk);
        // Create takes its arguments as integers: the first slot holds the parent's window handle,
        // and the second, a rectangle's place, stays zero with kCreateWindow.
        const std::uintptr_t window[2] = {reinterpret_cast<std::uintptr_t>(host.hwnd()), 0};
        ASSERT_EQ(tool->Create(kCreateWindow, window, nullptr, nullptr, sizes), kToolOk);
        pump();
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early. If a book could not be copied, copy_file
        // throws before the tool is made and the pointer is still null.
        if (tool != nullptr) tool->Release();
        SetToolFolderForTesting({});
        platform::registry::resetStore();
    }

    // The host hands a text in a dialect, as SetText does, and the pane settles.
    void hostText(std::u16string_view text, std::uint16_t country) {
        // The buffer counts bytes, not characters: "colour" has 6 UTF-16 units and makes 12.
        const auto bytes = static_cast<std::int32_t>(text.size() * 2);
        const qyToolBuffer in(text.data(), 1, bytes, bytes, kToolBufferType, kLanguageEnglish,
                              country);
        ASSERT_EQ(tool->SetText(&in), kToolOk);
        pump();
    }
    // Reads the text of the page's first body. Without a document or a body it gives an empty
    // string, so a search for a phrase fails as a normal check instead of going through a null
    // pointer.
    std::string viewText() const {
        const auto* document = tool->View()->Browser()->document();
        if (document == nullptr) return {};
        const auto bodies = document->elementsByTagName("body");
        return bodies.empty() ? std::string() : bodies.front().innerText();
    }

    testing_support::TempDir tool_folder;
    window_testing::TestWindow host{900, 400};
    QuietSite site;
    // A plain pointer, because the tool is given up through Release in TearDown and not by delete.
    qyLXDTool* tool = nullptr;
    std::int32_t sizes[8] = {};
};

TEST_F(PaneTest, SetUpReplacesThePlaceholdersInTabOrder) {
    const HWND pane = tool->GetSafeHwnd();
    std::vector<int> order;
    // GetWindow walks the siblings in Z order, which is also the order in which a dialog tabs
    // through its controls.
    for (HWND child = GetWindow(pane, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT))
        order.push_back(GetDlgCtrlID(child));
    // Compared as a whole, so a missing, extra or misplaced control fails the test.
    const std::vector<int> want = {kLookupInputId,   kLookupListId, kSearchInputId, kSearchListId,
                                   kLogoId,          kGoButtonId,   kModeLabelId,   kModeComboId,
                                   kOptionsButtonId, kViewId};
    EXPECT_EQ(order, want);
    char name[32] = {};
    GetClassNameA(GetDlgItem(pane, kLookupInputId), name, sizeof name);
    EXPECT_STREQ(name, "ComboBox");
    // FromHandlePermanent makes no temporary wrapper, so equality shows that the tool's own list
    // object is attached to the window with this id.
    EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(pane, kLookupListId)), tool->LookupList());
    EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(pane, kViewId)), tool->View());
    // The lists end above the logo, which sits at the placeholder's bottom.
    RECT list{}, logo{};
    GetWindowRect(GetDlgItem(pane, kLookupListId), &list);
    GetWindowRect(GetDlgItem(pane, kLogoId), &logo);
    EXPECT_LE(list.bottom, logo.top);
    // The pane starts in look-up mode, so the search list exists but is hidden.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(pane, kLookupListId)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(pane, kSearchListId)));
    EXPECT_EQ(SendDlgItemMessageA(pane, kModeComboId, CB_GETCOUNT, 0, 0), 2);
}

// The darker pixels of a window's picture: the text drawn in it.
int darkPixels(HWND window) {
    const auto image = platform::ui::renderWindowImage(window);
    // -1 stands for no picture at all; the font test's ASSERT_GT(before, 0) refuses it along with
    // a list that drew no text.
    if (!image) return -1;
    int dark = 0;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const COLORREF c = image->at(x, y);
            // Red, green and blue must all lie below 128: a grey of 127 counts, while pure red
            // does not because of its 255.
            if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) ++dark;
        }
    }
    return dark;
}

// The template's font goes from each placeholder to its replacement: the inputs answer it, the
// entry view shows its pages at its height, and the lists draw their rows in the font given.
TEST_F(PaneTest, ThePlaceholdersFontGoesToTheirReplacements) {
    const HWND pane = tool->GetSafeHwnd();
    const LRESULT font = SendMessageA(pane, WM_GETFONT, 0, 0);
    // A dialog without a font of its own answers 0. The comparisons below could then pass as 0
    // against 0 and prove nothing.
    ASSERT_NE(font, 0);
    for (const int id : {kLookupInputId, kSearchInputId}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(SendDlgItemMessageA(pane, id, WM_GETFONT, 0, 0), font);
    }
    // At 96 dots per inch, 8 * 96 / 72 = 10.67 pixels, which rounds to 11. The page's style below
    // must carry the same figure.
    EXPECT_EQ(tool->View()->TextHeight(), 11);  // 8 points
    hostText(u"colour", kCountryUK);
    EXPECT_NE(tool->View()->LastPage().find("Font-size:11\""), std::string::npos);

    const HWND list = GetDlgItem(pane, kLookupListId);
    const int before = darkPixels(list);
    ASSERT_GT(before, 0);
    LOGFONTA big{};
    // A negative height asks for the character height itself, here 16 pixels against the 11 of the
    // template's font.
    big.lfHeight = -16;
    big.lfWeight = FW_BOLD;
    std::strcpy(big.lfFaceName, "DejaVu Sans");
    // WM_SETFONT passes no ownership, so this object has to stay alive while the list draws with
    // it for the second picture.
    const platform::gdi::UniqueObject<HFONT> bold(CreateFontIndirectA(&big));
    ASSERT_TRUE(bold);
    SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(bold.get()), TRUE);
    // The larger, bolder text must add more than a quarter: with 400 dark pixels before, 500 is
    // not enough and 501 is.
    EXPECT_GT(darkPixels(list), before + before / 4);
}

TEST_F(PaneTest, TheDialectPicksTheBook) {
    hostText(u"colour", kCountryUK);
    EXPECT_EQ(tool->Settings().dialect, dialectUK());
    EXPECT_NE(viewText().find("a warm red colour"), std::string::npos) << viewText();

    // The US book has no "colour": the longest prefix that finds a headword selects "color".
    hostText(u"colour", kCountryUS);
    // Traced: "colour" and "colou" begin no headword of the US book, but "colo" begins "color",
    // the first of its three entries, hence row 0.
    EXPECT_EQ(tool->Settings().dialect, dialectUS());
    EXPECT_EQ(tool->LookupList()->GetSelection(), 0);
    EXPECT_NE(viewText().find("the look of a thing in the light"), std::string::npos) << viewText();

    // "OZ" counts as the UK.
    hostText(u"colour", LetterPair('O', 'Z'));
    // The step before left the dialect at US, so UK here can come from nothing but this call.
    EXPECT_EQ(tool->Settings().dialect, dialectUK());
}

TEST_F(PaneTest, ALinkSelectsItsHomographInLookUpMode) {
    hostText(u"reserve", kCountryUK);
    // Goes to search mode and back before the links are read, so the page examined is the one the
    // pane shows on its return to look-up mode.
    tool->SetMode(1);
    pump();
    tool->SetMode(0);
    pump();
    auto* browser = tool->View()->Browser();
    ASSERT_NE(browser->document(), nullptr);
    const auto links = browser->document()->elementsByTagName("a");
    ASSERT_EQ(links.size(), 1u);
    // The link's address is a row number of the look-up list; the selection checked at the end is
    // that same 4.
    EXPECT_EQ(links[0].attribute("href"), "4");
    // Search mode again, so that Mode() can be 0 below only if the click itself switched it.
    tool->SetMode(1);
    // The click is cancelled and handed to the pane, which switches to look-up mode.
    EXPECT_EQ(browser->navigateFrom(*links[0].attribute("href"), browser->LocationURL()), S_FALSE);
    pump();
    EXPECT_EQ(tool->Mode(), 0);
    EXPECT_EQ(tool->LookupList()->GetSelection(), 4);  // the second "bank"
    EXPECT_NE(viewText().find("a business that keeps money"), std::string::npos) << viewText();
}

TEST_F(PaneTest, SearchMarksTheTermsAndReportsBadConditions) {
    // An empty text looks nothing up but still carries the country, which puts the search on the
    // UK book.
    hostText(u"", kCountryUK);
    tool->SetMode(1);
    tool->SearchInput()->SetInputText(u"red + blue");
    // Sent as the button would send it: the id in the low word, the notification in the high word
    // and the button's handle in lParam.
    SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, MAKELONG(kGoButtonId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(tool->GetSafeHwnd(), kGoButtonId)));
    pump();
    ASSERT_GE(tool->SearchList()->GetCount(), 1);
    const auto* document = tool->View()->Browser()->document();
    ASSERT_NE(document, nullptr);
    int marked = 0;
    // A span without a style counts as an empty string. The condition has two terms, so at least
    // two marked spans are expected.
    for (const auto& span : document->elementsByTagName("span"))
        if (span.attribute("style").value_or("").find("Background-color:#000000") !=
            std::string::npos)
            ++marked;
    EXPECT_GE(marked, 2);
    // "red + blue" has 3 + 3 + 4 = 10 characters, and the newest condition stands at index 0.
    EXPECT_EQ(tool->SearchInput()->GetLBTextLen(0), 10);  // the condition went to the history

    // Four terms joined by three operators: the search refuses this, and the list then holds a
    // message instead of entries.
    tool->SearchInput()->SetInputText(u"a + b * c - d");
    SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, MAKELONG(kGoButtonId, BN_CLICKED), 0);
    pump();
    EXPECT_EQ(tool->SearchList()->MessageId(), kMessageBadCondition);
    EXPECT_NE(viewText().find("misformatted search condition"), std::string::npos) << viewText();
}

TEST_F(PaneTest, CopyIsGrayedUntilSomethingIsSelectedAndKeepsPlainText) {
    hostText(u"tea", kCountryUK);
    UINT copyState = 0;
    // The chooser stands in for the user when a menu opens. It notes the state of Copy, and its 0
    // means that nothing was chosen. It refers to a local of this test, so it is taken out again
    // before the test ends.
    platform::ui::setThreadMenuChooser([&](HMENU menu, POINT) {
        copyState = static_cast<UINT>(GetMenuState(menu, kCommandCopy, MF_BYCOMMAND));
        return 0u;
    });
    tool->View()->Browser()->contextMenu();
    // GetMenuState answers -1 for a missing item, and that has the grey bit set too. The later
    // check for a cleared bit is what shows that the item is really there.
    EXPECT_NE(copyState & MF_GRAYED, 0u);
    SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, kCommandSelectAll, 0);
    ASSERT_TRUE(tool->View()->HasTextSelection());
    tool->View()->Browser()->contextMenu();
    EXPECT_EQ(copyState & MF_GRAYED, 0u);
    platform::ui::setThreadMenuChooser({});

    SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, kCommandCopy, 0);
    // A count of one shows that plain text is the sole format offered; a second, richer format
    // would raise it.
    EXPECT_EQ(CountClipboardFormats(), 1);
    const auto text = platform::clipboardBytes(CF_TEXT);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("a drink made from dried leaves"), std::string::npos);
}

// Keys the host pre-translates: letters in the list seek a headword, the search input's pop-up
// takes its keys.
TEST_F(PaneTest, PreTranslatedKeysReachTheListAndTheInput) {
    hostText(u"tea", kCountryUK);
    SetFocus(tool->LookupList()->ChildList());
    // A letter key's virtual-key code is its capital's character code, so 'B' serves as the key.
    // Starting from "tea" makes sure that the selection has to move to reach row 3.
    MSG key{tool->LookupList()->ChildList(), WM_KEYDOWN, 'B', 0, 0, {}};
    EXPECT_EQ(tool->PreTranslateMessage(&key), TRUE);
    EXPECT_EQ(tool->LookupList()->GetSelection(), 3);  // the first "bank"
    key.wParam = '7';                                  // not a letter: used, nothing sought
    EXPECT_EQ(tool->PreTranslateMessage(&key), TRUE);
    EXPECT_EQ(tool->LookupList()->GetSelection(), 3);

    tool->SetMode(1);
    CLXDSHInput* input = tool->SearchInput();
    input->SetFocus();
    // The trailing space after a term is what opens the pop-up, and it is typed as WM_CHAR because
    // setting the text would not be typing.
    for (const char c : std::string("red ")) input->SendMessage(WM_CHAR, static_cast<WPARAM>(c));
    ASSERT_TRUE(input->PopupVisible());
    MSG enter{input->GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_EQ(tool->PreTranslateMessage(&enter), TRUE);
    // The space was already typed, so taking the first operator adds just "+" to "red ".
    EXPECT_EQ(input->GetInputText(), u"red +");
}

// The dialog edits the pane's settings live; Cancel puts them back.
TEST_F(PaneTest, DisplayOptionsEditLiveAndCancelRestores) {
    hostText(u"bank", kCountryUK);
    const SectionSettings before = tool->Settings().sections;
    // Both start at values that the checks after the dialog would refuse, so a script that never
    // ran cannot pass.
    std::int32_t sizeSeen = 0;
    bool colourListEnabled = true;
    // The steps run while the dialog is open. SendMessage with kCommandDisplay returns after the
    // dialog has closed, so the script must be in place beforehand, and what it sees has to be
    // kept in locals.
    auto script = std::make_shared<platform::ui::StepScript>();
    script->add([&](HWND dialog) {
        // The text size to its largest: the pane shows its entry at 170 percent at once.
        SetFocus(GetDlgItem(dialog, kSetupSizeId));
        // userKey names no window, so the focus set just before decides which control gets the
        // key. End moves to the last size, number 7.
        platform::ui::userKey(VK_END, false, false);
        sizeSeen = tool->Settings().fontSize;
        pump();
        EXPECT_NE(tool->View()->LastPage().find("Font-size:170%"), std::string::npos);
        // "Headword" cannot be hidden; "Definition" (the sixth section) has no colour.
        const HWND sections = GetDlgItem(dialog, kSetupSectionsId);
        for (int item = 0; item < 12; ++item)  // each item knows its section's number
            EXPECT_EQ(SendMessageA(sections, LB_GETITEMDATA, item, 0), item);
        SendMessageA(dialog, WM_COMMAND, MAKELONG(kSetupSectionsId, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(sections));
        // LB_SETCURSEL sends the dialog no notification, so LBN_SELCHANGE follows by hand, as
        // after a user's choice.
        SendMessageA(sections, LB_SETCURSEL, 5, 0);
        SendMessageA(dialog, WM_COMMAND, MAKELONG(kSetupSectionsId, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(sections));
        colourListEnabled = IsWindowEnabled(GetDlgItem(dialog, kSetupColoursId)) != FALSE;
        // Hide the definition by the space bar, then everything back to the defaults.
        SetFocus(sections);
        platform::ui::userKey(VK_SPACE, false, false);
        // The upper 16 bits of a section's setting are all clear while it is hidden.
        EXPECT_EQ(tool->Settings().sections[5] & 0xFFFF0000u, 0u);
        platform::ui::userClick(GetDlgItem(dialog, kSetupDefaultsId));
        EXPECT_EQ(tool->Settings().sections[5], kSectionDefault);
    });
    script->add([](HWND dialog) { platform::ui::userClick(GetDlgItem(dialog, kSetupCancelId)); });
    // The script refers to locals of this test and is removed as soon as the dialog has closed.
    platform::ui::setThreadScript(script);
    SendMessageA(tool->GetSafeHwnd(), WM_COMMAND, kCommandDisplay, 0);
    platform::ui::setThreadScript(nullptr);
    pump();
    EXPECT_EQ(sizeSeen, 7);
    EXPECT_FALSE(colourListEnabled);
    // Cancel must undo the edits to the settings as well as the page: size 7 goes back to 0, and
    // 170 percent to 100.
    EXPECT_EQ(tool->Settings().sections, before);
    EXPECT_EQ(tool->Settings().fontSize, 0);
    EXPECT_NE(tool->View()->LastPage().find("Font-size:100%"), std::string::npos);
    EXPECT_TRUE(script->leftOpen().empty());
}

// F1 and right-clicks ask the registered help control for a control's pop-up; without a
// registered control nothing is loaded, then or later.
TEST_F(PaneTest, HelpAsksTheRegisteredControlForAPopup) {
    const HWND pane = tool->GetSafeHwnd();
    HELPINFO f1{sizeof(HELPINFO), HELPINFO_WINDOW, kGoButtonId, nullptr, 0, {0, 0}};
    // The binding is not part of a tool, so one left by an earlier test has to be dropped to make
    // the first request find none.
    ResetHtmlHelpBinding();
    EXPECT_EQ(SendMessageA(pane, WM_HELP, 0, reinterpret_cast<LPARAM>(&f1)), TRUE);  // unbound

    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT,
                              "CLSID\\{ADB880A6-D8FF-11CF-9377-00AA003B7A11}\\InprocServer32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string path = HELP_RECORDER;
    // The empty name is the key's default value, where InprocServer32 keeps the library's path. A
    // REG_SZ's byte count includes the ending zero, hence the + 1.
    RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    // Opens the same file that the pane is to load through the registry. A process keeps one copy
    // of a library opened twice by one path, so read sees the counters that the pane's calls
    // change.
    auto recorder = platform::Library::open(path);
    ASSERT_TRUE(recorder);
    using Read = void (*)(int*, const char**, UINT*, UINT*, int*);
    const auto read = reinterpret_cast<Read>(recorder->symbol("RecordedHelpCall"));
    ASSERT_NE(read, nullptr);
    int calls = 0, size = 0;
    const char* file = nullptr;
    UINT command = 0, popup = 0;

    // The binding failed once: it stays failed.
    SendMessageA(pane, WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
    read(&calls, &file, &command, &popup, &size);
    EXPECT_EQ(calls, 0);

    // Forgets the failure, so the next request looks in the registry again and now finds the
    // recorder.
    ResetHtmlHelpBinding();
    SendMessageA(pane, WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
    read(&calls, &file, &command, &popup, &size);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(command, HH_DISPLAY_TEXT_POPUP);
    EXPECT_EQ(popup, 0x81CD0137u);
    EXPECT_EQ(size, static_cast<int>(sizeof(HH_POPUP)));
    EXPECT_EQ(std::string(file), (tool_folder.path() / "ZEDA.CHM").string() + "::/whatisthis.txt");

    // The label's help is the combo box's; a right-click outside every control asks nothing.
    RECT label{};
    GetWindowRect(GetDlgItem(pane, kModeLabelId), &label);
    // WM_CONTEXTMENU carries screen coordinates. Its window is the pane itself, so the pane has to
    // find the control from the point, here one pixel inside the label.
    SendMessageA(pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane),
                 MAKELONG(label.left + 1, label.top + 1));
    read(&calls, &file, &command, &popup, &size);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(popup, 0x81CD0133u);
    RECT whole{};
    GetWindowRect(pane, &whole);
    SendMessageA(pane, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane),
                 MAKELONG(whole.right + 50, whole.bottom + 50));
    read(&calls, &file, &command, &popup, &size);
    EXPECT_EQ(calls, 2);

    // The classic commands as the control hears them.
    struct Case {
        UINT classic;
        DWORD value;
        UINT want;
    };
    // HELP_FINDER depends on the value behind the pointer: 0 shows a topic, 1 the search. A
    // command without a counterpart, such as 42, passes through unchanged.
    const Case cases[] = {{HELP_CONTEXT, 5, HH_HELP_CONTEXT},
                          {HELP_CONTEXTMENU, 5, HH_TP_HELP_CONTEXTMENU},
                          {HELP_WM_HELP, 5, HH_TP_HELP_WM_HELP},
                          {HELP_FINDER, 0, HH_DISPLAY_TOPIC},
                          {HELP_FINDER, 1, HH_DISPLAY_SEARCH},
                          {HELP_PARTIALKEY, 0, HH_DISPLAY_SEARCH},
                          {HELP_KEY, 0, HH_KEYWORD_LOOKUP},
                          {HELP_MULTIKEY, 0, HH_KEYWORD_LOOKUP},
                          {42, 0, 42}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classic);
        DWORD value = c.value;
        HelpAdapter(nullptr, "help.chm", c.classic, &value);
        read(&calls, &file, &command, &popup, &size);
        EXPECT_EQ(command, c.want);
    }
    // TearDown does not touch the binding, so the recorder is dropped here before another test
    // asks for help.
    ResetHtmlHelpBinding();
}

TEST(AnsiPage, CharactersOutsideTheCodePageBecomeReferences) {
    struct Case {
        const char* name;
        std::u16string html;
        std::string want;
    };
    const Case cases[] = {
        {"ASCII stays", u"<B>a</B>", "<B>a</B>"},
        {"Latin-1 and the euro are bytes", u"caf\u00E9 \u20AC", "caf\xE9 \x80"},
        {"outside the code page", u"\u0101", "&#257;"},
        {"a surrogate pair is one character", u"\U0001F600", "&#128512;"},
        {"a lone surrogate", u"\xD800x", "&#65533;x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiPage(c.html), c.want);
    }
}

}  // namespace
}  // namespace lexitool::dictionary
