// Two processes writing the same key at once through the SQLite store lose nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "testing/temp_dir.h"

namespace {

constexpr int kValuesPerProcess = 150;
// Must not exceed kValuesPerProcess, because the increments happen inside the loop over the
// values, in its first 40 passes.
constexpr int kIncrementsPerProcess = 40;

// valueName(1, 7) gives "p1_7". The process number in the name keeps the two writers' values
// apart, so "Counter" is the one value both of them write.
std::string valueName(int process, int index) {
    // Built by appending: g++ 12 warns falsely (-Wrestrict) about "literal" + std::string at -O2.
    std::string name = "p";
    name += std::to_string(process);
    name += '_';
    name += std::to_string(index);
    return name;
}

// The work of one writer process; its exit status says whether every call succeeded.
int writer(const std::filesystem::path& file, int id) {
    // This runs after the fork, so each writer sets up its own store. An SQLite connection must
    // not be carried from a parent into its child.
    if (platform::registry::useStoreFile(file) != ERROR_SUCCESS) {
        std::fprintf(stderr, "writer %d: %s\n", id, platform::registry::storeProblem().c_str());
        return 1;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return 2;
    for (int i = 0; i < kValuesPerProcess; ++i) {
        // The number tells writer and index: writer 1 stores 1007 for index 7. With 150 values per
        // writer the two ranges, 0 to 149 and 1000 to 1149, cannot overlap.
        const DWORD value = static_cast<DWORD>(id * 1000 + i);
        const std::string name = valueName(id, i);
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           4) != ERROR_SUCCESS)
            return 3;
        // A read-modify-write in a batch is one transaction, so no increment is lost either.
        if (i < kIncrementsPerProcess) {
            platform::registry::WriteBatch batch;
            DWORD count = 0, size = 4;
            // The result is ignored on purpose: before the first increment there is no "Counter",
            // count stays 0 and 1 is written.
            RegQueryValueExA(key, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&count),
                             &size);
            ++count;
            if (RegSetValueExA(key, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count),
                               4) != ERROR_SUCCESS ||
                batch.commit() != ERROR_SUCCESS)
                return 4;
        }
    }
    RegCloseKey(key);
    return 0;
}

TEST(RegistryProcesses, TwoWritersOfOneKeyLoseNothing) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "registry.db";
    // No store is open in this process while the writers run.
    platform::registry::resetStore();
    pid_t children[2];
    for (int id = 0; id < 2; ++id) {
        children[id] = fork();
        ASSERT_GE(children[id], 0);
        // _exit() skips exit handlers and the flushing of stdio buffers copied from the parent,
        // and the child never goes on into the rest of the test.
        if (children[id] == 0) _exit(writer(file, id));
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A writer killed by a signal has no exit status, so this comes before WEXITSTATUS. The
        // status then tells the failed step: 1 the store, 2 the key, 3 a value, 4 the counter.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    ASSERT_EQ(platform::registry::useStoreFile(file), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // 2 * 150 values of the writers' own, plus the shared "Counter", make 301.
    EXPECT_EQ(values, 2u * kValuesPerProcess + 1);
    for (int id = 0; id < 2; ++id) {
        for (int i = 0; i < kValuesPerProcess; ++i) {
            DWORD value = 0, size = 4;
            const std::string name = valueName(id, i);
            ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS);
            EXPECT_EQ(value, static_cast<DWORD>(id * 1000 + i));
        }
    }
    DWORD count = 0, size = 4;
    ASSERT_EQ(
        RegQueryValueExA(key, "Counter", nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size),
        ERROR_SUCCESS);
    // Both writers add 40, so 80 is expected. Had one read the counter between the other's read
    // and write, both would have stored the same number and the sum would be lower.
    EXPECT_EQ(count, 2u * kIncrementsPerProcess);
    RegCloseKey(key);
    platform::registry::resetStore();
}

}  // namespace
