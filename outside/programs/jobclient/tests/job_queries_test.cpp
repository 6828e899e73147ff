// What jobtool finds out about a job on its own: the pages of its job file, and whether the job
// server's journal holds it.
#include "jobclient/job_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jobclient/devmode_bytes.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/page_records.h"
#include "jobclient/sample_jobs.h"
#include "printing/job_journal.h"
#include "testing/temp_dir.h"

namespace {

using namespace jobclient;

std::string shapesJob(unsigned pages) {
    JobFileWriter writer;
    samplePreamble(writer, "Raster", devModeBytes(DevModeValues{}), 1);
    sampleDocument(writer, u"pages");
    for (unsigned page = 0; page < pages; ++page)
        shapesPage(writer, sampleShapes(page, kSampleShapesPerPage));
    endDocument(writer);
    return std::string(writer.text());
}

TEST(JobQueries, CountsThePagesOfAJobFileAndRefusesOtherBytes) {
    EXPECT_EQ(countPages(shapesJob(0)), 0u);
    EXPECT_EQ(countPages(shapesJob(3)), 3u);
    const std::string whole = shapesJob(2);
    EXPECT_EQ(countPages(whole.substr(0, whole.size() - 3)), std::nullopt) << "a cut record";
    EXPECT_EQ(countPages(whole.substr(0, 10)), std::nullopt) << "a cut header";
    EXPECT_EQ(countPages(std::string(64, 'x')), std::nullopt) << "no job file";
}

TEST(JobQueries, TheJournalTellsWhichJobsTheServerHolds) {
    testing_support::TempDir dir;
    const testing_support::ScopedEnv config("FLARION_CONFIG_DIR", (dir.path() / "c").string());
    const auto folder = printing::JobJournal::defaultFolder();
    ASSERT_TRUE(folder) << folder.error();
    printing::PrintJobRecord record{};
    record.setAppCode(printing::applicationCode("SR9"));
    record.setJobId(77);
    printing::storeText(record.job_file, (dir.path() / "77.job").string());
    printing::JobJournal journal(*folder);
    ASSERT_EQ(journal.add(record).value(), printing::JobJournal::Added::Written);
    EXPECT_EQ(journalHolds(printing::applicationCode("SR9"), 77), false) << "only offered";
    ASSERT_TRUE(journal.markTaken(record));

    EXPECT_EQ(journalHolds(printing::applicationCode("SR9"), 77), true);
    EXPECT_EQ(journalHolds(printing::applicationCode("SR9"), 78), false);
    EXPECT_EQ(journalHolds(printing::applicationCode("KV9"), 77), false) << "another application";
    // Another job may have the id: one named by its file is that file's job alone.
    printing::PrintJobRecord found{};
    EXPECT_EQ(journalHolds(printing::applicationCode("SR9"), 77, (dir.path() / "77.job").string(),
                           &found),
              true);
    EXPECT_EQ(printing::loadText(found.job_file), (dir.path() / "77.job").string());
    EXPECT_EQ(journalHolds(printing::applicationCode("SR9"), 77, (dir.path() / "b.job").string()),
              false);
    // A configuration folder open to others has no journal to read: nothing is claimed.
    std::filesystem::permissions(dir.path() / "c", std::filesystem::perms(0755),
                                 std::filesystem::perm_options::replace);
    EXPECT_EQ(journalHolds(printing::applicationCode("SR9"), 77), std::nullopt);
}

// A waiter asks every second: once found, its job is looked for where it was found first, and
// every change is still seen: the job leaving, and coming back under another entry.
TEST(JobQueries, AJobFoundIsFollowedThroughItsEntries) {
    testing_support::TempDir dir;
    const testing_support::ScopedEnv config("FLARION_CONFIG_DIR", (dir.path() / "c").string());
    const auto folder = printing::JobJournal::defaultFolder();
    ASSERT_TRUE(folder) << folder.error();
    const DWORD app = printing::applicationCode("SR9");
    const auto record = [&](DWORD id) {
        printing::PrintJobRecord job{};
        job.setAppCode(app);
        job.setJobId(id);
        printing::storeText(job.job_file, (dir.path() / (std::to_string(id) + ".job")).string());
        return job;
    };
    printing::JobJournal journal(*folder);
    const auto queue = [&](DWORD id) {
        ASSERT_TRUE(journal.add(record(id)));
        ASSERT_TRUE(journal.markTaken(record(id)));
    };
    queue(77);
    EXPECT_EQ(journalHolds(app, 77), true);
    EXPECT_EQ(journalHolds(app, 77), true);
    ASSERT_TRUE(journal.remove(record(77)));
    EXPECT_EQ(journalHolds(app, 77), false) << "it left";
    queue(78);
    queue(77);
    EXPECT_EQ(journalHolds(app, 77), true) << "back, under another entry";
    EXPECT_EQ(journalHolds(app, 78), true);
    ASSERT_TRUE(journal.remove(record(78)));
    EXPECT_EQ(journalHolds(app, 78), false);
    EXPECT_EQ(journalHolds(app, 77), true);
}

}  // namespace
