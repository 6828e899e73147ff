// The job server's intake: the time from writing a PRINT command into the submit area to the
// first status record of that job (the server idle before each), over 200 jobs without pages;
// then 200 such jobs submitted back to back, end to end, as jobs per second.
// Usage: spoolhost_intake_bench SPOOLHOST TEMPLATE_JOB WORK_FOLDER
// The runtime, configuration and printer file come from the environment (the run script).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

#include "jobclient/submit_client.h"
#include "platform/kernel/process.h"
#include "printing/names.h"
#include "status_watch.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The count serves both the one-at-a-time round and the burst, so 400 jobs are submitted in all.
constexpr int kJobs = 200;
constexpr DWORD kWaitMs = 60000;

// The submit step fills in the time of submission, and the status observer fills in the rest as
// records arrive.
struct Job {
    Clock::time_point submitted;
    Clock::time_point first_record;
    bool seen = false;
    bool ended = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: spoolhost_intake_bench SPOOLHOST TEMPLATE_JOB WORK_FOLDER\n", stderr);
        return 2;
    }
    const fs::path templ = argv[2];
    const fs::path work = argv[3];
    auto server = platform::spawnProgram(argv[1], {}, {work / "spoolhost.log", false});
    if (!server) return 1;
    // The server's main window is the sign that it is up. Waiting up to 10 seconds for it comes
    // before the watch and the client connect.
    if (!jobtool::pumpUntil(
            10000, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr; }))
        return 1;

    std::map<DWORD, Job> jobs;
    jobtool::StatusWatch watch(nullptr, 0);
    watch.setObserver([&](const printing::StatusUpdateRecord& record) {
        const auto it = jobs.find(record.job_id);
        if (it == jobs.end()) return;
        // Only the first record of a job stamps the time; later ones can only mark its end.
        if (!it->second.seen) {
            it->second.seen = true;
            it->second.first_record = Clock::now();
        }
        // Every kind from cancelled upwards also ends the job, so a job that does not finish
        // normally still releases the waits below.
        if (record.kind == jobtool::kRecordFinished || record.kind >= jobtool::kRecordCancelled)
            it->second.ended = true;
    });
    jobclient::SubmitClient client;
    if (!watch.Connect(0) || !client.open()) return 1;

    DWORD next_id = 1;
    // Returns the job's id, or 0 when the submission fails; ids start at 1, so 0 is never a real
    // job.
    const auto submit = [&] {
        const DWORD id = next_id++;
        const fs::path file = work / ("job-" + std::to_string(id));
        fs::copy_file(templ, file, fs::copy_options::overwrite_existing);
        jobclient::PrintRequest request;
        request.job_id = id;
        request.job_file = file.string();
        // The copy is done before the clock is read, so it stays out of the latency. The map entry
        // must exist before the command goes out, because the observer drops records of unknown
        // ids.
        jobs[id].submitted = Clock::now();
        return client.submit(jobclient::makePrintCommand(request), kWaitMs) ? id : 0;
    };

    std::vector<double> latencies;
    for (int i = 0; i < kJobs; ++i) {
        const DWORD id = submit();
        // Waiting for the end, not just the first record, leaves the server idle for the next
        // sample.
        if (id == 0 || !jobtool::pumpUntil(kWaitMs, [&] { return jobs[id].ended; })) return 1;
        latencies.push_back(
            std::chrono::duration<double, std::milli>(jobs[id].first_record - jobs[id].submitted)
                .count());
    }
    std::sort(latencies.begin(), latencies.end());

    // This clock also covers copying the 200 job files, unlike the latencies above.
    const auto start = Clock::now();
    std::vector<DWORD> burst;
    for (int i = 0; i < kJobs; ++i) {
        burst.push_back(submit());
        if (burst.back() == 0) return 1;
    }
    if (!jobtool::pumpUntil(kWaitMs, [&] {
            return std::all_of(burst.begin(), burst.end(),
                               [&](DWORD id) { return jobs[id].ended; });
        }))
        return 1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    watch.Disconnect();
    client.submit(jobclient::makeCommand("QUIT", printing::applicationCode("SR9")), kWaitMs);
    static_cast<void>(platform::waitForProgram(*server, 20000));

    // Picks from the sorted latencies by rank: with 200 samples, 0.5 gives index 100 and 0.99
    // gives index 198. The clamp keeps a q of 1 at index 199.
    const auto at = [&](double q) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    std::printf("latency_p50_ms %.3f\nlatency_p99_ms %.3f\njobs_per_s %.1f\n", at(0.5), at(0.99),
                kJobs / seconds);
    return 0;
}
