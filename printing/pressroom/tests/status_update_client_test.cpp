#include "pressroom/status_update_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/tick.h"
#include "printing/names.h"
#include "status_test_support.h"

namespace {

using pressroom::CStatusUpdateClient;
using printing::StatusUpdateRecord;
using status_testing::FakeServer;

// Time stands still unless a test moves it.
std::atomic<DWORD> g_tick{1000};
DWORD fakeTick() { return g_tick.load(); }

class Recorder : public CStatusUpdateClient {
public:
    LRESULT OnStatusRecord(StatusUpdateRecord record) override {
        // The base handler still runs, because it keeps the current job and the change count that
        // the tests read.
        CStatusUpdateClient::OnStatusRecord(record);
        records.push_back(record);
        // Any value other than 0 would do: a refused record answers 0, so 7 shows that the record
        // reached this handler.
        return 7;
    }
    void OnServerFound() override { events.push_back("found"); }
    void OnServerLost() override { events.push_back("lost"); }

    std::vector<StatusUpdateRecord> records;
    std::vector<const char*> events;
};

class StatusLink : public ::testing::Test {
protected:
    void SetUp() override {
        g_tick = 1000;
        platform::setTickSource(fakeTick);
    }
    void TearDown() override { platform::setTickSource(nullptr); }

    // The listener's keep-alive timer, fired now.
    static void fireTimer(HWND listener) {
        // SendMessageA returns after the handler has run, so a test can look at the posted codes
        // straight away.
        SendMessageA(listener, WM_TIMER, pressroom::CStatusUpdateMonitor::kTimerId, 0);
    }
};

TEST_F(StatusLink, ConnectRegistersAListenerThatDisconnectRemoves) {
    FakeServer server;
    Recorder client;
    ASSERT_TRUE(client.Connect(1));
    const HWND listener = client.listenerWindow();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, printing::kListenerWindowTitle), listener);
    const auto value = reinterpret_cast<LPARAM>(listener);
    // Code 2 registers the listener and code 3 below removes it, both with the window handle as
    // the value. Reading the codes also drains them, so each check sees just what was posted since
    // the one before.
    EXPECT_EQ(server.controls(), (std::vector<std::pair<WPARAM, LPARAM>>{{2, value}}));

    EXPECT_TRUE(client.SendControl(printing::kControlCancel, 77));
    EXPECT_EQ(server.controls(), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 77}}));

    client.Disconnect();
    EXPECT_EQ(server.controls(), (std::vector<std::pair<WPARAM, LPARAM>>{{3, value}}));
    EXPECT_FALSE(IsWindow(listener));
}

TEST_F(StatusLink, WithoutAServerNothingIsPostedAndTheNextCodeLooksAgain) {
    Recorder client;
    ASSERT_TRUE(client.Connect(1));  // no server yet: nothing to register with
    EXPECT_FALSE(client.SendControl(printing::kControlCancel, 5));
    FakeServer server;
    // The server appeared: it learns the listener first, then gets the code.
    EXPECT_FALSE(client.SendControl(printing::kControlCancel, 6));
    const auto value = reinterpret_cast<LPARAM>(client.listenerWindow());
    // The call that finds the server posts its code yet still returns false. The code 5 sent
    // earlier was dropped, not kept for later.
    EXPECT_EQ(server.controls(), (std::vector<std::pair<WPARAM, LPARAM>>{{2, value}, {0, 6}}));
    EXPECT_EQ(client.events, (std::vector<const char*>{"found"}));
}

TEST_F(StatusLink, RecordsAreTakenWholeAndOnlyFromTheServer) {
    FakeServer server;
    Recorder client;
    ASSERT_TRUE(client.Connect(1));
    const HWND listener = client.listenerWindow();
    struct Case {
        const char* title;
        std::size_t size;
        LRESULT result;
    } cases[] = {
        {printing::kMainWindowTitle, 567, 0},  // one byte short
        {"Spool Host Zeta ", 600, 0},          // another window's title
        {printing::kMainWindowTitle, 600, 7},  // the first 568 bytes are the record
        {printing::kMainWindowTitle, 568, 7},
    };
    // The number goes up before each send, so the four rows use jobs 11 to 14, of which 13 and 14
    // are accepted.
    DWORD job = 10;
    std::size_t accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        SetWindowTextA(server.hwnd(), c.title);
        // A sender's title is read again once a second has passed since it was read.
        g_tick += pressroom::CStatusUpdateMonitor::kSenderRecheckMs;
        EXPECT_EQ(server.send(listener, ++job, c.size), c.result);
        if (c.result != 0) {
            ASSERT_EQ(client.records.size(), ++accepted);
            EXPECT_EQ(client.records.back().job_id, job);
        }
    }
    EXPECT_EQ(client.records.size(), 2u);
    EXPECT_EQ(client.currentJobId(), 14u);
    // The first accepted record, job 13, does not count as a change; going from 13 to 14 is the
    // one change.
    EXPECT_EQ(client.jobChangeCount(), 1u);
}

TEST_F(StatusLink, KeepAliveAsksForAReportOnlyAfterAQuietPeriod) {
    FakeServer server;
    Recorder client;
    ASSERT_TRUE(client.Connect(1));
    const HWND listener = client.listenerWindow();
    const auto value = reinterpret_cast<LPARAM>(listener);
    // Drains the registration posted by Connect, so the checks below see keep-alive codes alone.
    server.controls();

    g_tick = 1800;
    server.send(listener, 1, sizeof(StatusUpdateRecord));
    // This is 1500 ms after connecting, so silence here shows that the quiet period runs from the
    // last record and not from the connection.
    g_tick = 2500;  // 700 ms after the record
    fireTimer(listener);
    EXPECT_TRUE(server.controls().empty());
    g_tick = 2801;  // 1001 ms after it
    fireTimer(listener);
    EXPECT_EQ(server.controls(), (std::vector<std::pair<WPARAM, LPARAM>>{{4, value}}));
}

TEST_F(StatusLink, ARestartedServerIsFoundByTheNextKeepAlive) {
    // Held by pointer so that its window can be destroyed in the middle of the test.
    auto first = std::make_unique<FakeServer>();
    Recorder client;
    ASSERT_TRUE(client.Connect(1));
    const HWND listener = client.listenerWindow();
    const auto value = reinterpret_cast<LPARAM>(listener);
    first->send(listener, 3, sizeof(StatusUpdateRecord));
    first.reset();  // the server went away
    FakeServer second;

    g_tick = 5000;
    fireTimer(listener);
    EXPECT_EQ(client.events, (std::vector<const char*>{"lost", "found"}));
    // One timer tick does it all: it notices the loss, finds the new window, registers the
    // listener and then asks for a report with code 4. The new server has to know the listener
    // before it can answer.
    EXPECT_EQ(second.controls(), (std::vector<std::pair<WPARAM, LPARAM>>{{2, value}, {4, value}}));
}

}  // namespace
