#pragma once
// A file system of a test's own, where the test may mount one (root, as CI runs): a small tmpfs
// (a disk that fills up), or a folder bound over itself that the test turns read-only and back, as
// a file system does on errors. Unmounted when it goes, lazily, so that a program still inside
// does not keep it. The tests that need one are skipped with the reason when none can be made.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testing_support {

class ScopedMount {
public:
    // A tmpfs of `bytes` over the folder `at` (made when missing).
    static std::optional<ScopedMount> tmpfs(const std::filesystem::path& at, std::uint64_t bytes,
                                            std::string* why);
    // The folder `at` (made when missing) bound over itself, writable until setReadOnly.
    static std::optional<ScopedMount> bind(const std::filesystem::path& at, std::string* why);

    ScopedMount(ScopedMount&& other) noexcept;
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    ScopedMount& operator=(ScopedMount&&) = delete;
    ~ScopedMount();

    // A bound folder turns read-only (or writable again) for everyone at once.
    bool setReadOnly(bool read_only);
    const std::filesystem::path& path() const { return m_path; }

private:
    explicit ScopedMount(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;  // empty once moved from
};

}  // namespace testing_support
