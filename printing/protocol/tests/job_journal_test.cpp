// The job journal's files: what it reads back, what it writes, and what it says when the disk
// will not take a write.
#include "printing/job_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/runtime_folder.h"
#include "testing/scoped_mount.h"
#include "testing/temp_dir.h"

namespace {

using namespace printing;
namespace fs = std::filesystem;

class Journal : public ::testing::Test {
protected:
    std::vector<DWORD> journalled() const {
        std::vector<DWORD> ids;
        for (const auto& entry : JobJournal(journal.folder()).load())
            ids.push_back(entry.record.jobId());
        return ids;
    }
    static PrintJobRecord record(DWORD id) {
        PrintJobRecord r{};
        r.setAppCode(applicationCode("SR9"));
        r.setJobId(id);
        r.setRecordType(kRecordPrint);
        storeText(r.job_file, "/tmp/job-" + std::to_string(id));
        return r;
    }
    void taken(DWORD id) {
        ASSERT_EQ(journal.add(record(id)).value(), JobJournal::Added::Written);
        ASSERT_TRUE(journal.markTaken(record(id)));
    }

    testing_support::ScopedRuntimeFolder folder;
    JobJournal journal{folder.path()};
};

TEST_F(Journal, AStaleMarkDoesNotTakeANewJob) {
    // A kill while a job left the journal may leave its marks behind it.
    std::ofstream(folder.path() / "0000000000000001.out");
    std::ofstream(folder.path() / "0000000000000001.run").write("\x02\0\0\0", 4);
    taken(5);
    const auto entries = journal.load();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sequence, 1u);
    EXPECT_FALSE(entries[0].delivering);
    EXPECT_EQ(entries[0].runs, 0u);
}

// Two jobs of an application may share an id (a process id used again later, or the first
// process of two process-id namespaces): each has its own end, and its own entry to a reader
// that names its file. An end that an older server kept by the id alone is still read.
TEST_F(Journal, EachJobOfAnIdHasItsOwnEndAndEntry) {
    const DWORD app = applicationCode("SR9");
    const PrintJobRecord a = record(4);
    PrintJobRecord b = record(4);
    storeText(b.job_file, "/tmp/job-4-b");
    taken(5);
    ASSERT_EQ(journal.add(a).value(), JobJournal::Added::Written);
    ASSERT_EQ(journal.add(b).value(), JobJournal::Added::Written) << "another job, not a repeat";
    ASSERT_TRUE(journal.keepEnd(a, {JobJournal::kEndCancelled, false, "a"}));
    ASSERT_TRUE(journal.keepEnd(b, {JobJournal::kEndPrinted, false, "b"}));
    EXPECT_EQ(journal.readEnd(app, 4, "/tmp/job-4", false)->reason, "a");
    EXPECT_EQ(journal.readEnd(app, 4, "/tmp/job-4-b", false)->kind, JobJournal::kEndPrinted);
    EXPECT_TRUE(journal.readEnd(app, 4, "", false)) << "any job of the id";
    ASSERT_TRUE(journal.readEnd(app, 4, "/tmp/job-4", true));
    EXPECT_FALSE(journal.readEnd(app, 4, "/tmp/job-4", false)) << "taken";
    EXPECT_EQ(journal.readEnd(app, 4, "/tmp/job-4-b", false)->reason, "b");

    const auto entries = journal.load();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(journal.holdsAt(entries[0].sequence, app, 5, "/tmp/job-5"));
    EXPECT_TRUE(journal.holdsAt(entries[0].sequence, app, 5, ""));
    EXPECT_FALSE(journal.holdsAt(entries[0].sequence, app, 5, "/tmp/job-5-b"));

    // kind, whether refused, and the reason, as an older server wrote them under the id alone
    char name[32];
    std::snprintf(name, sizeof name, "%08x-%08x.end", app, 9u);
    std::ofstream(folder.path() / "ends" / name, std::ios::binary)
        << std::string("\x0B\0\0\0\0\0\0\0", 8) << "older";
    EXPECT_EQ(journal.readEnd(app, 9, "/tmp/job-9", true)->reason, "older");
    EXPECT_FALSE(journal.readEnd(app, 9, "", false));
}

TEST_F(Journal, UnreadableFilesAreLeftOut) {
    taken(5);
    std::ofstream(folder.path() / "0000000000000009.job") << "short";
    std::ofstream(folder.path() / "notes.job") << std::string(1229, 'x');
    std::ofstream(folder.path() / ".0000000000000003.job.Ab12Cd") << std::string(1229, 'x');
    EXPECT_EQ(journalled(), (std::vector<DWORD>{5}));
    // The next job follows the highest sequence seen.
    taken(6);
    EXPECT_EQ(journal.load().back().sequence, 2u);
}

// A stop at the session's end is no death: the run it began does not count against the job.
TEST_F(Journal, AStoppedRunIsNotCounted) {
    taken(5);
    ASSERT_TRUE(journal.markRunning(record(5)));
    ASSERT_TRUE(journal.markRunning(record(5)));
    ASSERT_TRUE(journal.markStopped(record(5)));
    EXPECT_EQ(JobJournal(journal.folder()).load().at(0).runs, 1u);
    ASSERT_TRUE(journal.markStopped(record(5)));
    EXPECT_EQ(JobJournal(journal.folder()).load().at(0).runs, 0u);
    EXPECT_FALSE(fs::exists(folder.path() / "0000000000000001.run"));
}

// One server keeps a journal: whoever else tries is told which process holds it.
TEST_F(Journal, OneServerKeepsAJournalAtATime) {
    auto first = journal.lockForServer();
    ASSERT_TRUE(first);
    const auto second = JobJournal(folder.path()).lockForServer();
    ASSERT_FALSE(second);
    EXPECT_NE(second.error().find("(process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << second.error();
    EXPECT_NE(second.error().find(folder.path().string()), std::string::npos) << second.error();
    first->reset();
    EXPECT_TRUE(JobJournal(folder.path()).lockForServer());
    // The lock file is no job of the journal.
    EXPECT_TRUE(journalled().empty());
}

// The journal on a file system of its own that turns read-only (as one does on errors) or fills.
class JournalOnItsOwnDisk : public ::testing::Test {
protected:
    testing_support::ScopedRuntimeFolder folder;
    const fs::path at = folder.path() / "queue";
};

// A job whose end was told leaves the journal; when its entry cannot be removed, an ended mark
// beside the journal stands in for the removal for as long as the entry stays: readers leave the
// job out whatever runtime folder they have (emptied by a reboot, another one for a second
// session), and the next server that can removes the entry and its mark. When the journal's disk
// takes no mark either, the job stays in the journal, and the failure says that a later server
// may run it.
TEST_F(JournalOnItsOwnDisk, AnEntryThatCannotBeRemovedIsMarkedEndedAndNeverRunAgain) {
    struct Case {
        const char* name;
        fs::path mounted;  // what turns read-only
        bool marked;
    };
    // The user's lasting folders, apart from the runtime folder.
    const testing_support::TempDir home;
    const fs::path alone = home.path() / "queue";
    const fs::path whole_disk = home.path() / "disk";
    const Case cases[] = {{"the journal's folder alone", alone, true},
                          {"the journal's whole disk", whole_disk, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto disk = testing_support::ScopedMount::bind(c.mounted, &why);
        if (!disk) GTEST_SKIP() << why;
        const fs::path queue = c.marked ? alone : whole_disk / "queue";
        fs::create_directories(queue);
        JobJournal journal(queue);
        PrintJobRecord job{};
        job.setAppCode(applicationCode("SR9"));
        job.setJobId(7);
        storeText(job.job_file, "/tmp/job-7");
        ASSERT_EQ(journal.add(job).value(), JobJournal::Added::Written);
        ASSERT_TRUE(journal.markTaken(job));
        ASSERT_TRUE(disk->setReadOnly(true));

        const auto removed = journal.remove(job);
        ASSERT_FALSE(removed);
        EXPECT_NE(removed.error().find("0000000000000001.job cannot be removed"), std::string::npos)
            << removed.error();
        EXPECT_NE(removed.error().find("Read-only file system"), std::string::npos)
            << removed.error();
        EXPECT_EQ(removed.error().find("marks it ended") != std::string::npos, c.marked)
            << removed.error();
        EXPECT_EQ(removed.error().find("a later job server may run it") != std::string::npos,
                  !c.marked)
            << removed.error();
        EXPECT_TRUE(fs::exists(queue / "0000000000000001.job"));
        // What a next server would run, after a reboot emptied the runtime folder.
        for (const auto& item : fs::directory_iterator(folder.path())) fs::remove_all(item.path());
        EXPECT_EQ(JobJournal(queue).load().size(), c.marked ? 0u : 1u);
        EXPECT_EQ(JobJournal(queue).holds(job), !c.marked);
        if (!c.marked) continue;

        // Writable again: the next server's journal removes the entry and its mark.
        ASSERT_TRUE(disk->setReadOnly(false));
        JobJournal next(queue);
        PrintJobRecord other = job;
        other.setJobId(8);
        ASSERT_EQ(next.add(other).value(), JobJournal::Added::Written);
        EXPECT_FALSE(fs::exists(queue / "0000000000000001.job"));
        EXPECT_TRUE(fs::is_empty(home.path() / "queue-ended"));
        EXPECT_TRUE(next.markTaken(other));
        EXPECT_EQ(next.load().at(0).sequence, 2u);  // not the ended entry's number again
    }
}

// A mark outlives no entry: one whose entry went otherwise (removed by hand) is dropped by the
// next server, and never takes a later job that the same number and record come to.
TEST_F(Journal, AMarkGoesWithItsEntry) {
    const fs::path queue = folder.path() / "queue";
    const fs::path marks = folder.path() / "queue-ended";
    fs::create_directories(queue);
    fs::create_directories(marks);
    const PrintJobRecord stale = record(5);
    std::string bytes(reinterpret_cast<const char*>(&stale), sizeof stale);
    std::ofstream(marks / "0000000000000001.ended") << bytes + queue.string();
    JobJournal next(queue);
    ASSERT_EQ(next.add(stale).value(), JobJournal::Added::Written);
    ASSERT_TRUE(next.markTaken(stale));
    EXPECT_EQ(next.load().size(), 1u);
    EXPECT_TRUE(fs::is_empty(marks));
}

// A mark speaks of its journal's folder, however either was spelt: one written under any
// spelling of the folder (by a server given "DIR/./config", or "DIR/config", or a link to it)
// holds for a reader given any other, and the next server removes the entry and its mark. A
// mark of another journal's folder, or of a folder that is gone, holds for none.
TEST_F(Journal, AMarkHoldsWhateverTheFoldersSpelling) {
    const fs::path base = folder.path() / "spool";
    const fs::path queue = base / "queue";
    const fs::path other = folder.path() / "other" / "queue";
    const fs::path link = folder.path() / "link";
    fs::create_directories(queue);
    fs::create_directories(other);
    fs::create_directory_symlink(base, link);
    const std::string plain = queue.string();
    const std::string dotted = (folder.path() / "spool" / "." / "queue").string();
    const std::string slashed = plain + "/";
    const std::string doubled = folder.path().string() + "//spool//queue";
    const std::string linked = (link / "queue").string();
    const std::string parent = (base / "queue" / ".." / "queue").string();
    struct Case {
        std::string marked;  // the folder the mark holds
        std::string reader;  // the journal's folder as its reader is given it
        bool holds;
    };
    const Case cases[] = {
        {plain, plain, true},           {plain, dotted, true},
        {dotted, plain, true},          {plain, slashed, true},
        {slashed, plain, true},         {plain, doubled, true},
        {plain, linked, true},          {linked, plain, true},
        {plain, parent, true},          {dotted, linked, true},
        {other.string(), plain, false}, {(folder.path() / "gone" / "queue").string(), plain, false},
    };
    const PrintJobRecord job = record(5);
    for (const Case& c : cases) {
        SCOPED_TRACE("marked " + c.marked + ", read as " + c.reader);
        for (const auto& item : fs::directory_iterator(queue)) fs::remove_all(item.path());
        fs::remove_all(base / "queue-ended");
        fs::create_directories(base / "queue-ended");
        const std::string bytes(reinterpret_cast<const char*>(&job), sizeof job);
        std::ofstream(queue / "0000000000000001.job", std::ios::binary) << bytes;
        std::ofstream(base / "queue-ended" / "0000000000000001.ended", std::ios::binary)
            << bytes + c.marked;

        EXPECT_EQ(JobJournal(c.reader).load().size(), c.holds ? 0u : 1u);
        EXPECT_EQ(JobJournal(c.reader).holds(job), !c.holds);
        // The next server, given the reader's spelling, removes what the mark holds ended.
        JobJournal next(c.reader);
        ASSERT_EQ(next.add(record(6)).value(), JobJournal::Added::Written);
        EXPECT_EQ(fs::exists(queue / "0000000000000001.job"), !c.holds);
        EXPECT_EQ(fs::exists(base / "queue-ended" / "0000000000000001.ended"), !c.holds);
    }
}

// What the journal says when a write fails names the path and gives the system's reason.
TEST_F(JournalOnItsOwnDisk, AFailedWriteSaysWhyWithThePath) {
    struct Case {
        const char* name;
        std::function<std::optional<testing_support::ScopedMount>(std::string*)> disk;
        const char* reason;
    };
    const Case cases[] = {
        {"read-only",
         [&](std::string* why) {
             auto disk = testing_support::ScopedMount::bind(at, why);
             if (disk && !disk->setReadOnly(true)) disk.reset();
             return disk;
         },
         "Read-only file system"},
        {"full",
         [&](std::string* why) {
             auto disk = testing_support::ScopedMount::tmpfs(at, 4096, why);
             // Filled up, but for nothing.
             if (disk) std::ofstream(at / "filler") << std::string(64 * 1024, 'x');
             return disk;
         },
         "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        auto disk = c.disk(&why);
        if (!disk) GTEST_SKIP() << why;
        JobJournal journal(at);
        PrintJobRecord job{};
        job.setJobId(3);
        const auto added = journal.add(job);
        ASSERT_FALSE(added);
        EXPECT_NE(added.error().find(at.string()), std::string::npos) << added.error();
        EXPECT_NE(added.error().find(c.reason), std::string::npos) << added.error();
        const auto kept = journal.keepEnd(job, {JobJournal::kEndFailed, false, "why"});
        ASSERT_FALSE(kept);
        EXPECT_NE(kept.error().find((at / "ends").string()), std::string::npos) << kept.error();
        EXPECT_NE(kept.error().find(c.reason), std::string::npos) << kept.error();
    }
}

}  // namespace
