// A private scheduler stopped (SIGSTOP) while the spooler talks to it, as one that hangs: every
// call ends by itself and says the spooler is unavailable, and a document that failed is never
// printed once the scheduler goes on.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gdi/gdi.h"
#include "spooler_fixture.h"
#include "testing/private_cupsd.h"

namespace {

using namespace std::chrono_literals;

// Lets the scheduler go on after `limit` whatever the test is doing, so that a call without a
// deadline shows as one that came back only once the scheduler answered, not as a test that never
// ends; or at once, when the test asks.
class Resumer {
public:
    Resumer(const testing_support::PrivateCupsd& cups, std::chrono::seconds limit)
        : m_cups(cups), m_thread([this, limit] {
              std::unique_lock lock(m_mutex);
              m_fired = !m_wake.wait_for(lock, limit, [this] { return m_done; });
              m_cups.resume();
          }) {}
    ~Resumer() { resumeNow(); }
    Resumer(const Resumer&) = delete;
    Resumer& operator=(const Resumer&) = delete;

    // True when the time ran out first: something waited for the scheduler.
    bool fired() {
        std::lock_guard lock(m_mutex);
        return m_fired;
    }
    void resumeNow() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    const testing_support::PrivateCupsd& m_cups;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

// A document of one page on the printer "Raw", begun and left for EndDoc.
HDC onePage(const char* name) {
    HDC dc = CreateDCA(nullptr, "Raw", nullptr, nullptr);
    if (dc == nullptr) return nullptr;
    DOCINFOA info{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
    if (StartDocA(dc, &info) <= 0 || StartPage(dc) != 1) {
        DeleteDC(dc);
        return nullptr;
    }
    Rectangle(dc, 10, 10, 100, 100);
    EndPage(dc);
    return dc;
}

TEST(CupsStall, AStoppedSchedulerFailsEveryCallAndPrintsNothingLater) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    cups.command("lpadmin -p Raw -E -v file://" + (cups.folder() / "out" / "raw.bin").string());
    const testing_support::ScopedEnv server("CUPS_SERVER", cups.server());
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");

    // While the scheduler answers, a document goes out: its job is made held and let go once the
    // document is in whole. (The queue is stopped: the job waits there to be looked at.)
    cups.command("cupsdisable Raw");
    HDC dc = onePage("answered");
    ASSERT_NE(dc, nullptr) << GetLastError();
    ASSERT_EQ(EndDoc(dc), 1) << GetLastError();
    DeleteDC(dc);
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenPrinterA("Raw", &raw, nullptr)) << GetLastError();
    const auto jobs = spooler_test::jobsOf(raw);
    ASSERT_EQ(jobs->list.size(), 1u);
    EXPECT_EQ(jobs->list[0].Status & JOB_STATUS_PAUSED, 0u) << "the job was left held";
    EXPECT_TRUE(SetJobA(raw, jobs->list[0].JobId, 0, nullptr, JOB_CONTROL_CANCEL))
        << GetLastError();
    ClosePrinter(raw);

    // A page made while the scheduler answers, handed over once it has stopped.
    dc = onePage("stalled");
    ASSERT_NE(dc, nullptr) << GetLastError();
    const auto before = cups.accessLogSize();
    ASSERT_TRUE(cups.pause());
    {
        // Far beyond any deadline of ours; the scheduler held such calls for minutes.
        Resumer resumer(cups, 150s);
        EXPECT_LE(EndDoc(dc), 0);
        SetLastError(0);
        EXPECT_FALSE(OpenPrinterA("Raw", &raw, nullptr));
        EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
        DWORD needed = 0, count = 0;
        SetLastError(0);
        EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
        EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
        EXPECT_FALSE(resumer.fired()) << "a call waited until the scheduler went on";
    }
    DeleteDC(dc);
    // Going on, the scheduler takes in what was sent while it stood still: no job came of it.
    for (const std::string& line : cups.requestsSince(before)) {
        SCOPED_TRACE(line);
        for (const char* operation : {"Create-Job", "Print-Job", "Send-Document"})
            EXPECT_EQ(line.find(operation), std::string::npos);
    }
    EXPECT_EQ(cups.command("lpstat -o Raw"), "");
}

// Once a call to a stalled scheduler has run out of time, the calls after it (the rest of the
// job's) fail at once instead of each waiting out a deadline of its own; once the scheduler is
// back and a while has passed, it is asked again.
TEST(CupsStall, AfterOneMissedDeadlineTheStalledSchedulerIsNotWaitedOnAgain) {
    testing_support::PrivateCupsd cups;
    if (!cups.running()) GTEST_SKIP() << cups.error();
    cups.command("lpadmin -p Raw -E -v file://" + (cups.folder() / "out" / "raw.bin").string());
    const testing_support::ScopedEnv server("CUPS_SERVER", cups.server());
    const testing_support::ScopedEnv spooler("FLARION_SPOOLER", "cups");
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenPrinterA("Raw", &raw, nullptr)) << GetLastError();
    ClosePrinter(raw);

    ASSERT_TRUE(cups.pause());
    Resumer resumer(cups, 150s);
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    // Not a speed goal: each of these waited a whole deadline (10 s) before.
    for (int call = 0; call < 4; ++call) {
        SCOPED_TRACE(call);
        const auto start = std::chrono::steady_clock::now();
        SetLastError(0);
        EXPECT_FALSE(OpenPrinterA("Raw", &raw, nullptr));
        EXPECT_EQ(GetLastError(), RPC_S_SERVER_UNAVAILABLE);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    }
    resumer.resumeNow();
    EXPECT_FALSE(resumer.fired()) << "a call waited until the scheduler went on";
    // Back, and asked again once the hold has passed.
    bool answered = false;
    for (int attempt = 0; attempt < 90 && !answered; ++attempt) {
        answered = OpenPrinterA("Raw", &raw, nullptr) != FALSE;
        if (!answered) std::this_thread::sleep_for(1s);
    }
    EXPECT_TRUE(answered);
    if (answered) ClosePrinter(raw);
}

}  // namespace
