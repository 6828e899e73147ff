/*
 * Checks how language bundles are loaded, held and let go, using small JSON bundles written to a
 * temporary data folder. Each test loads a bundle through the foundation calls and often makes it
 * the resource source by hand. It then frees, fails or stops, and looks at which text string 30500
 * gives. That id exists in both bundles and in the built-in table with different words, so the
 * text alone tells which source answered. The held bundle and the resource source are process-wide
 * state, so the fixture resets both after each test.
 */
#include "foundation/language_resources.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "foundation/module_state.h"
#include "platform/resources/resources.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// The fallback for id 30500. Its wording differs from both bundles, so a test that sees it knows
// that no bundle was consulted.
constexpr std::array<platform::BuiltinString, 1> kBuiltin{{{30500, "built-in Letter"}}};

// A data folder with pressroom's and spoolhost's English bundles, and a fresh foundation module.
class LanguageResources : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the folder exists and both
    // environment variables are set by the time the bundles are written.
    LanguageResources() {
        write("pressroomIntl", "pressroom Letter");
        write("spoolhostIntl", "spoolhost Letter");
        platform::setBuiltinStrings(kBuiltin);
    }
    // The body runs before the members are destroyed, so the module lets its bundle go while the
    // data folder and the environment are still in place.
    ~LanguageResources() override {
        foundation::foundationModule().resetForTests();
        platform::setResourceSource(nullptr);
        platform::setBuiltinStrings({});
    }
    // Stores a bundle as lang/EN/<name>.json holding one string, for example {"strings": {"30500":
    // "pressroom Letter"}}. The text is inserted without JSON escaping, so it must hold no quote
    // or backslash. The unnamed stream closes at the end of the statement, so the file is complete
    // on return.
    void write(const std::string& name, const std::string& letter) {
        const auto folder = m_dir.path() / "lang" / "EN";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (name + ".json"))
            << R"({"strings": {"30500": ")" << letter << R"("}})";
    }
    static std::string letter(HMODULE bundle) {
        std::string text;
        return platform::findString(bundle, 30500, text) ? text : "<none>";
    }

    // Must stay first: the initialiser of m_data reads its path, and members are initialised in
    // order of declaration.
    TempDir m_dir;
    ScopedEnv m_data{"FLARION_DATA_DIR", m_dir.path().string()};
    ScopedEnv m_ui{"FLARION_UI_LANGUAGE", "EN"};
};

TEST_F(LanguageResources, NamesAreReducedToTheBareBundleName) {
    struct Case {
        const char* name;
        const char* letter;  // nullptr: no handle
    };
    // What counts is the part after the last slash or backslash, with the extension matched in any
    // of the cases shown: "mixed/path\spoolhostIntl.Dll" becomes "spoolhostIntl". A space, a line
    // break or a percent sign in that part gives no handle, nor does a path that ends in a
    // separator. "missingIntl.DLL" is well formed but has no file.
    const Case cases[] = {
        {"pressroomIntl.DLL", "pressroom Letter"},
        {"pressroomIntl.dll", "pressroom Letter"},
        {"pressroomIntl", "pressroom Letter"},
        {"C:\\Program Files\\Suite\\pressroomIntl.DLL", "pressroom Letter"},
        {"/opt/suite/lib/spoolhostIntl.DLL", "spoolhost Letter"},
        {"mixed/path\\spoolhostIntl.Dll", "spoolhost Letter"},
        {"..\\..\\pressroomIntl.DLL", "pressroom Letter"},
        {"pressroom Intl.DLL", nullptr},
        {"pressroomIntl.DLL\n", nullptr},
        {"%s%sIntl.DLL", nullptr},
        {"C:\\Suite\\", nullptr},
        {"..", nullptr},
        {"missingIntl.DLL", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HMODULE bundle = foundation::TzLoadLanguageResources(c.name);
        if (c.letter == nullptr) {
            EXPECT_EQ(bundle, nullptr);
        } else {
            ASSERT_NE(bundle, nullptr);
            EXPECT_EQ(letter(bundle), c.letter);
        }
        // Drops the bundle of this case, so the next one cannot succeed on a handle that is still
        // held.
        foundation::TzFreeLanguageResources();
    }
    EXPECT_EQ(foundation::TzLoadLanguageResources(nullptr), nullptr);
}

TEST_F(LanguageResources, LoadingTwiceKeepsTheFirstHandleHeld) {
    const HMODULE first = foundation::TzLoadLanguageResources("pressroomIntl.DLL");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(foundation::TzGetHelpResourceHandle(), first);
    const HMODULE second = foundation::TzLoadLanguageResources("pressroomIntl.DLL");
    EXPECT_EQ(second, first);  // the same bundle shares its handle
    EXPECT_EQ(foundation::foundationModule().held_bundle, first);
    EXPECT_EQ(letter(first), "pressroom Letter");  // one reference is still kept

    // Makes the bundle current first, so the free is tried on a handle that is also the resource
    // source. One free after two loads must end the bundle: the second load may leave no extra
    // reference.
    platform::setResourceSource(first);
    foundation::TzFreeLanguageResources();
    EXPECT_EQ(foundation::foundationModule().held_bundle, nullptr);
    EXPECT_FALSE(platform::isLiveBundle(first));
}

// The language switch frees the old bundle before it loads the new one. When the load fails,
// the freed bundle must not stay the resource source: the built-in texts take over.
TEST_F(LanguageResources, AFailedSwitchLeavesTheBuiltInTextsNotAFreedBundle) {
    const HMODULE old = foundation::TzLoadLanguageResources("pressroomIntl.DLL");
    ASSERT_NE(old, nullptr);
    platform::setResourceSource(old);
    EXPECT_EQ(platform::loadString(30500), "pressroom Letter");

    foundation::TzFreeLanguageResources();
    EXPECT_EQ(platform::resourceSource(), nullptr);
    // With the file gone, the very name that loaded a moment ago now fails.
    std::filesystem::remove(m_dir.path() / "lang" / "EN" / "pressroomIntl.json");
    EXPECT_EQ(foundation::TzLoadLanguageResources("pressroomIntl.DLL"), nullptr);

    EXPECT_EQ(platform::resourceSource(), nullptr);
    EXPECT_EQ(platform::loadString(30500), "built-in Letter");
    EXPECT_EQ(foundation::TzGetHelpResourceHandle(), nullptr);
}

// Here nothing is freed between the two loads, so the failing load itself has to move the source
// away from the spoolhost bundle.
TEST_F(LanguageResources, AFailedLoadMakesTheBuiltInTextsCurrent) {
    const HMODULE bundle = foundation::TzLoadLanguageResources("spoolhostIntl.DLL");
    ASSERT_NE(bundle, nullptr);
    platform::setResourceSource(bundle);
    EXPECT_EQ(foundation::TzLoadLanguageResources("missingIntl.DLL"), nullptr);
    EXPECT_EQ(platform::loadString(30500), "built-in Letter");
}

TEST_F(LanguageResources, StopLetsTheBundleGoAndStartAttachesTheRepository) {
    auto& module = foundation::foundationModule();
    module.start();
    EXPECT_TRUE(module.started());
    ASSERT_NE(module.repository(), nullptr);
    EXPECT_TRUE(module.repository()->attached());

    const HMODULE bundle = foundation::TzLoadLanguageResources("pressroomIntl.DLL");
    platform::setResourceSource(bundle);
    // Stopped while the bundle is both held and current, so stop has to drop the handle and clear
    // the source as well.
    module.stop();
    EXPECT_FALSE(module.started());
    EXPECT_FALSE(platform::isLiveBundle(bundle));
    EXPECT_EQ(platform::resourceSource(), nullptr);
    EXPECT_EQ(platform::loadString(30500), "built-in Letter");
}

}  // namespace
