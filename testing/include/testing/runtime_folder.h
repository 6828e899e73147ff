#pragma once
// Test helpers: a private runtime folder per test, and child processes made by fork().
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "testing/temp_dir.h"

namespace testing_support {

// Points the runtime folder at a fresh private folder for the life of the object.
class ScopedRuntimeFolder {
public:
    ScopedRuntimeFolder();
    const std::filesystem::path& path() const { return m_path; }

private:
    testing_support::TempDir m_temp;
    std::filesystem::path m_path;
    std::unique_ptr<testing_support::ScopedEnv> m_env;
};

// A one-way signal between a parent and a forked child (a pipe).
class Signal {
public:
    Signal();
    ~Signal();
    void notify();
    // False when nothing came within `milliseconds`.
    bool wait(int milliseconds = 5000);

private:
    int m_fds[2];
};

// Runs `body` in a forked child, whose exit status is its result.
class Child {
public:
    explicit Child(const std::function<int()>& body);
    ~Child();
    // The child's exit status, or -1 when it did not exit normally.
    int join();
    void kill();
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid;
};

}  // namespace testing_support
