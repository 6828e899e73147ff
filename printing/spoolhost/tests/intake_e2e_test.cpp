// The job server end to end: the real spoolhost and jobtool programs on a private runtime
// folder, configuration and printer file. Jobs print to a raster printer whose documents land
// in out/.
#include "intake_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using spoolhost_e2e::IntakeEndToEnd;

// Eight applications submit five jobs each at once; the first starts the server. Every job
// prints exactly once, and the journal is empty afterwards.
TEST_F(IntakeEndToEnd, ParallelSubmittersPrintEveryJobOnce) {
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i) files.push_back(job("job" + std::to_string(i), "shapes"));
    // Each waiter's answer (0 when its job printed); the time a waiter is given is generous: what
    // is checked is that every job prints once and each waiter hears it, not how fast.
    std::vector<int> answers(files.size(), -1);
    std::vector<std::thread> applications;
    for (int a = 0; a < 8; ++a)
        applications.emplace_back([&, a] {
            for (int j = 0; j < 5; ++j) {
                const auto index = static_cast<std::size_t>(a * 5 + j);
                answers[index] = submitAndWait(files[index]).status;
            }
        });
    for (auto& application : applications) application.join();
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(answers[i], 0) << text(m_env.path() / ("answer-" + files[i].filename().string()));
    EXPECT_EQ(documents(), 40u);
    // A waiter hears its job printed as the job ends; the server then keeps its end and takes it
    // out of the journal.
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
    for (const auto& file : files) EXPECT_FALSE(fs::exists(file)) << file;  // printed: removed
    // Idle with no client: the server goes by itself.
    EXPECT_TRUE(
        until(60s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr; }));
}

// A finished job enters the completed-job list only when its print settings ask for the
// status history.
TEST_F(IntakeEndToEnd, CompletedJobsAreListedWhenTheirSettingsAsk) {
    startServer();
    EXPECT_EQ(run({"submit", historyJob("unlisted", 0).string(), "--wait"}), 0);
    EXPECT_EQ(run({"submit", historyJob("listed", 1).string(), "--wait"}), 0);
    EXPECT_EQ(documents(), 2u);
    EXPECT_EQ(completedDocuments(), std::vector<std::string>{"listed"});
}

// A running job cancelled ends as cancelled (its jobtool --wait answers 1); a queued one
// cancelled never prints, and its file, which has done its work, is deleted; the job behind them
// prints. The running job's pages start 15 s late, so that it still runs when the cancels come
// however fast the build and however busy the machine.
TEST_F(IntakeEndToEnd, CancelRunningAndQueuedJobs) {
    printersWithLatePages({{"Slow", 15000}});
    startServer();
    const fs::path id_file = m_env.path() / "id-long";
    const fs::path long_job = jobWith("long", "shapes", {"--printer", "Slow"});
    const auto waiting = platform::spawnProgram(
        JOBTOOL_PATH, {"submit", long_job.string(), "--wait"}, {id_file, false});
    ASSERT_TRUE(waiting);
    DWORD long_id = 0;
    ASSERT_TRUE(until(30s, [&] { return (std::ifstream(id_file) >> long_id) && long_id != 0; }));
    const fs::path second = job("second", "shapes");
    const DWORD second_id = submit(second);
    ASSERT_NE(second_id, 0u);
    ASSERT_TRUE(until(30s, [&] { return running(long_id); }));
    EXPECT_EQ(run({"cancel", std::to_string(second_id)}), 0);
    EXPECT_EQ(run({"cancel", std::to_string(long_id)}), 0);
    EXPECT_EQ(platform::waitForProgram(*waiting, 60000).value(), 1);

    const fs::path third_said = m_env.path() / "third-said";
    EXPECT_EQ(run({"submit", job("third", "shapes").string(), "--wait"}, 120000, third_said), 0)
        << text(third_said) << logText();
    EXPECT_EQ(documents("third"), 1u);
    EXPECT_EQ(documents("second"), 0u);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// A server killed in the middle of a job: the next submission starts a new one, which prints
// the interrupted job, the one queued behind it and the new one.
TEST_F(IntakeEndToEnd, KilledServerLosesNoJob) {
    const fs::path first = job("interrupted", "shapes", 30);
    const fs::path second = job("queued", "shapes");
    startServer();
    {
        // The job is still printing when the server is killed.
        SpoolerHold spooler;
        ASSERT_TRUE(spooler.held);
        const DWORD interrupted = submit(first);
        const DWORD queued = submit(second);
        const bool killed_running = until(30s, [&] { return running(interrupted); });
        ::kill(m_server, SIGKILL);
        const auto ended = platform::waitForProgram(m_server, 10000);
        spooler.release();
        ASSERT_NE(interrupted, 0u);
        ASSERT_NE(queued, 0u);
        ASSERT_TRUE(killed_running);
        ASSERT_TRUE(ended);
        m_server = 0;
    }
    EXPECT_EQ(documents(), 0u);

    EXPECT_EQ(run({"submit", job("new", "shapes").string(), "--wait"}), 0);
    EXPECT_TRUE(until(60s, [&] { return documents() == 3; })) << documents();
    EXPECT_EQ(documents("interrupted"), 1u);
    EXPECT_EQ(documents("queued"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// The worst moment for a kill: the job's document has just landed in the output folder, and the
// server has not yet let go of the job. The next server must not print it a second time. A few
// rounds, each watching the folder without pause and killing the server the moment the document
// appears.
TEST_F(IntakeEndToEnd, AJobWhoseDocumentLandedIsNeverPrintedAgainAfterAKill) {
    const auto landed = [&](const std::string& name) {
        std::size_t count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_env.out(), error))
            if (entry.path().filename().string().ends_with("-" + name + ".pdf")) ++count;
        return count;
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        const std::string name = "landed" + std::to_string(round);
        const fs::path file = job(name, "shapes");
        startServer();
        ASSERT_NE(submit(file), 0u);
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (landed(name) == 0 && std::chrono::steady_clock::now() < end) {
        }
        ::kill(m_server, SIGKILL);
        ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
        m_server = 0;
        ASSERT_EQ(landed(name), 1u);

        // The next server finds the job in its journal.
        startServer();
        EXPECT_EQ(
            run({"submit", job("after" + std::to_string(round), "shapes").string(), "--wait"}), 0);
        EXPECT_EQ(landed(name), 1u) << "printed again after the kill";
        EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
        ::kill(m_server, SIGTERM);
        ASSERT_TRUE(platform::waitForProgram(m_server, 20000));
        m_server = 0;
    }
}

// When every queued job is paused the queue run ends: the server waits without using the CPU
// until a job is resumed. A SIGTERM ends it.
TEST_F(IntakeEndToEnd, PausedQueueKeepsTheServerIdle) {
    printersWithLatePages({{"Slow", 15000}});  // still running when its cancel comes
    startServer();
    const DWORD long_id = submit(jobWith("long", "shapes", {"--printer", "Slow"}));
    const DWORD queued_id = submit(job("waiting", "shapes"));
    ASSERT_TRUE(until(30s, [&] { return running(long_id); }));
    EXPECT_EQ(run({"pause", std::to_string(queued_id)}), 0);
    EXPECT_EQ(run({"cancel", std::to_string(long_id)}), 0);
    ASSERT_TRUE(until(30s, [&] { return !running(long_id); }));
    std::this_thread::sleep_for(300ms);
    const long before = cpuTicks();
    std::this_thread::sleep_for(2s);
    const long spent = cpuTicks() - before;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK) / 5) << "ticks in 2 s: " << spent;
    EXPECT_EQ(documents("waiting"), 0u);

    EXPECT_EQ(run({"resume", std::to_string(queued_id)}), 0);
    EXPECT_TRUE(until(60s, [&] { return documents("waiting") == 1; }));

    ::kill(m_server, SIGTERM);
    const auto status = platform::waitForProgram(m_server, 20000);
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0);
    m_server = 0;
}

// A job whose output does not reach its destination whole is reported failed to the submitter
// (jobtool --wait answers 1), its job file stays, and the server's log says why.
TEST_F(IntakeEndToEnd, AJobWhoseOutputIsLostIsReportedFailed) {
    startServer({true, std::nullopt});
    const fs::path folder_target = m_env.path() / "a folder.pdf";
    fs::create_directories(folder_target);
    struct Case {
        const char* name;
        std::function<fs::path()> make;
    };
    const Case cases[] = {
        {"the printer's output folder is a file",
         [&] {
             std::ofstream(m_env.out()) << "not a folder";
             return job("to-a-file", "shapes");
         }},
        {"the PDF target's folder is missing",
         [&] {
             return jobWith("pdf-nowhere", "text",
                            {"--output", "pdf", "--pdf", (m_env.path() / "no/x.pdf").string()});
         }},
        {"the PDF target is a folder",
         [&] {
             return jobWith("pdf-folder", "text",
                            {"--output", "pdf", "--pdf", folder_target.string()});
         }},
        {"the job file is cut short",
         [&] {
             const fs::path path = job("cut", "shapes");
             fs::resize_file(path, 400);
             return path;
         }},
        {"the job file is a header alone",
         [&] {
             const fs::path path = job("header", "shapes");
             fs::resize_file(path, 16);
             return path;
         }},
        {"the job file is a header and garbage",
         [&] {
             const fs::path path = job("garbage", "shapes");
             fs::resize_file(path, 16);
             std::ofstream(path, std::ios::app | std::ios::binary) << std::string(500, '\x5A');
             return path;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t log_before = logText().size();
        const fs::path path = c.make();
        EXPECT_EQ(run({"submit", path.string(), "--wait"}, 60000), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_GT(logText().size(), log_before) << "nothing in the log";
        EXPECT_EQ(documents(), 0u);
        fs::remove_all(m_env.out());
    }
    EXPECT_TRUE(serverAlive()) << logText();
    // The server goes on printing.
    EXPECT_EQ(run({"submit", job("after", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(documents("after"), 1u);
}

// A job file cut short after whole pages, as a writer that died leaves it, prints nothing: the
// job is reported failed, no document is made of the pages it holds, and the file stays as it
// was, for its writer to write again, with the log saying where it is.
TEST_F(IntakeEndToEnd, AJobFileCutAfterWholePagesPrintsNothingAndStays) {
    startServer();
    const fs::path path = job("cut", "shapes");
    constexpr std::uintmax_t kEndRecord = 6;  // code 69, a spare byte, a zero length
    fs::resize_file(path, fs::file_size(path) - kEndRecord);
    const std::uintmax_t cut_size = fs::file_size(path);
    EXPECT_EQ(run({"submit", path.string(), "--wait"}, 60000), 1);
    EXPECT_EQ(documents(), 0u);
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), cut_size);
    EXPECT_NE(logText().find(path.string()), std::string::npos) << logText();
    // The same document whole prints both its pages.
    EXPECT_EQ(run({"submit", job("whole", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(documents("whole"), 1u);
}

// A job whose page would take more sheets than a page may is refused before anything prints,
// instead of holding the server for the millions of sheets it asks for: a poster at 100000
// percent (1000 x 1000 sheets), a poster of a page on sheets of 1 x 1 units, a section of
// labels one unit wide. Each is reported failed with the count in the log, keeps its file, and
// the server goes on to the next job.
TEST_F(IntakeEndToEnd, AJobOfEndlessSheetsIsRefused) {
    namespace fx = spoolhost_fixture;
    startServer({true, std::nullopt});
    constexpr fx::Paper kUnit{"Unit", 1, 1, 256, false};
    fx::FixturePage labels{fx::kLetter};
    labels.labelWidth = 1;
    labels.labelLength = 1;
    struct Case {
        const char* name;
        fx::FixturePage page;
        fx::Layout layout;
        const char* sheets;
    };
    const Case cases[] = {
        {"poster at 100000 percent",
         fx::FixturePage{fx::kLetter},
         {.kind = 4, .sheet = fx::kLetter, .scale = 100000},
         "1000000"},
        {"poster on sheets of one unit",
         fx::FixturePage{fx::kLetter},
         {.kind = 4, .sheet = kUnit, .scale = 100},
         "134640000"},
        {"labels one unit wide", labels, {}, "13200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = m_env.path() / "endless.job";
        fx::FixtureJob::write(path, "Raster", fx::Output::kPrinter, fx::PaperRecords::kSection,
                              {c.page}, {}, {}, c.layout);
        const std::size_t log_before = logText().size();
        EXPECT_EQ(run({"submit", path.string(), "--wait"}, 120000), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_EQ(documents(), 0u);
        const std::string log = logText().substr(log_before);
        EXPECT_NE(log.find(c.sheets), std::string::npos) << log;
    }
    EXPECT_TRUE(serverAlive()) << logText();
    EXPECT_EQ(run({"submit", job("after", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(documents("after"), 1u);
}

// A full disk, for the printer's pages, its staged document and a PDF target alike: the job is
// reported failed, the server keeps running, and no cut document is left.
TEST_F(IntakeEndToEnd, AFullDiskFailsTheJobAndNotTheServer) {
    // Outputs of many pages, far larger than the limit; the server's own shared areas fit.
    const fs::path raster = job("raster", "shapes", 20);
    const fs::path pdf =
        jobWith("pdf", "text",
                {"--copies", "20", "--output", "pdf", "--pdf", (m_env.path() / "t.pdf").string()});
    startServer({true, 40 * 1024});
    for (const auto& path : {raster, pdf}) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_EQ(run({"submit", path.string(), "--wait"}, 60000), 1);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(serverAlive()) << logText();
    }
    EXPECT_EQ(documents(), 0u);
    EXPECT_FALSE(fs::exists(m_env.path() / "t.pdf"));
}

// A configuration folder open to other users would leave the server without its journal: it
// does not start, and says how to mend the folder.
TEST_F(IntakeEndToEnd, AJournalFolderThatCannotBeKeptStopsTheServer) {
    fs::permissions(m_env.path() / "config", fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::add);
    const auto pid = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"}, {log(), false});
    ASSERT_TRUE(pid);
    const auto status = platform::waitForProgram(*pid, 20000);
    ASSERT_TRUE(status) << "the server runs without its journal";
    EXPECT_NE(*status, 0);
    EXPECT_NE(logText().find("chmod 700"), std::string::npos) << logText();
}

// jobtool --wait follows its job when the server dies under it: it starts a new server, which
// prints the job from its journal, and answers with the job's end. Documents that killed
// servers left half-made are removed when a server starts.
TEST_F(IntakeEndToEnd, AWaiterFollowsItsJobToTheNextServer) {
    const fs::path file = job("followed", "shapes", 30);
    startServer();
    const Waiter waiting = startWaiter(file, m_env.path() / "id-followed");
    ASSERT_NE(waiting.job, 0u);
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    // What a killed server leaves in the runtime folder (no process has this id).
    const fs::path abandoned = m_env.path() / "run" / "spool-99999999-7.pdf";
    std::ofstream(abandoned) << "%PDF-1.5 cut";

    const auto status = platform::waitForProgram(waiting.pid, 120000);
    ASSERT_TRUE(status) << "the waiter did not follow its job";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(documents("followed"), 1u);
    EXPECT_FALSE(fs::exists(abandoned));
}

// A job that servers died on twice is not run again: the next server keeps its file and
// reports it failed, also to the submitter that follows the job there after the server started,
// and jobtool --wait says so at once instead of waiting for its restarts to run out. What it and
// the server's log say of the job's file is checked: the file may have gone meanwhile.
TEST_F(IntakeEndToEnd, AJobTwoServersDiedOnFailsItsWaiterPromptly) {
    struct Case {
        const char* name;
        bool file_kept;
    };
    for (const Case c : {Case{"its file kept", true}, Case{"its file gone", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            job(std::string("deadly-") + (c.file_kept ? "kept" : "gone"), "shapes", 30);
        startServer();
        const fs::path answer = m_env.path() / ("answer-" + file.stem().string());
        const Waiter waiting = startWaiter(file, answer);
        ASSERT_NE(waiting.job, 0u);
        const DWORD id = waiting.job;
        // The waiter holds still while its server dies under the job a second time: the
        // journal counts the runs as two dead servers leave them.
        ASSERT_EQ(::kill(waiting.pid, SIGSTOP), 0);
        ::kill(m_server, SIGKILL);
        ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
        m_server = 0;
        printing::JobJournal dead(journal());
        for (const auto& entry : dead.load()) {
            if (entry.record.jobId() == id) {
                ASSERT_TRUE(dead.markRunning(entry.record));
            }
        }
        ASSERT_EQ(runsOf(id), 2);
        if (!c.file_kept) fs::remove(file);
        ASSERT_EQ(::kill(waiting.pid, SIGCONT), 0);

        const auto start = std::chrono::steady_clock::now();
        const auto status = platform::waitForProgram(waiting.pid, 120000);
        const auto spent = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(status) << "the waiter never ended";
        EXPECT_EQ(*status, 1);
        // Restarts running out take about a minute and a half of idle time-outs; a prompt
        // answer takes a second or two.
        EXPECT_LT(spent, 20s) << "the waiter learnt its job's end only when its restarts ran out";
        const std::string file_state = c.file_kept ? "its file stays at " + file.string()
                                                   : "its file " + file.string() + " is gone";
        EXPECT_NE(text(answer).find("is not run again: the job server died twice while printing "
                                    "it; " +
                                    file_state),
                  std::string::npos)
            << text(answer);
        // The server that the waiter started says why in its log.
        const fs::path server_log = m_env.path() / "run" / "spoolhost.log";
        EXPECT_TRUE(namesJob(
            text(server_log), id, file,
            " is not run again: the job server died twice while printing it; " + file_state))
            << text(server_log);
        EXPECT_EQ(fs::exists(file), c.file_kept);
        EXPECT_EQ(documents(file.stem().string()), 0u);
        EXPECT_EQ(journalled(), 0u);
        // That server goes by itself once its waiter has gone.
        ASSERT_TRUE(
            until(60s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) == nullptr; }));
    }
}

// A stopped server (SIGSTOP) does not take a command: its sender gives up and takes the command
// back, so the server, once continued, never prints it; the job sent again prints once.
TEST_F(IntakeEndToEnd, AStoppedServerNeverPrintsACommandItsSenderWithdrew) {
    const fs::path file = job("withdrawn", "shapes");
    startServer();
    jobclient::SubmitClient client;
    ASSERT_TRUE(client.open());
    // A command the server takes first: once it has, its listener waits for the next one and
    // holds no lock of the submit area, so the stop cannot leave the area locked.
    ASSERT_TRUE(
        client.submit(jobclient::makeCommand("CONNECT", printing::applicationCode("SR9")), 10000));
    ASSERT_EQ(client.waitTaken(10000), jobclient::SubmitClient::Taken::Yes);
    ASSERT_EQ(::kill(m_server, SIGSTOP), 0);
    // The stop reaches each thread in its own time: none may still run when the command goes.
    ASSERT_TRUE(until(10s, [&] { return allThreadsStopped(m_server); }));
    jobclient::PrintRequest request;
    request.job_id = jobclient::newJobId();
    request.job_file = file.string();
    ASSERT_TRUE(client.submit(jobclient::makePrintCommand(request), 1000));
    EXPECT_EQ(client.waitTaken(500), jobclient::SubmitClient::Taken::Withdrawn);
    ASSERT_EQ(::kill(m_server, SIGCONT), 0);

    EXPECT_EQ(run({"submit", file.string(), "--wait"}), 0);
    EXPECT_EQ(documents("withdrawn"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// What jobtool tells of a job, with a server it started itself (its log in the runtime folder):
// where a printed job's document went, under the spooler's number that begins the file's name;
// why a failed one did not print, from the server's log; that an id the server does not hold
// is no job; and, on a terminal, the pages as they print.
TEST_F(IntakeEndToEnd, JobtoolSaysWhatBecameOfEachJob) {
    const fs::path said = m_env.path() / "said.txt";
    const auto jobtool = [&](const std::vector<std::string>& arguments) {
        const auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments, {said, false});
        const auto status = pid ? platform::waitForProgram(*pid, 120000)
                                : platform::Expected<int, DWORD>(platform::Unexpected{DWORD{0}});
        std::ifstream in(said);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        fs::remove(said);
        return std::pair{status ? *status : -1, text};
    };
    const auto [printed, printed_said] =
        jobtool({"submit", job("told", "shapes").string(), "--wait"});
    EXPECT_EQ(printed, 0) << printed_said;
    const auto at = printed_said.find(" printed: ");
    ASSERT_NE(at, std::string::npos) << printed_said;
    const fs::path document = printed_said.substr(at + 10, printed_said.find('\n', at) - at - 10);
    EXPECT_EQ(document.parent_path(), m_env.out()) << printed_said;
    EXPECT_TRUE(fs::is_regular_file(document)) << document;
    EXPECT_TRUE(document.filename().string().ends_with("-told.pdf")) << document;

    const fs::path cut = job("cut", "shapes");
    fs::resize_file(cut, 400);
    const auto [failed, failed_said] = jobtool({"submit", cut.string(), "--wait"});
    EXPECT_EQ(failed, 1);
    EXPECT_NE(failed_said.find("did not print: the job server could not print it"),
              std::string::npos)
        << failed_said;
    EXPECT_NE(failed_said.find("its file stays at " + cut.string()), std::string::npos);
    EXPECT_NE(failed_said.find("the job server's log (" +
                               (m_env.path() / "run" / "spoolhost.log").string() + ") says:"),
              std::string::npos)
        << failed_said;

    for (const char* command : {"cancel", "pause", "resume"}) {
        const auto [status, text] = jobtool({command, "4242"});
        EXPECT_EQ(status, 1) << command;
        EXPECT_NE(text.find("jobtool: no such job: 4242"), std::string::npos) << text;
    }

    // On a terminal (script gives it one) the pages show as they print: the sample's two.
    const auto pid = platform::spawnProgram(
        "/usr/bin/script",
        {"-qec",
         std::string(JOBTOOL_PATH) + " submit '" + job("paged", "shapes").string() + "' --wait",
         "/dev/null"},
        {said, false});
    ASSERT_TRUE(pid);
    const auto paged = platform::waitForProgram(*pid, 120000);
    EXPECT_TRUE(paged && *paged == 0);
    std::ifstream in(said);
    const std::string terminal((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(terminal.find("page 1 of 2"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("page 2 of 2"), std::string::npos) << terminal;
}

// A job cancelled while it waits in the queue never runs, and its end reaches the listeners:
// the waiter that follows it answers 1 at once, not after its time-out.
TEST_F(IntakeEndToEnd, ACancelledQueuedJobEndsItsWaiter) {
    printersWithLatePages({{"Slow", 15000}});  // still running when its cancel comes
    startServer();
    const DWORD long_id = submit(jobWith("long", "shapes", {"--printer", "Slow"}));
    ASSERT_TRUE(until(30s, [&] { return running(long_id); }));
    const fs::path answer = m_env.path() / "id-queued";
    const auto waiting = platform::spawnProgram(
        JOBTOOL_PATH, {"submit", job("queued", "shapes").string(), "--wait"}, {answer, false});
    ASSERT_TRUE(waiting);
    DWORD queued_id = 0;
    ASSERT_TRUE(until(30s, [&] { return (std::ifstream(answer) >> queued_id) && queued_id != 0; }));
    EXPECT_EQ(run({"cancel", std::to_string(queued_id)}), 0);
    const auto status = platform::waitForProgram(*waiting, 60000);
    ASSERT_TRUE(status) << "the waiter did not hear of the cancel";
    EXPECT_EQ(*status, 1);
    std::ifstream in(answer);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("did not print: it was cancelled"), std::string::npos) << text;
    EXPECT_EQ(run({"cancel", std::to_string(long_id)}), 0);
}

// jobtool watch names each record's kind beside its number: the idle server it meets, then a
// job's start and its end, until the server goes.
TEST_F(IntakeEndToEnd, WatchNamesEachRecordKind) {
    startServer({true, std::nullopt});
    const fs::path seen = m_env.path() / "watch.txt";
    const auto watching = platform::spawnProgram(JOBTOOL_PATH, {"watch"}, {seen, false});
    ASSERT_TRUE(watching);
    const auto text = [&] {
        std::ifstream in(seen);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Its first record, the server's idle answer, says the watch is listening.
    ASSERT_TRUE(until(30s, [&] { return text().find("\"kind\":14,") != std::string::npos; }));
    EXPECT_NE(text().find("{\"kind\":14,\"name\":\"idle\",\"job\":0,"), std::string::npos)
        << text();
    EXPECT_EQ(run({"submit", job("watched", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(run({"quit"}), 0);
    const auto status = platform::waitForProgram(*watching, 60000);
    ASSERT_TRUE(status) << "the watch did not end with its server";
    EXPECT_EQ(*status, 0);
    const std::string all = text();
    EXPECT_NE(all.find("{\"kind\":0,\"name\":\"started\",\"job\":"), std::string::npos) << all;
    EXPECT_NE(all.find("{\"kind\":1,\"name\":\"finished\",\"job\":"), std::string::npos) << all;
    EXPECT_NE(all.find("\"document\":\"watched\""), std::string::npos) << all;
}

// A command that no server takes says why, and exits 1. A configuration folder open to others:
// the server jobtool starts refuses it and ends, and its log, quoted, says how to mend that. A
// runtime folder open to others: no server can be started in it, and jobtool names the folder.
TEST_F(IntakeEndToEnd, JobtoolSaysWhyNoServerTookItsCommand) {
    const struct {
        const char* folder;
        std::vector<std::string> said;
    } cases[] = {
        {"config", {"the job server could not start (exit status 1)", "chmod 700"}},
        {"run", {"no runtime folder for the job server: ", "open to group or other users"}},
    };
    const fs::path file = job("untaken", "shapes");
    const fs::path said = m_env.path() / "said.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = m_env.path() / c.folder;
        fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
        const auto pid =
            platform::spawnProgram(JOBTOOL_PATH, {"submit", file.string()}, {said, false});
        ASSERT_TRUE(pid);
        const auto status = platform::waitForProgram(*pid, 120000);
        fs::permissions(folder, fs::perms(0700), fs::perm_options::replace);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, 1);
        std::ifstream in(said);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        for (const auto& words : c.said) EXPECT_NE(text.find(words), std::string::npos) << text;
    }
}

// Two job servers of the user over one configuration folder (one a desktop session started,
// with its runtime folder, and one a cron job started, without it) would each print the other's
// jobs from the journal. The second does not start and says why, in its log and through the
// jobtool that started it; every job prints once, by the server that took it.
TEST_F(IntakeEndToEnd, ASecondServerOverTheSameJournalDoesNotStart) {
    const fs::path first = job("first", "shapes");
    const fs::path second = job("second", "shapes");
    const fs::path elsewhere = job("elsewhere", "shapes");
    startServer();
    SpoolerHold spooler;
    ASSERT_TRUE(spooler.held);
    const DWORD first_id = submit(first);
    ASSERT_NE(first_id, 0u);
    ASSERT_NE(submit(second), 0u);
    ASSERT_TRUE(until(30s, [&] { return running(first_id); }));
    {
        // Another runtime folder: named objects, window and single-instance lock of its own.
        const fs::path other = m_env.path() / "run2";
        fs::create_directories(other);
        fs::permissions(other, fs::perms::owner_all, fs::perm_options::replace);
        const testing_support::ScopedEnv runtime("FLARION_RUNTIME_DIR", other.string());
        const fs::path second_log = m_env.path() / "second.log";
        const auto pid = platform::spawnProgram(SPOOLHOST_PATH, {"-SelfDestruct"}, {second_log});
        ASSERT_TRUE(pid);
        const auto status = platform::waitForProgram(*pid, 30000);
        ASSERT_TRUE(status) << "a second server runs over the journal";
        EXPECT_EQ(*status, 1);
        EXPECT_NE(text(second_log)
                      .find("(process " + std::to_string(m_server) + ") keeps the job journal in " +
                            journal().string()),
                  std::string::npos)
            << text(second_log);
        // A submitter there learns that no server could start for it.
        const fs::path answer = m_env.path() / "answer-elsewhere";
        EXPECT_EQ(run({"submit", elsewhere.string()}, 60000, answer), 1);
        EXPECT_NE(text(answer).find("the job server could not start (exit status 1)"),
                  std::string::npos)
            << text(answer);
    }
    spooler.release();
    // Once the server has printed a job submitted after them, it has printed them.
    const fs::path said_last = m_env.path() / "answer-last";
    EXPECT_EQ(run({"submit", job("last", "shapes").string(), "--wait"}, 120000, said_last), 0)
        << text(said_last) << logText();
    EXPECT_EQ(documents("first"), 1u);
    EXPECT_EQ(documents("second"), 1u);
    EXPECT_EQ(documents("elsewhere"), 0u);
    EXPECT_TRUE(fs::exists(elsewhere));
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// A waiter follows its job while the journal holds it, however many servers die before its
// job ends: here its own dies under it, and then four more while they start (each of them
// held at its start by the spooler mutex that the test holds). The next one prints the job.
TEST_F(IntakeEndToEnd, AWaiterFollowsItsJobWhileTheJournalHoldsIt) {
    const fs::path mine = job("mine", "shapes");
    startServer();
    SpoolerHold spooler;
    ASSERT_TRUE(spooler.held);
    const fs::path answer = m_env.path() / "answer-mine";
    const Waiter waiting = startWaiter(mine, answer);
    // Whatever the test's end, the waiter and the servers go with it.
    struct Finally {
        std::function<void()> run;
        ~Finally() { run(); }
    } end_all{[&] {
        ::kill(waiting.pid, SIGKILL);
        for (const int server : serversHere()) ::kill(server, SIGKILL);
    }};
    ASSERT_NE(waiting.job, 0u);
    ::kill(m_server, SIGKILL);
    ASSERT_TRUE(platform::waitForProgram(m_server, 10000));
    m_server = 0;
    std::set<int> killed;
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE("server start " + std::to_string(start));
        int server = 0;
        ASSERT_TRUE(until(60s,
                          [&] {
                              for (const int pid : serversHere())
                                  if (killed.insert(pid).second) server = pid;
                              return server != 0;
                          }))
            << "no server was started for the waiter: " << text(answer);
        ::kill(server, SIGKILL);
    }
    EXPECT_EQ(runsOf(waiting.job), 1);
    spooler.release();
    const auto status = platform::waitForProgram(waiting.pid, 120000);
    ASSERT_TRUE(status) << "the waiter did not end";
    EXPECT_EQ(*status, 0) << text(answer);
    EXPECT_EQ(documents("mine"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// A process of the user stopped while it holds the submit area's mutex (here a stand-in
// application; a stopped server is the same to the others) holds up nobody for good: jobtool
// gives up within its time-out and says why, the server ends when told to, and once the process
// is gone the area serves again.
TEST_F(IntakeEndToEnd, AStoppedProcessHoldingTheSubmitAreaHoldsUpNobodyForGood) {
    const fs::path file = job("after-stop", "shapes");
    testing_support::Signal holding;
    testing_support::Child holder(spoolhost_test::holdSubmitAreaStopped(holding));
    ASSERT_TRUE(holding.wait(30000));
    startServer();
    const std::vector<std::string> commands[] = {
        {"submit", file.string()}, {"submit", file.string(), "--wait"}, {"quit"}};
    for (const auto& arguments : commands) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 2 ? " --wait" : ""));
        const fs::path answer = m_env.path() / "answer-stopped";
        EXPECT_EQ(run(arguments, 120000, answer), 2) << "jobtool waits for the stopped process";
        EXPECT_NE(text(answer).find("submit area could not be opened (another process"),
                  std::string::npos)
            << text(answer);
    }
    ::kill(m_server, SIGTERM);
    ASSERT_TRUE(platform::waitForProgram(m_server, 30000)) << "the server waits for it";
    m_server = 0;

    holder.kill();  // its mutex is abandoned, and taken over
    EXPECT_EQ(run({"submit", file.string(), "--wait"}), 0);
    EXPECT_EQ(documents("after-stop"), 1u);
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

// A job the server cannot write to its journal (the configuration folder's disk is full: here
// the server's file size limit, lowered while it runs) is refused before it is queued, since a
// kill would lose it without a word: its waiter is told at once, the log says why, its file
// stays. With room again, the server takes jobs as before.
TEST_F(IntakeEndToEnd, AJobTheJournalCannotKeepIsRefusedAndItsSenderTold) {
    const fs::path refused = job("refused", "shapes");
    const fs::path kept = job("kept", "shapes");
    // The server's output reaches the log through a pipe, which the limit does not touch. The
    // shell ignores the limit's signal for the server, so that writes fail instead.
    const auto shell = platform::spawnProgram(
        "/bin/sh", {"-c", "trap '' XFSZ; \"$0\" 2>&1 | cat", SPOOLHOST_PATH}, {log()});
    ASSERT_TRUE(shell);
    m_server = *shell;
    ASSERT_TRUE(
        until(60s, [] { return FindWindowA(nullptr, printing::kMainWindowTitle) != nullptr; }));
    const auto servers = serversHere();
    ASSERT_EQ(servers.size(), 1u);
    const int server = servers.front();
    struct EndServer {
        int pid;
        ~EndServer() { ::kill(pid, SIGKILL); }
    } end_server{server};
    rlimit room{};
    ASSERT_EQ(::prlimit(server, RLIMIT_FSIZE, nullptr, &room), 0);
    const rlimit full{1024, room.rlim_max};
    ASSERT_EQ(::prlimit(server, RLIMIT_FSIZE, &full, nullptr), 0);

    const fs::path answer = m_env.path() / "answer-refused";
    EXPECT_EQ(run({"submit", refused.string(), "--wait"}, 60000, answer), 1);
    EXPECT_NE(text(answer).find("the job server refused it before starting it"), std::string::npos)
        << text(answer);
    EXPECT_NE(text(answer).find("its file stays at " + refused.string()), std::string::npos)
        << text(answer);
    EXPECT_TRUE(until(10s, [&] {
        return logText().find("was refused: the job journal could not be written: cannot write " +
                              journal().string()) != std::string::npos;
    })) << logText();
    // The file size limit stands for the full disk: the system's reason is its own.
    EXPECT_NE(logText().find("File too large"), std::string::npos);
    EXPECT_TRUE(fs::exists(refused));
    EXPECT_EQ(journalled(), 0u);

    ASSERT_EQ(::prlimit(server, RLIMIT_FSIZE, &room, nullptr), 0);
    EXPECT_EQ(run({"submit", kept.string(), "--wait"}), 0);
    EXPECT_EQ(documents("kept"), 1u);
    EXPECT_EQ(documents("refused"), 0u);
    ::kill(server, SIGTERM);
    EXPECT_TRUE(platform::waitForProgram(m_server, 30000));
    m_server = 0;
}

// The printing services that did not start whole (here their dialogs' control bundle is
// missing) run no job: each fails with a job error and keeps its file, and the log says why. A
// failed start is tried again at the next job, which prints once the services start.
TEST_F(IntakeEndToEnd, AHalfStartedEngineRunsNoJobUntilItStartsWhole) {
    const fs::path data = m_env.path() / "data";
    fs::copy(fs::path(SPOOLHOST_PATH).parent_path().parent_path() / "share" / "flarion", data,
             fs::copy_options::recursive);
    const fs::path bundle = data / "lang" / "EN" / "widgetkit.json";
    const fs::path aside = m_env.path() / "widgetkit.json";
    fs::rename(bundle, aside);
    const testing_support::ScopedEnv data_folder("FLARION_DATA_DIR", data.string());
    const testing_support::ScopedEnv language("FLARION_UI_LANGUAGE", "EN");
    const fs::path half = job("half", "shapes");
    startServer({true, std::nullopt});

    EXPECT_EQ(run({"submit", half.string(), "--wait"}, 60000), 1);
    EXPECT_TRUE(fs::exists(half));
    EXPECT_EQ(documents(), 0u);
    EXPECT_NE(logText().find("was not run: the printing services did not start whole"),
              std::string::npos)
        << logText();

    fs::rename(aside, bundle);
    EXPECT_EQ(run({"submit", job("whole", "shapes").string(), "--wait"}), 0);
    EXPECT_EQ(documents("whole"), 1u);
    EXPECT_TRUE(serverAlive());
}

// Outputs go through links of the user's own and never through another user's: jobtool's job
// file and the server's PDF, with the links in a folder everyone may write in. The file another
// user's link names is left as it was, and the log says why the job failed.
TEST_F(IntakeEndToEnd, OutputsFollowOnlyTheUsersOwnLinks) {
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "a link of another user can only be made by root";
    const fs::path shared = m_env.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
    const fs::path victim = m_env.path() / "victim";
    std::ofstream(victim) << "victim";
    const uid_t other = testing_support::kOtherUser;
    for (const char* name : {"foreign.pdf", "foreign.job"})
        ASSERT_TRUE(testing_support::makeLinkOwnedBy(other, victim, shared / name));
    const fs::path mine = m_env.path() / "mine.pdf";
    std::ofstream(mine) << "old";
    fs::create_symlink(mine, shared / "own.pdf");

    EXPECT_NE(run({"write", (shared / "foreign.job").string(), "--printer", "Raster"}), 0);
    startServer({true, std::nullopt});
    const std::size_t log_before = logText().size();
    const fs::path refused =
        jobWith("refused", "text", {"--output", "pdf", "--pdf", (shared / "foreign.pdf").string()});
    EXPECT_EQ(run({"submit", refused.string(), "--wait"}, 60000), 1);
    EXPECT_NE(logText().find("is a link of another user", log_before), std::string::npos)
        << logText();
    EXPECT_EQ(testing_support::readWholeFile(victim), "victim");

    const fs::path followed =
        jobWith("followed", "text", {"--output", "pdf", "--pdf", (shared / "own.pdf").string()});
    EXPECT_EQ(run({"submit", followed.string(), "--wait"}, 60000), 0);
    EXPECT_TRUE(fs::is_symlink(shared / "own.pdf"));
    const auto check =
        testing_support::runTool("qpdf --check " + testing_support::shellQuoted(mine));
    EXPECT_EQ(check.status, 0) << check.output;
    for (const char* name : {"foreign.pdf", "foreign.job"})
        EXPECT_TRUE(fs::is_symlink(shared / name)) << name;
}

// jobtool run by an ordinary user: its own link is followed, another user's is not, and the
// file that one names keeps what it held.
TEST_F(IntakeEndToEnd, JobtoolOfAnOrdinaryUserWritesOnlyThroughItsOwnLinks) {
    if (!testing_support::canActAsOtherUsers())
        GTEST_SKIP() << "another user's process can only be made by root";
    const uid_t user = testing_support::kOrdinaryUser;
    fs::permissions(m_env.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path home = m_env.path() / "home";
    fs::create_directory(home);
    const fs::path kept = home / "kept";
    std::ofstream(kept) << "kept";
    const fs::path shared = m_env.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
    for (const fs::path& path : {home, kept}) ASSERT_EQ(::chown(path.c_str(), user, user), 0);
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(user, kept, shared / "own.job"));
    ASSERT_TRUE(testing_support::makeLinkOwnedBy(testing_support::kOtherUser, kept,
                                                 shared / "foreign.job"));
    const auto write = [&](const char* name) {
        return testing_support::runAsUser(user, [&] {
            const std::string target = (shared / name).string();
            const char* const argv[] = {JOBTOOL_PATH, "write",  target.c_str(),
                                        "--printer",  "Raster", nullptr};
            ::execv(JOBTOOL_PATH, const_cast<char* const*>(argv));
            return 127;
        });
    };
    EXPECT_NE(write("foreign.job"), 0);
    EXPECT_EQ(testing_support::readWholeFile(kept), "kept");
    EXPECT_EQ(write("own.job"), 0);
    EXPECT_EQ(testing_support::readWholeFile(kept).rfind("\xFFSRK", 0), 0u);
    EXPECT_TRUE(fs::is_symlink(shared / "own.job"));
}

// A cancel does not wait for the running job's page, however late the page starts (10 s, 45 s;
// every core busy). The server's main thread is in the page meanwhile, and tells nothing: the
// cancel of a queued job answers 0, and its waiter 1, before the main thread has told anyone of
// the cancel, and the job never prints. The running job's cancel goes at once and answers 0
// once that job has ended, which then never prints.
TEST_F(IntakeEndToEnd, ACancelDoesNotWaitForTheRunningJobsPage) {
    printersWithLatePages({{"Late10", 10000}, {"Late45", 45000}});
    const spoolhost_e2e::BusyCores busy;
    startServer({true, std::nullopt});
    const fs::path records = m_env.path() / "records.json";
    const auto watching = platform::spawnProgram(JOBTOOL_PATH, {"watch"}, {records, false});
    ASSERT_TRUE(watching);
    // Its first record, the server's idle answer, says the watch is listening.
    ASSERT_TRUE(until(60s, [&] { return !text(records).empty(); })) << logText();
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 1000.0;
    };
    for (const int delay_s : {10, 45}) {
        const std::string tag = std::to_string(delay_s);
        SCOPED_TRACE("pages that start " + tag + " s late");
        const fs::path late = jobWith("running" + tag, "shapes", {"--printer", "Late" + tag});
        const fs::path running_answer = m_env.path() / ("answer-running" + tag);
        const Waiter slow = startWaiter(late, running_answer);
        ASSERT_NE(slow.job, 0u) << logText();
        const fs::path queued = job("queued" + tag, "shapes");
        const fs::path queued_answer = m_env.path() / ("answer-queued" + tag);
        const auto waiter = platform::spawnProgram(
            JOBTOOL_PATH, {"submit", queued.string(), "--wait"}, {queued_answer, false});
        ASSERT_TRUE(waiter);
        DWORD queued_id = 0;
        ASSERT_TRUE(until(60s, [&] {
            return (std::ifstream(queued_answer) >> queued_id) && queued_id != 0;
        })) << text(queued_answer);
        // The server's main thread sleeps a second on end: the running job waits for its page
        // to start.
        const fs::path main_thread =
            "/proc/" + std::to_string(m_server) + "/task/" + std::to_string(m_server) + "/wchan";
        bool asleep = false;
        Clock::time_point since{};
        ASSERT_TRUE(until(120s, [&] {
            std::string where;
            std::ifstream(main_thread) >> where;
            if (where != "hrtimer_nanosleep") {
                asleep = false;
            } else if (!asleep) {
                asleep = true;
                since = Clock::now();
            }
            return asleep && Clock::now() - since >= 1s;
        })) << text(records);

        // Who answered before the main thread told the listeners of the cancel.
        const fs::path said = m_env.path() / ("cancel-queued" + tag);
        const auto started = Clock::now();
        const auto cancel = platform::spawnProgram(
            JOBTOOL_PATH, {"cancel", std::to_string(queued_id)}, {said, false});
        ASSERT_TRUE(cancel);
        const std::string told =
            "\"name\":\"cancelled\",\"job\":" + std::to_string(queued_id) + ",";
        struct Answer {
            int pid;
            std::optional<int> status;
            bool before_told;
            Clock::time_point at;
        };
        Answer answers[] = {{*cancel, std::nullopt, false, {}}, {*waiter, std::nullopt, false, {}}};
        ASSERT_TRUE(until(180s, [&] {
            // Looked at before the ends: an end found after it came before the record.
            const bool recorded = text(records).find(told) != std::string::npos;
            bool all = true;
            for (Answer& a : answers) {
                if (a.status) continue;
                if (const auto ended = platform::waitForProgram(a.pid, 0)) {
                    a.status = *ended;
                    a.before_told = !recorded;
                    a.at = Clock::now();
                }
            }
            for (const Answer& a : answers) all = all && a.status.has_value();
            return all;
        })) << "the queued job's cancel or its waiter never ended";
        std::printf(
            "pages %d s late: the queued job's cancel answered in %.1f s, its waiter in "
            "%.1f s\n",
            delay_s, seconds(answers[0].at - started), seconds(answers[1].at - started));
        EXPECT_EQ(answers[0].status, 0) << text(said);
        EXPECT_TRUE(answers[0].before_told) << "the cancel waited for the running job's page\n"
                                            << text(said) << logText();
        EXPECT_EQ(answers[1].status, 1) << text(queued_answer);
        EXPECT_TRUE(answers[1].before_told) << "the waiter waited for the running job's page";
        EXPECT_NE(text(queued_answer).find("did not print: it was cancelled"), std::string::npos)
            << text(queued_answer);
        EXPECT_FALSE(fs::exists(queued)) << "the cancelled job's file stays";

        // Sent while the page still waits, it answers once the job has stopped.
        const auto running_cancelled = Clock::now();
        const fs::path running_said = m_env.path() / ("cancel-running" + tag);
        EXPECT_EQ(run({"cancel", std::to_string(slow.job)}, 180000, running_said), 0)
            << text(running_said) << logText();
        std::printf("pages %d s late: the running job's cancel answered in %.1f s\n", delay_s,
                    seconds(Clock::now() - running_cancelled));
        EXPECT_EQ(runsOf(slow.job), -1) << "the cancel answered before its job ended";
        // The queued job's cancel is told too, once the main thread is back.
        EXPECT_TRUE(until(180s, [&] { return text(records).find(told) != std::string::npos; }))
            << text(records);
        for (const fs::path& answer : {said, running_said}) {
            EXPECT_EQ(text(answer).find("did not take"), std::string::npos) << text(answer);
        }
        const auto running_status = platform::waitForProgram(slow.pid, 180000);
        ASSERT_TRUE(running_status) << "the running job's waiter never ended";
        EXPECT_EQ(*running_status, 1) << text(running_answer);
        EXPECT_EQ(documents("running" + tag), 0u);
        EXPECT_EQ(documents("queued" + tag), 0u);
    }
    EXPECT_EQ(run({"quit"}), 0);
    EXPECT_TRUE(platform::waitForProgram(*watching, 60000)) << "the watch did not end";
    EXPECT_TRUE(until(10s, [&] { return journalled() == 0; }));
}

}  // namespace
