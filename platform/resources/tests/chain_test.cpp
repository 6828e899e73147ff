/*
 * Tests the order in which texts are searched: first the bundle set as resource source, then the
 * built-in strings. The fixture writes one bundle and registers two built-in texts, and the tests
 * read them through loadString and LoadStringA, which share that process-wide setup.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/resources/resources.h"
#include "testing/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Id 1 is also in the bundle, id 3 is only here and id 2 only in the bundle, so each answer shows
// where it came from.
constexpr std::array<platform::BuiltinString, 2> kBuiltin{
    {{1, "built-in one"}, {3, "built-in three"}}};

class Chain : public ::testing::Test {
protected:
    Chain() {
        std::filesystem::create_directories(m_dir.path() / "lang" / "EN");
        std::ofstream(m_dir.path() / "lang" / "EN" / "demoIntl.json")
            << R"({"strings": {"1": "bundle one", "2": "Gr\u00f6\u00dfe"}})";
        platform::setBuiltinStrings(kBuiltin);
    }
    // Source and built-in texts outlive the fixture, so both are reset to keep later tests from
    // seeing them.
    ~Chain() override {
        platform::setResourceSource(nullptr);
        platform::setBuiltinStrings({});
    }

    TempDir m_dir;
    ScopedEnv m_data{"FLARION_DATA_DIR", m_dir.path().string()};
    ScopedEnv m_ui{"FLARION_UI_LANGUAGE", "EN"};
};

TEST_F(Chain, SearchesTheSourceThenTheBuiltInTexts) {
    platform::UniqueBundle bundle(platform::loadBundle("demoIntl"));
    ASSERT_TRUE(bundle);

    EXPECT_EQ(platform::loadString(1), "built-in one");  // no source yet
    platform::setResourceSource(bundle.get());
    EXPECT_EQ(platform::loadString(1), "bundle one");
    EXPECT_EQ(platform::loadString(3), "built-in three");
    EXPECT_EQ(platform::loadString(4), "");

    // A source that was freed falls through to the built-in texts instead of freed memory.
    const HMODULE stale = bundle.get();
    bundle.reset();
    // Freeing the bundle does not clear the source. The stale handle stays set, and the lookup has
    // to notice that it is dead.
    EXPECT_EQ(platform::resourceSource(), stale);
    EXPECT_EQ(platform::loadString(1), "built-in one");
}

TEST_F(Chain, LoadStringACopiesCutsAndReportsAsWindowsDoes) {
    platform::UniqueBundle bundle(platform::loadBundle("demoIntl"));
    ASSERT_TRUE(bundle);
    platform::setResourceSource(bundle.get());
    // "Größe" is G r 0xC3 0xB6 0xC3 0x9F e: 7 bytes.
    struct Case {
        const char* name;
        HINSTANCE instance;
        UINT id;
        // Counts the terminator: size 4 leaves 3 bytes, which would end in the middle of the ö, so
        // only "Gr" is copied. Size 5 leaves 4, and the ö fits.
        int size;
        int result;
        const char* text;
        DWORD error;
    };
    const Case cases[] = {
        {"whole text", nullptr, 2, 64, 7,
         "Gr\xC3\xB6\xC3\x9F"
         "e",
         0},
        {"cut to fit", nullptr, 2, 3, 2, "Gr", 0},
        {"never half a character", nullptr, 2, 4, 2, "Gr", 0},
        {"a character that fits", nullptr, 2, 5, 4, "Gr\xC3\xB6", 0},
        {"terminator only", nullptr, 2, 1, 0, "", 0},
        {"built-in through the chain", nullptr, 3, 64, 14, "built-in three", 0},
        {"one bundle only", bundle.get(), 3, 64, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"from that bundle", bundle.get(), 1, 64, 10, "bundle one", 0},
        {"missing", nullptr, 9, 64, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        // The filler shows that a terminator is written even when the result is empty.
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        SetLastError(0);
        EXPECT_EQ(LoadStringA(c.instance, c.id, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(GetLastError(), c.error);
    }
    char buffer[4];
    EXPECT_EQ(LoadStringA(nullptr, 1, buffer, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LoadStringA(nullptr, 1, nullptr, 4), 0);
}

}  // namespace
