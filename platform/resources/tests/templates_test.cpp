// Dialog templates, menus, accelerators, icons and bitmaps in bundles.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/resources/resources.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Holds at least one entry of each kind, and mixes the accepted spellings: styles as names beside
// a plain number, ex_style as hexadecimal text, and controls with and without a style. It is
// parsed directly in one test and loaded from disk in another.
constexpr const char* kBundle = R"({
  "strings": {"1": "Page Setup"},
  "dialogs": {"1000": {
    "caption": "Page Setup", "x": 0, "y": 0, "width": 260, "height": 180,
    "style": ["WS_POPUP", "WS_CAPTION", "DS_MODALFRAME", 4096],
    "ex_style": "0x00010000",
    "font": {"face": "Liberation Sans", "size": 8},
    "controls": [
      {"id": 1, "class": "Button", "text": "OK", "x": 200, "y": 160, "width": 50, "height": 14,
       "style": ["BS_DEFPUSHBUTTON", "WS_TABSTOP"]},
      {"id": -1, "class": "Static", "text": "&Margins:", "x": -4, "y": 7, "width": 60,
       "height": 8}
    ]}},
  "menus": {"200": [{"text": "&File", "items": [{"id": 100, "text": "&Open", "checked": true},
                                               {"separator": true}]}]},
  "accelerators": {"300": [{"key": "F1", "id": 57670}, {"key": "P", "ctrl": true, "id": 101},
                           {"key": "PgUp", "shift": true, "alt": true, "id": 102}]},
  "icons": {"400": "print.png"}, "bitmaps": {"500": "preview.png"}
})";

// Follows each section of kBundle into its typed form and checks the numbers that names and flags
// turn into.
TEST(Templates, ReadEveryKind) {
    const auto parsed = platform::parseBundle(kBundle, "uiIntl.json");
    ASSERT_TRUE(parsed) << parsed.error().message;
    ASSERT_EQ(parsed->dialogs.count(1000), 1u);
    const auto& dialog = parsed->dialogs.at(1000);
    EXPECT_EQ(dialog.caption, "Page Setup");
    // The list is combined bit by bit: WS_POPUP, WS_CAPTION, DS_MODALFRAME and the plain 4096
    // (0x1000) together give 0x80C01080.
    EXPECT_EQ(dialog.style, 0x80000000u | 0x00C00000u | 0x80u | 4096u);
    EXPECT_EQ(dialog.ex_style, 0x00010000u);
    EXPECT_EQ(dialog.font_face, "Liberation Sans");
    EXPECT_EQ(dialog.font_size, 8);
    ASSERT_EQ(dialog.controls.size(), 2u);
    // BS_DEFPUSHBUTTON is 0x1 and WS_TABSTOP 0x00010000. The exact comparison also shows that no
    // further style bits are added by the reader.
    EXPECT_EQ(dialog.controls[0].style, 0x00010001u);
    EXPECT_EQ(dialog.controls[0].width, 50);
    EXPECT_EQ(dialog.controls[1].id, 65535u);  // -1, the usual id of labels
    EXPECT_EQ(dialog.controls[1].x, -4);

    const auto& menu = parsed->menus.at(200);
    ASSERT_EQ(menu.size(), 1u);
    ASSERT_EQ(menu[0].items.size(), 2u);
    EXPECT_TRUE(menu[0].items[0].checked);
    EXPECT_EQ(menu[0].items[0].id, 100u);
    EXPECT_TRUE(menu[0].items[1].separator);

    const auto& keys = parsed->accelerators.at(300);
    ASSERT_EQ(keys.size(), 3u);
    // 0x70 is the virtual-key code of F1.
    EXPECT_EQ(keys[0].key, 0x70);
    // 57670 is above 32767, so this fails if the command is ever narrowed to a signed 16-bit
    // value.
    EXPECT_EQ(keys[0].command, 57670);
    // 0x01 marks a virtual key and 0x08 Ctrl. The first is set although the JSON does not mention
    // it.
    EXPECT_EQ(keys[1].flags, 0x01 | 0x08);
    EXPECT_EQ(keys[1].key, 'P');
    // Shift adds 0x04 and Alt 0x10 to the virtual-key mark, 0x15 in all. The key below, 0x21, is
    // the code of Page Up.
    EXPECT_EQ(keys[2].flags, 0x01 | 0x04 | 0x10);
    EXPECT_EQ(keys[2].key, 0x21);
    EXPECT_EQ(parsed->icons.at(400), "print.png");
    EXPECT_EQ(parsed->bitmaps.at(500), "preview.png");
}

// Each row breaks one thing and expects a message that leads to it: the section, the entry's id,
// the position in a list or the offending key.
TEST(Templates, RefuseWrongEntriesByName) {
    struct Case {
        const char* name;
        const char* text;
        const char* message_part;
    };
    // Several values lie just beyond what their type holds: 4294967296 is 2^32, one more than a
    // 32-bit style can take, and 70000 exceeds the largest 16-bit id, 65535. Positions count from
    // 0, so the wrong second control is reported as "control 1". "../secret.png" has the right
    // ending and is refused for its folder, "print.ico" for its ending.
    const Case cases[] = {
        {"section not an object", R"({"dialogs": []})", "\"dialogs\" is not an object"},
        {"section a number", R"({"menus": 3})", "\"menus\" is a number"},
        {"section a text", R"({"icons": "x.png"})", "\"icons\" is text"},
        {"bad id", R"({"dialogs": {"x": {}}})", "dialogs entry \"x\": the id"},
        {"dialog not an object", R"({"dialogs": {"1": 5}})", "dialogs entry \"1\": the dialog"},
        {"coordinate too large", R"({"dialogs": {"1": {"width": 40000}}})", "\"width\""},
        {"coordinate not whole", R"({"dialogs": {"1": {"x": 1.5}}})", "\"x\""},
        {"unknown style", R"({"dialogs": {"1": {"style": ["WS_NOPE"]}}})", "WS_NOPE"},
        {"style too wide", R"({"dialogs": {"1": {"style": 4294967296}}})", "\"style\""},
        {"nested style lists", R"({"dialogs": {"1": {"style": [[1]]}}})", "nests lists"},
        {"control without class", R"({"dialogs": {"1": {"controls": [{"id": 3}]}}})",
         "control 0: \"class\" is missing"},
        {"control id too large",
         R"({"dialogs": {"1": {"controls": [{"class": "Edit"}, {"class": "Edit", "id": 70000}]}}})",
         "control 1: \"id\""},
        {"font too large", R"({"dialogs": {"1": {"font": {"size": 500}}}})", "\"size\""},
        {"menu item not an object", R"({"menus": {"2": [1]}})", "item 0: it is not an object"},
        {"menu too deep",
         R"({"menus": {"2": [{"items": [{"items": [{"items": [{"items": [{"items": [{"items": [{"items": [{"items": [{"items": []}]}]}]}]}]}]}]}]}]}})",
         "too deeply"},
        {"flag not a truth value", R"({"menus": {"2": [{"grayed": 1}]}})", "\"grayed\""},
        {"unknown key", R"({"accelerators": {"3": [{"key": "F25", "id": 1}]}})", "F25"},
        {"key missing", R"({"accelerators": {"3": [{"id": 1}]}})", "entry 0: \"key\""},
        {"icon path with a folder", R"({"icons": {"4": "../secret.png"}})", "not a PNG file name"},
        {"icon not a PNG", R"({"icons": {"4": "print.ico"}})", "not a PNG file name"},
        {"syntax inside a section", R"({"dialogs": {"1": {"x": }}})", "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = platform::parseBundle(c.text, "uiIntl.json");
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos)
            << parsed.error().message;
        // rfind with position 0 can match only at the start, so this requires the file name to
        // open the message.
        EXPECT_EQ(parsed.error().message.rfind("uiIntl.json: ", 0), 0u);
    }
}

// Follows the same bundle through a real load, then checks what a null handle stands for and how
// long the data lives.
TEST(Templates, FoundThroughTheLoadedBundleAndItsFolder) {
    TempDir data;
    std::filesystem::create_directories(data.path() / "lang" / "EN");
    std::ofstream(data.path() / "lang" / "EN" / "uiIntl.json") << kBundle;
    ScopedEnv folder("FLARION_DATA_DIR", data.path().c_str());
    ScopedEnv language("FLARION_UI_LANGUAGE", "EN");
    HMODULE bundle = platform::loadBundle("uiIntl");
    ASSERT_NE(bundle, nullptr);
    // Holding this result keeps the data alive on its own, apart from the references counted by
    // the handle.
    const auto held = platform::bundleData(bundle);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->dialogs.at(1000).controls.size(), 2u);
    EXPECT_EQ(platform::bundleFolder(bundle), data.path() / "lang" / "EN");
    EXPECT_EQ(platform::bundleData(nullptr), nullptr);  // no source set
    platform::setResourceSource(bundle);
    // A null handle now stands for the source. Comparing with held shows that the same object is
    // returned, not a second reading of the file.
    EXPECT_EQ(platform::bundleData(nullptr), held);
    // Cleared before the bundle is freed, so that no dead handle remains as source for the tests
    // that follow.
    platform::setResourceSource(nullptr);
    EXPECT_TRUE(platform::freeBundle(bundle));
    // The handle is dead from here on, while the data obtained earlier can still be read in the
    // next check.
    EXPECT_EQ(platform::bundleData(bundle), nullptr);
    EXPECT_EQ(held->dialogs.at(1000).caption, "Page Setup");  // still held by the caller
}

// A load reads the texts only; the templates are read when first asked for, so a wrong template
// (in its content or its syntax) is reported then, by path and place, the texts still
// answering. A file whose brackets do not close still refuses the load.
TEST(Templates, ReadWhenFirstAskedForAndReportedThen) {
    TempDir data;
    const auto folder = data.path() / "lang" / "EN";
    std::filesystem::create_directories(folder);
    // Correct JSON with an unknown style name: only reading the template's content can find the
    // fault.
    std::ofstream(folder / "wrongIntl.json")
        << R"({"strings": {"1": "Page Setup"}, "dialogs": {"7": {"style": ["WS_NOPE"]}}})";
    // The value after "x" is missing, but the brackets balance, so skipping the section succeeds
    // and the strings on the next line are still read.
    std::ofstream(folder / "brokenIntl.json")
        << "{\"dialogs\": {\"7\": {\"x\": }},\n \"strings\": {\"1\": \"Page Setup\"}}";
    std::ofstream(folder / "cutIntl.json")
        << "{\"strings\": {\"1\": \"Page Setup\"},\n \"dialogs\": {\"7\": {\"x\": 1}}";
    // The caption contains an escaped quote and a brace. Skipping by brackets must treat both as
    // text, or the section would seem to end early and the wrong string after it would not be
    // reached properly.
    std::ofstream(folder / "lateIntl.json")
        << "{\"dialogs\": {\"7\": {\n\"caption\": \"a \\\" } b\"}},\n \"strings\": {\"1\": 5}}";
    // A syntax fault after a template of several lines, placed as a whole read places it.
    const std::string after =
        "{\"dialogs\": {\"7\": {\n  \"x\": 1,\n  \"caption\": \"\u00e9\"}}, \"strings\":\n {\"1\": "
        "\"a\",,}}";
    std::ofstream(folder / "afterIntl.json") << after;
    const auto whole = platform::parseBundle(after, "afterIntl.json");
    ASSERT_FALSE(whole);
    ASSERT_NE(whole.error().message.find("line 4, column"), std::string::npos)
        << whole.error().message;
    ScopedEnv data_dir("FLARION_DATA_DIR", data.path().c_str());
    ScopedEnv language("FLARION_UI_LANGUAGE", "EN");
    struct Case {
        const char* name;
        const char* message_part;
    };
    const Case cases[] = {{"wrongIntl", "WS_NOPE"}, {"brokenIntl", "line 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const platform::UniqueBundle bundle(platform::loadBundle(c.name));
        // Loading must stay silent: the faulty template has not been looked at yet.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(bundle);
        std::string text;
        EXPECT_TRUE(platform::findString(bundle.get(), 1, text));
        EXPECT_EQ(text, "Page Setup");

        ::testing::internal::CaptureStderr();
        // This first request reads the templates and so triggers the report.
        const auto held = platform::bundleData(bundle.get());
        const auto logged = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(held, nullptr);
        // A faulty template leaves its section empty but does not cost the caller the data or the
        // strings.
        EXPECT_TRUE(held->dialogs.empty());
        EXPECT_EQ(held->strings.at(1), "Page Setup");
        const auto message = platform::lastBundleError();
        EXPECT_NE(message.find(std::string("EN/") + c.name + ".json"), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
        EXPECT_NE(logged.find(message), std::string::npos) << logged;
        // Read once: a second question gives the same answer without a second report.
        ::testing::internal::CaptureStderr();
        // The pointer is the same as before, so callers may ask repeatedly without another read or
        // another log entry.
        EXPECT_EQ(platform::bundleData(bundle.get()), held);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }

    // Faults outside the templates keep their place, after a skipped template too.
    const struct {
        const char* name;
        const char* message_part;
    } refused[] = {{"cutIntl", "line 2"}, {"lateIntl", "entry \"1\" is a number"}};
    // Here the load itself fails: one file never closes its outer object, the other has a wrong
    // value in the strings, which are checked at load time.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(platform::loadBundle(c.name), nullptr);
        ::testing::internal::GetCapturedStderr();
        EXPECT_NE(platform::lastBundleError().find(c.message_part), std::string::npos)
            << platform::lastBundleError();
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::loadBundle("afterIntl"), nullptr);
    ::testing::internal::GetCapturedStderr();
    // Cut from the word "line" on, because the loader's message starts with a path while
    // parseBundle was given a bare name. The column is part of the comparison too.
    const std::string place = whole.error().message.substr(whole.error().message.find("line"));
    EXPECT_NE(platform::lastBundleError().find(place), std::string::npos)
        << platform::lastBundleError() << " / " << place;
}

}  // namespace
