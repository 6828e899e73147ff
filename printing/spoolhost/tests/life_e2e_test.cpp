// The job server's life end to end: the real spoolhost and jobtool programs through starts,
// closes, deaths and recoveries. Every command is taken once or not at all, and every waiter
// learns its job's end: what jobtool answers and what the printers hold must agree.
#include <poll.h>
#include <sys/inotify.h>

#include <random>

#include "intake_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using spoolhost_e2e::BusyCores;

class ServerLifeEndToEnd : public spoolhost_e2e::IntakeEndToEnd {
protected:
    ~ServerLifeEndToEnd() override {
        // Servers that jobtool started go with the test.
        for (const int pid : serversHere()) ::kill(pid, SIGKILL);
    }

    // jobtool write FILE with `arguments`.
    fs::path write(const std::string& name, const std::vector<std::string>& arguments) {
        const fs::path path = m_env.path() / (name + ".job");
        std::vector<std::string> all{"write", path.string(), "--doc", name};
        all.insert(all.end(), arguments.begin(), arguments.end());
        EXPECT_EQ(run(all), 0);
        return path;
    }

    // Waits until no server runs here and the journal is empty: every job has ended.
    bool settled() {
        return until(120s, [&] { return serversHere().empty() && journalled() == 0; });
    }

    fs::path runtimeLog() const { return m_env.path() / "run" / "spoolhost.log"; }
};

// Three jobs submitted with --wait, each as the last ends, as the demo does: shapes to a raster
// printer, to a PostScript printer and to a PDF of its own, with every core busy. Each server
// that jobtool starts closes as its queue empties, and each submit starts as the last job's
// document lands, so it meets a server that is closing or has gone; each must be taken, printed
// once, and answered 0.
TEST_F(ServerLifeEndToEnd, BackToBackWaitedSubmitsAllPrint) {
    std::ofstream(m_env.path() / "printers.json") << R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": ")" + m_env.out().string() + R"("}},
    {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
     "resolutions": [[300, 300]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": ")" + m_env.out().string() + R"("}}
  ]
})";
    constexpr int kRounds = 10;
    struct Submit {
        std::string name;
        fs::path file;
        fs::path pdf;  // a PDF of its own, else none
    };
    std::vector<Submit> submits;
    for (int round = 0; round < kRounds; ++round) {
        const std::string r = std::to_string(round);
        submits.push_back(
            {"raster" + r, write("raster" + r, {"--sample", "shapes", "--printer", "Raster"}), {}});
        submits.push_back(
            {"ps" + r,
             write("ps" + r, {"--sample", "shapes", "--printer", "PostScript", "--output", "ps"}),
             {}});
        const fs::path pdf = m_env.path() / ("own" + r + ".pdf");
        submits.push_back({"pdf" + r,
                           write("pdf" + r, {"--sample", "shapes", "--printer", "Raster",
                                             "--output", "pdf", "--pdf", pdf.string()}),
                           pdf});
    }
    {
        const BusyCores busy;
        // Each starts as the last one's document lands, while its server finishes the run.
        std::vector<int> waiters;
        std::vector<std::optional<int>> statuses(submits.size());
        for (std::size_t i = 0; i < submits.size(); ++i) {
            const Submit& submit = submits[i];
            const auto pid =
                platform::spawnProgram(JOBTOOL_PATH, {"submit", submit.file.string(), "--wait"},
                                       {m_env.path() / ("answer-" + submit.name), false});
            ASSERT_TRUE(pid);
            waiters.push_back(*pid);
            EXPECT_TRUE(until(120s, [&] {
                if (const auto ended = platform::waitForProgram(*pid, 0)) statuses[i] = *ended;
                return statuses[i].has_value() ||
                       (submit.pdf.empty() ? documents(submit.name) == 1 : fs::exists(submit.pdf));
            })) << submit.name;
        }
        for (std::size_t i = 0; i < submits.size(); ++i) {
            if (!statuses[i])
                if (const auto ended = platform::waitForProgram(waiters[i], 120000))
                    statuses[i] = *ended;
            const fs::path answer = m_env.path() / ("answer-" + submits[i].name);
            EXPECT_EQ(statuses[i], std::optional<int>(0))
                << submits[i].name << ": " << text(answer) << "\nthe server's log:\n"
                << text(runtimeLog());
        }
    }
    for (const Submit& submit : submits) {
        SCOPED_TRACE(submit.name);
        if (submit.pdf.empty()) {
            EXPECT_EQ(documents(submit.name), 1u);
        } else {
            const auto check = testing_support::runTool(
                "qpdf --check " + testing_support::shellQuoted(submit.pdf) + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.output;
        }
    }
    for (const auto& entry : fs::directory_iterator(m_env.out())) {
        if (entry.path().extension() != ".ps") continue;
        const auto check =
            testing_support::runTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " +
                                     testing_support::shellQuoted(entry.path()) + " 2>&1");
        EXPECT_EQ(check.status, 0) << entry.path() << ": " << check.output;
    }
    EXPECT_TRUE(settled());
}

// A server that ends by itself closes only when nobody can be handing it anything. Here a second
// application holds the submit area (as one does while it writes its command) as the first job
// ends, and a jobtool waits for the area meanwhile: the server must not close under it, or the
// command it then writes is taken by nobody.
TEST_F(ServerLifeEndToEnd, AServerDoesNotCloseWhileACommandIsBeingHandedToIt) {
    const fs::path first = job("first", "shapes", 3);
    const fs::path second = job("second", "shapes");
    startServer();
    const Waiter waiting = startWaiter(first, m_env.path() / "answer-first");
    ASSERT_NE(waiting.job, 0u);
    printing::JobQueueArea submit;
    ASSERT_TRUE(submit.Open(printing::kSubmitAreaName, printing::kSubmitMutexName,
                            printing::kSubmitCommandSize, 1, 0, 0, TRUE, 10000));
    std::optional<printing::JobQueueArea::Lock> held = submit.lock(10000);
    ASSERT_TRUE(held);
    const fs::path answer = m_env.path() / "answer-second";
    const auto handing = platform::spawnProgram(JOBTOOL_PATH, {"submit", second.string(), "--wait"},
                                                {answer, false});
    ASSERT_TRUE(handing);
    // The area is let go a moment after the first job ended, within the time jobtool waits.
    const auto spawned = std::chrono::steady_clock::now();
    std::optional<int> first_status;
    until(8s, [&] {
        if (const auto ended = platform::waitForProgram(waiting.pid, 0)) first_status = *ended;
        return first_status.has_value();
    });
    std::this_thread::sleep_until(
        std::min(spawned + 8s, std::chrono::steady_clock::now() + 1500ms));
    held.reset();

    const auto status = platform::waitForProgram(*handing, 120000);
    if (!first_status)
        if (const auto ended = platform::waitForProgram(waiting.pid, 120000)) first_status = *ended;
    EXPECT_EQ(first_status, std::optional<int>(0));
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << text(answer) << "\nthe server's log:\n" << logText();
    EXPECT_TRUE(settled()) << text(runtimeLog());
    EXPECT_EQ(documents("first"), 1u);
    EXPECT_EQ(documents("second"), 1u);
}

// A slow job with a waiter; its server is killed while printing it, with a second job queued
// behind it; the second server, which the waiter starts, runs the slow job again and is killed
// on it too; the waiter starts a third. That one does not run the slow job again and reports it
// failed from its message loop, prints the second job, and ends by itself: it neither crashes nor
// closes while it starts, and the waiter answers 1.
TEST_F(ServerLifeEndToEnd, AServerThatStartsAfterTwoDeathsReportsTheJobAndRunsOn) {
    const fs::path slow = job("slow", "shapes", 60);
    const fs::path second = job("second", "shapes");
    startServer();
    const fs::path answer = m_env.path() / "answer-slow";
    const Waiter waiting = startWaiter(slow, answer);
    ASSERT_NE(waiting.job, 0u);
    ASSERT_NE(submit(second), 0u) << text(runtimeLog());
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    // The waiter starts the next server, which runs the slow job again: killed on it too.
    ASSERT_TRUE(until(60s, [&] { return runsOf(waiting.job) == 2; })) << text(runtimeLog());
    for (const int pid : serversHere()) ::kill(pid, SIGKILL);

    const auto status = platform::waitForProgram(waiting.pid, 120000);
    ASSERT_TRUE(status) << "the waiter never ended";
    EXPECT_EQ(*status, 1) << text(answer) << "\nthe server's log:\n" << text(runtimeLog());
    EXPECT_NE(text(answer).find("is not run again"), std::string::npos) << text(answer);
    EXPECT_TRUE(settled()) << text(runtimeLog());
    EXPECT_EQ(documents("second"), 1u) << text(runtimeLog());
    EXPECT_EQ(documents("slow"), 0u);
    EXPECT_EQ(text(runtimeLog()).find("fault"), std::string::npos) << text(runtimeLog());
    EXPECT_NE(text(runtimeLog()).find("is not run again: the job server died twice"),
              std::string::npos)
        << text(runtimeLog());
}

// The server is killed the moment a job's journal entry appears, before it has taken the
// command out of the submit area (the test holds the queued-jobs area, so the server cannot get
// that far). What jobtool answers and what prints must agree: 0 and one document, or not 0 and
// none, however the next server recovers.
TEST_F(ServerLifeEndToEnd, AKillAtTheJournalEntryKeepsTheAnswerAndThePrintsInStep) {
    for (int round = 0; round < 3; ++round) {
        const std::string name = "entry" + std::to_string(round);
        SCOPED_TRACE(name);
        const fs::path file = job(name, "shapes");
        startServer();
        {
            // Once a command is taken, the server's listener runs: its areas are open.
            jobclient::SubmitClient client;
            ASSERT_TRUE(client.open());
            ASSERT_TRUE(client.submit(
                jobclient::makeCommand("CONNECT", printing::applicationCode("SR9")), 10000));
            ASSERT_EQ(client.waitTaken(10000), jobclient::SubmitClient::Taken::Yes);
        }
        printing::JobQueueArea queued;
        ASSERT_TRUE(queued.Open(printing::kQueuedAreaName, printing::kQueuedMutexName,
                                printing::kJobRecordSize, printing::kQueuedCapacity, 0,
                                printing::kQueuedOverflowBlock, TRUE));
        std::optional<printing::JobQueueArea::Lock> held = queued.lock(10000);
        ASSERT_TRUE(held);

        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, journal().c_str(), IN_MOVED_TO | IN_CREATE), 0);
        const fs::path answer = m_env.path() / ("answer-" + name);
        const auto client =
            platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string()}, {answer, false});
        ASSERT_TRUE(client);
        bool entry = false;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!entry && std::chrono::steady_clock::now() < end) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0) continue;
            alignas(inotify_event) char buffer[4096];
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string entry_name = event->len != 0 ? event->name : "";
                if (entry_name.ends_with(".job") || entry_name.ends_with(".offer")) entry = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(watch);
        ASSERT_TRUE(entry) << "no journal entry appeared; jobtool said: " << text(answer)
                           << "\nthe server's log:\n"
                           << logText();
        std::this_thread::sleep_for(100ms);  // the server waits for the queued-jobs area now
        ::kill(m_server, SIGKILL);
        ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
        m_server = 0;
        held.reset();

        const auto status = platform::waitForProgram(*client, 120000);
        ASSERT_TRUE(status) << "jobtool never ended";
        // Whatever the dead server left is recovered and printed by the next one.
        const fs::path flush = job("flush" + std::to_string(round), "shapes");
        EXPECT_EQ(run({"submit", flush.string(), "--wait"}), 0) << text(runtimeLog());
        ASSERT_TRUE(settled()) << text(runtimeLog());
        EXPECT_EQ(documents(name), *status == 0 ? 1u : 0u)
            << "jobtool answered " << *status << ": " << text(answer) << "\nthe server's log:\n"
            << text(runtimeLog());
    }
}

// Waiters follow their jobs through a storm of kills at random moments, with every core busy.
// Each answers 0 when its job printed (once) and 1 when it did not; none answers 2. A job whose
// server died as its output was put in place may have landed: its waiter answers 1 and says to
// look there.
TEST_F(ServerLifeEndToEnd, WaitersOfAKillStormAnswerAsTheirJobsEnded) {
    constexpr int kWaiters = 8;
    constexpr int kKills = 6;
    const unsigned seed = testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (FLARION_TEST_SEED replays it)");
    std::mt19937 random(seed);
    std::vector<fs::path> files;
    for (int i = 0; i < kWaiters; ++i)
        files.push_back(job("storm" + std::to_string(i), "shapes", 3));

    std::vector<int> waiters;
    {
        const BusyCores busy;
        for (int i = 0; i < kWaiters; ++i) {
            const auto pid = platform::spawnProgram(
                JOBTOOL_PATH, {"submit", files[static_cast<std::size_t>(i)].string(), "--wait"},
                {m_env.path() / ("answer-storm" + std::to_string(i)), false});
            ASSERT_TRUE(pid);
            waiters.push_back(*pid);
        }
        std::uniform_int_distribution<int> pause(200, 1500);
        for (int kill = 0; kill < kKills; ++kill) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            for (const int pid : serversHere()) ::kill(pid, SIGKILL);
        }
    }
    for (int i = 0; i < kWaiters; ++i) {
        const std::string name = "storm" + std::to_string(i);
        SCOPED_TRACE(name);
        const auto status = platform::waitForProgram(waiters[static_cast<std::size_t>(i)], 300000);
        ASSERT_TRUE(status) << "the waiter never ended";
        const std::string said = text(m_env.path() / ("answer-" + name));
        const std::size_t printed = documents(name);
        EXPECT_LE(printed, 1u) << "printed twice";
        if (*status == 0) {
            EXPECT_EQ(printed, 1u) << said;
        } else {
            EXPECT_EQ(*status, 1) << said << "\nthe server's log:\n" << text(runtimeLog());
            if (said.find("while its output was put in place") == std::string::npos) {
                EXPECT_EQ(printed, 0u) << said;
            }
        }
    }
    EXPECT_TRUE(settled()) << text(runtimeLog());
}

}  // namespace
