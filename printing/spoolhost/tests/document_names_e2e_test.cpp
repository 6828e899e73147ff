// The names of printed documents, end to end: servers whose process ids give them the same
// spooler job numbers (each the first process of a process-id namespace of its own) print a
// document of the same name to one printer, one after the other, as a machine that wraps its
// process ids does over a day. Each document lands in a file of its own, the files already there
// stay as they were, and each waiter is told the path its own document was written to. And a
// folder two users share: whatever the other user puts at a name of a job's files while it
// prints moves the job on to the next free number, and nothing of theirs is followed or opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_job.h"
#include "server_fixture.h"
#include "testing/other_users.h"
#include "testing/tool_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// What the output folder holds: each file's name and bytes.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        files[entry.path().filename().string()] = text(entry.path());
    return files;
}

// The path of jobtool's "jobtool: job ID printed: PATH" lines, in their order.
std::vector<std::string> printedPaths(const std::string& words) {
    std::vector<std::string> paths;
    std::istringstream lines(words);
    const std::string printed = " printed: ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("jobtool: job ", 0) == 0 && line.find(printed) != std::string::npos)
            paths.push_back(line.substr(line.find(printed) + printed.size()));
    return paths;
}

class DocumentNamesEndToEnd : public spoolhost_e2e::ServerEndToEnd {
protected:
    DocumentNamesEndToEnd() {
        // A PostScript printer, and a raster one with a PNG file a page beside its PDF.
        std::ofstream(m_env.path() / "printers.json") << R"({"default": "Proof", "printers": [
        {"name": "Proof", "kind": "postscript", "resolutions": [[300, 300]],
         "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
         "output": {"folder": ")" + m_env.out().string() + R"("}},
        {"name": "Desk", "resolutions": [[100, 100]],
         "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
         "output": {"folder": ")" + m_env.out().string() + R"(", "formats": ["pdf", "png"]}}]})";
    }

    // One server of the shared process id prints `file` with a waiter: its status and words.
    std::pair<int, std::string> printOnItsOwnServer(const fs::path& file) {
        std::string why;
        if (!startServerInOwnPidNamespace(&why)) return {-2, why};
        const fs::path answer = m_env.path() / ("said-" + std::to_string(++m_rounds));
        const int status = run({"submit", file.string(), "--wait"}, 120000, answer);
        // The server closes once its queue is empty: the next one starts afresh.
        EXPECT_TRUE(until(60s, [&] { return !serverAlive(); }));
        m_server = 0;
        return {status, text(answer)};
    }

    int m_rounds = 0;
};

TEST_F(DocumentNamesEndToEnd, ServersOfOneProcessIdNeverReplaceEachOthersDocuments) {
    struct Case {
        const char* printer;
        const char* extension;
    };
    for (const Case& c : {Case{"Proof", ".ps"}, Case{"Desk", ".pdf"}}) {
        SCOPED_TRACE(c.printer);
        std::error_code ec;
        fs::remove_all(m_env.out(), ec);
        // Two documents named alike whose bytes differ: the shapes, then the text sample.
        std::vector<std::string> paths;
        std::map<std::string, std::string> before;
        for (const char* sample : {"shapes", "text"}) {
            const fs::path job = m_env.path() / (std::string(sample) + ".job");
            ASSERT_EQ(run({"write", job.string(), "--printer", c.printer, "--doc", "report",
                           "--sample", sample}),
                      0);
            const auto [status, words] = printOnItsOwnServer(job);
            if (status == -2) GTEST_SKIP() << words;
            ASSERT_EQ(status, 0) << words << text(m_env.path() / "run" / "spoolhost.log");
            const auto told = printedPaths(words);
            ASSERT_EQ(told.size(), 1u) << words;
            paths.push_back(told.front());
            // Every file of the first document is still there as it was.
            for (const auto& [name, bytes] : before) {
                SCOPED_TRACE(name);
                EXPECT_EQ(text(m_env.out() / name), bytes);
            }
            before = filesIn(m_env.out());
        }
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_NE(paths[0], paths[1]);
        for (const std::string& path : paths) {
            SCOPED_TRACE(path);
            EXPECT_EQ(fs::path(path).parent_path(), m_env.out());
            EXPECT_EQ(fs::path(path).extension(), c.extension);
            EXPECT_NE(fs::path(path).filename().string().find("-report"), std::string::npos);
            // An outside reader takes each as a whole document.
            const auto read =
                testing_support::runTool("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " +
                                         testing_support::shellQuoted(path) + " 2>&1");
            EXPECT_EQ(read.status, 0) << read.output;
        }
        EXPECT_NE(text(paths[0]), text(paths[1]));
        // The side files, and the PNG pages, went with their documents.
        for (const std::string& path : paths) {
            const fs::path side = fs::path(path).replace_extension(".json");
            EXPECT_TRUE(fs::exists(side)) << side;
            if (std::string(c.printer) == "Desk") {
                const fs::path page = fs::path(path).replace_extension("").string() + "-001.png";
                EXPECT_TRUE(fs::exists(page)) << page;
            }
        }
    }
}

// A folder two users share, as /tmp is shared (anyone may add names, only their owner may take
// them away): once the first page of a two-page job shows its number there, the other user puts
// a link to a file of theirs, a FIFO or a folder at the job's document, its side file or its
// next page. The job moves on to the next free number and prints whole there (the PDF and the
// pages as outside readers take them), its waiter is told where, the log says what took the
// name, and what the other user put there is left as it was: the link names its file, whose
// bytes are unchanged, the folder is empty, and no one opened the FIFO (a writer would block).
// Where the test cannot act as another user (it is not root), its own user plants the names:
// the server refuses them alike, since a new file never takes the place of anything.
TEST_F(DocumentNamesEndToEnd, ANameTheOtherUserTakesMidPrintMovesTheJobOn) {
    namespace fx = spoolhost_fixture;
    const bool other_user = testing_support::canActAsOtherUsers();
    const uid_t planter = other_user ? testing_support::kOtherUser : ::geteuid();
    SCOPED_TRACE(other_user ? "planted by another user (uid " + std::to_string(planter) + ")"
                            : "planted by the test's own user: only root can act as another");
    const fs::path shared = m_env.path() / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
    // The other user reaches the shared folder, and keeps a file of their own beside it.
    fs::permissions(m_env.path(), fs::perms(0755), fs::perm_options::replace);
    const fs::path theirs = m_env.path() / "theirs";
    fs::create_directories(theirs);
    const fs::path victim = theirs / "victim";
    std::ofstream(victim) << "the other user's";
    for (const fs::path& p : {theirs, victim})
        ASSERT_EQ(::chown(p.c_str(), planter, static_cast<gid_t>(planter)), 0);
    // Each page starts late, so that the name can be taken between the first page and the next.
    std::ofstream(m_env.path() / "printers.json") << R"({"default": "Slow", "printers": [
        {"name": "Slow", "resolutions": [[100, 100]],
         "papers": [{"id": 9, "name": "A4", "size": [2100, 2970]}],
         "output": {"folder": ")" + shared.string() + R"(", "formats": ["pdf", "png"]},
         "faults": {"start_page_delay_ms": 3000}}]})";
    // The servers jobtool starts log where it reads the path a job went to.
    const fs::path server_log = m_env.path() / "run" / "spoolhost.log";

    struct Kind {
        const char* name;
        const char* taken_by;                     // as the log says
        std::function<int(const fs::path&)> put;  // 0 when put
    };
    const Kind kinds[] = {
        {"a link", "a symbolic link",
         [&](const fs::path& at) { return ::symlink(victim.c_str(), at.c_str()); }},
        {"a FIFO", "a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0666); }},
        {"a folder", "a directory", [](const fs::path& at) { return ::mkdir(at.c_str(), 0777); }},
    };
    const char* const endings[] = {".pdf", ".json", "-002.png"};
    // One case; a failed assertion ends it alone.
    const auto take = [&](const char* ending, const Kind& k) {
        for (const auto& entry : fs::directory_iterator(shared)) fs::remove_all(entry);
        // A printed job's file goes: each case has its own.
        const fs::path job = m_env.path() / ("two-pages-" + std::to_string(m_rounds + 1) + ".job");
        fx::FixtureJob::write(job, "Slow", fx::Output::kPrinter, fx::PaperRecords::kSection,
                              {fx::FixturePage{fx::kA4}, fx::FixturePage{fx::kA4}});
        const std::size_t log_before = text(server_log).size();
        const fs::path answer = m_env.path() / ("said-" + std::to_string(++m_rounds));
        const auto waiter = platform::spawnProgram(JOBTOOL_PATH, {"submit", job.string(), "--wait"},
                                                   {answer, false});
        ASSERT_TRUE(waiter);
        // The first page shows the job's number.
        std::string number;
        ASSERT_TRUE(until(120s,
                          [&] {
                              std::error_code ec;
                              for (const auto& entry : fs::directory_iterator(shared, ec)) {
                                  const std::string name = entry.path().filename().string();
                                  if (name.ends_with("-papers-001.png"))
                                      number = name.substr(0, name.find('-'));
                              }
                              return !number.empty();
                          }))
            << text(answer) << text(server_log);
        const fs::path taken = shared / (number + "-papers" + ending);
        const int put = testing_support::runAsUser(planter, [&] { return k.put(taken); });
        ASSERT_EQ(put, 0) << taken;
        const auto status = platform::waitForProgram(*waiter, 300000);
        ASSERT_TRUE(status);
        const std::string words = text(answer);
        const std::string logged = text(server_log).substr(log_before);
        EXPECT_EQ(*status, 0) << words << logged;

        // Printed whole under another number, and its waiter told where.
        const auto told = printedPaths(words);
        ASSERT_EQ(told.size(), 1u) << words;
        const fs::path pdf = told.front();
        const std::string moved =
            pdf.filename().string().substr(0, pdf.filename().string().find('-'));
        EXPECT_NE(moved, number);
        EXPECT_EQ(pdf, shared / (moved + "-papers.pdf"));
        const auto check = testing_support::runTool(
            "qpdf --check " + testing_support::shellQuoted(pdf.string()) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        const auto info = testing_support::runTool(
            "pdfinfo " + testing_support::shellQuoted(pdf.string()) + " 2>&1");
        EXPECT_NE(info.output.find("Pages:           2"), std::string::npos) << info.output;
        for (const char* page : {"-001.png", "-002.png"}) {
            const fs::path png = shared / (moved + "-papers" + page);
            const auto read = testing_support::runTool(
                "pngcheck " + testing_support::shellQuoted(png.string()) + " 2>&1");
            EXPECT_EQ(read.status, 0) << read.output;
        }
        const auto side =
            nlohmann::json::parse(text(shared / (moved + "-papers.json")), nullptr, false);
        EXPECT_FALSE(side.is_discarded());

        // What the other user put there is as it was, and nothing of the job's is left
        // under the number it took.
        struct stat st {};
        ASSERT_EQ(::lstat(taken.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, planter);
        if (std::string(k.name) == "a link") {
            EXPECT_TRUE(S_ISLNK(st.st_mode));
            EXPECT_EQ(fs::read_symlink(taken), victim);
        } else if (std::string(k.name) == "a FIFO") {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        } else {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_TRUE(fs::is_empty(taken));
        }
        EXPECT_EQ(text(victim), "the other user's");
        EXPECT_EQ(fs::directory_iterator(theirs)->path(), victim);
        for (const auto& entry : fs::directory_iterator(shared)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(number + "-")) {
                EXPECT_EQ(entry.path(), taken);
            }
        }
        // The log says what took the name and where the job went.
        EXPECT_NE(logged.find(taken.string() + ": the name is taken by " + k.taken_by + " (uid " +
                              std::to_string(planter) + ")"),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find(": its files move on to the number " + moved), std::string::npos)
            << logged;
    };
    for (const char* ending : endings) {
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(k.name) + " at " + ending);
            take(ending, k);
        }
    }
}

}  // namespace
