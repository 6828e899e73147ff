// One submission's journal work, adding a job's entry and removing it when the job ends, with
// `state.range(0)` jobs already journalled.
#include <benchmark/benchmark.h>

#include <string>

#include "printing/byte_fields.h"
#include "printing/job_journal.h"
#include "printing/queue_records.h"
#include "testing/temp_dir.h"

namespace {

// The path is made up from the folder and the id, so id 7 gives a name ending in "/job-7"; no such
// file is created here.
printing::PrintJobRecord jobRecord(DWORD id, const std::string& folder) {
    printing::PrintJobRecord record{};
    record.setAppCode(printing::applicationCode("SR9"));
    record.setJobId(id);
    record.setRecordType(printing::kRecordPrint);
    printing::storeText(record.job_file, folder + "/job-" + std::to_string(id));
    return record;
}

void BM_JournalAddAndRemove(benchmark::State& state) {
    testing_support::TempDir folder;
    printing::JobJournal journal(folder.path());
    const std::string base = folder.path().string();
    const auto queued = static_cast<DWORD>(state.range(0));
    // Filling the journal happens before the timed loop, so only the add and remove pair is
    // measured.
    for (DWORD id = 1; id <= queued; ++id) static_cast<void>(journal.add(jobRecord(id, base)));
    DWORD next = queued + 1;
    for (auto _ : state) {
        // Each iteration takes a fresh id above the queued ones, 2001 first when 2000 are queued,
        // and removes it again, so the journal is back to its starting size each time.
        const printing::PrintJobRecord record = jobRecord(next++, base);
        benchmark::DoNotOptimize(journal.add(record));
        journal.remove(record);
    }
}
BENCHMARK(BM_JournalAddAndRemove)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
