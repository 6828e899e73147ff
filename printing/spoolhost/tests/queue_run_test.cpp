// The queue run, the control codes and the close paths, with a scripted job engine.
#include "queue_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "listener_fixture.h"
#include "platform/registry/store_control.h"
#include "printing/job_file_state.h"

namespace {

using namespace printing;
using namespace spoolhost;
using spoolhost_test::command;

struct Engine : QueueRunHost {
    // QueueRunHost
    void sendJobStatus(DWORD id, DWORD value) override {
        statuses.push_back(id);
        if (run != nullptr) run->onJobStatus(id, value);
    }
    void postToMainWindow(UINT message, WPARAM, LPARAM) override { posted.push_back(message); }
    HWND mainWindow() const override { return nullptr; }
    bool switchLanguage(const std::string& code) override { return code.size() == 2; }
    void runJob(PrintJobRecord& record) override {
        ran.push_back(record.jobId());
        interrupted = false;
        const auto script = during.find(record.jobId());
        if (script != during.end()) script->second();
        // The engine ends every job with the finished report, cancelled or not, unless it told
        // the job's end itself, or the session's end stopped it: that one has not ended.
        if (finishes && !interrupted) reporter->ReportStatus(kKindFinished, 0);
        const auto ended = after.find(record.jobId());
        if (ended != after.end()) ended->second();
    }
    void cancelRunningJob() override { ++cancels; }
    void interruptRunningJob() override { interrupted = true; }
    void setPauseFlag(bool paused) override { pause_flags.push_back(paused); }
    std::string jobSettingsDocumentName() const override { return ""; }
    bool historyEnabled() const override { return true; }
    bool confirmCloseWhileRunning() override {
        ++questions;
        return answer_yes;
    }
    void destroyWindow() override { ++destroyed; }
    bool selfDestruct() const override { return self_destruct; }
    platform::Expected<bool, std::string> engineReady() override {
        if (engine_fault) return platform::Unexpected{*engine_fault};
        return true;
    }
    void reportJobError(const PrintJobRecord& job, const std::string& reason) override {
        job_errors.push_back(describeJob(job, false) + ": " + reason);
    }
    // WM_JOBSTATUS sent by the reporter reaches the window's handler.
    void sendToMainWindow(UINT, WPARAM id, LPARAM value) {
        sendJobStatus(static_cast<DWORD>(id), static_cast<DWORD>(value));
    }

    QueueRun* run = nullptr;
    StatusReporter* reporter = nullptr;
    std::vector<DWORD> statuses, ran;
    std::vector<UINT> posted;
    std::vector<bool> pause_flags;
    std::map<DWORD, std::function<void()>> during, after;  // scripts inside a job, after its end
    int cancels = 0, questions = 0, destroyed = 0;
    bool answer_yes = false, self_destruct = false, finishes = true, interrupted = false;
    std::optional<std::string> engine_fault;  // set: the printing services did not start
    std::vector<std::string> job_errors;
};

// The reporter's window: sent statuses reach the handler; posted ones are only noted.
struct ReporterWindow : ReporterHost {
    explicit ReporterWindow(Engine& e) : engine(e) {}
    void sendToMainWindow(UINT m, WPARAM w, LPARAM l) override { engine.sendToMainWindow(m, w, l); }
    void postToMainWindow(UINT, WPARAM w, LPARAM) override {
        engine.statuses.push_back(static_cast<DWORD>(w));
    }
    void showCodeWarning(DWORD) override {}
    Engine& engine;
};

const CompletedListTexts kTexts{
    "HKEY_CURRENT_USER\\Software\\Test", "Completed", "A", "C", "D", "S", "T", "N"};

class QueueRunTest : public spoolhost_test::ListenerTest {
protected:
    void SetUp() override {
        platform::registry::useMemoryStore();
        ListenerTest::SetUp();
        completed = std::make_unique<CPrintStatusComletedJobList>(kTexts);
        run = std::make_unique<QueueRun>(listener, reporter, engine, completed.get());
        engine.run = run.get();
        engine.reporter = &reporter;
    }
    void TearDown() override {
        ListenerTest::TearDown();
        platform::registry::resetStore();
    }
    std::string file(DWORD id) {
        const auto path = folder.path() / ("job-" + std::to_string(id));
        std::ofstream(path) << "job";
        return path.string();
    }
    void submit(DWORD id, const char* language = "EN") {
        auto c = command("PRINT", id);
        storeText(c.job_file, file(id));
        storeText(c.language, language);
        EXPECT_TRUE(spoolhost_test::handOver(c));
    }
    bool closed() const {
        return std::find(engine.posted.begin(), engine.posted.end(), WM_CLOSE) !=
               engine.posted.end();
    }

    Engine engine;
    ReporterWindow window{engine};
    StatusReporter reporter{listener, window};
    std::unique_ptr<CPrintStatusComletedJobList> completed;
    std::unique_ptr<QueueRun> run;
};

TEST_F(QueueRunTest, AQuitBehindTwoJobsLetsBothPrintThenCloses) {
    submit(1);
    submit(2);
    EXPECT_TRUE(spoolhost_test::handOver(command("QUIT")));
    run->runQueue();
    EXPECT_EQ(engine.ran, (std::vector<DWORD>{1, 2}));
    EXPECT_TRUE(closed());
    EXPECT_EQ(completed->entries().size(), 2u);
    EXPECT_EQ(run->finishedJobs(), (std::set<DWORD>{1, 2}));
    EXPECT_TRUE(listener.idle());
}

TEST_F(QueueRunTest, ARecordOfUnknownTypeFromAnotherProcessDoesNothing) {
    PrintJobRecord odd{};
    odd.setRecordType(7);
    odd.setJobId(3);
    storeText(odd.job_file, file(3));
    ASSERT_TRUE(listener.queuedJobs().Append(&odd));
    run->runQueue();
    EXPECT_TRUE(engine.ran.empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-3"));
    EXPECT_EQ(listener.queuedJobs().Count(), 0);
}

TEST_F(QueueRunTest, SelfDestructClosesWhenTheQueueEmptiesWithoutClients) {
    engine.self_destruct = true;
    EXPECT_TRUE(spoolhost_test::handOver(command("REGCLNT")));
    submit(1);
    run->runQueue();
    EXPECT_FALSE(closed());  // a client is registered
    EXPECT_TRUE(spoolhost_test::handOver(command("UREGCLNT")));
    run->runQueue();
    EXPECT_TRUE(closed());
}

// A job cancelled before its turn never prints; its file goes only when it is a job file (a
// regular file with a job file's header), since the path comes from whoever sent the command.
TEST_F(QueueRunTest, AJobCancelledBeforeItsTurnNeverPrints) {
    // The 16-byte header: the magic bytes, the first record's offset, the version, a spare word.
    const std::string header("\xFFSRK\x10\0\0\0\x01\x1C\x01\0\0\0\0\0", 16);
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool removed;
    };
    const Case cases[] = {
        {"a job file", [&](const auto& p) { std::ofstream(p, std::ios::binary) << header; }, true},
        {"a file that is no job", [](const auto& p) { std::ofstream(p) << "keep me"; }, false},
        {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }, false},
        {"a FIFO", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
    };
    DWORD id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ran.clear();
        submit(id);
        submit(id + 1);
        const auto path = folder.path() / ("job-" + std::to_string(id + 1));
        std::filesystem::remove(path);
        c.make(path);
        run->control(kControlCancel, id + 1);
        run->runQueue();
        EXPECT_EQ(engine.ran, (std::vector<DWORD>{id}));
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), !c.removed);
        EXPECT_EQ(engine.statuses.back(), kStatusCancelled);
        EXPECT_TRUE(run->cancelledJobs().empty());
        id += 2;
    }
}

TEST_F(QueueRunTest, ARunningJobCancelledByAnyPathEndsCancelledAndIsNotListed) {
    struct Case {
        const char* name;
        std::function<void(QueueRun&)> cancel;
    };
    const Case cases[] = {
        {"control code 0", [](QueueRun& r) { r.control(kControlCancel, 7); }},
        {"CNCLJOB",
         [](QueueRun& r) {
             EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 7)));
             r.cancelRunning(applicationCode("SR9"), 7);
         }},
        {"close confirmed", [](QueueRun& r) { r.closeConfirmation(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each: a close leaves its run closing.
        QueueRun fresh(listener, reporter, engine, completed.get());
        engine.run = &fresh;
        engine.answer_yes = true;
        engine.statuses.clear();
        const int cancels = engine.cancels;
        const std::size_t listed = completed->entries().size();
        engine.during[7] = [&] { c.cancel(fresh); };
        submit(7);
        fresh.runQueue();
        EXPECT_EQ(engine.cancels, cancels + 1);
        EXPECT_EQ(engine.statuses.back(), kStatusCancelled);  // record kind 11
        EXPECT_EQ(completed->entries().size(), listed);
        EXPECT_EQ(fresh.finishedJobs().count(7), 0u);
        EXPECT_TRUE(fresh.cancelledJobs().empty());
    }
    engine.run = run.get();
}

// A job driver that tells a cancelled job's end itself: the job is told cancelled once.
TEST_F(QueueRunTest, ARunningJobsCancelIsToldOnce) {
    engine.finishes = false;
    engine.during[7] = [&] {
        run->control(kControlCancel, 7);
        reporter.ReportStatus(kKindCancelled, 0);
    };
    submit(7);
    run->runQueue();
    EXPECT_EQ(std::count(engine.statuses.begin(), engine.statuses.end(), kStatusCancelled), 1);
    EXPECT_TRUE(run->cancelledJobs().empty());
}

TEST_F(QueueRunTest, AJobWhoseLanguageCannotBeLoadedEndsAsFailedAndKeepsItsFile) {
    submit(3, "X");
    run->runQueue();
    EXPECT_TRUE(engine.ran.empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-3"));
    EXPECT_NE(std::find(engine.statuses.begin(), engine.statuses.end(), kStatusOtherError),
              engine.statuses.end());
    EXPECT_TRUE(completed->entries().empty());
}

// A job the server cannot run safely (the printing services did not start whole, or the journal
// cannot count its run, so that a server dying on it could run it for ever) fails with a job
// error before it runs, says why in the log and keeps its file; the next job runs once the
// fault is gone. A job the journal cannot take at all is refused before it is queued.
TEST_F(QueueRunTest, AJobTheServerCannotRunSafelyFailsWithAJobErrorAndKeepsItsFile) {
    const auto journal_folder = folder.path() / "journal";
    std::filesystem::create_directories(journal_folder / "0000000000000001.run" / "in the way");
    JobJournal journal(journal_folder);
    listener.setJournal(&journal);
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* logged;
    };
    const Case cases[] = {
        // The first job's run count is the file in the way.
        {"the journal cannot count its run", [] {}, "was not run: the job journal could not be"},
        {"the printing services did not start whole",
         [&] { engine.engine_fault = "the printing services did not start whole"; },
         "was not run: the printing services did not start whole"},
    };
    DWORD id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ran.clear();
        engine.statuses.clear();
        engine.job_errors.clear();
        c.fault();
        submit(id);
        run->runQueue();
        EXPECT_TRUE(engine.ran.empty());
        EXPECT_NE(std::find(engine.statuses.begin(), engine.statuses.end(), kStatusJobError),
                  engine.statuses.end());
        ASSERT_EQ(engine.job_errors.size(), 1u);
        EXPECT_NE(engine.job_errors[0].find(c.logged), std::string::npos) << engine.job_errors[0];
        EXPECT_TRUE(std::filesystem::exists(folder.path() / ("job-" + std::to_string(id))));
        EXPECT_TRUE(journal.load().empty());
        engine.engine_fault.reset();
        submit(id + 1);
        run->runQueue();
        EXPECT_EQ(engine.ran, std::vector<DWORD>{id + 1});
        id += 2;
    }

    // The next job's entry cannot be written: the job is refused, not queued.
    std::filesystem::create_directories(journal_folder / "0000000000000005.job" / "in the way");
    engine.ran.clear();
    engine.job_errors.clear();
    submit(id);
    EXPECT_EQ(listener.queuedJobs().Count(), 0);
    run->runQueue();
    EXPECT_TRUE(engine.ran.empty());
    ASSERT_EQ(engine.job_errors.size(), 1u);
    EXPECT_NE(engine.job_errors[0].find("job " + std::to_string(id) + " ("), std::string::npos);
    EXPECT_NE(engine.job_errors[0].find("was refused: the job journal could not be written"),
              std::string::npos)
        << engine.job_errors[0];
    listener.setJournal(nullptr);
}

TEST_F(QueueRunTest, OnlyPausedJobsEndTheRunUntilOneIsResumed) {
    submit(1);
    EXPECT_TRUE(spoolhost_test::handOver(command("PAUSEJOB", 1)));
    run->runQueue();  // returns instead of spinning
    EXPECT_TRUE(engine.ran.empty());
    EXPECT_FALSE(run->running());
    EXPECT_FALSE(closed());
    EXPECT_TRUE(spoolhost_test::handOver(command("UNPASJOB", 1)));
    EXPECT_EQ(std::get<0>(host.takePosted().back()), WM_RUNJOBQUEUE);
    run->runQueue();
    EXPECT_EQ(engine.ran, (std::vector<DWORD>{1}));
}

TEST_F(QueueRunTest, ControlCodes) {
    run->control(kControlPause, 5);
    run->control(kControlPause, 6);
    run->control(kControlPause, 5);  // twice: paused and resumed
    EXPECT_EQ(run->pausedJobs(), (std::set<DWORD>{6}));
    EXPECT_EQ(engine.pause_flags, (std::vector<bool>{true, true, false}));
    submit(6);
    run->control(kControlCancel, 6);  // a cancel also lifts the pause
    EXPECT_TRUE(run->pausedJobs().empty());
    EXPECT_EQ(run->cancelledJobs(), (std::set<DWORD>{6}));
    run->control(kControlCancel, 0);   // ignored
    run->control(kControlCancel, 12);  // neither queued nor running: nothing to cancel
    EXPECT_EQ(run->cancelledJobs(), (std::set<DWORD>{6}));

    submit(8);
    run->runQueue();
    run->control(kControlPause, 8);  // finished: nothing
    EXPECT_TRUE(run->pausedJobs().empty());

    WNDCLASSA window_class{};
    window_class.lpfnWndProc = DefWindowProcA;
    window_class.lpszClassName = "ControlCodesListener";
    RegisterClassA(&window_class);
    const HWND made = CreateWindowExA(0, "ControlCodesListener", kListenerWindowTitle, WS_POPUP, 0,
                                      0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    const auto window = reinterpret_cast<LPARAM>(made);
    run->control(kControlAddListener, window);
    run->control(kControlAddListener, window);
    EXPECT_EQ(run->listenerWindows().size(), 1u);
    run->control(kControlRemoveListener, window);
    EXPECT_TRUE(run->listenerWindows().empty());
    // A window that does not exist is not kept, however often it is registered.
    for (LPARAM missing = 0x7F000000; missing < 0x7F000000 + 400; missing += 4)
        run->control(kControlAddListener, missing);
    EXPECT_TRUE(run->listenerWindows().empty());
    DestroyWindow(made);

    engine.statuses.clear();
    run->control(kControlReport, 0);
    EXPECT_EQ(engine.statuses, (std::vector<DWORD>{kStatusIdle}));
}

// A cancel that reaches the main thread once its job has ended (printed, here as it reported
// its end) came too late: the job stays printed and listed, no cancelled record follows, and
// the id is not kept, so that the next job of that id, from any application, prints.
TEST_F(QueueRunTest, ACancelAfterItsJobEndedChangesNothingLater) {
    engine.after[3] = [&] {
        run->control(kControlCancel, 3);
        run->cancelRunning(applicationCode("SR9"), 3);
    };
    submit(3);
    run->runQueue();
    EXPECT_EQ(engine.cancels, 0);
    EXPECT_EQ(std::count(engine.statuses.begin(), engine.statuses.end(), kStatusCancelled), 0);
    EXPECT_EQ(run->finishedJobs().count(3), 1u);
    EXPECT_EQ(completed->entries().size(), 1u);
    EXPECT_TRUE(run->cancelledJobs().empty());

    engine.after.clear();
    run->control(kControlCancel, 3);  // after its end
    EXPECT_TRUE(run->cancelledJobs().empty());
    auto other = command("PRINT", 3, applicationCode("KV9"));
    storeText(other.job_file, file(30));
    storeText(other.language, "EN");
    EXPECT_TRUE(spoolhost_test::handOver(other));
    run->runQueue();
    EXPECT_EQ(engine.ran, (std::vector<DWORD>{3, 3}));
}

// A queued job cancelled twice, by a status window (by id) and by its application (CNCLJOB,
// which takes it out of the queue), never runs; its cancel goes with it, and the next job of that
// id, from its application or another, prints: also when the next job comes before the main
// thread has told the first one's end.
TEST_F(QueueRunTest, AQueuedJobCancelledTwiceSparesTheNextJobOfItsId) {
    for (const DWORD next_app : {applicationCode("SR9"), applicationCode("KV9")}) {
        for (const bool told_first : {true, false}) {
            SCOPED_TRACE(std::to_string(next_app) + (told_first ? " told first" : " told later"));
            engine.ran.clear();
            submit(5);
            run->control(kControlCancel, 5);
            EXPECT_EQ(run->cancelledJobs().count(5), 1u);
            EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 5)));
            if (told_first) {
                run->runQueue();  // reports the job's end, as the listener's post asks
                EXPECT_TRUE(run->cancelledJobs().empty());
            }

            auto next = command("PRINT", 5, next_app);
            storeText(next.job_file, file(50));
            storeText(next.language, "EN");
            EXPECT_TRUE(spoolhost_test::handOver(next));
            run->runQueue();
            EXPECT_EQ(engine.ran, std::vector<DWORD>{5});
            // Not dropped as cancelled, which deletes its file.
            EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-50"));
            EXPECT_TRUE(run->cancelledJobs().empty());
        }
    }
}

// A running job's cancel is its own: another application's queued job of the same id, cancelled
// by its application (and so told cancelled and gone), takes nothing of it. The running job ends
// cancelled, whether the job driver reports it finished or tells nothing (a job cancelled in
// its preamble), and whether its application or a status window (by id) cancelled it.
TEST_F(QueueRunTest, ARunningJobsCancelOutlivesAnotherJobOfItsIdCancelledByItsApplication) {
    struct Case {
        const char* name;
        std::function<void(QueueRun&)> cancel;
        bool driver_reports;
    };
    const Case cases[] = {
        {"CNCLJOB, reported finished",
         [](QueueRun& r) {
             EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 9)));
             r.cancelRunning(applicationCode("SR9"), 9);
         },
         true},
        {"CNCLJOB, in its preamble",
         [](QueueRun& r) {
             EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 9)));
             r.cancelRunning(applicationCode("SR9"), 9);
         },
         false},
        {"status window, reported finished", [](QueueRun& r) { r.control(kControlCancel, 9); },
         true},
        {"status window, in its preamble", [](QueueRun& r) { r.control(kControlCancel, 9); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine.finishes = c.driver_reports;
        engine.statuses.clear();
        engine.ran.clear();
        const int cancels = engine.cancels;
        const std::size_t listed = completed->entries().size();
        engine.during[9] = [&] {
            auto other = command("PRINT", 9, applicationCode("KV9"));
            storeText(other.job_file, file(90));
            storeText(other.language, "EN");
            EXPECT_TRUE(spoolhost_test::handOver(other));
            c.cancel(*run);
            EXPECT_TRUE(spoolhost_test::handOver(command("CNCLJOB", 9, applicationCode("KV9"))));
            run->runQueue();  // nested, as the listener's post asks: tells the queued job's end
        };
        submit(9);
        run->runQueue();
        EXPECT_EQ(engine.ran, std::vector<DWORD>{9});
        EXPECT_EQ(engine.cancels, cancels + 1);
        EXPECT_EQ(std::count(engine.statuses.begin(), engine.statuses.end(), kStatusCancelled), 1);
        EXPECT_EQ(std::count(engine.statuses.begin(), engine.statuses.end(), kStatusOtherError), 0);
        EXPECT_EQ(completed->entries().size(), listed);
        EXPECT_EQ(run->finishedJobs().count(9), 0u);
        EXPECT_TRUE(run->cancelledJobs().empty());
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-90")) << "its file stays";
    }
    engine.finishes = true;
}

// What each listener window of this thread heard: the window, the record's job and kind.
std::vector<std::tuple<HWND, DWORD, DWORD>> g_heard;

LRESULT recordingListener(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcA(window, message, wparam, lparam);
    StatusUpdateRecord record{};
    std::memcpy(&record, reinterpret_cast<const COPYDATASTRUCT*>(lparam)->lpData, sizeof record);
    g_heard.emplace_back(window, record.job_id, record.kind);
    return 1;
}

// A listener that registers after the running job's end was told, while the job has not left
// the journal (a cancel that follows the job, say), is told that end; one that registers after
// the job has left is not.
TEST_F(QueueRunTest, AListenerThatComesAfterTheRunningJobsEndIsToldIt) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = recordingListener;
    window_class.lpszClassName = "RecordingListener";
    RegisterClassA(&window_class);
    const auto make = [] {
        return CreateWindowExA(0, "RecordingListener", kListenerWindowTitle, WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr, nullptr);
    };
    const HWND during = make();
    const HWND after = make();
    g_heard.clear();
    engine.after[1] = [&] { run->control(kControlAddListener, reinterpret_cast<LPARAM>(during)); };
    submit(1);
    run->runQueue();
    run->control(kControlAddListener, reinterpret_cast<LPARAM>(after));
    const auto heard = [](HWND window) {
        std::vector<DWORD> kinds;
        for (const auto& [to, job, kind] : g_heard)
            if (to == window && job == 1) kinds.push_back(kind);
        return kinds;
    };
    const std::vector<DWORD> told = heard(during);
    EXPECT_NE(std::find(told.begin(), told.end(), JobJournal::kEndPrinted), told.end());
    EXPECT_EQ(heard(after), std::vector<DWORD>{});
    DestroyWindow(during);
    DestroyWindow(after);
}

// Listeners that have gone (destroyed, or no longer titled as listeners) are forgotten at the
// first record that finds them gone; the others stay.
TEST_F(QueueRunTest, AListenerThatHasGoneIsForgottenAtTheNextRecord) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = recordingListener;
    window_class.lpszClassName = "GoneListener";
    RegisterClassA(&window_class);
    const auto make = [] {
        return CreateWindowExA(0, "GoneListener", kListenerWindowTitle, WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr, nullptr);
    };
    const HWND staying = make();
    const HWND destroyed = make();
    const HWND renamed = make();
    for (const HWND window : {staying, destroyed, renamed})
        run->control(kControlAddListener, reinterpret_cast<LPARAM>(window));
    ASSERT_EQ(run->listenerWindows().size(), 3u);
    DestroyWindow(destroyed);
    SetWindowTextA(renamed, "Something else");
    submit(1);
    run->runQueue();
    // The destroyed one is looked for as another process's window: its end comes as the
    // courier finds it (WM_LISTENERSFAILED).
    for (int tries = 0; tries < 500 && run->listenerWindows().size() > 1; ++tries) {
        Sleep(10);
        run->dropFailedListeners();
    }
    EXPECT_EQ(run->listenerWindows(), (std::set<HWND>{staying}));
    DestroyWindow(staying);
    DestroyWindow(renamed);
}

// The session's end is not its user's cancel: the running job stops and, with the queued
// jobs, stays in the journal for the next server (its run not counted as one a server died
// in); nothing is reported cancelled, no file goes, and the server closes.
TEST_F(QueueRunTest, TheSessionsEndLeavesTheRunningAndTheQueuedJobsForTheNextServer) {
    JobJournal journal(folder.path() / "journal");
    std::filesystem::create_directories(journal.folder());
    listener.setJournal(&journal);
    engine.during[1] = [&] { run->onEndSession(true); };
    for (DWORD id : {1, 2, 3}) submit(id);
    run->runQueue();
    EXPECT_EQ(engine.ran, std::vector<DWORD>{1});
    EXPECT_TRUE(engine.interrupted);
    EXPECT_EQ(std::count(engine.statuses.begin(), engine.statuses.end(), kStatusCancelled), 0);
    EXPECT_TRUE(closed());
    EXPECT_EQ(listener.queuedJobs().Count(), 0);
    std::vector<std::pair<DWORD, DWORD>> kept;  // id and runs
    for (const auto& entry : JobJournal(journal.folder()).load())
        kept.emplace_back(entry.record.jobId(), entry.runs);
    EXPECT_EQ(kept, (std::vector<std::pair<DWORD, DWORD>>{{1, 0}, {2, 0}, {3, 0}}));
    for (DWORD id : {1, 2, 3})
        EXPECT_TRUE(std::filesystem::exists(folder.path() / ("job-" + std::to_string(id))));
    EXPECT_FALSE(JobJournal(journal.folder()).readEnd(applicationCode("SR9"), 1, "", false));
    listener.setJournal(nullptr);
}

// A listener window that takes nothing within the time-out (its process stopped) holds up no
// later record: it is dropped at once, and registered again when it asks for a report as it
// wakes.
std::atomic<int> g_records_taken{0};

LRESULT countingListener(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) ++g_records_taken;
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST_F(QueueRunTest, AListenerThatTakesNothingInTimeIsDroppedUntilItAsksAgain) {
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = countingListener;
    window_class.lpszClassName = "CountingListener";
    RegisterClassA(&window_class);
    std::atomic<HWND> made{nullptr};
    std::atomic<bool> asleep{true}, quit{false};
    std::thread listener_thread([&] {
        made = CreateWindowExA(0, "CountingListener", kListenerWindowTitle, WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, nullptr, nullptr);
        MSG message{};
        while (!quit) {
            // Asleep, it takes no message.
            while (!asleep && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&message);
            Sleep(5);
        }
        DestroyWindow(made);
    });
    while (made == nullptr) Sleep(10);
    const auto window = reinterpret_cast<LPARAM>(made.load());
    run->control(kControlAddListener, window);
    submit(1);
    run->runQueue();  // its first record is not taken in time; the rest never wait for it
    EXPECT_TRUE(run->listenerWindows().empty());
    EXPECT_EQ(engine.ran, std::vector<DWORD>{1});

    asleep = false;
    run->control(kControlReport, window);  // it woke, and asks
    EXPECT_EQ(run->listenerWindows(), (std::set<HWND>{made.load()}));
    const int before = g_records_taken;
    submit(2);
    run->runQueue();
    EXPECT_GT(g_records_taken.load(), before);
    quit = true;
    listener_thread.join();
}

TEST_F(QueueRunTest, ClosingWhileIdleDoesNotAsk) {
    QueueRun idle(listener, reporter, engine, nullptr);
    idle.onClose();
    EXPECT_EQ(engine.questions, 0);
    EXPECT_EQ(engine.destroyed, 1);
}

TEST_F(QueueRunTest, ClosingAsksWhileAJobRuns) {
    engine.answer_yes = false;
    engine.during[4] = [&] { run->onClose(); };
    submit(4);
    submit(5);
    run->runQueue();
    EXPECT_EQ(engine.questions, 1);
    EXPECT_EQ(engine.ran, (std::vector<DWORD>{4, 5}));  // No keeps everything running
    EXPECT_FALSE(run->closePending());

    engine.answer_yes = true;
    engine.during[6] = [&] { run->onClose(); };
    submit(6);
    submit(9);
    run->runQueue();
    EXPECT_EQ(engine.ran.back(), 6u);  // the queued job 9 is discarded
    EXPECT_TRUE(run->closePending());
    EXPECT_TRUE(closed());
    EXPECT_EQ(listener.queuedJobs().Count(), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "job-9"));
}

}  // namespace
