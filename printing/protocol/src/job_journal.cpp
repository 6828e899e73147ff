#include "printing/job_journal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/base/checked_io.h"
#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/kernel/file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/single_instance.h"

namespace printing {
namespace {

constexpr char kLockFileName[] = "server.lock";
constexpr char kEndsFolder[] = "ends";
// An end nobody reads is kept this long.
constexpr auto kEndKept = std::chrono::hours(24);

std::optional<std::uint64_t> sequenceOf(const std::filesystem::path& path) {
    const std::string stem = path.stem().string();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), value);
    if (error != std::errc() || end != stem.data() + stem.size() || stem.empty()) return {};
    return value;
}

// The journal's files are small (a job record, a run count, a job's end with its reason): only a
// regular file of at most this size is read, so that nothing at a journal path can block a reader
// or fill its memory.
constexpr std::uint64_t kMaxJournalFileBytes = 64 * 1024;

std::vector<char> readFile(const std::filesystem::path& path) {
    const auto text = platform::readInputFile(path, kMaxJournalFileBytes);
    return text ? std::vector<char>(text->begin(), text->end()) : std::vector<char>();
}

}  // namespace

bool sameJob(const PrintJobRecord& a, const PrintJobRecord& b) {
    return a.appCode() == b.appCode() && a.jobId() == b.jobId() &&
           std::memcmp(a.job_file, b.job_file, sizeof a.job_file) == 0;
}

std::string jobFileState(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    switch (fs::status(path, error).type()) {
        case fs::file_type::regular:
            return "its file stays at " + path;
        case fs::file_type::not_found:
            return "its file " + path + " is gone";
        case fs::file_type::none:
            return "its file " + path + " cannot be looked at: " + error.message();
        case fs::file_type::directory:
            return "its file " + path + " is a directory now";
        default:
            return "its file " + path + " is no regular file now (a FIFO, socket or device)";
    }
}

JobJournal::JobJournal(std::filesystem::path folder) : m_folder(std::move(folder)) {}

platform::Expected<std::filesystem::path, std::string> JobJournal::defaultFolder() {
    // Without its journal the server would lose every queued job to a kill: it does not run
    // without one, and says how to mend the folder.
    const auto refused = [](const platform::PathError& error) {
        return platform::Unexpected{
            "the job journal cannot be kept: " + error.message +
            " (its folders must be your own, mode 0700: chmod 700 the folder)"};
    };
    auto config = platform::configFolder();
    if (!config) return refused(config.error());
    auto spool = platform::ensurePrivateFolder(*config / "spoolhost");
    if (!spool) return refused(spool.error());
    auto queue = platform::ensurePrivateFolder(*spool / "queue");
    if (!queue) return refused(queue.error());
    return *queue;
}

std::filesystem::path JobJournal::jobPath(std::uint64_t sequence, const char* extension) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llu%s", static_cast<unsigned long long>(sequence),
                  extension);
    return m_folder / name;
}

std::filesystem::path JobJournal::endPath(DWORD appCode, DWORD jobId) const {
    char name[32];
    std::snprintf(name, sizeof name, "%08x-%08x.end", appCode, jobId);
    return m_folder / kEndsFolder / name;
}

platform::Expected<platform::UniqueFd, std::string> JobJournal::lockForServer() const {
    const std::filesystem::path path = m_folder / kLockFileName;
    std::string failure;
    platform::UniqueFd lock = platform::lockFile(path, &failure);
    if (lock) return lock;
    // A lock that cannot be made at all is no sign of another server: the id in the file is
    // that of whichever server last held it.
    if (!failure.empty())
        return platform::Unexpected{"the job journal's lock " + path.string() +
                                    " cannot be taken: " + failure +
                                    ", so this server does not start"};
    std::string holder;
    std::getline(std::ifstream(path), holder);
    return platform::Unexpected{
        "another job server" + (holder.empty() ? std::string() : " (process " + holder + ")") +
        " keeps the job journal in " + m_folder.string() +
        ": one server serves one journal, so this one does not start (that one takes the jobs "
        "of its own runtime folder only)"};
}

std::optional<platform::LockHolder> JobJournal::server() const {
    return platform::lockHolder(m_folder / kLockFileName);
}

// A crash leaves either the old file or the whole new one, never a part.
platform::Expected<bool, std::string> JobJournal::writeAtomically(const std::filesystem::path& path,
                                                                  const void* data, DWORD size,
                                                                  bool durable) const {
    const std::filesystem::path temporary = path.string() + ".tmp";
    const auto failed = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return platform::Unexpected{"the job journal could not be written (" + path.string() +
                                    "): " + reason};
    };
    HANDLE opened = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return failed(platform::systemErrorText(GetLastError()));
    platform::kernel::UniqueKernelHandle file(opened);
    if (!WriteFile(file.get(), data, size, nullptr, nullptr) ||
        (durable && !FlushFileBuffers(file.get())))
        return failed(platform::systemErrorText(GetLastError()));
    file.reset();
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) return failed(error.message());
    return true;
}

std::vector<JobJournal::Entry> JobJournal::loadLocked() const {
    std::vector<Entry> entries;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(m_folder, error)) {
        if (item.path().extension() != ".job" || !item.is_regular_file(error)) continue;
        const auto sequence = sequenceOf(item.path());
        if (!sequence) continue;
        const std::vector<char> bytes = readFile(item.path());
        if (bytes.size() != sizeof(PrintJobRecord)) continue;
        Entry entry;
        entry.sequence = *sequence;
        std::memcpy(&entry.record, bytes.data(), sizeof entry.record);
        const std::vector<char> runs = readFile(jobPath(*sequence, ".run"));
        if (runs.size() == 4) entry.runs = loadLe32(reinterpret_cast<const BYTE*>(runs.data()));
        entry.delivering = std::filesystem::exists(jobPath(*sequence, ".out"), error);
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.sequence < b.sequence; });
    return entries;
}

std::vector<JobJournal::Entry> JobJournal::load() const {
    const std::lock_guard guard(m_lock);
    return loadLocked();
}

bool JobJournal::holds(const PrintJobRecord& record) const {
    const auto entries = load();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const Entry& entry) { return sameJob(entry.record, record); });
}

JobJournal::JobKey JobJournal::keyOf(const PrintJobRecord& record) {
    // The job file's field whole, as sameJob compares it.
    return {record.appCode(), record.jobId(),
            std::string(reinterpret_cast<const char*>(record.job_file), sizeof record.job_file)};
}

JobJournal::Entries& JobJournal::entries() {
    if (!m_entries) {
        m_entries.emplace();
        for (const Entry& entry : loadLocked()) {
            m_entries->emplace(keyOf(entry.record), entry);
            m_next_sequence = std::max(m_next_sequence, entry.sequence + 1);
        }
        // A kill while a job left the journal can leave its side files behind: they would
        // mark the next job given the same number. Offers whose server is gone were never
        // taken: their senders offer them again, or were told they failed.
        std::error_code error;
        std::vector<std::uint64_t> orphans;
        for (const auto& item : std::filesystem::directory_iterator(m_folder, error)) {
            const auto extension = item.path().extension();
            if (extension == ".offer") {
                if (const auto sequence = sequenceOf(item.path())) {
                    m_next_sequence = std::max(m_next_sequence, *sequence + 1);
                    orphans.push_back(*sequence);
                }
                std::error_code ignored;
                std::filesystem::remove(item.path(), ignored);
                continue;
            }
            if (extension != ".run" && extension != ".out") continue;
            const auto sequence = sequenceOf(item.path());
            if (sequence && !std::filesystem::exists(jobPath(*sequence, ".job"), error))
                orphans.push_back(*sequence);
        }
        for (const std::uint64_t sequence : orphans) removeSideFiles(sequence);
    }
    return *m_entries;
}

void JobJournal::removeSideFiles(std::uint64_t sequence) const {
    std::error_code error;
    std::filesystem::remove(jobPath(sequence, ".run"), error);
    std::filesystem::remove(jobPath(sequence, ".out"), error);
}

platform::Expected<JobJournal::Added, std::string> JobJournal::add(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    JobKey key = keyOf(record);
    if (entries().count(key) != 0) return Added::Duplicate;
    const std::uint64_t sequence = m_next_sequence;
    if (auto written = writeAtomically(jobPath(sequence, ".offer"), &record, sizeof record);
        !written)
        return platform::Unexpected{written.error()};
    ++m_next_sequence;
    Entry entry;
    entry.sequence = sequence;
    entry.record = record;
    entry.taken = false;
    entries().emplace(std::move(key), entry);
    return Added::Written;
}

platform::Expected<bool, std::string> JobJournal::markTaken(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(keyOf(record));
    if (found == entries().end() || found->second.taken) return true;
    const std::filesystem::path job = jobPath(found->second.sequence, ".job");
    std::error_code error;
    std::filesystem::rename(jobPath(found->second.sequence, ".offer"), job, error);
    if (error)
        return platform::Unexpected{"the job journal could not be written (" + job.string() +
                                    "): " + error.message()};
    found->second.taken = true;
    return true;
}

platform::Expected<bool, std::string> JobJournal::markRunning(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(keyOf(record));
    if (found == entries().end()) return true;
    Entry& entry = found->second;
    if (!entry.taken) {
        // Running, it was taken: a kill from now on must leave it to the next server.
        std::error_code error;
        std::filesystem::rename(jobPath(entry.sequence, ".offer"), jobPath(entry.sequence, ".job"),
                                error);
        if (error)
            return platform::Unexpected{"the job journal could not be written (" +
                                        jobPath(entry.sequence, ".job").string() +
                                        "): " + error.message()};
        entry.taken = true;
    }
    BYTE runs[4];
    storeLe32(runs, entry.runs + 1);
    auto written = writeAtomically(jobPath(entry.sequence, ".run"), runs, sizeof runs);
    if (written) ++entry.runs;
    return written;
}

platform::Expected<bool, std::string> JobJournal::markDelivering(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(keyOf(record));
    if (found == entries().end() || found->second.delivering) return true;
    auto written = writeAtomically(jobPath(found->second.sequence, ".out"), "", 0);
    if (written) found->second.delivering = true;
    return written;
}

void JobJournal::remove(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(keyOf(record));
    if (found == entries().end()) return;
    // The entry first: without it, its side files say nothing.
    std::error_code error;
    std::filesystem::remove(
        jobPath(found->second.sequence, found->second.taken ? ".job" : ".offer"), error);
    removeSideFiles(found->second.sequence);
    entries().erase(found);
}

platform::Expected<bool, std::string> JobJournal::keepEnd(const PrintJobRecord& record,
                                                          const End& end) {
    std::error_code error;
    std::filesystem::create_directory(m_folder / kEndsFolder, error);
    std::vector<BYTE> bytes(8 + end.reason.size());
    storeLe32(bytes.data(), end.kind);
    storeLe32(bytes.data() + 4, end.refused ? 1 : 0);
    std::memcpy(bytes.data() + 8, end.reason.data(), end.reason.size());
    // Not flushed: it serves a waiter across a server's death, not the machine's, and a job's
    // end must not wait for the disk.
    return writeAtomically(endPath(record.appCode(), record.jobId()), bytes.data(),
                           static_cast<DWORD>(bytes.size()), false);
}

std::optional<JobJournal::End> JobJournal::readEnd(DWORD appCode, DWORD jobId, bool take) const {
    const std::filesystem::path path = endPath(appCode, jobId);
    const std::vector<char> bytes = readFile(path);
    if (bytes.size() < 8) return std::nullopt;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    End end;
    end.kind = loadLe32(data);
    end.refused = loadLe32(data + 4) != 0;
    end.reason.assign(bytes.data() + 8, bytes.size() - 8);
    if (take) {
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    return end;
}

void JobJournal::dropOldEnds() const {
    std::error_code error;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& item : std::filesystem::directory_iterator(m_folder / kEndsFolder, error)) {
        std::error_code unreadable;
        const auto written = item.last_write_time(unreadable);
        if (!unreadable && now - written > kEndKept)
            std::filesystem::remove(item.path(), unreadable);
    }
}

}  // namespace printing
