#pragma once
// JobJournal: every accepted print job on disk until it ends, so that a server that dies (with
// the jobs in its overflow list, or as the last holder of the queued-jobs area) loses none.
// Each job is one file "<sequence>.job" holding its 1229-byte record, written whole under a
// temporary name and renamed; "<sequence>.run" beside it counts the runs that began on it.
// A job is known by its application code, job id and job file.
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "spoolhost/records.h"

namespace spoolhost {

class JobJournal {
public:
    enum class Added { Written, Duplicate, Failed };
    struct Entry {
        std::uint64_t sequence = 0;
        PrintJobRecord record{};
        DWORD runs = 0;  // runs begun and not ended: the server died during them
    };

    explicit JobJournal(std::filesystem::path folder);
    // "<configuration folder>/spoolhost/queue", created private; nothing when it cannot be.
    static std::optional<std::filesystem::path> defaultFolder();

    Added add(const PrintJobRecord& record);
    void markRunning(const PrintJobRecord& record);
    void remove(const PrintJobRecord& record);
    // The journalled jobs in the order they were accepted; unreadable files are left out.
    std::vector<Entry> load() const;

private:
    std::vector<Entry> loadLocked() const;
    std::optional<Entry> find(const PrintJobRecord& record) const;
    std::filesystem::path jobPath(std::uint64_t sequence, const char* extension) const;
    bool writeAtomically(const std::filesystem::path& path, const void* data, DWORD size) const;

    std::filesystem::path m_folder;
    mutable std::mutex m_lock;  // the listener thread adds, the main thread marks and removes
};

// Whether two records are the same job: application code, job id and job file.
bool sameJob(const PrintJobRecord& a, const PrintJobRecord& b);

}  // namespace spoolhost
