/*
 * Tests bundle parsing, the choice of language, loading with its fallback, the lifetime of handles
 * and the default data folder. The parse cases work on text in memory, while the BundleFolder
 * cases write JSON files below a temporary folder and reach them through FLARION_DATA_DIR and
 * loadBundle. Results that do not come back through a handle are read from GetLastError,
 * lastBundleError and the captured error output, so they are checked right after the call
 * concerned.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/resources/resources.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Runs each text through parseBundle under one file name. Accepted texts are judged by their
// number of strings; refused ones must name the file and contain the expected part of the message.
TEST(ParseBundle, KeepsTheStringsAndRefusesWrongContentWithItsPlace) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::size_t> strings;  // number of texts when accepted
        const char* message_part;            // part of the message when refused
    };
    // The ids probe both ends of the range: 0 and 65535 are accepted, -1 and 65536 refused. In the
    // last row 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte.
    const Case cases[] = {
        {"plain", R"({"strings": {"30500": "Letter", "0": "zero", "65535": "last"}})", 3, ""},
        {"other keys are left for later",
         R"({"help": {"100": [1, {"x": null}]}, "strings": {"22": "Standard"}})", 1, ""},
        {"no strings at all", R"({"icons": {}})", 0, ""},
        {"multi-byte text", R"({"strings": {"1": "Gr\u00f6\u00dfe \u00e9"}})", 1, ""},
        {"not an object", R"(["strings"])", std::nullopt, "not a JSON object"},
        {"a bare text", R"("strings")", std::nullopt, "not a JSON object"},
        {"strings is an array", R"({"strings": ["Letter"]})", std::nullopt,
         "\"strings\" is an array"},
        {"a number as text", R"({"strings": {"30500": 5}})", std::nullopt,
         "entry \"30500\" is a number"},
        {"nested text", R"({"strings": {"30500": {"a": "b"}}})", std::nullopt, "is an object"},
        {"id not a number", R"({"strings": {"Letter": "x"}})", std::nullopt, "entry \"Letter\""},
        {"id too large", R"({"strings": {"65536": "x"}})", std::nullopt, "65536"},
        {"negative id", R"({"strings": {"-1": "x"}})", std::nullopt, "\"-1\""},
        {"strings twice", R"({"strings": {}, "strings": {}})", std::nullopt, "twice"},
        {"syntax fault on line 2", "{\"strings\": {\n  \"1\": \"a\",,}}", std::nullopt,
         "line 2, column"},
        {"cut short", R"({"strings": {"1": "a")", std::nullopt, "line 1"},
        {"trailing bytes", R"({"strings": {}} x)", std::nullopt, "line 1"},
        {"empty file", "", std::nullopt, "line 1"},
        {"bad UTF-8", "{\"strings\": {\"1\": \"\xC3\x28\"}}", std::nullopt, "line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = platform::parseBundle(c.text, "demoIntl.json");
        // This has to be an assertion that stops the test: the branches below read either the
        // value or the error, and only one of them exists.
        ASSERT_EQ(parsed.has_value(), c.strings.has_value())
            << (parsed ? "" : parsed.error().message);
        if (parsed) {
            EXPECT_EQ(parsed->strings.size(), *c.strings);
        } else {
            EXPECT_NE(parsed.error().message.find("demoIntl.json"), std::string::npos);
            EXPECT_NE(parsed.error().message.find(c.message_part), std::string::npos)
                << parsed.error().message;
        }
    }
    // The table only counts strings, so this checks that the decimal key "30500" becomes the
    // number 30500 and leads to its text.
    const auto plain = platform::parseBundle(R"({"strings": {"30500": "Letter"}})", "x");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->strings.at(30500), "Letter");
}

// A data folder of its own with bundles in EN and DE, and every language variable cleared.
class BundleFolder : public ::testing::Test {
protected:
    void write(const std::string& language, const std::string& name, const std::string& text) {
        const auto folder = m_dir.path() / "lang" / language;
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test loads it.
        std::ofstream(folder / (name + ".json")) << text;
    }
    static std::string text(HMODULE bundle, std::uint32_t id) {
        std::string value;
        return platform::findString(bundle, id, value) ? value : "<none>";
    }

    // Must stay the first member: m_data reads its path during construction, and the folder is
    // removed only after the variables declared below it are gone.
    TempDir m_dir;
    ScopedEnv m_data{"FLARION_DATA_DIR", m_dir.path().string()};
    // These empty values keep the language settings of the machine running the tests from deciding
    // the results.
    ScopedEnv m_ui{"FLARION_UI_LANGUAGE", ""};
    ScopedEnv m_language{"LANGUAGE", ""};
    ScopedEnv m_all{"LC_ALL", ""};
    ScopedEnv m_messages{"LC_MESSAGES", ""};
    ScopedEnv m_lang{"LANG", ""};
};

TEST_F(BundleFolder, LanguageComesFromTheEnvironmentWithEnglishAsFallback) {
    struct Case {
        const char* name;
        const char* variable;
        const char* value;
        const char* language;
    };
    // Only the language part counts, in upper case: "de_AT.UTF-8" gives "DE", and of the list
    // "fr:de" the first entry gives "FR". Values that name no language, such as "C", "POSIX" or
    // "1x", end at English.
    const Case cases[] = {
        {"nothing set", "LANG", "", "EN"},
        {"our own setting", "FLARION_UI_LANGUAGE", "de", "DE"},
        {"LANGUAGE list", "LANGUAGE", "fr:de", "FR"},
        {"LC_MESSAGES", "LC_MESSAGES", "de_AT.UTF-8", "DE"},
        {"LANG", "LANG", "it_IT", "IT"},
        {"C locale", "LC_ALL", "C", "EN"},
        {"POSIX locale", "LC_MESSAGES", "POSIX", "EN"},
        {"not letters", "FLARION_UI_LANGUAGE", "1x", "EN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lasts for one pass of the loop. If the "de" of the second row stayed in place, it would
        // override the rows that follow.
        ScopedEnv set(c.variable, c.value);
        EXPECT_EQ(platform::uiLanguage(), c.language);
    }
    // Our own setting wins over the locale.
    ScopedEnv messages("LC_MESSAGES", "fr_FR.UTF-8");
    ScopedEnv ui("FLARION_UI_LANGUAGE", "DE");
    EXPECT_EQ(platform::uiLanguage(), "DE");
}

// The files set up each way a lookup can go: demoIntl exists in both languages, onlyEnglish only
// in English, and brokenIntl is malformed in German but correct in English.
TEST_F(BundleFolder, LoadsTheBundleOfTheLanguageElseEnglishElseNothing) {
    write("EN", "demoIntl", R"({"strings": {"1": "Letter", "2": "Legal"}})");
    write("DE", "demoIntl", R"({"strings": {"1": "Brief"}})");
    write("EN", "onlyEnglish", R"({"strings": {"1": "English"}})");
    write("DE", "brokenIntl", R"({"strings": {"1": }})");
    // This text must never show up: falling back to it would hide the fault in the German file.
    write("EN", "brokenIntl", R"({"strings": {"1": "never used"}})");

    struct Case {
        const char* name;
        const char* language;
        const char* bundle;
        const char* text_1;  // nullptr: no handle
        // Compared only in the rows that expect no handle.
        DWORD error;
    };
    // "../EN/demoIntl" would lead to an existing file, so that row passes only if the name itself
    // is refused, not because nothing was found.
    const Case cases[] = {
        {"English", "EN", "demoIntl", "Letter", 0},
        {"German", "DE", "demoIntl", "Brief", 0},
        {"German missing, English taken", "DE", "onlyEnglish", "English", 0},
        {"unknown language", "XX", "demoIntl", "Letter", 0},
        {"missing everywhere", "DE", "noSuchIntl", nullptr, ERROR_FILE_NOT_FOUND},
        {"malformed file is not replaced", "DE", "brokenIntl", nullptr, ERROR_INVALID_DATA},
        {"a folder in the name", "EN", "../EN/demoIntl", nullptr, ERROR_INVALID_NAME},
        {"an absolute name", "EN", "/etc/passwd", nullptr, ERROR_INVALID_NAME},
        {"dot dot", "EN", "..", nullptr, ERROR_INVALID_NAME},
        {"empty", "EN", "", nullptr, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv ui("FLARION_UI_LANGUAGE", c.language);
        // Cleared so that a code left by an earlier row cannot satisfy the check below.
        SetLastError(0);
        platform::UniqueBundle bundle(platform::loadBundle(c.bundle));
        if (c.text_1 == nullptr) {
            EXPECT_FALSE(bundle);
            EXPECT_EQ(GetLastError(), c.error);
        } else {
            ASSERT_TRUE(bundle);
            EXPECT_EQ(text(bundle.get(), 1), c.text_1);
        }
    }
}

TEST_F(BundleFolder, MalformedBundleIsReportedByPathAndPlace) {
    write("EN", "brokenIntl", "{\"strings\": {\n\"1\": \"a\"\n\"2\": \"b\"}}");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::loadBundle("brokenIntl"), nullptr);
    const auto logged = ::testing::internal::GetCapturedStderr();
    const auto message = platform::lastBundleError();
    EXPECT_NE(message.find("EN/brokenIntl.json"), std::string::npos) << message;
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    // The logged output must contain the very message that lastBundleError returns, not merely a
    // similar one.
    EXPECT_NE(logged.find(message), std::string::npos) << logged;
}

// Two loads give one handle with two references. The first free leaves one, the second ends the
// handle, and a third fails with ERROR_INVALID_HANDLE.
TEST_F(BundleFolder, HandlesAreSharedCountedAndDeadOnceFreed) {
    write("EN", "demoIntl", R"({"strings": {"1": "Letter"}})");
    const HMODULE first = platform::loadBundle("demoIntl");
    const HMODULE second = platform::loadBundle("demoIntl");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    EXPECT_TRUE(platform::freeBundle(first));
    EXPECT_EQ(text(first, 1), "Letter");  // one reference left
    EXPECT_TRUE(platform::isLiveBundle(first));
    EXPECT_TRUE(platform::freeBundle(second));
    EXPECT_FALSE(platform::isLiveBundle(first));
    EXPECT_EQ(text(first, 1), "<none>");  // gone, and the stale handle reads nothing
    EXPECT_FALSE(platform::freeBundle(first));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // A new load is a new handle: the stale one never comes back to life.
    platform::UniqueBundle again(platform::loadBundle("demoIntl"));
    ASSERT_TRUE(again);
    // The stale handle serves only as a value to compare and look up. Were it issued again, old
    // holders would silently read the new bundle.
    EXPECT_NE(again.get(), first);
    EXPECT_EQ(text(first, 1), "<none>");
}

TEST(DataFolder, IsShareFlarionBesideTheLibraryFolderUnlessSet) {
    // An empty value counts as not set, so the default location is used.
    ScopedEnv unset("FLARION_DATA_DIR", "");
    const auto folder = platform::dataFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.filename(), "flarion");
    EXPECT_EQ(folder.parent_path().filename(), "share");
    // The library lives in <build>/lib, so the folder is <build>/share/flarion, never the
    // current folder.
    EXPECT_TRUE(std::filesystem::exists(folder.parent_path().parent_path() / "lib"));
}

}  // namespace
