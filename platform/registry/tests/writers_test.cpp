// Several programs writing the same keys of one store while some of them are killed: the store
// stays intact (as the sqlite3 shell checks it) and every call that returned success is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace {

// Writers started in all, how many run at once, and the range of calls each one makes.
constexpr int kWriters = 45;
constexpr int kAtOnce = 3;
constexpr int kFewestCalls = 50;
constexpr int kMostCalls = 400;
// A writer is killed every so often: between these many milliseconds.
constexpr int kFewestKillMs = 50;
constexpr int kMostKillMs = 400;
constexpr unsigned kSeed = 20261214;

struct Writer {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
    std::string pending;
};

// What the writers said they had done.
struct Acknowledged {
    std::map<std::pair<std::string, std::string>, DWORD> values;  // (key, name) -> number
    int increments = 0;
};

Writer start(const std::string& file, int id, int calls) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    const std::string id_text = std::to_string(id), calls_text = std::to_string(calls);
    char* argv[] = {const_cast<char*>(REGISTRY_WRITER_PATH), const_cast<char*>(file.c_str()),
                    const_cast<char*>(id_text.c_str()), const_cast<char*>(calls_text.c_str()),
                    nullptr};
    Writer w;
    if (posix_spawn(&w.pid, REGISTRY_WRITER_PATH, &actions, nullptr, argv, environ) != 0)
        w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    w.out = ends[0];
    return w;
}

// Takes the complete lines read so far; false at the end of the output.
bool drain(Writer& w, Acknowledged& acked) {
    char buffer[4096];
    const ssize_t got = ::read(w.out, buffer, sizeof buffer);
    if (got <= 0) return false;
    w.pending.append(buffer, static_cast<std::size_t>(got));
    std::size_t cut;
    while ((cut = w.pending.find('\n')) != std::string::npos) {
        std::istringstream line(w.pending.substr(0, cut));
        w.pending.erase(0, cut + 1);
        std::string kind, key, name;
        DWORD number = 0;
        line >> kind;
        if (kind == "c") {
            ++acked.increments;
        } else if (line >> key >> name >> number) {
            acked.values[{key, name}] = number;
        } else {
            ADD_FAILURE() << "writer said: " << kind;
        }
    }
    return true;
}

// A DWORD value of the current user's store, or nothing when the key or value cannot be read.
std::optional<DWORD> storedNumber(const char* subkey, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD number = 0, size = sizeof number;
    const LONG read =
        RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return std::nullopt;
    return number;
}

// What the sqlite3 shell answers to `sql` (no quote in it) on the store.
std::string sqliteShell(const std::filesystem::path& file, const std::string& sql) {
    const std::string command = "sqlite3 '" + file.string() + "' '" + sql + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "cannot run sqlite3";
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

TEST(RegistryWriters, KilledAndFinishingWritersLoseNoCommittedValue) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "registry.db";
    platform::registry::resetStore();
    std::mt19937 random(kSeed);
    SCOPED_TRACE("seed " + std::to_string(kSeed));

    Acknowledged acked;
    std::vector<Writer> running;
    int started = 0, killed = 0;
    auto next_kill = std::chrono::steady_clock::now();
    while (started < kWriters || !running.empty()) {
        while (started < kWriters && static_cast<int>(running.size()) < kAtOnce) {
            const int calls = std::uniform_int_distribution(kFewestCalls, kMostCalls)(random);
            running.push_back(start(file.string(), started++, calls));
            ASSERT_GT(running.back().pid, 0);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= next_kill) {
            // A writer dies at whatever point it has reached.
            ::kill(running[random() % running.size()].pid, SIGKILL);
            ++killed;
            next_kill = now + std::chrono::milliseconds(std::uniform_int_distribution(
                                  kFewestKillMs, kMostKillMs)(random));
        }
        std::vector<pollfd> fds;
        for (const Writer& w : running) fds.push_back({w.out, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 5);
        for (std::size_t i = 0; i < running.size();) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)) || drain(running[i], acked)) {
                ++i;
                continue;
            }
            int status = 0;
            ASSERT_EQ(::waitpid(running[i].pid, &status, 0), running[i].pid);
            // A writer that was not killed must have finished every call successfully.
            if (!WIFSIGNALED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
            }
            ::close(running[i].out);
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    ASSERT_FALSE(acked.values.empty());

    EXPECT_EQ(sqliteShell(file, "pragma integrity_check"), "ok\n");

    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    int lost = 0;
    for (const auto& [where, number] : acked.values) {
        const std::string path = "Software\\Race\\" + where.first;
        if (storedNumber(path.c_str(), where.second.c_str()) != number) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << acked.values.size() << " acknowledged values";

    // Each killed writer may have committed one increment it could not report.
    const std::optional<DWORD> counter = storedNumber("Software\\Race", "Counter");
    ASSERT_TRUE(counter.has_value());
    const DWORD count = *counter;
    EXPECT_GE(count, static_cast<DWORD>(acked.increments));
    EXPECT_LE(count, static_cast<DWORD>(acked.increments + killed));
    platform::registry::resetStore();
}

TEST(RegistryWriters, TheStoreAndItsLogArePrivateEvenWhenTheFileWasNot) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "registry.db";
    { std::ofstream(file).flush(); }
    std::filesystem::permissions(file, std::filesystem::perms(0644));
    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Private", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const auto status = std::filesystem::status(file.string() + suffix);
        EXPECT_EQ(status.permissions(), std::filesystem::perms(0600));
    }
    platform::registry::resetStore();
}

// A store made before its values had an index of their own (the sqlite3 shell drops it) gains
// it when opened: the value at an index is then read without sorting the key's values, as the
// shell's query plan shows, and the values keep the order they were made in.
TEST(RegistryWriters, AnOlderStoreGainsTheIndexThatListsValuesInOrder) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "registry.db";
    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Ordered", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char* const names[] = {"Zeta", "alpha", "Mid"};
    for (const char* name : names) {
        const DWORD number = 1;
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                 sizeof number),
                  ERROR_SUCCESS);
    }
    RegCloseKey(key);
    platform::registry::resetStore();
    ASSERT_EQ(sqliteShell(file, "DROP INDEX IF EXISTS vals_by_key"), "");

    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ordered", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    std::vector<std::string> listed;
    for (DWORD i = 0;; ++i) {
        char name[32];
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        listed.emplace_back(name, size);
    }
    RegCloseKey(key);
    platform::registry::resetStore();
    EXPECT_EQ(listed, (std::vector<std::string>{"Zeta", "alpha", "Mid"}));

    const std::string plan = sqliteShell(file,
                                         "EXPLAIN QUERY PLAN SELECT name, type, data FROM vals "
                                         "WHERE key = 1 ORDER BY id LIMIT 1 OFFSET 2");
    EXPECT_NE(plan.find("vals_by_key"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

std::string fileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening a store that is set up already and reading from it changes neither the file nor its
// log: a program that only reads writes nothing and waits for no flush.
TEST(RegistryWriters, OpeningAndReadingAStoreWritesNothing) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "registry.db";
    const DWORD number = 7;
    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Quiet", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             sizeof number),
              ERROR_SUCCESS);
    RegCloseKey(key);
    platform::registry::resetStore();
    const std::string wal = file.string() + "-wal";
    const std::string store_before = fileBytes(file.string()), log_before = fileBytes(wal);

    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    EXPECT_EQ(storedNumber("Software\\Quiet", "Number"), number);
    platform::registry::resetStore();
    EXPECT_TRUE(fileBytes(file.string()) == store_before);
    EXPECT_TRUE(fileBytes(wal) == log_before);
}

}  // namespace
