// Many programs waiting on the job server, end to end: the real spoolhost and jobtool programs.
// A job's time does not grow with the number of programs that wait for theirs, each waiter is
// told its own job's end once, a watcher hears every job's end once and in the queue's order; at
// the user's thread limit the server goes on printing, and drops a listener that takes nothing
// with a line in its log.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "intake_fixture.h"
#include "status_record.h"
#include "testing/other_users.h"
#include "testing/sanitizers.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using spoolhost_e2e::BusyCores;
using Clock = std::chrono::steady_clock;

class WaitersEndToEnd : public spoolhost_e2e::IntakeEndToEnd {
protected:
    ~WaitersEndToEnd() override {
        for (const int pid : m_started) {
            ::kill(pid, SIGKILL);
            ::kill(pid, SIGCONT);
            static_cast<void>(platform::waitForProgram(pid, 10000));
        }
        for (const int pid : serversHere()) ::kill(pid, SIGKILL);
    }

    // One-page jobs `tag`-000, `tag`-001 ... written at once.
    std::vector<fs::path> writeJobs(const fs::path& folder, const std::string& tag, int count,
                                    const std::vector<std::string>& as = {}) {
        std::vector<fs::path> files;
        std::vector<int> writers;
        for (int i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-%03d", tag.c_str(), i);
            files.push_back(folder / (std::string(name) + ".job"));
            const auto pid = spawn(as, JOBTOOL_PATH,
                                   {"write", files.back().string(), "--printer", "Raster", "--doc",
                                    name, "--sample", "text"},
                                   {});
            EXPECT_TRUE(pid);
            if (pid) writers.push_back(*pid);
        }
        for (const int pid : writers) {
            const auto status = platform::waitForProgram(pid, 120000);
            EXPECT_TRUE(status && *status == 0);
        }
        return files;
    }

    // Starts `program` with `arguments`, through the command `as` (which runs it as another
    // user) when it is given.
    platform::Expected<int, DWORD> spawn(const std::vector<std::string>& as,
                                         const fs::path& program,
                                         std::vector<std::string> arguments,
                                         const fs::path& output) {
        if (as.empty()) return platform::spawnProgram(program, arguments, {output, true});
        std::vector<std::string> all(as.begin() + 1, as.end());
        all.push_back(program.string());
        all.insert(all.end(), arguments.begin(), arguments.end());
        return platform::spawnProgram(as.front(), all, {output, true});
    }

    // The documents printed of the jobs `tag`-NNN.
    std::size_t printed(const std::string& tag) const {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_env.out(), error))
            if (entry.path().extension() == ".json" &&
                entry.path().stem().string().find("-" + tag + "-") != std::string::npos)
                ++count;
        return count;
    }

    fs::path runtimeLog() const { return m_env.path() / "run" / "spoolhost.log"; }

    // The tasks (processes and threads) whose real user is `user`: what the user's thread limit
    // counts.
    static int tasksOf(uid_t user) {
        int count = 0;
        std::error_code error;
        for (const auto& process : fs::directory_iterator("/proc", error)) {
            std::error_code gone;
            for (const auto& task : fs::directory_iterator(process.path() / "task", gone)) {
                std::ifstream status(task.path() / "status");
                std::string word;
                while (status >> word && word != "Uid:") {
                }
                uid_t real = 0;
                if (status >> real && real == user) ++count;
            }
        }
        return count;
    }

    // One round on the running server: the jobs `files` (named `tag`-NNN) queued behind a job
    // held at its first spooler call, those from `followed_from` on each followed by a `jobtool
    // submit --wait`, and one watcher when `watch` is given; then, with every core busy, the held
    // job let go. The time per job from the first of them printed to the last, or none when they
    // did not all print within `limit`.
    struct Round {
        std::optional<std::chrono::milliseconds> per_job;
        std::map<int, fs::path> waiters;  // process id: its answer
        int watcher = 0;
    };
    Round runRound(const std::string& tag, const std::vector<fs::path>& files,
                   std::size_t followed_from, const fs::path& watch,
                   std::chrono::milliseconds limit) {
        Round round;
        SpoolerHold hold;
        EXPECT_TRUE(hold.held);
        const DWORD blocker = submit(job("blocker-" + tag, "text"));
        EXPECT_NE(blocker, 0u) << text(runtimeLog());
        EXPECT_TRUE(until(60s, [&] { return running(blocker); })) << text(runtimeLog());
        if (!watch.empty()) {
            const auto pid = platform::spawnProgram(JOBTOOL_PATH, {"watch"}, {watch, false});
            EXPECT_TRUE(pid);
            round.watcher = pid ? *pid : 0;
            m_started.push_back(round.watcher);
        }
        // A few at a time, each wave's jobs taken before the next starts: a hundred at once would
        // wait for the intake, one command after another, past their time-out; one at a time
        // costs a program start each.
        constexpr std::size_t kWave = 8;
        for (std::size_t from = 0; from < files.size(); from += kWave) {
            std::vector<std::pair<int, fs::path>> wave;  // process id, its answer
            for (std::size_t i = from; i < std::min(files.size(), from + kWave); ++i) {
                const bool waits = i >= followed_from;
                const fs::path answer = m_env.path() / ("answer-" + files[i].stem().string());
                std::vector<std::string> arguments{"submit", files[i].string()};
                if (waits) arguments.emplace_back("--wait");
                const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments, {answer, false});
                EXPECT_TRUE(pid);
                if (!pid) continue;
                wave.emplace_back(*pid, answer);
                if (!waits) continue;
                m_started.push_back(*pid);
                round.waiters.emplace(*pid, answer);
            }
            // Each prints its job's id once the server has taken the job.
            for (const auto& [pid, answer_file] : wave) {
                const fs::path& answer = answer_file;
                DWORD id = 0;
                EXPECT_TRUE(until(120s, [&] { return (std::ifstream(answer) >> id) && id != 0; }))
                    << text(answer) << text(runtimeLog());
                if (round.waiters.count(pid) != 0) continue;
                const auto status = platform::waitForProgram(pid, 30000);
                EXPECT_TRUE(status && *status == 0) << text(answer);
            }
        }
        const BusyCores busy;
        hold.release();
        const auto end = Clock::now() + limit;
        while (printed(tag) == 0 && Clock::now() < end) std::this_thread::sleep_for(5ms);
        const auto first = Clock::now();
        while (printed(tag) < files.size() && Clock::now() < end) std::this_thread::sleep_for(5ms);
        const auto last = Clock::now();
        if (printed(tag) == files.size() && files.size() > 1)
            round.per_job = std::chrono::duration_cast<std::chrono::milliseconds>(
                (last - first) / static_cast<int>(files.size() - 1));
        return round;
    }

    // Each waiter answered 0, and named its own job's document.
    void expectEachToldItsOwnEnd(const Round& round) {
        for (const auto& [pid, answer] : round.waiters) {
            const auto status = platform::waitForProgram(pid, 120000);
            const std::string said = text(answer);
            const std::string name = answer.filename().string().substr(std::strlen("answer-"));
            EXPECT_TRUE(status && *status == 0) << name << ": " << said;
            EXPECT_NE(said.find("printed: "), std::string::npos) << said;
            EXPECT_NE(said.find("-" + name + "."), std::string::npos) << said;
            EXPECT_EQ(documents(name), 1u) << name;
        }
    }

    std::vector<int> m_started;
};

// A hundred waiters, each following its own one-page job queued behind a held one, with every
// core busy: each is told its own end, and a watcher hears each job's start and end once and the
// jobs' ends in the queue's order. The jobs' pace with one waiter and with a hundred is printed;
// the pace itself is the benchmark's to judge. With AddressSanitizer, whose programs run many
// times slower, thirty: a hundred of them on a busy machine are not all queued within a waiter's
// own time limit.
TEST_F(WaitersEndToEnd, AHundredWaitersEachHearTheirOwnEndOnce) {
    constexpr int kJobs = FLARION_TEST_ASAN ? 30 : 100;
    const auto one_files = writeJobs(m_env.path(), "one", kJobs);
    const auto many_files = writeJobs(m_env.path(), "many", kJobs);
    // A lasting server, logging where the waiters read its log, up before any job is held.
    const auto server = platform::spawnProgram(SPOOLHOST_PATH, {}, {runtimeLog(), true});
    ASSERT_TRUE(server);
    m_server = *server;
    ASSERT_TRUE(until(60s, [] {
        return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr;
    })) << text(runtimeLog());

    const Round one = runRound("one", one_files, kJobs - 1, {}, 600s);
    ASSERT_TRUE(one.per_job) << text(runtimeLog());
    expectEachToldItsOwnEnd(one);

    const fs::path watch = m_env.path() / "watch.jsonl";
    const Round many = runRound("many", many_files, 0, watch, 120s + 10 * kJobs * *one.per_job);
    std::printf("one-page jobs behind a held one: %lld ms apart with one waiter, %lld ms with %d\n",
                static_cast<long long>(one.per_job->count()),
                many.per_job ? static_cast<long long>(many.per_job->count()) : -1LL, kJobs);
    ASSERT_TRUE(many.per_job) << printed("many") << " of " << kJobs << " printed\n"
                              << text(runtimeLog());
    expectEachToldItsOwnEnd(many);

    // The watcher's records of these jobs: each job's start, then its end, then the next job's
    // start; every job once.
    ::kill(many.watcher, SIGTERM);
    static_cast<void>(platform::waitForProgram(many.watcher, 30000));
    std::set<std::string> ids;
    for (const auto& [pid, answer] : many.waiters) {
        std::string id;
        std::ifstream(answer) >> id;
        ids.insert(id);
    }
    std::vector<std::string> seen;  // "started 12", "finished 12" ...
    std::istringstream lines(text(watch));
    for (std::string line; std::getline(lines, line);) {
        const auto field = [&](const std::string& name) {
            const auto at = line.find("\"" + name + "\":");
            if (at == std::string::npos) return std::string();
            const auto from = at + name.size() + 3;
            const auto to = line.find_first_of(",}", from);
            std::string value = line.substr(from, to - from);
            value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
            return value;
        };
        const std::string kind = field("name");
        if (ids.count(field("job")) != 0 && (kind == "started" || kind == "finished"))
            seen.push_back(kind + " " + field("job"));
    }
    ASSERT_EQ(seen.size(), 2 * ids.size()) << text(watch);
    std::set<std::string> told;
    for (std::size_t i = 0; i < seen.size(); i += 2) {
        const std::string id = seen[i].substr(seen[i].find(' ') + 1);
        EXPECT_EQ(seen[i], "started " + id);
        EXPECT_EQ(seen[i + 1], "finished " + id);
        EXPECT_TRUE(told.insert(id).second) << id << " told twice";
    }
}

// At the user's thread limit the server makes no thread for its listeners: it goes on printing,
// its waiters are told their ends, and a watcher that takes nothing (stopped) is dropped with a
// line in the log.
TEST_F(WaitersEndToEnd, AtTheThreadLimitTheServerGoesOnPrinting) {
    constexpr int kWatchers = 3;
    constexpr int kJobs = 3;
    // Root is held to no thread limit: the server and its clients run as an ordinary user then,
    // in folders of that user's.
    std::vector<std::string> as;
    const fs::path jobs = m_env.path() / "jobs";
    fs::create_directories(jobs);
    fs::create_directories(m_env.out());
    if (::geteuid() == 0) {
        const std::string user = std::to_string(testing_support::kOrdinaryUser);
        as = {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "--"};
        ASSERT_EQ(::chmod(m_env.path().c_str(), 0711), 0);
        for (const fs::path& folder :
             {m_env.path() / "run", m_env.path() / "config", m_env.out(), jobs})
            ASSERT_EQ(::chown(folder.c_str(), testing_support::kOrdinaryUser,
                              testing_support::kOrdinaryUser),
                      0);
    }
    const auto files = writeJobs(jobs, "limit", kJobs, as);
    const uid_t user = as.empty() ? ::getuid() : testing_support::kOrdinaryUser;
    // The server's limit leaves it room to start; sleepers of the user take what is left once it
    // has started. A lasting server: it is still there to be looked at when the jobs have gone.
    const int limit = tasksOf(user) + 64;
    std::vector<std::string> limited{
        "--nproc=" + std::to_string(limit) + ":" + std::to_string(limit), "--"};
    limited.insert(limited.end(), as.begin(), as.end());
    limited.push_back(SPOOLHOST_PATH);
    const auto server = platform::spawnProgram("/usr/bin/prlimit", limited, {log(), true});
    ASSERT_TRUE(server);
    m_server = *server;
    // Its main window published (the test, not that user, reads the folder's files directly).
    ASSERT_TRUE(until(60s, [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_env.path() / "run", error))
            if (entry.path().extension() == ".info" &&
                text(entry.path()).find(printing::kMainWindowTitle) != std::string::npos)
                return true;
        return false;
    })) << logText();
    for (int left = limit - tasksOf(user); left > 0; --left) {
        const auto sleeper = spawn(as, "/usr/bin/sleep", {"600"}, {});
        ASSERT_TRUE(sleeper);
        m_started.push_back(*sleeper);
    }
    ASSERT_TRUE(until(30s, [&] { return tasksOf(user) >= limit; }));

    // Watchers, each heard from (a report asked for at its first keep-alive); one then stopped.
    std::vector<fs::path> watched;
    std::vector<int> watchers;
    for (int i = 0; i < kWatchers; ++i) {
        watched.push_back(m_env.path() / ("watch-" + std::to_string(i)));
        const auto pid = spawn(as, JOBTOOL_PATH, {"watch"}, watched.back());
        ASSERT_TRUE(pid);
        m_started.push_back(*pid);
        watchers.push_back(*pid);
    }
    for (const fs::path& file : watched)
        ASSERT_TRUE(until(60s, [&] { return text(file).find("\"kind\"") != std::string::npos; }))
            << text(file) << "\nthe server's log:\n"
            << logText();
    ASSERT_EQ(::kill(watchers.front(), SIGSTOP), 0);
    ASSERT_TRUE(until(10s, [&] { return allThreadsStopped(watchers.front()); }));

    for (const fs::path& file : files) {
        const fs::path answer = m_env.path() / ("answer-" + file.stem().string());
        const auto waiter = spawn(as, JOBTOOL_PATH, {"submit", file.string(), "--wait"}, answer);
        ASSERT_TRUE(waiter);
        const auto status = platform::waitForProgram(*waiter, 120000);
        EXPECT_TRUE(status && *status == 0) << text(answer) << "\nthe server's log:\n" << logText();
        EXPECT_EQ(documents(file.stem().string()), 1u);
        // Printed by this server, not by one that a waiter started after it died.
        unsigned id = 0;
        std::ifstream(answer) >> id;
        EXPECT_TRUE(namesJob(logText(), id, file, " printed")) << logText();
    }
    EXPECT_TRUE(serverAlive()) << logText();
    // The stopped watcher held up no job: it is dropped once its time-out has passed, which may
    // be after the last job.
    const std::string dropped = "took no status record within " +
                                std::to_string(spoolhost::kListenerSendTimeout / 1000) + " s";
    EXPECT_TRUE(until(30s, [&] { return logText().find(dropped) != std::string::npos; }))
        << logText();
    EXPECT_EQ(logText().find("terminate"), std::string::npos) << logText();
}

}  // namespace
