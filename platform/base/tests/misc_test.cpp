#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/tick.h"
#include "platform/base/uuid.h"

namespace {

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_MORE_DATA);
    DWORD seen_by_other = 1;
    std::thread([&] {
        seen_by_other = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seen_by_other, 0u);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST(HResult, FromWin32) {
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), E_INVALIDARG);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

DWORD g_fake_now = 0;
DWORD fakeTicks() { return g_fake_now; }

TEST(TickCount, WrapsAndCanBeInjected) {
    platform::setTickSource(&fakeTicks);
    g_fake_now = 0xFFFFFFF0u;
    const DWORD start = GetTickCount();
    g_fake_now += 0x20;  // crosses the wrap
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - start), 0x20u);
    platform::setTickSource(nullptr);
    const DWORD a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - a), 15u);
}

TEST(Uuid, IsRandomVersionFourInCanonicalForm) {
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = platform::newUuidString();
        ASSERT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
