// The job server at the edges of a user's session, end to end: the real spoolhost and jobtool
// programs as an ordinary user meets them. A program the user stops (^Z) holds nobody up; the
// session's end (SIGTERM, SIGHUP) keeps the queue for the next server; a journal disk that fills
// or turns read-only is told at once and in the system's words; a job whose file went away fails
// and says so; a cancel is done or says it came too late; every job's end is told once, and then
// cleared.
#include <random>

#include "intake_fixture.h"
#include "testing/scoped_mount.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SessionEndToEnd : public spoolhost_e2e::IntakeEndToEnd {
protected:
    SessionEndToEnd() {
        // The raster printer, and one whose every page starts 1.5 seconds late, so that a job
        // is running while the test does what it does.
        std::ofstream(m_env.path() / "printers.json") << R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "resolutions": [[100, 100]], "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": ")" + m_env.out().string() +
                                                             R"("}},
    {"name": "Slow", "driver": "Test Raster", "port": "spool:slow", "max_copies": 1,
     "resolutions": [[100, 100]], "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": ")" + m_env.out().string() +
                                                             R"("},
     "faults": {"start_page_delay_ms": 1500}}
  ]
})";
    }
    ~SessionEndToEnd() override {
        for (const int pid : serversHere()) ::kill(pid, SIGKILL);
        for (const int pid : m_stopped) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
        }
    }

    // A two-page shapes job for the slow printer: three seconds at least.
    fs::path slowJob(const std::string& name) {
        const fs::path path = m_env.path() / (name + ".job");
        EXPECT_EQ(
            run({"write", path.string(), "--printer", "Slow", "--doc", name, "--sample", "shapes"}),
            0);
        return path;
    }
    // The ends kept in the journal that nobody has taken.
    std::vector<std::string> endsLeft() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& item : fs::directory_iterator(journal() / "ends", error))
            names.push_back(item.path().filename().string());
        return names;
    }
    fs::path runtimeLog() const { return m_env.path() / "run" / "spoolhost.log"; }
    // The journal's folder on a file system of its own, its folders on the way private as the
    // server wants them.
    std::optional<testing_support::ScopedMount> journalDisk(std::optional<std::uint64_t> tmpfs,
                                                            std::string* why) const {
        const fs::path spool = journal().parent_path();
        fs::create_directories(spool);
        fs::permissions(spool, fs::perms::owner_all, fs::perm_options::replace);
        auto disk = tmpfs ? testing_support::ScopedMount::tmpfs(journal(), *tmpfs, why)
                          : testing_support::ScopedMount::bind(journal(), why);
        if (disk) fs::permissions(journal(), fs::perms::owner_all, fs::perm_options::replace);
        return disk;
    }
    bool settled() {
        return until(120s, [&] { return serversHere().empty() && journalled() == 0; });
    }

    // A server of the test's own, logging where jobtool reads the log (as one that jobtool
    // started does), so that what jobtool quotes of it can be checked.
    void startLoggingServer() {
        const auto pid =
            platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"}, {runtimeLog(), false});
        ASSERT_TRUE(pid);
        m_server = *pid;
        ASSERT_TRUE(until(60s, [] {
            return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr;
        })) << text(runtimeLog());
    }

    std::vector<int> m_stopped;  // waiters the test stopped, continued when it ends
};

// A waiter stopped with ^Z once its id is printed holds up neither the jobs submitted after it
// nor the server: each is found, taken, printed and answered as if it did not exist. Continued,
// it learns its own job's end (which it missed while stopped) and answers 0; the end it heard is
// not left behind.
TEST_F(SessionEndToEnd, AStoppedWaiterHoldsUpNobody) {
    const fs::path slow = slowJob("stopped");
    const fs::path one = job("one", "shapes");
    const fs::path two = job("two", "shapes");
    const fs::path answer = m_env.path() / "answer-stopped";
    const Waiter waiting = startWaiter(slow, answer);
    ASSERT_NE(waiting.job, 0u) << text(answer) << text(runtimeLog());
    ASSERT_EQ(::kill(waiting.pid, SIGSTOP), 0);
    m_stopped.push_back(waiting.pid);

    // Each would take minutes if every look for the server's window, and every status record,
    // waited for the stopped waiter.
    for (const fs::path& file : {one, two}) {
        SCOPED_TRACE(file.filename().string());
        const fs::path said = m_env.path() / ("answer-" + file.stem().string());
        EXPECT_EQ(run({"submit", file.string(), "--wait"}, 45000, said), 0)
            << text(said) << "\nthe server's log:\n"
            << text(runtimeLog());
    }
    EXPECT_EQ(documents("one"), 1u);
    EXPECT_EQ(documents("two"), 1u);

    ASSERT_EQ(::kill(waiting.pid, SIGCONT), 0);
    const auto status = platform::waitForProgram(waiting.pid, 60000);
    ASSERT_TRUE(status) << "the continued waiter never ended";
    m_stopped.clear();
    EXPECT_EQ(*status, 0) << text(answer) << "\nthe server's log:\n" << text(runtimeLog());
    EXPECT_EQ(documents("stopped"), 1u);
    EXPECT_TRUE(settled()) << text(runtimeLog());
    EXPECT_EQ(endsLeft(), std::vector<std::string>{});
}

// The session's end (SIGTERM or SIGHUP, as a logout sends) is not its user's cancel: the running
// job stops, and it and the queued jobs, each acknowledged to its submitter, stay in the journal
// for the next server, each named in the log; no file goes. The next server prints each once.
TEST_F(SessionEndToEnd, TheSessionsEndKeepsTheQueueForTheNextServer) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        const std::string tag = signal == SIGTERM ? "term" : "hup";
        SCOPED_TRACE(tag);
        startServer();
        std::vector<fs::path> files;
        std::vector<DWORD> ids;
        // The first job stops at its first spooler call while the others are submitted.
        SpoolerHold hold;
        ASSERT_TRUE(hold.held);
        for (int i = 0; i < 4; ++i) {
            files.push_back(slowJob(tag + std::to_string(i)));
            ids.push_back(submit(files.back()));
            ASSERT_NE(ids.back(), 0u) << logText();
        }
        ASSERT_TRUE(until(30s, [&] { return running(ids[0]); })) << logText();
        ASSERT_EQ(::kill(m_server, signal), 0);
        hold.release();
        const auto ended = platform::waitForProgram(m_server, 30000);
        ASSERT_TRUE(ended) << "the server did not end at the session's end";
        m_server = 0;

        std::vector<std::pair<DWORD, DWORD>> kept;  // id and runs counted against it
        for (const auto& entry : printing::JobJournal(journal()).load())
            kept.emplace_back(entry.record.jobId(), entry.runs);
        EXPECT_EQ(kept, (std::vector<std::pair<DWORD, DWORD>>{
                            {ids[0], 0}, {ids[1], 0}, {ids[2], 0}, {ids[3], 0}}));
        const std::string log = logText();
        for (std::size_t i = 0; i < files.size(); ++i) {
            EXPECT_TRUE(fs::exists(files[i])) << files[i];
            EXPECT_TRUE(namesJob(log, ids[i], files[i],
                                 " stays in the job journal for the next job server"))
                << log;
            EXPECT_EQ(documents(files[i].stem().string()), 0u);
        }

        const fs::path flush = job("flush-" + tag, "shapes");
        EXPECT_EQ(run({"submit", flush.string(), "--wait"}), 0) << text(runtimeLog());
        ASSERT_TRUE(settled()) << text(runtimeLog());
        for (const fs::path& file : files)
            EXPECT_EQ(documents(file.stem().string()), 1u) << file << "\n" << text(runtimeLog());
    }
}

// A journal on a disk that is full: a job submitted is refused at once, whether its submitter
// waits for it or not, told by a status record (the disk cannot keep its end), with the system's
// reason and the path; the server logs the refusal once, and jobtool does not offer it again.
TEST_F(SessionEndToEnd, AFullJournalDiskIsToldAtOnce) {
    std::string why;
    auto disk = journalDisk(64 * 1024, &why);
    if (!disk) GTEST_SKIP() << why;
    startLoggingServer();
    // Filled up, for nothing else.
    std::ofstream(journal() / "filler") << std::string(256 * 1024, 'x');
    int submits = 0;
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "--wait" : "without --wait");
        const fs::path file = job(wait ? "full-waited" : "full", "shapes");
        const fs::path said = m_env.path() / ("answer-" + file.stem().string());
        std::vector<std::string> arguments{"submit", file.string()};
        if (wait) arguments.push_back("--wait");
        EXPECT_EQ(run(arguments, 60000, said), 1) << text(said) << "\n" << text(runtimeLog());
        ++submits;
        EXPECT_NE(text(said).find("refused it before starting it"), std::string::npos)
            << text(said);
        EXPECT_NE(text(said).find("No space left on device"), std::string::npos) << text(said);
        EXPECT_NE(text(said).find(journal().string()), std::string::npos) << text(said);
        EXPECT_TRUE(fs::exists(file));
    }
    // Told once each, not once for every time jobtool offered the job again.
    std::size_t refusals = 0;
    const std::string log = text(runtimeLog());
    for (std::size_t at = log.find(" was refused: "); at != std::string::npos;
         at = log.find(" was refused: ", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, static_cast<std::size_t>(submits)) << log;
}

// The journal's folder turns read-only while a job prints (as a file system does on errors):
// the job fails, told with the system's reason, its file kept. Once the folder can be written
// again, the next server does not print it: a job whose end was told is never run again.
TEST_F(SessionEndToEnd, AJobToldFailedIsNeverPrintedLater) {
    std::string why;
    auto disk = journalDisk(std::nullopt, &why);
    if (!disk) GTEST_SKIP() << why;
    const fs::path slow = slowJob("readonly");
    startLoggingServer();
    const fs::path answer = m_env.path() / "answer-readonly";
    const Waiter waiting = startWaiter(slow, answer);
    ASSERT_NE(waiting.job, 0u) << text(answer) << text(runtimeLog());
    // Refused while a file in it is open for writing, for a moment now and then.
    ASSERT_TRUE(until(10s, [&] { return disk->setReadOnly(true); }));
    const auto status = platform::waitForProgram(waiting.pid, 60000);
    ASSERT_TRUE(status) << "the waiter never ended";
    EXPECT_EQ(*status, 1) << text(answer) << "\n" << text(runtimeLog());
    EXPECT_NE(text(answer).find("Read-only file system"), std::string::npos) << text(answer);
    EXPECT_TRUE(fs::exists(slow));
    EXPECT_NE(text(runtimeLog()).find("marks it ended, so that it is not run again"),
              std::string::npos)
        << text(runtimeLog());
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;

    ASSERT_TRUE(disk->setReadOnly(false));
    const fs::path flush = job("flush", "shapes");
    EXPECT_EQ(run({"submit", flush.string(), "--wait"}), 0) << text(runtimeLog());
    EXPECT_TRUE(settled()) << text(runtimeLog());
    EXPECT_EQ(documents("readonly"), 0u) << text(runtimeLog());
    EXPECT_TRUE(fs::exists(slow));
}

// A job whose file is gone when the next server recovers it (deleted, or moved away for a
// moment as the server restarts) fails, its end kept and told: its waiter answers 1 and names the
// file, and the log says which job and which file, rather than the job vanishing.
TEST_F(SessionEndToEnd, AJobWhoseFileIsGoneAtRecoveryFailsAndSaysSo) {
    const fs::path slow = slowJob("first");
    const fs::path gone = job("gone", "shapes");
    const fs::path moved = job("moved", "shapes");
    startServer();
    const Waiter first = startWaiter(slow, m_env.path() / "answer-first");
    ASSERT_NE(first.job, 0u) << logText();
    const fs::path answer = m_env.path() / "answer-gone";
    const auto waiter =
        platform::spawnProgram(JOBTOOL_PATH, {"submit", gone.string(), "--wait"}, {answer, false});
    ASSERT_TRUE(waiter);
    DWORD gone_id = 0;
    ASSERT_TRUE(until(30s, [&] { return (std::ifstream(answer) >> gone_id) && gone_id != 0; }));
    const DWORD moved_id = submit(moved);
    ASSERT_NE(moved_id, 0u);

    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    fs::remove(gone);
    const fs::path away = m_env.path() / "moved.away";
    fs::rename(moved, away);
    // The waiters start the next server; the moved file comes back only once it has.
    ASSERT_TRUE(until(30s, [&] { return !serversHere().empty(); }));
    std::this_thread::sleep_for(2s);
    fs::rename(away, moved);

    const auto status = platform::waitForProgram(*waiter, 60000);
    ASSERT_TRUE(status) << "the waiter never ended";
    EXPECT_EQ(*status, 1) << text(answer);
    EXPECT_NE(text(answer).find(gone.string()), std::string::npos) << text(answer);
    const auto first_status = platform::waitForProgram(first.pid, 60000);
    ASSERT_TRUE(first_status) << "the first job's waiter never ended";
    EXPECT_EQ(*first_status, 0);
    EXPECT_TRUE(settled()) << text(runtimeLog());
    const std::string log = text(runtimeLog());
    for (const auto& [id, file] : {std::pair{gone_id, gone}, std::pair{moved_id, moved}}) {
        EXPECT_TRUE(namesJob(log, id, file, " is not printed: its file cannot be read")) << log;
        EXPECT_EQ(documents(file.stem().string()), 0u);
    }
    EXPECT_EQ(documents("first"), 1u);
}

// Every waited job's end is read by its waiter and gone from the journal's ends once heard.
TEST_F(SessionEndToEnd, EveryWaitedJobsEndIsGoneOnceHeard) {
    for (int i = 0; i < 5; ++i) {
        const fs::path file = job("heard" + std::to_string(i), "shapes");
        EXPECT_EQ(run({"submit", file.string(), "--wait"}), 0) << text(runtimeLog());
        EXPECT_EQ(endsLeft(), std::vector<std::string>{}) << "after job " << i;
    }
}

// A cancel is decided where the job is taken, and jobtool says what came of it: 0 when the job
// does not print, 1 (and why) when it had printed by then. Rounds cancel the second of two jobs
// on the slow printer at moments around its turn.
TEST_F(SessionEndToEnd, ACancelIsDoneOrSaysItCameTooLate) {
    const unsigned seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (FLARION_TEST_SEED replays it)");
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 4500);
    startServer({true, std::nullopt});
    for (int round = 0; round < 6; ++round) {
        const std::string name = "cancelled" + std::to_string(round);
        SCOPED_TRACE(name);
        const fs::path ahead = slowJob("ahead" + std::to_string(round));
        const fs::path target = slowJob(name);
        ASSERT_NE(submit(ahead), 0u) << logText();
        const DWORD id = submit(target);
        ASSERT_NE(id, 0u) << logText();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        const fs::path said = m_env.path() / ("answer-" + name);
        const int status = run({"cancel", std::to_string(id)}, 60000, said);
        ASSERT_TRUE(until(60s, [&] { return journalled() == 0; })) << logText();
        const std::size_t printed = documents(name);
        if (status == 0) {
            EXPECT_EQ(printed, 0u) << "the cancel answered 0, and the job printed";
        } else {
            EXPECT_EQ(status, 1) << text(said);
            EXPECT_EQ(printed, 1u) << text(said);
            const bool no_such_job = text(said).find("no such job") != std::string::npos;
            EXPECT_TRUE(no_such_job || text(said).find("had printed") != std::string::npos)
                << text(said);
        }
    }
}

// A cancel that reaches the server after its job ended (from a status window, by id alone)
// keeps nothing: the next job of that id, from another application, prints.
TEST_F(SessionEndToEnd, ACancelAfterItsJobEndedSparesTheNextJobOfThatId) {
    startServer({true, std::nullopt});
    constexpr DWORD kId = 4711;
    const auto hand = [&](DWORD app, const fs::path& file) {
        jobclient::PrintRequest request;
        request.app_code = app;
        request.job_id = kId;
        request.job_file = file.string();
        jobclient::SubmitClient client;
        return client.open() && client.submit(jobclient::makePrintCommand(request), 10000) &&
               client.waitTaken(10000) == jobclient::SubmitClient::Taken::Yes;
    };
    const fs::path first = job("first", "shapes");
    ASSERT_TRUE(hand(printing::applicationCode("SR9"), first));
    ASSERT_TRUE(until(60s, [&] { return documents("first") == 1; })) << logText();
    ASSERT_TRUE(until(60s, [&] { return journalled() == 0; })) << logText();

    const HWND server = FindWindowA(nullptr, printing::kMainWindowTitle);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(PostMessageA(server, RegisterWindowMessageA(printing::kControlMessageName),
                             printing::kControlCancel, kId));
    std::this_thread::sleep_for(1s);  // the server, idle, has taken it by then
    const fs::path second = job("second", "shapes");
    ASSERT_TRUE(hand(printing::applicationCode("KV9"), second));
    EXPECT_TRUE(until(60s, [&] { return documents("second") == 1; })) << logText();
    EXPECT_FALSE(fs::exists(second));  // printed, and so deleted
}

}  // namespace
