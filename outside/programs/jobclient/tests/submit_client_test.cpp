// Applications submitting to the job server's listener, across processes.
#include "jobclient/submit_client.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>

#include "jobclient/job_file_writer.h"
#include "listener_fixture.h"
#include "platform/kernel/process.h"
#include "printing/job_journal.h"
#include "printing/names.h"
#include "testing/runtime_folder.h"
#include "testing/temp_dir.h"

namespace {

using spoolhost_test::RecordingHost;
using testing_support::Child;
using testing_support::Signal;
using namespace spoolhost;
using namespace printing;

std::vector<PrintJobRecord> queued(CPrintJobSubmissionListener& listener) {
    std::vector<PrintJobRecord> records;
    PrintJobRecord record{};
    while (listener.queuedJobs().Take(&record)) records.push_back(record);
    return records;
}

// Waits until the listener has queued `count` records.
bool waitQueued(CPrintJobSubmissionListener& listener, LONG count) {
    for (int i = 0; i < 500 && listener.queuedJobs().Count() < count; ++i) Sleep(10);
    return listener.queuedJobs().Count() == count;
}

TEST(SubmitClient, ApplicationsSubmittingAtOnceNeverOverwriteEachOther) {
    testing_support::ScopedRuntimeFolder folder;
    // The applications are forked before the listener's thread exists: a child forked from a
    // process with other threads may inherit a lock one of them held, and hang on it.
    std::vector<std::unique_ptr<Child>> apps;
    for (DWORD app = 1; app <= 4; ++app) {
        apps.push_back(std::make_unique<Child>([app] {
            jobclient::SubmitClient client;
            if (!client.open()) return 1;
            for (DWORD job = 0; job < 5; ++job) {
                jobclient::PrintRequest request;
                request.job_id = app * 100 + job;
                request.job_file = "/tmp/job-" + std::to_string(request.job_id);
                if (!client.submit(jobclient::makePrintCommand(request), 10000)) return 2;
            }
            return client.waitTaken(10000) == jobclient::SubmitClient::Taken::Yes ? 0 : 3;
        }));
    }
    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    ASSERT_EQ(listener.Start(), 1);
    for (auto& app : apps) EXPECT_EQ(app->join(), 0);
    ASSERT_TRUE(waitQueued(listener, 20));  // ten slots and the overflow list
    std::multiset<DWORD> ids;
    for (const auto& record : queued(listener)) {
        ids.insert(record.jobId());
        EXPECT_EQ(loadText(record.job_file), "/tmp/job-" + std::to_string(record.jobId()));
    }
    std::multiset<DWORD> want;
    for (DWORD app = 1; app <= 4; ++app)
        for (DWORD job = 0; job < 5; ++job) want.insert(app * 100 + job);
    EXPECT_EQ(ids, want);
    listener.Stop();
}

// Many applications at once before a server that takes a command only every 60 ms: most wait
// longer than their time-out for the slot, but the server takes one command after another
// meanwhile, so each has its turn, and none gives up.
TEST(SubmitClient, EachOfManyApplicationsHasItsTurnWhileTheServerTakesOthers) {
    constexpr DWORD kApps = 24;
    constexpr DWORD kTimeoutMs = 500;
    testing_support::ScopedRuntimeFolder folder;
    Signal go;
    std::vector<std::unique_ptr<Child>> apps;
    for (DWORD app = 1; app <= kApps; ++app) {
        apps.push_back(std::make_unique<Child>([app, &go] {
            jobclient::SubmitClient client;
            if (!client.open() || !go.wait(30000)) return 1;
            jobclient::PrintRequest request;
            request.job_id = app;
            request.job_file = "/tmp/job-" + std::to_string(app);
            if (!client.submit(jobclient::makePrintCommand(request), kTimeoutMs)) return 2;
            return client.waitTaken(10000) == jobclient::SubmitClient::Taken::Yes ? 0 : 3;
        }));
    }
    // The server's side of the slot, slow: a command taken, its flag cleared, then a pause.
    JobQueueArea area;
    ASSERT_TRUE(area.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0, TRUE));
    for (DWORD app = 1; app <= kApps; ++app) go.notify();
    std::set<DWORD> taken;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (taken.size() < kApps && std::chrono::steady_clock::now() < end) {
        Sleep(60);
        auto held = area.lock(1000);
        if (!held || held->pendingFlag() == 0) continue;
        SubmitJobCommand command{};
        std::memcpy(&command, held->record(0), sizeof command);
        taken.insert(command.jobId());
        held->setPendingFlag(0);
        std::memset(held->record(0), 0, kSubmitCommandSize);
    }
    for (auto& app : apps) EXPECT_EQ(app->join(), 0);
    EXPECT_EQ(taken.size(), kApps);
}

TEST(SubmitClient, ACommandWrittenBeforeTheServerStartsIsTakenByIt) {
    testing_support::ScopedRuntimeFolder folder;
    Signal written;
    Child app([&] {
        jobclient::SubmitClient client;
        if (!client.open()) return 1;
        if (!client.submit(jobclient::makeCommand("QUIT", applicationCode("GW9")), 1000)) return 2;
        written.notify();
        // The area stays open meanwhile.
        return client.waitTaken(10000) == jobclient::SubmitClient::Taken::Yes ? 0 : 3;
    });
    ASSERT_TRUE(written.wait());
    {
        // What any other program sees: the pending flag at byte 20, the command at byte 32.
        HANDLE area = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kSubmitAreaName);
        ASSERT_NE(area, nullptr);
        const auto* view = static_cast<const BYTE*>(MapViewOfFile(area, FILE_MAP_READ, 0, 0, 0));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(loadLe32(view + 20), 1u);
        EXPECT_EQ(std::memcmp(view + kSubmitCommandOffset, "QUIT\0", 5), 0);
        EXPECT_EQ(loadLe32(view + kSubmitCommandOffset + 10), applicationCode("GW9"));
        UnmapViewOfFile(view);
        CloseHandle(area);
    }
    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    ASSERT_EQ(listener.Start(), 1);
    EXPECT_EQ(app.join(), 0);
    ASSERT_TRUE(waitQueued(listener, 1));
    const auto records = queued(listener);
    EXPECT_EQ(records[0].recordType(), kRecordQuit);
    EXPECT_EQ(records[0].appCode(), applicationCode("GW9"));
    listener.Stop();
}

// A server that does not take a command in time (stopped, say) must not act on it when it goes
// on: the submitter has reported the command as not taken and may send it again.
TEST(SubmitClient, ACommandNotTakenInTimeIsWithdrawn) {
    testing_support::ScopedRuntimeFolder folder;
    jobclient::SubmitClient client;
    ASSERT_TRUE(client.open());
    jobclient::PrintRequest request;
    request.job_id = 77;
    request.job_file = "/tmp/job-77";
    ASSERT_TRUE(client.submit(jobclient::makePrintCommand(request), 1000));
    EXPECT_EQ(client.waitTaken(100), jobclient::SubmitClient::Taken::Withdrawn);

    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    ASSERT_EQ(listener.Start(), 1);
    // The slot is free again: a second application's command goes in and is the only one taken.
    jobclient::SubmitClient second;
    ASSERT_TRUE(second.open());
    ASSERT_TRUE(second.submit(jobclient::makeCommand("QUIT", applicationCode("GW9")), 1000));
    EXPECT_EQ(second.waitTaken(10000), jobclient::SubmitClient::Taken::Yes);
    ASSERT_TRUE(waitQueued(listener, 1));
    Sleep(100);
    const auto records = queued(listener);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].recordType(), kRecordQuit);
    listener.Stop();
}

// The listener writes a print job's journal entry (to a disk that may be slow) without holding
// the submit area: its sender can still give up meanwhile and take the command back, and the
// job is then neither queued nor left in the journal. Here the listener is held up where it
// makes the job's record (it asks for the default document name) until the sender has given up.
TEST(SubmitClient, ACommandTakenBackWhileTheServerJournalsItIsNeverQueued) {
    testing_support::ScopedRuntimeFolder folder;
    JobJournal journal(folder.path() / "journal");
    std::filesystem::create_directories(journal.folder());
    struct SlowHost : RecordingHost {
        std::u16string defaultDocumentName() override {
            preparing.set_value();
            go_on.get_future().wait();
            return u"Untitled";
        }
        std::promise<void> preparing, go_on;
    } host;
    auto preparing = host.preparing.get_future();
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);

    jobclient::SubmitClient client;
    ASSERT_TRUE(client.open());
    jobclient::PrintRequest request;  // no document name: the listener asks its host for one
    request.job_id = 31;
    request.job_file = (folder.path() / "job-31").string();
    ASSERT_TRUE(client.submit(jobclient::makePrintCommand(request), 1000));
    ASSERT_EQ(preparing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(client.waitTaken(100), jobclient::SubmitClient::Taken::Withdrawn);
    host.go_on.set_value();

    // The next command is taken only after the listener has dealt with the first.
    ASSERT_TRUE(client.submit(jobclient::makeCommand("CONNECT", applicationCode("SR9")), 10000));
    EXPECT_EQ(client.waitTaken(10000), jobclient::SubmitClient::Taken::Yes);
    EXPECT_EQ(listener.queuedJobs().Count(), 0);
    EXPECT_TRUE(journal.load().empty());
    listener.Stop();
}

// A process stopped while it holds the submit area's mutex: a client waits for it only within
// its time-out, and tells a command it could not take back from one it took back.
TEST(SubmitClient, AStoppedProcessHoldingTheAreaHoldsAClientOnlyForItsTimeOut) {
    testing_support::ScopedRuntimeFolder folder;
    jobclient::SubmitClient client;
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.submit(jobclient::makeCommand("QUIT", applicationCode("SR9")), 1000));
    Signal holding;
    Child holder(spoolhost_test::holdSubmitAreaStopped(holding));
    ASSERT_TRUE(holding.wait(30000));
    // The command stays in the slot, where a server may still take it.
    EXPECT_EQ(client.waitTaken(100), jobclient::SubmitClient::Taken::Unknown);
    EXPECT_FALSE(client.submit(jobclient::makeCommand("QUIT", applicationCode("SR9")), 100));
    jobclient::SubmitClient late;
    EXPECT_FALSE(late.open(100));
    holder.kill();
}

TEST(SubmitClient, IdleSelfDestructWaitsForTheQueueToEmpty) {
    testing_support::ScopedRuntimeFolder folder;
    RecordingHost host;
    host.self_destruct = true;
    CPrintJobSubmissionListener listener(host);
    listener.setIdleTimeout(50);
    ASSERT_EQ(listener.Start(), 1);
    auto closes = [&] {
        const auto posted = host.takePosted();
        return std::count_if(posted.begin(), posted.end(),
                             [](const auto& p) { return std::get<0>(p) == WM_CLOSE; });
    };
    // After each change, three idle checks: the second one surely saw it, and is done by the
    // third.
    ASSERT_TRUE(spoolhost_test::handOver(spoolhost_test::command("PRINT", 5)));
    ASSERT_TRUE(host.waitIdleChecks(3));
    EXPECT_EQ(closes(), 0);   // a job is still queued
    listener.setIdle(false);  // the queue run starts, as the server's does, before it takes the job
    ASSERT_EQ(listener.TakeNextJob(), 1);
    ASSERT_TRUE(host.waitIdleChecks(3));
    EXPECT_EQ(closes(), 0);
    listener.EndJob();
    listener.setIdle(true);
    EXPECT_TRUE(host.waitPosted(WM_CLOSE));
    listener.Stop();
}

int run(const std::vector<std::string>& arguments) {
    auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments, {});
    if (!pid) return -1;
    int status = 0;
    ::waitpid(*pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A window with the server's title, so that jobtool finds a server and starts none of its own:
// the listener of the test takes the commands.
struct ServerWindow {
    ServerWindow() {
        WNDCLASSA window_class{};
        window_class.lpfnWndProc = DefWindowProcA;
        window_class.lpszClassName = "JobtoolTestServer";
        RegisterClassA(&window_class);
        window = CreateWindowExA(0, "JobtoolTestServer", kMainWindowTitle, WS_POPUP, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    }
    ~ServerWindow() { DestroyWindow(window); }
    HWND window;
};

TEST(Jobtool, WritesAndSubmitsAJob) {
    testing_support::ScopedRuntimeFolder folder;
    // jobtool answers once the server's journal holds the job.
    testing_support::TempDir config;
    const testing_support::ScopedEnv config_dir("FLARION_CONFIG_DIR", config.path().string());
    const auto journal_folder = printing::JobJournal::defaultFolder();
    ASSERT_TRUE(journal_folder) << journal_folder.error();
    printing::JobJournal journal(*journal_folder);
    RecordingHost host;
    CPrintJobSubmissionListener listener(host);
    listener.setJournal(&journal);
    ASSERT_EQ(listener.Start(), 1);
    const ServerWindow server;
    ASSERT_NE(server.window, nullptr);
    const std::string job = (folder.path() / "letter.job").string();
    ASSERT_EQ(run({"write", job, "--doc", "Letter", "--copies", "2"}), 0);
    ASSERT_EQ(run({"submit", job, "--doc", "Br\xc3\xa9ve", "--copies", "0", "--lang", "DE"}), 0);
    // The server's journal holds no job 77: jobtool says so rather than send the command.
    ASSERT_EQ(run({"pause", "77"}), 1);
    ASSERT_TRUE(waitQueued(listener, 1));
    const auto records = queued(listener);
    EXPECT_EQ(loadText(records[0].job_file), job);
    EXPECT_EQ(loadText16(records[0].document_name), u"Br\u00e9ve");
    EXPECT_EQ(loadText(records[0].language), "DE");
    EXPECT_EQ(records[0].copyCount(), 1u);
    EXPECT_NE(records[0].jobId(), 0u);

    const std::pair<std::vector<std::string>, int> usage[] = {
        {{}, 2},
        {{"cancel"}, 2},
        {{"cancel", "x"}, 2},
        {{"cancel", "0"}, 2},
        {{"submit", job, "--lang", "ENG"}, 2},
        {{"frobnicate"}, 2},
        {{"write"}, 2},
    };
    for (const auto& [arguments, code] : usage) EXPECT_EQ(run(arguments), code);
    listener.Stop();
}

}  // namespace
