// Two processes with a spooler object each: their StartPage calls never run at the same time.
// The second process is this test program again, running only the child's test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/process.h"
#include "spooler_object_fixture.h"

using spooler_object_test::SpoolerObjectTest;

namespace {

constexpr const char* kChildLog = "PRESSROOM_SPOOLER_CHILD_LOG";
constexpr int kPages = 3;

using Interval = std::pair<long long, long long>;  // steady clock, ns: the same in every process

long long now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool waitForFile(const std::filesystem::path& file) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return std::filesystem::exists(file);
}

// Prints kPages pages on "Slow" (200 ms in each StartPage) and gives each StartPage's interval.
std::vector<Interval> printPages(pressroom::IPrintSpooler& s, const char* name) {
    std::vector<Interval> intervals;
    HDC dc = nullptr;
    if (s.CreateDC("Test Raster", "Slow", nullptr, nullptr, &dc) != S_OK) return intervals;
    DOCINFOA info{sizeof(DOCINFOA), name, nullptr, nullptr, 0};
    int job = 0, result = 0;
    if (s.StartDoc(dc, &info, &job) == S_OK) {
        for (int page = 0; page < kPages; ++page) {
            const long long start = now();
            const HRESULT hr = s.StartPage(dc, &result);
            intervals.emplace_back(start, now());
            if (hr != S_OK || s.EndPage(dc, &result) != S_OK) break;
        }
        s.AbortDoc(dc, &result);
    }
    s.DeleteDC(dc, nullptr);
    return intervals;
}

}  // namespace

// The child's side; it does nothing unless the parent's test started it.
TEST(SpoolerObjectChild, PrintsForItsParent) {
    const char* log = std::getenv(kChildLog);
    if (log == nullptr) GTEST_SKIP() << "run by PagesOfTwoProcessesNeverOverlap";
    const std::filesystem::path file(log);
    auto* factory = new pressroom::CPrintSpoolerFactory;
    void* out = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, pressroom::IID_IPrintSpooler, &out), S_OK);
    factory->Release();
    auto* spooler = static_cast<pressroom::IPrintSpooler*>(out);
    std::ofstream(file.string() + ".ready") << "ready";
    ASSERT_TRUE(waitForFile(file.string() + ".go"));
    const auto intervals = printPages(*spooler, "child");
    spooler->Release();
    std::ofstream stream(file.string() + ".new");
    for (const Interval& i : intervals) stream << i.first << ' ' << i.second << '\n';
    stream.close();
    std::filesystem::rename(file.string() + ".new", file);
}

TEST_F(SpoolerObjectTest, PagesOfTwoProcessesNeverOverlap) {
    const std::filesystem::path log = folder() / "child.log";
    testing_support::ScopedEnv child_log(kChildLog, log.string());
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    platform::SpawnOptions options;
    options.output = folder() / "child.out";
    options.new_session = false;
    const auto pid = platform::spawnProgram(
        self, {"--gtest_filter=SpoolerObjectChild.PrintsForItsParent"}, options);
    ASSERT_TRUE(pid) << pid.error();

    pressroom::IPrintSpooler& s = spooler();
    ASSERT_TRUE(waitForFile(log.string() + ".ready"));
    std::ofstream(log.string() + ".go") << "go";
    const auto mine = printPages(s, "parent");

    int status = 0;
    ASSERT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<Interval> theirs;
    std::ifstream stream(log);
    for (Interval i; stream >> i.first >> i.second;) theirs.push_back(i);

    ASSERT_EQ(mine.size(), static_cast<std::size_t>(kPages));
    ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kPages));
    for (const Interval& a : mine) {
        EXPECT_GE(a.second - a.first, 200'000'000);  // each call held the printer 200 ms
        for (const Interval& b : theirs) {
            // A call holds the printer its last 200 ms, so one that waited for the other
            // returns about that long after it (half of it is allowed for a busy machine); side by
            // side they would return together.
            EXPECT_GE(std::llabs(a.second - b.second), 100'000'000)
                << a.first << "-" << a.second << " / " << b.first << "-" << b.second;
        }
    }
}
