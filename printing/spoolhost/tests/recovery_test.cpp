// Accepted jobs survive a server that dies: the listener with its journal, through intake,
// ends and recovery.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "listener_fixture.h"
#include "printing/job_journal.h"

namespace {

using namespace printing;
using namespace spoolhost;
using spoolhost_test::command;
using spoolhost_test::RecordingHost;

class Journal : public ::testing::Test {
protected:
    std::string jobFile(DWORD id) {
        const auto path = folder.path() / ("job-" + std::to_string(id));
        std::ofstream(path) << "job";
        return path.string();
    }
    SubmitJobCommand print(DWORD id) {
        auto c = command("PRINT", id);
        storeText(c.job_file, jobFile(id));
        return c;
    }
    std::vector<DWORD> journalled() {
        std::vector<DWORD> ids;
        for (const auto& entry : journal.load()) ids.push_back(entry.record.jobId());
        return ids;
    }
    static std::vector<DWORD> drain(CPrintJobSubmissionListener& listener) {
        std::vector<DWORD> ids;
        while (listener.TakeNextJob()) {
            ids.push_back(listener.currentJobId());
            listener.EndJob();
        }
        return ids;
    }

    testing_support::ScopedRuntimeFolder folder;
    JobJournal journal{folder.path()};
};

TEST_F(Journal, KeepsEachAcceptedJobUntilItEndsAndQueuesNoJobTwice) {
    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);
    for (DWORD id : {1, 2, 3, 4}) EXPECT_TRUE(spoolhost_test::handOver(print(id)));
    EXPECT_TRUE(spoolhost_test::handOver(print(2)));  // the same job again
    EXPECT_EQ(listener.queuedJobs().Count(), 4);
    EXPECT_EQ(journalled(), (std::vector<DWORD>{1, 2, 3, 4}));

    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 3)));
    EXPECT_EQ(journalled(), (std::vector<DWORD>{1, 2, 4}));
    ASSERT_TRUE(listener.TakeNextJob());
    ASSERT_TRUE(listener.BeginJob());
    EXPECT_EQ(journal.load()[0].runs, 1u);
    listener.EndJob();
    EXPECT_EQ(journalled(), (std::vector<DWORD>{2, 4}));
    listener.DiscardQueuedJobs();
    EXPECT_TRUE(journalled().empty());
    listener.Stop();
}

// Pumping the window's messages takes time (status records go to every listener): a kill then
// must not print again a job that has ended, so the job leaves the journal before the pump.
TEST_F(Journal, AnEndedJobLeavesTheJournalBeforeMessagesArePumped) {
    struct PumpWatch : RecordingHost {
        std::function<void()> on_pump;
        void pumpMessages() override {
            if (on_pump) on_pump();
        }
    } host;
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);
    for (DWORD id : {1, 2, 3}) EXPECT_TRUE(spoolhost_test::handOver(print(id)));
    std::vector<std::vector<DWORD>> seen;
    host.on_pump = [&] { seen.push_back(journalled()); };

    ASSERT_TRUE(listener.TakeNextJob());
    ASSERT_TRUE(listener.BeginJob());
    listener.EndJob();
    EXPECT_EQ(seen, (std::vector<std::vector<DWORD>>{{2, 3}}));

    listener.Stop();
}

// The submit area is shared with every application of the user: a cancel does not write the
// journal while the server holds it (a slow disk would hold up every application). The
// cancelled job leaves the journal once the area is let go, its end kept for its waiter.
TEST_F(Journal, ACancelLeavesTheJournalOnlyOnceTheSubmitAreaIsLetGo) {
    struct Watch : RecordingHost {
        std::function<void()> on_run;
        void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) override {
            RecordingHost::postToMainWindow(message, wparam, lparam);
            if (message == WM_RUNJOBQUEUE && on_run) on_run();
        }
    } host;
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);
    EXPECT_TRUE(spoolhost_test::handOver(print(1)));
    ASSERT_EQ(journalled(), std::vector<DWORD>{1});

    // What the listener thread sees as it reports the cancel.
    bool area_held = false;
    std::vector<DWORD> seen;
    host.on_run = [&] {
        std::thread([&] {
            JobQueueArea other;
            area_held = !other.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0,
                                    TRUE, 0) ||
                        !other.lock(0);
        }).join();
        seen = journalled();
    };
    JobQueueArea submit;
    ASSERT_TRUE(submit.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0, TRUE));
    {
        auto held = submit.lock(5000);
        ASSERT_TRUE(held);
        const SubmitJobCommand cancel = command("CNCLJOB", 1);
        std::memcpy(held->record(0), &cancel, sizeof cancel);
        held->setPendingFlag(1);
    }
    platform::kernel::UniqueKernelHandle event(
        CreateEventA(nullptr, FALSE, FALSE, kSubmitEventName));
    ASSERT_TRUE(SetEvent(event.get()));
    const auto taken = [&] {
        auto held = submit.lock(5000);
        return held && held->pendingFlag() == 0;
    };
    for (int i = 0; i < 500 && !(taken() && journalled().empty()); ++i) Sleep(10);

    EXPECT_TRUE(area_held) << "the cancel was not reported under the submit area's mutex";
    EXPECT_EQ(seen, std::vector<DWORD>{1}) << "the journal was written under the mutex";
    EXPECT_TRUE(journalled().empty());
    const auto end = journal.readEnd(applicationCode("SR9"), 1, "", true);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, JobJournal::kEndCancelled);
    listener.Stop();
}

TEST_F(Journal, AJobWhoseOutputWasBeingPutInPlaceIsNeverRunAgain) {
    // The server dies after the engine said the document was about to land: it may have.
    testing_support::Child server([&] {
        RecordingHost host;
        CPrintJobSubmissionListener listener(host);
        listener.setJournal(&journal);
        if (!listener.Start()) return 1;
        for (DWORD id : {1, 2})
            if (!spoolhost_test::handOver(print(id))) return 9;
        if (!listener.TakeNextJob()) return 2;
        if (!listener.BeginJob() || !listener.MarkCurrentJobDelivering()) return 3;
        ::_exit(0);
    });
    ASSERT_EQ(server.join(), 0);

    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);
    const auto failed = listener.RecoverJournal();
    ASSERT_EQ(failed.size(), 1u);  // reported failed, not printed again
    EXPECT_EQ(failed[0].record.jobId(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-1"));  // kept
    EXPECT_EQ(drain(listener), std::vector<DWORD>{2});
    listener.Stop();
    EXPECT_TRUE(journalled().empty());
    // Nothing of the journal is left to mark a later job of the same number.
    std::vector<std::string> left;
    for (const auto& item : std::filesystem::directory_iterator(folder.path()))
        if (item.path().filename().string().starts_with("000"))
            left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(Journal, AServerThatDiesLosesNoJobAndFailsAJobItDiesOnTwice) {
    // A server accepts thirteen jobs (three wait in its overflow list), starts the first and
    // dies, taking the queued area with it.
    testing_support::Child server([&] {
        RecordingHost host;
        CPrintJobSubmissionListener listener(host);
        listener.setJournal(&journal);
        if (!listener.Start()) return 1;
        for (DWORD id = 1; id <= 13; ++id)
            if (!spoolhost_test::handOver(print(id))) return 9;
        if (!listener.TakeNextJob()) return 2;
        if (!listener.BeginJob()) return 3;
        ::_exit(0);
    });
    ASSERT_EQ(server.join(), 0);
    std::filesystem::remove(folder.path() / "job-7");  // its file went away meanwhile

    {
        RecordingHost host;
        CPrintJobSubmissionListener listener(host);
        listener.setJournal(&journal);
        ASSERT_EQ(listener.Start(), 1);
        EXPECT_EQ(listener.queuedJobs().Count(), 0);  // the dead server's area is gone
        // The job whose file is gone cannot print: it fails, its end kept, rather than vanish.
        const auto gone = listener.RecoverJournal();
        ASSERT_EQ(gone.size(), 1u);
        EXPECT_EQ(gone[0].record.jobId(), 7u);
        EXPECT_FALSE(gone[0].at_intake);
        // The job named as every line names a job whose file was not read: its id and its file.
        EXPECT_EQ(gone[0].reason.rfind("job 7 (" + (folder.path() / "job-7").string() +
                                           ") is not printed: its file cannot be read",
                                       0),
                  0u)
            << gone[0].reason;
        const auto end = journal.readEnd(applicationCode("SR9"), 7, "", true);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->kind, JobJournal::kEndFailed);
        EXPECT_EQ(end->reason, gone[0].reason);
        EXPECT_EQ(std::get<0>(host.takePosted().back()), WM_RUNJOBQUEUE);
        EXPECT_TRUE(listener.RecoverJournal().empty());  // queued once only
        EXPECT_EQ(listener.queuedJobs().Count(), 12);
        // The interrupted job runs again first, and the server dies on it once more.
        ASSERT_TRUE(listener.TakeNextJob());
        EXPECT_EQ(listener.currentJobId(), 1u);
        ASSERT_TRUE(listener.BeginJob());
        listener.Stop();
    }

    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);
    const auto failed = listener.RecoverJournal();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].record.jobId(), 1u);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-1"));  // kept
    EXPECT_EQ(drain(listener), (std::vector<DWORD>{2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}));
    EXPECT_TRUE(journalled().empty());
    listener.Stop();
}

TEST_F(Journal, AJobWhoseStateCannotBeWrittenIsNeverTakenAsKept) {
    struct Case {
        const char* name;
        const char* blocked;  // the journal file of the first job that cannot be written
        std::function<std::string(CPrintJobSubmissionListener&)> step;  // the failure's text
    };
    const auto failure = [](const platform::Expected<bool, std::string>& result) {
        return result ? std::string() : result.error();
    };
    const Case cases[] = {
        {"its entry", ".job",
         [&](CPrintJobSubmissionListener& listener) {
             EXPECT_TRUE(spoolhost_test::handOver(print(1)));
             EXPECT_EQ(listener.queuedJobs().Count(), 0);
             const auto refused = listener.TakeRefusedJobs();
             EXPECT_EQ(refused.size(), 1u);
             return refused.empty() ? std::string() : refused[0].reason;
         }},
        {"its run", ".run",
         [&](CPrintJobSubmissionListener& listener) {
             EXPECT_TRUE(spoolhost_test::handOver(print(1)));
             EXPECT_TRUE(listener.TakeNextJob());
             return failure(listener.BeginJob());
         }},
        {"its delivery", ".out",
         [&](CPrintJobSubmissionListener& listener) {
             EXPECT_TRUE(spoolhost_test::handOver(print(1)));
             EXPECT_TRUE(listener.TakeNextJob());
             EXPECT_TRUE(listener.BeginJob());
             return failure(listener.MarkCurrentJobDelivering());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto here = folder.path() / c.name;
        const auto blocked = here / (std::string("0000000000000001") + c.blocked);
        std::filesystem::create_directories(blocked);
        std::ofstream(blocked / "in the way");
        JobJournal blocked_journal(here);
        RecordingHost host;
        CPrintJobSubmissionListener listener(host);
        listener.setJournal(&blocked_journal);
        ASSERT_EQ(listener.Start(), 1);
        const std::string text = c.step(listener);
        EXPECT_NE(text.find("the job journal could not be written: "), std::string::npos) << text;
        EXPECT_NE(text.find(blocked.string()), std::string::npos) << text;
        EXPECT_NE(text.find("job 1 ("), std::string::npos) << text;
        listener.Stop();
    }
}

}  // namespace
