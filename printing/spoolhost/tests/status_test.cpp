// The status reporter and the status record sent to listener windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "listener_fixture.h"
#include "platform/window/window.h"
#include "printing/names.h"
#include "status_record.h"
#include "status_reporter.h"

namespace {

using namespace printing;
using namespace spoolhost;

struct Delivery {
    UINT message;
    WPARAM status;
    LPARAM value;
    bool sent;
    bool operator==(const Delivery&) const = default;
};

struct RecordingReporterHost : ReporterHost {
    void sendToMainWindow(UINT m, WPARAM w, LPARAM l) override { got.push_back({m, w, l, true}); }
    void postToMainWindow(UINT m, WPARAM w, LPARAM l) override { got.push_back({m, w, l, false}); }
    void showCodeWarning(DWORD value) override { warnings.push_back(value); }
    std::vector<Delivery> got;
    std::vector<DWORD> warnings;
};

class Reporter : public spoolhost_test::ListenerTest {
protected:
    DWORD mirroredChanges() {
        auto held = listener.currentJob().lock();
        return held ? held->changeCounter() : 0;
    }
    void filterBits(DWORD bits) {
        auto c = spoolhost_test::command("STATFLTR");
        c.setFlagBits(bits);
        EXPECT_TRUE(spoolhost_test::handOver(c));
    }
    RecordingReporterHost window;
    StatusReporter reporter{listener, window};
};

TEST_F(Reporter, EachKindSetsItsStatusFilterBitAndDelivery) {
    struct Case {
        int kind;
        DWORD status_after;  // the record's status id, also what is delivered
        DWORD filter_bit;    // the one bit that makes it mirror
        bool sent;
    };
    const Case cases[] = {
        {0, kStatusStarted, kFilterState, true},
        {1, kStatusFinished, kFilterState, true},
        {2, kStatusBusy, kFilterState, false},
        {3, 0, kFilterPass, false},
        {4, 0, kFilterPage, false},
        {5, kStatusPercent, kFilterPercent, true},
        {6, kStatusTransform, kFilterPass, false},
        {7, kStatusBusy, kFilterState, false},
        {8, kStatusLayout, kFilterState, false},
        {9, 0, 0, false},
        {10, kStatusCancelled, kFilterState, true},
        {11, kStatusJobError, kFilterState, true},
        {12, kStatusOtherError, kFilterState, true},
        {13, kStatusIdle, kFilterState, false},
        {14, 0, 0, false},
        {-1, 0, 0, false},
    };
    const DWORD all_bits[] = {kFilterState, kFilterPass, kFilterPage, kFilterPercent};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        for (const DWORD bit : all_bits) {
            listener.currentRecord() = PrintJobRecord{};
            window.got.clear();
            filterBits(bit | kFilterMirror);
            const DWORD before = mirroredChanges();
            reporter.ReportStatus(c.kind, 42);
            EXPECT_EQ(listener.currentRecord().statusId(), c.status_after);
            ASSERT_EQ(window.got.size(), 1u);
            EXPECT_EQ(window.got[0], (Delivery{WM_JOBSTATUS, c.status_after, 42, c.sent}));
            EXPECT_EQ(mirroredChanges() - before, bit == c.filter_bit ? 1u : 0u) << bit;
        }
    }
}

TEST_F(Reporter, ValuesLandInTheRecordAndTheWarningIsShown) {
    reporter.ReportStatus(kKindPass, 3);
    reporter.ReportStatus(kKindPage, 0x10005);
    reporter.ReportStatus(kKindPercent, 55);
    reporter.ReportStatus(kKindWarning, 32851);
    const PrintJobRecord& r = listener.currentRecord();
    EXPECT_EQ(r.copyNumber(), 3u);
    EXPECT_EQ(r.page(), 0x10005u);
    EXPECT_EQ(loadLe16(r.page16), 5u);
    EXPECT_EQ(r.percentDone(), 55u);
    EXPECT_EQ(window.warnings, (std::vector<DWORD>{32851}));
}

// Under the percent status the window reads the value as the percent done: a page or pass
// report that leaves that status delivers the job's percent, not its page or pass number.
TEST_F(Reporter, ReportsUnderThePercentStatusDeliverThePercent) {
    reporter.ReportStatus(kKindPercent, 54);
    reporter.ReportStatus(kKindPage, 2);
    reporter.ReportStatus(kKindPass, 3);
    EXPECT_EQ(window.got, (std::vector<Delivery>{{WM_JOBSTATUS, kStatusPercent, 54, true},
                                                 {WM_JOBSTATUS, kStatusPercent, 54, false},
                                                 {WM_JOBSTATUS, kStatusPercent, 54, false}}));
    EXPECT_EQ(listener.currentRecord().page(), 2u);
}

TEST_F(Reporter, RepeatedBusyChangesAndMirrorsOnceButReachesTheWindowTwice) {
    filterBits(kFilterState | kFilterMirror);
    const DWORD before = mirroredChanges();
    reporter.ReportStatus(kKindBusy, 0);
    reporter.ReportStatus(kKindBusy, 0);
    EXPECT_EQ(mirroredChanges() - before, 1u);
    EXPECT_EQ(window.got.size(), 2u);
}

TEST_F(Reporter, WithoutTheMirrorBitNothingIsMirrored) {
    filterBits(kFilterState);  // the kind's bit alone is not enough
    const DWORD before = mirroredChanges();
    reporter.ReportStatus(kKindStarted, 0);
    reporter.ReportStatus(kKindFinished, 0);
    EXPECT_EQ(mirroredChanges(), before);
}

TEST(StatusRecord, KindsOfStatusIds) {
    const std::pair<DWORD, DWORD> cases[] = {
        {32789, 0}, {32790, 2},  {32791, 7},  {32792, 6},  {32793, 1}, {32797, 9}, {32878, 14},
        {32889, 3}, {32892, 11}, {32893, 12}, {32894, 13}, {32802, 0}, {12345, 0},
    };
    for (const auto& [id, kind] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(recordKindForStatus(id), kind);
    }
}

TEST(StatusRecord, IsBuiltFromTheCurrentRecord) {
    PrintJobRecord current{};
    current.setJobId(77);
    current.setAppCode(applicationCode("TB9"));
    current.setPage(4);
    current.setCopyCount(2);
    current.setSubmitTime({2024, 2, 4, 29, 12, 0, 0, 0});
    storeText16(current.document_name, u"Caf\u00e9 \u4e2d");
    StatusRecordInput in;
    in.status_id = kStatusPercent;
    in.value = 60;
    in.process_id = 999;
    in.queued_jobs = -1;
    StatusUpdateRecord r = makeStatusRecord(current, in);
    EXPECT_EQ(r.kind, kRecordPercent);
    EXPECT_EQ(r.job_id, 77u);
    EXPECT_EQ(r.app_code, applicationCode("TB9"));
    EXPECT_STREQ(reinterpret_cast<const char*>(r.document_name), "Caf\xe9 ?");
    EXPECT_EQ(r.submitDate(), 45351.5);
    EXPECT_EQ(r.startDate(), 0.0);  // never started
    EXPECT_EQ(r.page, 4u);
    EXPECT_EQ(r.copies, 2u);
    EXPECT_EQ(r.percent, 60u);
    EXPECT_EQ(r.process_id, 999u);
    EXPECT_EQ(r.queued_jobs, 0u);

    in.status_id = kStatusBusy;
    in.settings_document_name = std::string(300, 'd');
    r = makeStatusRecord(current, in);
    EXPECT_EQ(r.percent, 0u);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(r.document_name)), 259u);
}

// Each listener is told a record only when it differs from the last one it was told; a
// listener new to the set, or one that registered anew, hears the next record whatever it is.
TEST(StatusRecord, EachListenerIsToldEachChangeOnce) {
    const auto window = [](std::uintptr_t n) { return reinterpret_cast<HWND>(n); };
    StatusUpdateRecord busy{};
    busy.kind = kRecordBusy;
    busy.job_id = 7;
    StatusUpdateRecord page = busy;
    page.page = 2;
    RecordsTold told;
    EXPECT_EQ(told.newsFor({window(1)}, busy), (std::set<HWND>{window(1)}));
    EXPECT_EQ(told.newsFor({window(1)}, busy), std::set<HWND>{});
    EXPECT_EQ(told.newsFor({window(1), window(2)}, busy), (std::set<HWND>{window(2)}));
    EXPECT_EQ(told.newsFor({window(1), window(2)}, page), (std::set<HWND>{window(1), window(2)}));
    told.forget(window(1));
    EXPECT_EQ(told.newsFor({window(1), window(2)}, page), (std::set<HWND>{window(1)}));
    // One that left the set and came back is new to it.
    EXPECT_EQ(told.newsFor({window(2)}, page), std::set<HWND>{});
    EXPECT_EQ(told.newsFor({window(1), window(2)}, page), (std::set<HWND>{window(1)}));
    // A record that tells the same again after another is news.
    EXPECT_EQ(told.newsFor({window(1)}, busy), (std::set<HWND>{window(1)}));
}

std::vector<StatusUpdateRecord> g_received;

LRESULT listenerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (data->dwData == 0 && data->cbData == sizeof(StatusUpdateRecord)) {
            StatusUpdateRecord r;
            std::memcpy(&r, data->lpData, sizeof r);
            g_received.push_back(r);
        }
        return 1;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(StatusRecord, GoesOnlyToWindowsWithTheListenerTitle) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = listenerProc;
    window_class.lpszClassName = "StatusTestListener";
    RegisterClassA(&window_class);
    auto make = [](const char* title) {
        return CreateWindowExA(0, "StatusTestListener", title, WS_POPUP, 0, 0, 10, 10, nullptr,
                               nullptr, nullptr, nullptr);
    };
    HWND good = make(kListenerWindowTitle);
    HWND blank = make("Status Update Listener 14.0 ");
    HWND other = make("Something else");
    HWND gone = make(kListenerWindowTitle);
    DestroyWindow(gone);
    StatusUpdateRecord record{};
    record.kind = kRecordIdle;
    g_received.clear();
    platform::window::Courier courier(kListenerSendTimeout, kListenerWindowTitle);
    const spoolhost::Delivery delivery =
        sendStatusRecord(courier, {good, blank, other, gone}, nullptr, record);
    EXPECT_TRUE(delivery.timed_out.empty());
    EXPECT_TRUE(delivery.unreached.empty());
    // Those without the title, like the one destroyed, are told as gone, to be forgotten (the
    // destroyed one once the courier has looked for it).
    ASSERT_TRUE(courier.drain(kListenerSendTimeout));
    std::set<HWND> gone_told = delivery.gone;
    gone_told.merge(spoolhost::deliveryFailures(courier).gone);
    EXPECT_EQ(gone_told, (std::set<HWND>{blank, other, gone}));
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].kind, kRecordIdle);
    for (HWND w : {good, blank, other}) DestroyWindow(w);
}

// Listeners that take nothing (their processes stopped) cost a record one time-out in all, not
// one each; the listener that answers, a window of the sending thread itself, still takes it,
// and each one that did not is named.
TEST(StatusRecord, HungListenersCostOneTimeOutInAll) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = listenerProc;
    window_class.lpszClassName = "StatusTestHungListener";
    RegisterClassA(&window_class);
    const auto make = [] {
        return CreateWindowExA(0, "StatusTestHungListener", kListenerWindowTitle, WS_POPUP, 0, 0,
                               10, 10, nullptr, nullptr, nullptr, nullptr);
    };
    // Their thread makes them, then takes no message until the record has gone.
    constexpr int kHung = 3;
    std::promise<std::set<HWND>> made;
    std::promise<void> sent;
    std::thread hung_thread([&] {
        std::set<HWND> windows;
        for (int i = 0; i < kHung; ++i) windows.insert(make());
        made.set_value(windows);
        sent.get_future().wait();
        for (HWND window : windows) DestroyWindow(window);
    });
    const std::set<HWND> hung = made.get_future().get();
    const HWND answering = make();
    std::set<HWND> listeners = hung;
    listeners.insert(answering);

    StatusUpdateRecord record{};
    record.kind = 2;
    g_received.clear();
    const auto start = std::chrono::steady_clock::now();
    platform::window::Courier courier(kListenerSendTimeout, kListenerWindowTitle);
    const spoolhost::Delivery delivery = sendStatusRecord(courier, listeners, nullptr, record);
    const auto spent = std::chrono::steady_clock::now() - start;
    sent.set_value();
    hung_thread.join();
    DestroyWindow(answering);

    EXPECT_EQ(delivery.timed_out, hung);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].kind, 2u);
    // One after another they would take kHung time-outs.
    EXPECT_LT(spent, std::chrono::milliseconds(2 * kListenerSendTimeout));
}

}  // namespace
