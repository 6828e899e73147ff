/*
 * Gives each test its own temporary folders, environment variables and in-memory registry, then
 * creates the app on top of them. Tests write recent lists in the escaped, tab-separated form
 * before acting, and afterwards read the navigator's log back as argument lists. Since navigator
 * runs are separate processes, reading the log means polling it.
 */
#include "fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/registry/store_control.h"

namespace launchpad_test {
namespace {

// Tabs separate the fields and newlines the records, so both are escaped, and the backslash too,
// to keep the result unambiguous.
std::string escape(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

// The strings of one {"argv":[...]} line, as the navigator writes it (jsonString escapes).
std::vector<std::string> parseArgv(const std::string& line) {
    std::vector<std::string> items;
    // Starting at the bracket skips the quotes around the "argv" key.
    std::size_t i = line.find('[');
    while (i != std::string::npos && i < line.size()) {
        i = line.find('"', i);
        if (i == std::string::npos) break;
        std::string item;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                item.push_back(line[i]);
                continue;
            }
            const char next = line[++i];
            if (next == 'u') {
                item.push_back(static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16)));
                // Stops on the last digit; the loop's own step moves past it.
                i += 4;
            } else {
                item.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
            }
        }
        items.push_back(item);
        // Steps over the closing quote, so the next search finds an opening one.
        ++i;
    }
    return items;
}

}  // namespace

LaunchPadTest::LaunchPadTest()
    : m_config("FLARION_CONFIG_DIR", (m_dir.path() / "config").string()),
      m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()),
      m_log("FLARION_NAVIGATOR_LOG", (m_dir.path() / "navigator.log").string()) {
    std::filesystem::create_directories(m_dir.path() / "config" / "corekit");
    std::filesystem::create_directories(m_dir.path() / "run");
    ::chmod((m_dir.path() / "run").c_str(), 0700);
    ::chmod((m_dir.path() / "config").c_str(), 0700);
    // The environment, set by the member initializers, and the memory store both come before the
    // app, which would otherwise start with the user's own settings.
    platform::registry::useMemoryStore();
    m_app = std::make_unique<launchpad::CLaunchPadApp>(LAUNCHPAD_FOLDER);
}

LaunchPadTest::~LaunchPadTest() {
    // The app goes first, while the test's store is still in place.
    m_app.reset();
    platform::registry::resetStore();
}

void LaunchPadTest::writeRecent(bool documents, const Recent& items) {
    std::ofstream out(m_dir.path() / "config" / "corekit" /
                          (documents ? "recent-documents.tsv" : "recent-notes.tsv"),
                      std::ios::binary);
    for (const auto& [title, path] : items) out << escape(title) << '\t' << escape(path) << '\n';
}

std::filesystem::path LaunchPadTest::navigatorPath() const {
    return std::filesystem::path(LAUNCHPAD_FOLDER) / "FlarionNavigator.EXE";
}

std::vector<std::vector<std::string>> LaunchPadTest::navigatorRuns(std::size_t expected) {
    std::vector<std::vector<std::string>> runs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        // Each pass rereads the whole log, so the runs of the previous pass are dropped first.
        runs.clear();
        std::ifstream in(m_dir.path() / "navigator.log", std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            auto argv = parseArgv(line);
            EXPECT_FALSE(argv.empty());
            if (argv.empty()) continue;
            EXPECT_EQ(argv.front(), navigatorPath().string());
            // The program's path is checked above and removed, leaving just the arguments to
            // compare.
            argv.erase(argv.begin());
            runs.push_back(std::move(argv));
        }
        // Extra runs already logged are returned too, so a comparison catches them. With 0
        // expected, the log is read once without waiting. At the deadline the caller gets whatever
        // was found.
        if (runs.size() >= expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return runs;
}

}  // namespace launchpad_test
