// One submission's journal work, adding a job's entry and removing it when the job ends, with
// `state.range(0)` jobs already journalled.
#include <benchmark/benchmark.h>

#include <string>

#include "job_journal.h"
#include "printing/byte_fields.h"
#include "printing/queue_records.h"
#include "testing/temp_dir.h"

namespace {

spoolhost::PrintJobRecord jobRecord(DWORD id, const std::string& folder) {
    spoolhost::PrintJobRecord record{};
    record.setAppCode(spoolhost::applicationCode("SR9"));
    record.setJobId(id);
    record.setRecordType(spoolhost::kRecordPrint);
    spoolhost::storeText(record.job_file, folder + "/job-" + std::to_string(id));
    return record;
}

void BM_JournalAddAndRemove(benchmark::State& state) {
    testing_support::TempDir folder;
    spoolhost::JobJournal journal(folder.path());
    const std::string base = folder.path().string();
    const auto queued = static_cast<DWORD>(state.range(0));
    for (DWORD id = 1; id <= queued; ++id) static_cast<void>(journal.add(jobRecord(id, base)));
    DWORD next = queued + 1;
    for (auto _ : state) {
        const spoolhost::PrintJobRecord record = jobRecord(next++, base);
        benchmark::DoNotOptimize(journal.add(record));
        journal.remove(record);
    }
}
BENCHMARK(BM_JournalAddAndRemove)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
