// The job server at the edges of a user's session, end to end: the real spoolhost and jobtool
// programs as an ordinary user meets them. A program the user stops (^Z) holds nobody up; the
// session's end (SIGTERM, SIGHUP) keeps the queue for the next server, even as the server starts;
// a journal disk that fills or turns read-only is told at once and in the system's words, and a
// job told failed never prints after a reboot or in another session; a job whose file went away
// fails and says so; a cancel is done or says it came too late; every job's end is told once, and
// then cleared.
#include <map>
#include <optional>
#include <random>
#include <utility>

#include "intake_fixture.h"
#include "status_record.h"
#include "testing/scoped_mount.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using spoolhost_e2e::BusyCores;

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
    // server wants them; `whole`: the server's whole configuration folder, the journal and
    // everything beside it.
    std::optional<testing_support::ScopedMount> journalDisk(std::optional<std::uint64_t> tmpfs,
                                                            std::string* why,
                                                            bool whole = false) const {
        const fs::path spool = journal().parent_path();
        const fs::path at = whole ? spool : journal();
        fs::create_directories(spool);
        fs::permissions(spool, fs::perms::owner_all, fs::perm_options::replace);
        auto disk = tmpfs ? testing_support::ScopedMount::tmpfs(at, *tmpfs, why)
                          : testing_support::ScopedMount::bind(at, why);
        if (disk) {
            fs::create_directories(journal());
            for (const fs::path& folder : {spool, journal()})
                fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        }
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

    // Jobs the session's end (`signal`) leaves in the journal: the server's first job is held at
    // its first spooler call while the others are submitted. Their files and ids.
    void leaveJobs(const std::string& tag, int count, int signal, std::vector<fs::path>& files,
                   std::vector<DWORD>& ids) {
        startServer();
        SpoolerHold hold;
        ASSERT_TRUE(hold.held);
        for (int i = 0; i < count; ++i) {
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
    }
    // The runtime folder of the next server: the same one; the same one emptied, as a reboot
    // (or the user's last logout) leaves it; or another one, as a second session's (a cron
    // job's) while the first lasts. Set in the environment while the value lives.
    enum class NextSession { Same, AfterReboot, Second };
    std::optional<testing_support::ScopedEnv> nextSession(NextSession next) const {
        const fs::path run = m_env.path() / "run";
        if (next == NextSession::AfterReboot)
            for (const auto& item : fs::directory_iterator(run)) fs::remove_all(item.path());
        if (next != NextSession::Second) return std::nullopt;
        const fs::path cron = m_env.path() / "run-cron";
        fs::create_directories(cron);
        fs::permissions(cron, fs::perms::owner_all, fs::perm_options::replace);
        return std::optional<testing_support::ScopedEnv>(std::in_place, "FLARION_RUNTIME_DIR",
                                                         cron.string());
    }

    // True once the process `pid` takes SIGTERM for itself (its main thread blocks it for the
    // thread that waits for it): from then on a logout is the server's to hear.
    static bool holdsSessionEnd(int pid) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigBlk:", 0) == 0)
                return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        return false;
    }
    // Hands the print job `file` to the server as the application `app` does, with the job id
    // `id` of its choosing; true once the server has taken it.
    static bool handJob(DWORD app, DWORD id, const fs::path& file) {
        jobclient::PrintRequest request;
        request.app_code = app;
        request.job_id = id;
        request.job_file = file.string();
        jobclient::SubmitClient client;
        return client.open() && client.submit(jobclient::makePrintCommand(request), 10000) &&
               client.waitTaken(10000) == jobclient::SubmitClient::Taken::Yes;
    }
    // A status window's cancel of the job `id` (by id alone); handled once this returns.
    static bool cancelFromStatusWindow(DWORD id) {
        const HWND server = FindWindowA(nullptr, printing::kMainWindowTitle);
        DWORD_PTR result = 0;
        return server != nullptr &&
               SendMessageTimeoutA(server, RegisterWindowMessageA(printing::kControlMessageName),
                                   printing::kControlCancel, id, SMTO_NORMAL, 30000, &result) != 0;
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
        std::vector<fs::path> files;
        std::vector<DWORD> ids;
        ASSERT_NO_FATAL_FAILURE(leaveJobs(tag, 4, signal, files, ids));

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
// again, the next server does not print it, whether it runs in the same session, after a reboot
// (the runtime folder emptied) or in a second session of its own runtime folder, and whatever
// spelling of the same configuration folder it is given ("DIR/./config", a link to DIR): a job
// whose end was told is never run again.
TEST_F(SessionEndToEnd, AJobToldFailedIsNeverPrintedLater) {
    const fs::path link = m_env.path() / "link";
    fs::create_directory_symlink(m_env.path(), link);
    struct Session {
        const char* name;
        NextSession next;
        fs::path config;  // the next server's configuration folder; empty: as before
    };
    const Session sessions[] = {
        {"same", NextSession::Same, {}},
        {"reboot", NextSession::AfterReboot, {}},
        {"cron", NextSession::Second, {}},
        {"dotted", NextSession::AfterReboot, m_env.path() / "." / "config"},
        {"linked", NextSession::AfterReboot, link / "config"},
    };
    for (const auto& [name, next, config] : sessions) {
        SCOPED_TRACE(std::string("the next server: ") + name);
        std::string why;
        auto disk = journalDisk(std::nullopt, &why);
        if (!disk) GTEST_SKIP() << why;
        const fs::path slow = slowJob(std::string("readonly-") + name);
        startLoggingServer();
        const fs::path answer = m_env.path() / ("answer-readonly-" + std::string(name));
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
        const auto session = nextSession(next);
        std::optional<testing_support::ScopedEnv> spelt;
        if (!config.empty()) spelt.emplace("FLARION_CONFIG_DIR", config.string());
        const fs::path flush = job(std::string("flush-") + name, "shapes");
        const fs::path said = m_env.path() / ("answer-flush-" + std::string(name));
        EXPECT_EQ(run({"submit", flush.string(), "--wait"}, 120000, said), 0) << text(said);
        EXPECT_TRUE(settled()) << text(said);
        EXPECT_EQ(documents(slow.stem().string()), 0u) << text(said);
        EXPECT_TRUE(fs::exists(slow));
    }
}

// The journal's whole disk turns read-only while a job prints: nothing can say that the job has
// ended, so it stays in the journal, and its waiter is not told that it failed but what is true:
// it may still print once the journal can be written, and where its file is. The next server
// then prints it, once.
TEST_F(SessionEndToEnd, AJobWhoseEndCannotBeKeptIsNotToldFailed) {
    std::string why;
    auto disk = journalDisk(std::nullopt, &why, true);
    if (!disk) GTEST_SKIP() << why;
    const fs::path slow = slowJob("stuck");
    startLoggingServer();
    const fs::path answer = m_env.path() / "answer-stuck";
    const Waiter waiting = startWaiter(slow, answer);
    ASSERT_NE(waiting.job, 0u) << text(answer) << text(runtimeLog());
    ASSERT_TRUE(until(10s, [&] { return disk->setReadOnly(true); }));
    const auto status = platform::waitForProgram(waiting.pid, 60000);
    ASSERT_TRUE(status) << "the waiter never ended";
    EXPECT_EQ(*status, 2) << text(answer) << "\n" << text(runtimeLog());
    EXPECT_EQ(text(answer).find("job " + std::to_string(waiting.job) + " did not print: "),
              std::string::npos)
        << text(answer);
    EXPECT_NE(text(answer).find("may still print once the job server's journal can be written"),
              std::string::npos)
        << text(answer);
    EXPECT_NE(text(answer).find("its file stays at " + slow.string()), std::string::npos)
        << text(answer);
    EXPECT_NE(text(answer).find("Read-only file system"), std::string::npos) << text(answer);
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    EXPECT_EQ(documents("stuck"), 0u);

    ASSERT_TRUE(disk->setReadOnly(false));
    const auto session = nextSession(NextSession::AfterReboot);
    const fs::path flush = job("flush", "shapes");
    const fs::path said = m_env.path() / "answer-flush";
    EXPECT_EQ(run({"submit", flush.string(), "--wait"}, 120000, said), 0) << text(said);
    EXPECT_TRUE(settled()) << text(said);
    EXPECT_EQ(documents("stuck"), 1u) << text(said);
}

// A logout (SIGTERM) that comes while the server starts, before its window exists (as it takes
// its journal's lock and loads the printing services), is heard as soon as the server can: it
// prints nothing, leaves the journal's jobs where they are, and closes. The next server prints
// each once. The moments count from when the server takes the signal for itself (before that,
// the signal ends the process, which keeps the journal as well): a slow start (the sanitizers,
// a busy machine) would otherwise take them all.
TEST_F(SessionEndToEnd, ALogoutInTheServersFirstMomentsIsHeard) {
    std::vector<fs::path> files;
    std::vector<DWORD> ids;
    ASSERT_NO_FATAL_FAILURE(leaveJobs("early", 3, SIGTERM, files, ids));
    ASSERT_EQ(journalled(), files.size()) << logText();
    for (const int moment : {0, 10, 30, 60, 100, 150, 200}) {
        SCOPED_TRACE("a logout " + std::to_string(moment) + " ms after the start");
        const auto pid = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"}, {log(), false});
        ASSERT_TRUE(pid);
        m_server = *pid;
        ASSERT_TRUE(until(60s, [&] { return holdsSessionEnd(m_server); })) << logText();
        // The moment itself is what is tried: nothing to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(moment));
        ASSERT_EQ(::kill(m_server, SIGTERM), 0);
        const auto ended = platform::waitForProgram(m_server, 60000);
        ASSERT_TRUE(ended) << "the server did not end at the session's end\n" << logText();
        m_server = 0;
        EXPECT_EQ(*ended, 0) << "the server did not close by itself\n" << logText();
        ASSERT_EQ(documents(), 0u) << logText();
        ASSERT_EQ(journalled(), files.size()) << logText();
    }
    const fs::path flush = job("flush", "shapes");
    EXPECT_EQ(run({"submit", flush.string(), "--wait"}), 0) << text(runtimeLog());
    ASSERT_TRUE(settled()) << text(runtimeLog());
    for (const fs::path& file : files)
        EXPECT_EQ(documents(file.stem().string()), 1u) << file << "\n" << text(runtimeLog());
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
    // The waiters start the next server; the moved file comes back only once it has found it
    // gone.
    ASSERT_TRUE(until(60s, [&] {
        return namesJob(text(runtimeLog()), moved_id, moved, " is not printed");
    })) << text(runtimeLog());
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
    const fs::path first = job("first", "shapes");
    ASSERT_TRUE(handJob(printing::applicationCode("SR9"), kId, first));
    ASSERT_TRUE(until(60s, [&] { return documents("first") == 1; })) << logText();
    ASSERT_TRUE(until(60s, [&] { return journalled() == 0; })) << logText();

    ASSERT_TRUE(cancelFromStatusWindow(kId));
    const fs::path second = job("second", "shapes");
    ASSERT_TRUE(handJob(printing::applicationCode("KV9"), kId, second));
    EXPECT_TRUE(until(60s, [&] { return documents("second") == 1; })) << logText();
    // Printed, and so deleted once the document is done.
    EXPECT_TRUE(until(60s, [&] { return !fs::exists(second); })) << logText();
}

// A queued job cancelled twice, by a status window (by id alone) and by its application, which
// takes it out of the queue, never prints; its cancel goes with it, and the next job of that id
// prints.
TEST_F(SessionEndToEnd, AQueuedJobCancelledTwiceSparesTheNextJobOfItsId) {
    startServer({true, std::nullopt});
    constexpr DWORD kId = 4712;
    const DWORD jobtools = printing::applicationCode("SR9");
    // The job ahead keeps the server busy while the next jobs wait in its queue.
    const Waiter ahead = startWaiter(slowJob("ahead"), m_env.path() / "answer-ahead");
    ASSERT_NE(ahead.job, 0u) << logText();
    const fs::path first = job("first", "shapes");
    ASSERT_TRUE(handJob(jobtools, kId, first));
    ASSERT_TRUE(cancelFromStatusWindow(kId));
    const fs::path said = m_env.path() / "answer-cancel";
    EXPECT_EQ(run({"cancel", std::to_string(kId)}, 60000, said), 0) << text(said);
    const fs::path second = job("second", "shapes");
    ASSERT_TRUE(handJob(jobtools, kId, second));

    ASSERT_TRUE(until(60s, [&] { return journalled() == 0; })) << logText();
    EXPECT_EQ(documents("first"), 0u);
    EXPECT_EQ(documents("second"), 1u) << logText();
    // Printed, and so deleted.
    EXPECT_TRUE(until(60s, [&] { return !fs::exists(second); })) << logText();
    const auto ahead_status = platform::waitForProgram(ahead.pid, 60000);
    ASSERT_TRUE(ahead_status) << "the waiter of the job ahead never ended";
    EXPECT_EQ(*ahead_status, 0);
}

// Two jobs of one id: each submitter in a process-id namespace of its own (so that both have
// the same process id), started in the same second. They are two jobs all the same:
// cancelling one by its id and file leaves the other to print, each waiter answers of its own
// job alone (never with the other's end or document, nor that its job may still print), the
// cancel says that its job did not print, and no end is left behind.
TEST_F(SessionEndToEnd, TwoJobsOfOneIdEachHaveTheirOwnEnd) {
    const auto way = pidNamespaceWay();
    if (!way) GTEST_SKIP() << "unshare cannot make a process-id namespace here";
    startLoggingServer();
    SpoolerHold hold;
    ASSERT_TRUE(hold.held);
    const Waiter ahead = startWaiter(job("ahead", "shapes"), m_env.path() / "answer-ahead");
    ASSERT_NE(ahead.job, 0u) << text(runtimeLog());

    struct Side {
        fs::path file, answer;
        int pid = 0;
        DWORD id = 0;
    };
    std::vector<int> waiters;  // every namespaced waiter started, whichever round
    std::optional<std::pair<Side, Side>> same;
    // An id's low bits are the seconds of the tick count: both start at the beginning of one.
    for (int round = 0; round < 10 && !same; ++round) {
        Side sides[2];
        for (int i = 0; i < 2; ++i) {
            const std::string name = "same" + std::to_string(round) + (i == 0 ? "a" : "b");
            sides[i].file = job(name, "shapes");
            sides[i].answer = m_env.path() / ("answer-" + name);
        }
        while (GetTickCount() % 1000 > 20) Sleep(2);
        for (Side& side : sides) {
            // Under a shell, as process 2 of each namespace: the first process of a namespace
            // takes no signal it does not handle, an abort among them. The leak checker cannot
            // stop the threads of a process whose /proc is another namespace's: it is off.
            std::vector<std::string> arguments = *way;
            arguments.insert(arguments.end(),
                             {"/bin/sh", "-c",
                              "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                              "\"$0\" \"$@\"; exit $?",
                              JOBTOOL_PATH, "submit", side.file.string(), "--wait"});
            const auto pid =
                platform::spawnProgram("/usr/bin/unshare", arguments, {side.answer, false});
            ASSERT_TRUE(pid);
            side.pid = *pid;
            waiters.push_back(*pid);
        }
        for (Side& side : sides)
            ASSERT_TRUE(until(60s, [&] {
                return (std::ifstream(side.answer) >> side.id) && side.id;
            })) << text(side.answer);
        if (sides[0].id == sides[1].id) same.emplace(sides[0], sides[1]);
    }
    ASSERT_TRUE(same) << "no two submitters in the same second in ten rounds";
    // From here on the server and the waiters interleave as on a loaded machine.
    const BusyCores busy;
    const Side& a = same->first;
    const Side& b = same->second;
    const auto queued = [&] {
        std::size_t of_id = 0;
        for (const auto& entry : printing::JobJournal(journal()).load())
            of_id += entry.record.jobId() == a.id ? 1 : 0;
        return of_id;
    };
    ASSERT_TRUE(until(30s, [&] { return queued() == 2; })) << text(runtimeLog());

    const fs::path said = m_env.path() / "answer-cancel";
    EXPECT_EQ(run({"cancel", std::to_string(a.id), a.file.string()}, 60000, said), 0)
        << text(said) << "\nthe server's log:\n"
        << text(runtimeLog());
    hold.release();
    const auto a_status = platform::waitForProgram(a.pid, 120000);
    const auto b_status = platform::waitForProgram(b.pid, 120000);
    ASSERT_TRUE(a_status && b_status) << "a waiter never ended";
    const std::string a_said = text(a.answer);
    const std::string b_said = text(b.answer);
    EXPECT_EQ(*a_status, 1) << a_said << "\nthe server's log:\n" << text(runtimeLog());
    EXPECT_NE(a_said.find("it was cancelled"), std::string::npos) << a_said;
    EXPECT_EQ(a_said.find("printed"), std::string::npos) << a_said;
    EXPECT_EQ(*b_status, 0) << b_said << "\nthe server's log:\n" << text(runtimeLog());
    EXPECT_NE(b_said.find("printed: "), std::string::npos) << b_said;
    EXPECT_NE(b_said.find(b.file.stem().string()), std::string::npos) << b_said;
    EXPECT_EQ(b_said.find(a.file.stem().string()), std::string::npos) << b_said;
    EXPECT_EQ(documents(a.file.stem().string()), 0u);
    EXPECT_EQ(documents(b.file.stem().string()), 1u);

    // The rounds whose ids differed print too, and their waiters end.
    for (const int pid : waiters)
        if (pid != a.pid && pid != b.pid) static_cast<void>(platform::waitForProgram(pid, 120000));
    EXPECT_TRUE(settled()) << text(runtimeLog());
    EXPECT_EQ(endsLeft(), std::vector<std::string>{});
}

// A cancel at the moment its job is taken, with a waiter following the job: whoever reads the
// job's end first, the cancel answers 0 when the job did not print and 1 when it had printed,
// as the printer and the waiter say, and never that the job's end is not known.
TEST_F(SessionEndToEnd, ACancelAtTheTakeKnowsTheEndItsWaiterTakes) {
    startLoggingServer();
    std::map<int, int> answers;  // by exit status
    for (int round = 0; round < 20; ++round) {
        const std::string name = "take" + std::to_string(round);
        SCOPED_TRACE(name);
        const fs::path file = job(name, "shapes");
        const fs::path followed = m_env.path() / ("answer-" + name);
        const auto waiter = platform::spawnProgram(
            JOBTOOL_PATH, {"submit", file.string(), "--wait"}, {followed, false});
        ASSERT_TRUE(waiter);
        DWORD id = 0;
        ASSERT_TRUE(until(30s, [&] { return (std::ifstream(followed) >> id) && id != 0; }))
            << text(followed);
        const fs::path said = m_env.path() / ("cancel-" + name);
        const int cancelled = run({"cancel", std::to_string(id)}, 60000, said);
        ++answers[cancelled];
        const auto waited = platform::waitForProgram(*waiter, 60000);
        ASSERT_TRUE(waited) << "the waiter never ended";
        const std::size_t printed = documents(name);
        EXPECT_EQ(text(said).find("not known"), std::string::npos) << text(said);
        if (cancelled == 0) {
            EXPECT_EQ(printed, 0u) << "the cancel answered 0, and the job printed";
            EXPECT_EQ(*waited, 1) << text(followed);
        } else {
            EXPECT_EQ(cancelled, 1) << text(said) << "\nthe server's log:\n" << text(runtimeLog());
            EXPECT_EQ(printed, 1u) << text(said);
            EXPECT_EQ(*waited, 0) << text(followed);
        }
    }
    for (const auto& [status, count] : answers)
        std::printf("cancels at the take that answered %d: %d\n", status, count);
    EXPECT_EQ(endsLeft(), std::vector<std::string>{});
}

// Waiters stopped with ^Z while their jobs wait (paused) cost the next job one listener time-out
// in all, not one each: each record to them waits for all of them at once.
TEST_F(SessionEndToEnd, StoppedWaitersCostTheNextJobOneTimeOutInAll) {
    constexpr int kStopped = 6;
    startLoggingServer();
    std::vector<Waiter> stopped;
    {
        // Their jobs stay queued behind one held at its first spooler call, and are paused there.
        SpoolerHold hold;
        ASSERT_TRUE(hold.held);
        const Waiter blocker = startWaiter(job("blocker", "shapes"), m_env.path() / "answer-b");
        ASSERT_NE(blocker.job, 0u) << text(runtimeLog());
        for (int i = 0; i < kStopped; ++i) {
            const fs::path answer = m_env.path() / ("answer-stopped" + std::to_string(i));
            const auto pid = platform::spawnProgram(
                JOBTOOL_PATH,
                {"submit", job("stopped" + std::to_string(i), "shapes").string(), "--wait"},
                {answer, false});
            ASSERT_TRUE(pid);
            m_stopped.push_back(*pid);
            Waiter waiter{*pid, 0};
            ASSERT_TRUE(until(
                30s, [&] { return (std::ifstream(answer) >> waiter.job) && waiter.job != 0; }));
            ASSERT_EQ(run({"pause", std::to_string(waiter.job)}), 0);
            stopped.push_back(waiter);
        }
        hold.release();
        const auto blocked = platform::waitForProgram(blocker.pid, 60000);
        ASSERT_TRUE(blocked) << text(runtimeLog());
        ASSERT_EQ(*blocked, 0) << text(runtimeLog());
    }
    // Stopped while each is a listener: awake, on an idle machine, each took every record.
    for (const Waiter& waiter : stopped) ASSERT_EQ(::kill(waiter.pid, SIGSTOP), 0);
    for (const Waiter& waiter : stopped)
        ASSERT_TRUE(until(10s, [&] { return allThreadsStopped(waiter.pid); }));
    const BusyCores busy;
    // The job's time in the server: from its run's start, as the journal counts it, to its
    // leaving the journal. Its first record, which every listener is sent, comes in between.
    const DWORD id = submit(job("after-stop", "links"));
    ASSERT_NE(id, 0u) << text(runtimeLog());
    ASSERT_TRUE(until(60s, [&] { return runsOf(id) != 0; })) << text(runtimeLog());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(until(120s, [&] { return runsOf(id) == -1; })) << text(runtimeLog());
    const auto held_up = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("a job with %d waiters stopped took %lld ms in the server\n", kStopped,
                static_cast<long long>(held_up.count()));
    // One after another they would cost kStopped time-outs.
    EXPECT_LT(held_up, std::chrono::milliseconds((kStopped - 1) * spoolhost::kListenerSendTimeout))
        << text(runtimeLog());
    EXPECT_EQ(documents("after-stop"), 1u);
}

// A waiter that missed its job's start (stopped with ^Z as the job started, continued while it
// prints) and then hears its end, where the journal's whole disk has turned read-only meanwhile:
// the job stays in the journal, so the waiter is not told that it failed (not even that the
// server refused it) but that it may still print, and where its file is; and the next server
// prints it, once.
TEST_F(SessionEndToEnd, AWaiterThatMissedTheStartIsNotToldFailedOfAJobTheJournalKeeps) {
    std::string why;
    auto disk = journalDisk(std::nullopt, &why, true);
    if (!disk) GTEST_SKIP() << why;
    // A printer whose page starts 20 s late: the waiter is continued, and registers again,
    // while the job waits for its page.
    printersWithLatePages({{"Late", 20000}});
    const fs::path ahead = job("ahead", "shapes");
    const fs::path late = jobWith("missed", "links", {"--printer", "Late"});
    startLoggingServer();
    const fs::path answer = m_env.path() / "answer-missed";
    int waiter = 0;
    DWORD id = 0;
    {
        // The job ahead holds the server at its first spooler call while the waiter submits,
        // and is stopped before its job can start.
        SpoolerHold hold;
        ASSERT_TRUE(hold.held);
        const DWORD ahead_id = submit(ahead);
        ASSERT_NE(ahead_id, 0u) << text(runtimeLog());
        ASSERT_TRUE(until(30s, [&] { return running(ahead_id); })) << text(runtimeLog());
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, {"submit", late.string(), "--wait"},
                                                {answer, false});
        ASSERT_TRUE(pid);
        waiter = *pid;
        m_stopped.push_back(waiter);
        ASSERT_TRUE(until(30s, [&] { return (std::ifstream(answer) >> id) && id != 0; }))
            << text(answer);
        ASSERT_EQ(::kill(waiter, SIGSTOP), 0);
        ASSERT_TRUE(until(10s, [&] { return allThreadsStopped(waiter); }));
    }
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_TRUE(until(60s, [&] { return running(id); })) << text(runtimeLog());
    // Its start was sent to the stopped waiter, which took it not (the server drops it after its
    // time-out); continued past its keep-alive period, it asks for a report at once, and is
    // registered again as the server goes on.
    std::this_thread::sleep_until(std::max(
        stopped + 12s, std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(spoolhost::kListenerSendTimeout) + 1s));
    ASSERT_EQ(::kill(waiter, SIGCONT), 0);
    ASSERT_TRUE(until(10s, [&] { return disk->setReadOnly(true); }));
    const auto status = platform::waitForProgram(waiter, 120000);
    ASSERT_TRUE(status) << "the waiter never ended";
    m_stopped.clear();
    EXPECT_EQ(*status, 2) << text(answer) << "\n" << text(runtimeLog());
    EXPECT_EQ(text(answer).find("the job failed"), std::string::npos) << text(answer);
    EXPECT_NE(text(answer).find("may still print once the job server's journal can be written"),
              std::string::npos)
        << text(answer);
    EXPECT_NE(text(answer).find("its file stays at " + late.string()), std::string::npos)
        << text(answer);
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    EXPECT_EQ(documents("missed"), 0u);

    ASSERT_TRUE(disk->setReadOnly(false));
    const fs::path flush = job("flush", "shapes");
    const fs::path said = m_env.path() / "answer-flush";
    EXPECT_EQ(run({"submit", flush.string(), "--wait"}, 180000, said), 0) << text(said);
    EXPECT_TRUE(settled()) << text(said);
    EXPECT_EQ(documents("missed"), 1u) << text(said) << text(runtimeLog());
}

}  // namespace
