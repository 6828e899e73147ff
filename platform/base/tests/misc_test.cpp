/*
 * Exercises the Win32-style calls of the platform library: last error, global memory, HRESULTs,
 * ticks, identifiers, message texts and the OS version. Many of these calls answer a bare value
 * and leave the reason in GetLastError, so each error check comes directly after the call it
 * belongs to. The tick and version tests swap in a chosen source through the platform namespace
 * and read it back through the Windows call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/format_message.h"
#include "platform/base/global_memory.h"
#include "platform/base/last_error.h"
#include "platform/base/os_version.h"
#include "platform/base/tick.h"
#include "platform/base/uuid.h"

namespace {

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_MORE_DATA);
    // Starts at 1 so that the expected 0 can only have come from the new thread, whose error
    // begins clear.
    DWORD seen_by_other = 1;
    std::thread([&] {
        seen_by_other = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    }).join();
    EXPECT_EQ(seen_by_other, 0u);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST(GlobalMemory, BlocksKeepTheirSizeAndCountTheirLocks) {
    // GHND asks for a movable, zero-filled block, which is why the bytes are compared with 0 and
    // the locks are counted.
    HGLOBAL block = GlobalAlloc(GHND, 40);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 40u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;
    bytes[39] = 7;
    EXPECT_EQ(GlobalLock(block), bytes);
    // Two locks are held here. The first unlock leaves one, so it answers TRUE; the second reaches
    // zero and answers FALSE with error 0. A third also answers FALSE, and only the error code
    // tells the two apart.
    EXPECT_EQ(GlobalUnlock(block), TRUE);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(GlobalFree(block), nullptr);

    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    // A block of zero bytes still gets a handle of its own, which has to be freed.
    HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    GlobalFree(empty);
}

TEST(HResult, FromWin32) {
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    // A Win32 code lands in the low half of a failure value: 5 becomes 0x80070005, which is
    // E_ACCESSDENIED. Zero must stay S_OK instead of gaining the failure bit.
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
    // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits; the unsigned difference 0x10 - 0xFFFFFFF0 still
    // gives the 0x20 that passed.
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(static_cast<DWORD>(GetTickCount() - start), 0x20u);
    platform::setTickSource(nullptr);
    const DWORD a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The fake source would give a difference of 0. The bound lies below the 20 ms slept to leave
    // room for a coarse clock.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - a), 15u);
}

TEST(Uuid, IsRandomVersionFourInCanonicalForm) {
    // 8-4-4-4-12 lower-case hex, version nibble 4, variant bits 10.
    const auto well_formed = [](const std::string& id) {
        if (id.size() != 36) return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            const char c = id[i];
            // Fails both for a dash in the wrong place and for a missing one.
            if (dash != (c == '-')) return false;
            if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
        }
        return id[14] == '4' && std::string("89ab").find(id[19]) != std::string::npos;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = platform::newUuidString();
        ASSERT_TRUE(well_formed(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace

TEST(FormatMessage, GivesTheSystemsTextsOfErrorNumbers) {
    char text[128];
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, 1801, 0, text, sizeof text, nullptr);
    EXPECT_STREQ(text, "The printer name is invalid.\r\n");
    // 28 characters of text plus the line end; the terminating null is not counted.
    EXPECT_EQ(length, 30u);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1722, 0, text, 10, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 99999, 0, text, sizeof text, nullptr),
        0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "x", 0, 0, text, sizeof text, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(OsVersion, ReportsTheChosenVersionAndChecksTheSize) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    platform::setPlatformVersion({VER_PLATFORM_WIN32_NT, 3, 51, 1057});
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 3u);
    EXPECT_EQ(info.dwMinorVersion, 51u);
    EXPECT_EQ(info.dwBuildNumber, 1057u);
    platform::setPlatformVersion({});
    // Twenty bytes cover just the five DWORD fields and not the text after them, so the call must
    // refuse the structure.
    info.dwOSVersionInfoSize = 20;
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_FALSE(GetVersionExA(nullptr));
}
