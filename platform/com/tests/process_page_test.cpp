/*
 * Opens one shared page several times and closes it again, counting callbacks to show that
 * creation runs for the first holder and closing for the last. The counters carry over between
 * steps, so the expected numbers depend on the order of the calls.
 */
#include "platform/com/process_page.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int g_created = 0;
int g_closed = 0;

TEST(ProcessPage, SharedByHoldersAndFreshAfterTheLastClose) {
    const auto on_create = [](void* page) {
        ++g_created;
        EXPECT_EQ(static_cast<unsigned char*>(page)[100], 0);
    };
    const auto on_close = [](void*) { ++g_closed; };
    void* first = platform::com::openProcessPage(256, on_create);
    ASSERT_NE(first, nullptr);
    // Dirties the page so that the zero read after reopening proves a fresh one.
    std::memset(first, 0xAB, 256);
    void* second = platform::com::openProcessPage(128, on_create);
    EXPECT_EQ(second, first);
    EXPECT_EQ(g_created, 1);
    // Asking for more than the page holds is refused, as a mapping smaller than asked would be.
    EXPECT_EQ(platform::com::openProcessPage(100000, on_create), nullptr);
    platform::com::closeProcessPage(on_close);
    EXPECT_EQ(g_closed, 0);
    // Two closes match the two successful opens; the refused request added no holder.
    platform::com::closeProcessPage(on_close);
    EXPECT_EQ(g_closed, 1);

    void* again = platform::com::openProcessPage(256, on_create);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g_created, 2);
    EXPECT_EQ(static_cast<unsigned char*>(again)[0], 0);
    platform::com::closeProcessPage(nullptr);
}

}  // namespace
