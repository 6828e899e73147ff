/*
 * Checks that libraries open by absolute path alone, with a failure explained in text, and that
 * linked symbols are found by name.
 */
#include "platform/base/library.h"

#include <gtest/gtest.h>

namespace {

TEST(Library, TakesOnlyAbsolutePaths) {
    // The dynamic loader could find this bare name by its own search, so the path rule must refuse
    // it.
    const auto relative = platform::Library::open("libc.so.6");
    ASSERT_FALSE(relative);
    EXPECT_NE(relative.error().find("not an absolute path"), std::string::npos);
    EXPECT_FALSE(platform::Library::open("/nonexistent/libnothing.so"));
    EXPECT_EQ(platform::executablePath().filename(), "platform_base_tests");
}

TEST(Library, FindsWhatTheProcessHasLinked) {
    EXPECT_NE(platform::linkedSymbol("malloc"), nullptr);
    EXPECT_EQ(platform::linkedSymbol("no_such_symbol_in_any_library"), nullptr);
    EXPECT_EQ(platform::linkedSymbol(nullptr), nullptr);
}

}  // namespace
