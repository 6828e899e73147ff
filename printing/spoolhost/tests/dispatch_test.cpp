// The listener's commands: what each does to the queue, the clients and the main window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

#include "listener_fixture.h"
#include "printing/names.h"

namespace {

using namespace printing;
using namespace spoolhost;
using spoolhost_test::command;
using spoolhost_test::ListenerTest;

using Posted = std::vector<std::tuple<UINT, WPARAM, LPARAM>>;

TEST_F(ListenerTest, PrintFillsAJobRecordWithinEachFieldsWidth) {
    auto c = command("PRINT", 41, applicationCode("KV9"));
    std::memset(c.client_name, 'c', sizeof c.client_name);  // unterminated
    std::memset(c.job_file, 'f', sizeof c.job_file);
    std::memset(c.client_text1, 'x', sizeof c.client_text1);
    storeText(c.client_text2, "second");
    storeText(c.language, "FRA");
    storeText16(c.document_name, u"Brief \u00e9t\u00e9");
    c.setFlagBits(0x1);
    c.setClientValue(1, 7);
    c.setClientValue(3, 9);
    EXPECT_TRUE(spoolhost_test::handOver(c));
    EXPECT_EQ(host.takePosted(), (Posted{{WM_RUNJOBQUEUE, 0, 0}}));

    PrintJobRecord r{};
    ASSERT_EQ(listener.queuedJobs().Take(&r), 1);
    EXPECT_EQ(r.appCode(), applicationCode("KV9"));
    EXPECT_EQ(loadText(r.client_name), std::string(19, 'c'));
    EXPECT_EQ(loadText(r.job_file), std::string(259, 'f'));
    EXPECT_EQ(loadText(r.client_text1), std::string(159, 'x'));
    EXPECT_EQ(loadText(r.client_text2), "second");
    EXPECT_EQ(loadText(r.language), "FR");
    EXPECT_EQ(loadText16(r.document_name), u"Brief \u00e9t\u00e9");
    EXPECT_EQ(r.jobId(), 41u);
    EXPECT_EQ(r.jobFlags(), 1u);
    EXPECT_EQ(r.clientValue(1), 7u);
    EXPECT_EQ(r.clientValue(2), 0u);
    EXPECT_EQ(r.clientValue(3), 9u);
    EXPECT_EQ(r.copyCount(), 1u);  // 0 in the command
    EXPECT_EQ(r.recordType(), kRecordPrint);
    EXPECT_EQ(r.statusId(), 0u);
    EXPECT_GE(r.submitTime().wYear, 2020);
}

TEST_F(ListenerTest, PrintWithoutADocumentNameTakesTheDefaultText) {
    struct Case {
        const char* name;
        std::u16string host_text;
        std::u16string want;
    };
    const Case cases[] = {
        {"text of the language library", u"Dokument", u"Dokument"},
        {"no text", u"", u"Veltrane Office Document"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.default_name = c.host_text;
        print(1);
        PrintJobRecord r{};
        ASSERT_EQ(listener.queuedJobs().Take(&r), 1);
        EXPECT_EQ(loadText16(r.document_name), c.want);
    }
}

TEST_F(ListenerTest, CommandsAreComparedExactlyAndTheRestDoNothing) {
    for (const char* name : {"print", "PRINT ", "PRINTX", "", "CONNECT", "QUITQUITQU"}) {
        SCOPED_TRACE(name);
        auto c = command("", 5);
        std::memcpy(c.name, name, std::min<std::size_t>(std::strlen(name), sizeof c.name));
        EXPECT_TRUE(spoolhost_test::handOver(c));
        EXPECT_EQ(listener.queuedJobs().Count(), 0);
        EXPECT_TRUE(host.takePosted().empty());
    }
    // A name that fills the whole field is read within it.
    auto c = command("", 5);
    std::memcpy(c.name, "UREGCLNTXX", 10);
    EXPECT_TRUE(spoolhost_test::handOver(c));
    EXPECT_EQ(listener.queuedJobs().Count(), 0);
}

TEST_F(ListenerTest, QuitAndUnregisterQueueControlRecords) {
    EXPECT_TRUE(spoolhost_test::handOver(command("QUIT", 0, applicationCode("GW9"))));
    EXPECT_TRUE(spoolhost_test::handOver(command("UREGCLNT", 0, applicationCode("TB9"))));
    PrintJobRecord r{};
    ASSERT_EQ(listener.queuedJobs().Take(&r), 1);
    EXPECT_EQ(r.recordType(), kRecordQuit);
    EXPECT_EQ(r.appCode(), applicationCode("GW9"));
    ASSERT_EQ(listener.queuedJobs().Take(&r), 1);
    EXPECT_EQ(r.recordType(), kRecordUnregister);
    EXPECT_EQ(host.takePosted().size(), 2u);
}

TEST_F(ListenerTest, ClientsRegisterCountAndFilter) {
    const DWORD sr9 = applicationCode("SR9");
    const DWORD kv9 = applicationCode("KV9");
    auto filter = [&](DWORD app, DWORD bits) {
        auto c = command("STATFLTR", 0, app);
        c.setFlagBits(bits);
        EXPECT_TRUE(spoolhost_test::handOver(c));
        return listener.filterBits();
    };
    EXPECT_EQ(filter(sr9, 0x20000), 0x20000u);  // no client: the bits are taken as they are
    EXPECT_EQ(filter(sr9, 0x1), 0x1u);

    auto reg = command("REGCLNT", 0, sr9);
    storeText(reg.client_name, "a client name longer than nineteen");
    EXPECT_TRUE(spoolhost_test::handOver(reg));
    EXPECT_TRUE(spoolhost_test::handOver(reg));
    ASSERT_EQ(listener.clientCount(), 1u);
    EXPECT_EQ(listener.clients()[0].registrations, 2u);
    EXPECT_EQ(std::string(listener.clients()[0].client_name), "a client name longe");

    EXPECT_EQ(filter(kv9, 0x40000), 0x40001u);    // unregistered: ORed in
    EXPECT_EQ(filter(sr9, 0x200000), 0x200000u);  // registered: replaced, then the OR of clients
    EXPECT_TRUE(spoolhost_test::handOver(command("REGCLNT", 0, kv9)));
    EXPECT_EQ(filter(kv9, 0x1), 0x200001u);

    listener.UnregisterClient(sr9);
    EXPECT_EQ(listener.clientCount(), 2u);  // registered twice, still there
    listener.UnregisterClient(sr9);
    listener.UnregisterClient(applicationCode("AB9"));
    EXPECT_EQ(listener.clientCount(), 1u);
}

TEST_F(ListenerTest, PauseSkipsAQueuedJobAndResumeReleasesIt) {
    print(1);
    print(2);
    print(1);
    host.takePosted();
    EXPECT_TRUE(spoolhost_test::handOver(command("PAUSEJOB", 1)));
    EXPECT_EQ(host.takePosted(), (Posted{{WM_JOBSTATUS, kStatusPaused, 0}}));
    ASSERT_EQ(listener.TakeNextJob(), 1);
    EXPECT_EQ(listener.currentRecord().jobId(), 2u);
    EXPECT_EQ(listener.currentJobId(), 2u);
    listener.EndJob();
    // Only the first record with the id was paused.
    ASSERT_EQ(listener.TakeNextJob(), 1);
    EXPECT_EQ(listener.currentRecord().statusId(), 0u);
    listener.EndJob();
    EXPECT_EQ(listener.TakeNextJob(), 0);
    EXPECT_EQ(listener.queuedJobs().Count(), 1);

    EXPECT_TRUE(spoolhost_test::handOver(command("UNPASJOB", 1)));
    // A run that saw only paused jobs has ended; the resume starts another.
    EXPECT_EQ(host.takePosted(), (Posted{{WM_RUNJOBQUEUE, 0, 0}}));
    ASSERT_EQ(listener.TakeNextJob(), 1);
    EXPECT_EQ(listener.currentRecord().jobId(), 1u);
}

TEST_F(ListenerTest, CancelRemovesQueuedJobsOrCancelsTheRunningOne) {
    print(1);
    print(2);
    print(3);
    print(2);
    ASSERT_EQ(listener.TakeNextJob(), 1);  // job 1 runs
    host.takePosted();

    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 2)));
    EXPECT_EQ(queuedIds(), (std::vector<DWORD>{3}));
    EXPECT_EQ(host.takePosted(), (Posted{{WM_RUNJOBQUEUE, 0, 0}}));
    EXPECT_TRUE(host.takeCancelled().empty());

    const std::pair<DWORD, DWORD> running{applicationCode("SR9"), 1};
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 1)));
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 0)));
    EXPECT_EQ(host.takeCancelled(), (std::vector<std::pair<DWORD, DWORD>>{running, running}));
    EXPECT_EQ(queuedIds(), (std::vector<DWORD>{3}));

    // Once the job has ended, a cancel finds nothing: it came too late.
    listener.EndJob();
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 1)));
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 0)));
    EXPECT_TRUE(host.takeCancelled().empty());
}

// A cancel is decided under the lock of the take: here the test holds the queued-jobs area
// while the cancel of a queued job comes in, and takes the job meanwhile, as the main thread
// does. The cancel must find the job running (and ask for it to be cancelled), not look for it
// among the queued jobs after it left them.
TEST_F(ListenerTest, ACancelFindsItsJobQueuedOrRunningNeverNeither) {
    print(7);
    host.takePosted();
    std::optional<JobQueueArea::Lock> held = listener.queuedJobs().lock();
    ASSERT_TRUE(held);
    std::thread canceller([] { EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 7))); });
    // The listener has taken the command and waits for the area once it keeps the submit area
    // held, which the canceller holds only for a moment.
    JobQueueArea submit;
    ASSERT_TRUE(
        submit.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0, TRUE, 10000));
    bool waits = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!waits && std::chrono::steady_clock::now() < give_up) {
        waits = !submit.lock(100);
        std::this_thread::yield();
    }
    EXPECT_TRUE(waits);
    ASSERT_EQ(listener.TakeNextJob(), 1);
    held.reset();
    canceller.join();
    EXPECT_EQ(host.takeCancelled(),
              (std::vector<std::pair<DWORD, DWORD>>{{applicationCode("SR9"), 7}}));
    EXPECT_TRUE(queuedIds().empty());
}

// Two applications (or two submitters) may choose the same id: a cancel takes only the job of
// its own application, and of its job file when it names one.
TEST_F(ListenerTest, ACancelTakesOnlyTheJobOfItsApplicationAndFile) {
    const DWORD other_app = applicationCode("KV9");
    auto job = [&](DWORD app, const char* file) {
        auto c = command("PRINT", 5, app);
        storeText(c.job_file, file);
        EXPECT_TRUE(spoolhost_test::handOver(c));
    };
    job(applicationCode("SR9"), "/tmp/a");
    job(other_app, "/tmp/b");
    job(applicationCode("SR9"), "/tmp/c");
    job(applicationCode("SR9"), "/tmp/d");
    auto files = [&] {
        std::vector<std::string> found;
        listener.queuedJobs().Walk(
            [](BYTE* record, void* first, void*) {
                static_cast<std::vector<std::string>*>(first)->push_back(
                    loadText(reinterpret_cast<PrintJobRecord*>(record)->job_file));
                return 0;
            },
            &found, nullptr);
        return found;
    };
    auto cancel = command("CNCLJOB", 5);
    storeText(cancel.job_file, "/tmp/c");
    EXPECT_TRUE(spoolhost_test::handOver(cancel));
    EXPECT_EQ(files(), (std::vector<std::string>{"/tmp/a", "/tmp/b", "/tmp/d"}));
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 5, other_app)));
    EXPECT_EQ(files(), (std::vector<std::string>{"/tmp/a", "/tmp/d"}));
    // Without a file, every job of the application with that id.
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 5)));
    EXPECT_TRUE(files().empty());

    // The running job is the application's own: another application's id does not touch it.
    job(applicationCode("SR9"), "/tmp/e");
    ASSERT_EQ(listener.TakeNextJob(), 1);
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 5, other_app)));
    EXPECT_TRUE(host.takeCancelled().empty());
    EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 5)));
    EXPECT_EQ(host.takeCancelled(),
              (std::vector<std::pair<DWORD, DWORD>>{{applicationCode("SR9"), 5}}));
}

TEST_F(ListenerTest, PublishesItsProgramPathAndVersion) {
    auto held = listener.popInfo().lock();
    ASSERT_TRUE(held);
    const BYTE* extra = listener.popInfo().ExtraArea();
    const std::string path(reinterpret_cast<const char*>(extra));
    EXPECT_EQ(path, std::filesystem::read_symlink("/proc/self/exe").string().substr(0, 255));
    EXPECT_STREQ(reinterpret_cast<const char*>(extra + 256), "14.0.0.0");
}

TEST_F(ListenerTest, BeginAndEndJobKeepTheCurrentJobArea) {
    print(9);
    ASSERT_EQ(listener.TakeNextJob(), 1);
    ASSERT_TRUE(listener.BeginJob());
    auto held = listener.currentJob().lock();
    ASSERT_TRUE(held);
    const auto* mirrored = reinterpret_cast<const PrintJobRecord*>(held->record(0));
    EXPECT_EQ(held->slotCount(), 1u);
    EXPECT_EQ(mirrored->jobId(), 9u);
    EXPECT_EQ(mirrored->statusId(), kStatusStarted);
    EXPECT_EQ(mirrored->detailId(), kDetailStarted);
    EXPECT_EQ(mirrored->page(), 1u);
    EXPECT_EQ(loadLe16(mirrored->page16), 1u);
    held.reset();

    listener.EndJob();  // no client asked for mirroring: the area keeps the started state
    EXPECT_EQ(host.pumps, 1);
    EXPECT_EQ(listener.currentRecord().jobId(), 0u);
    auto again = listener.currentJob().lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(reinterpret_cast<const PrintJobRecord*>(again->record(0))->statusId(),
              kStatusStarted);
}

}  // namespace
