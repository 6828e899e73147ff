// The names of printed documents, end to end: servers whose process ids give them the same
// spooler job numbers (each the first process of a process-id namespace of its own) print a
// document of the same name to one printer, one after the other, as a machine that wraps its
// process ids does over a day. Each document lands in a file of its own, the files already there
// stay as they were, and each waiter is told the path its own document was written to.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server_fixture.h"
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

}  // namespace
