#include "printing/job_journal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/base/checked_io.h"
#include "platform/base/paths.h"
#include "platform/base/replacing_file.h"
#include "platform/kernel/single_instance.h"

namespace printing {
namespace {

constexpr char kLockFileName[] = "server.lock";
constexpr char kEndsFolder[] = "ends";
// Added to the journal folder's name for the folder beside it that holds the ended marks of
// entries that could not be removed ("queue-ended" beside the server's "queue").
constexpr char kEndedSuffix[] = "-ended";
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

// A crash leaves either the old file or the whole new one, never a part. `durable`: flushed to
// the disk before it is renamed into place. The failure names the path and gives the system's
// reason (a read-only file system, no space left).
platform::Expected<bool, std::string> writeAtomically(const std::filesystem::path& path,
                                                      const void* data, std::size_t size,
                                                      bool durable) {
    const auto failed = [](const std::string& why) {
        return platform::Unexpected{"the job journal could not be written: " + why};
    };
    auto file = platform::ReplacingFile::create(path, 0600, false);
    if (!file) return failed(file.error().message);
    if (!file->write(std::string_view(static_cast<const char*>(data), size)) ||
        !file->commit(durable))
        return failed("cannot write " + path.string() + ": " + std::strerror(errno));
    return true;
}

}  // namespace

JobKey jobKey(const PrintJobRecord& record) {
    return {record.appCode(), record.jobId(),
            std::string(reinterpret_cast<const char*>(record.job_file), sizeof record.job_file)};
}

bool sameJob(const PrintJobRecord& a, const PrintJobRecord& b) {
    return a.appCode() == b.appCode() && a.jobId() == b.jobId() &&
           std::memcmp(a.job_file, b.job_file, sizeof a.job_file) == 0;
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

std::filesystem::path JobJournal::endPath(DWORD appCode, DWORD jobId,
                                          const std::string& jobFile) const {
    // FNV-1a of the path: a name of a fixed length, however long the path.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : jobFile) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    char name[48];
    std::snprintf(name, sizeof name, "%08x-%08x-%016llx.end", appCode, jobId,
                  static_cast<unsigned long long>(hash));
    return m_folder / kEndsFolder / name;
}

std::filesystem::path JobJournal::idEndPath(DWORD appCode, DWORD jobId) const {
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
    // Its first line names the holder; what else stands there is no business of this message.
    const std::vector<char> bytes = readFile(path);
    const std::string holder(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\n'));
    return platform::Unexpected{
        "another job server" + (holder.empty() ? std::string() : " (process " + holder + ")") +
        " keeps the job journal in " + m_folder.string() +
        ": one server serves one journal, so this one does not start (that one takes the jobs "
        "of its own runtime folder only)"};
}

std::optional<platform::LockHolder> JobJournal::server() const {
    return platform::lockHolder(m_folder / kLockFileName);
}

std::filesystem::path JobJournal::endedFolder() const {
    // Found from the journal folder itself, not from how it is spelt ("DIR/./queue", "queue/",
    // a link on the way): every spelling of one journal finds the same marks.
    std::error_code error;
    std::filesystem::path folder = std::filesystem::canonical(m_folder, error);
    if (error) folder = m_folder.has_filename() ? m_folder : m_folder.parent_path();
    return folder.parent_path() / (folder.filename().string() + kEndedSuffix);
}

std::filesystem::path JobJournal::endedMarkPath(std::uint64_t sequence) const {
    char name[32];
    std::snprintf(name, sizeof name, "%016llu.ended", static_cast<unsigned long long>(sequence));
    return endedFolder() / name;
}

// A mark holds the job's record and the journal's folder: it speaks of one entry of one journal.
// The folder is compared as a folder, not as text: a mark written under one spelling of the
// folder (any server before this one wrote the spelling it was given) holds for every other.
bool JobJournal::endedMarkHolds(const Entry& entry) const {
    const std::vector<char> bytes = readFile(endedMarkPath(entry.sequence));
    if (bytes.size() <= sizeof(PrintJobRecord)) return false;
    PrintJobRecord marked{};
    std::memcpy(&marked, bytes.data(), sizeof marked);
    if (!sameJob(marked, entry.record)) return false;
    const std::filesystem::path folder(std::string(bytes.begin() + sizeof marked, bytes.end()));
    std::error_code error;
    return std::filesystem::equivalent(folder, m_folder, error) && !error;
}

std::error_code JobJournal::removeEntryFiles(const Entry& entry) const {
    std::error_code error;
    std::filesystem::remove(jobPath(entry.sequence, entry.taken ? ".job" : ".offer"), error);
    // The entry first: without it, its side files say nothing.
    if (!error) removeSideFiles(entry.sequence);
    return error;
}

std::vector<JobJournal::Entry> JobJournal::loadLocked(std::vector<Entry>* ended) const {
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
        if (endedMarkHolds(entry)) {
            if (ended != nullptr) ended->push_back(entry);
            continue;
        }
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

bool JobJournal::holdsAt(std::uint64_t sequence, DWORD appCode, DWORD jobId,
                         const std::string& jobFile) const {
    const std::lock_guard guard(m_lock);
    const std::vector<char> bytes = readFile(jobPath(sequence, ".job"));
    if (bytes.size() != sizeof(PrintJobRecord)) return false;
    Entry entry;
    entry.sequence = sequence;
    std::memcpy(&entry.record, bytes.data(), sizeof entry.record);
    return entry.record.appCode() == appCode && entry.record.jobId() == jobId &&
           (jobFile.empty() || loadText(entry.record.job_file) == jobFile) &&
           !endedMarkHolds(entry);
}

JobJournal::Entries& JobJournal::entries() {
    if (!m_entries) {
        m_entries.emplace();
        std::vector<Entry> ended;
        for (const Entry& entry : loadLocked(&ended)) {
            m_entries->emplace(jobKey(entry.record), entry);
            m_next_sequence = std::max(m_next_sequence, entry.sequence + 1);
        }
        // Ended while their entries could not be removed: they go now, when they can.
        for (const Entry& entry : ended) {
            m_next_sequence = std::max(m_next_sequence, entry.sequence + 1);
            std::error_code ignored;
            if (!removeEntryFiles(entry))
                std::filesystem::remove(endedMarkPath(entry.sequence), ignored);
        }
        // A mark lasts as long as its entry: one whose entry went otherwise would take a later
        // job given its number.
        std::error_code unread;
        for (const auto& item : std::filesystem::directory_iterator(endedFolder(), unread)) {
            const auto sequence = sequenceOf(item.path());
            std::error_code ignored;
            if (item.path().extension() == ".ended" && sequence &&
                !std::filesystem::exists(jobPath(*sequence, ".job"), ignored) && !ignored)
                std::filesystem::remove(item.path(), ignored);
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
            // What a write that a dead server left half done put beside its target.
            if (item.path().filename().string().starts_with(".")) {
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
    JobKey key = jobKey(record);
    if (entries().count(key) != 0) return Added::Duplicate;
    const std::uint64_t sequence = m_next_sequence;
    if (auto written = writeAtomically(jobPath(sequence, ".offer"), &record, sizeof record, true);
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

platform::Expected<bool, std::string> JobJournal::takeEntry(Entry& entry) const {
    if (entry.taken) return true;
    const std::filesystem::path offer = jobPath(entry.sequence, ".offer");
    const std::filesystem::path job = jobPath(entry.sequence, ".job");
    std::error_code error;
    std::filesystem::rename(offer, job, error);
    if (error)
        return platform::Unexpected{"the job journal could not be written: cannot rename " +
                                    offer.string() + " to " + job.string() + ": " +
                                    error.message()};
    entry.taken = true;
    return true;
}

platform::Expected<bool, std::string> JobJournal::markTaken(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(jobKey(record));
    if (found == entries().end()) return true;
    return takeEntry(found->second);
}

platform::Expected<bool, std::string> JobJournal::markRunning(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(jobKey(record));
    if (found == entries().end()) return true;
    Entry& entry = found->second;
    // Running, it was taken: a kill from now on must leave it to the next server.
    if (auto taken = takeEntry(entry); !taken) return taken;
    BYTE runs[4];
    storeLe32(runs, entry.runs + 1);
    auto written = writeAtomically(jobPath(entry.sequence, ".run"), runs, sizeof runs, true);
    if (written) ++entry.runs;
    return written;
}

platform::Expected<bool, std::string> JobJournal::markStopped(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(jobKey(record));
    if (found == entries().end() || found->second.runs == 0) return true;
    Entry& entry = found->second;
    const std::filesystem::path path = jobPath(entry.sequence, ".run");
    if (entry.runs == 1) {
        std::error_code error;
        std::filesystem::remove(path, error);
        if (error)
            return platform::Unexpected{"the job journal could not be written: cannot remove " +
                                        path.string() + ": " + error.message()};
    } else {
        BYTE runs[4];
        storeLe32(runs, entry.runs - 1);
        if (auto written = writeAtomically(path, runs, sizeof runs, true); !written) return written;
    }
    --entry.runs;
    return true;
}

platform::Expected<bool, std::string> JobJournal::markDelivering(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(jobKey(record));
    if (found == entries().end() || found->second.delivering) return true;
    auto written = writeAtomically(jobPath(found->second.sequence, ".out"), "", 0, true);
    if (written) found->second.delivering = true;
    return written;
}

platform::Expected<bool, std::string> JobJournal::remove(const PrintJobRecord& record) {
    const std::lock_guard guard(m_lock);
    const auto found = entries().find(jobKey(record));
    if (found == entries().end()) return true;
    const Entry entry = found->second;
    entries().erase(found);
    const std::error_code error = removeEntryFiles(entry);
    if (!error) return true;
    const std::filesystem::path path = jobPath(entry.sequence, entry.taken ? ".job" : ".offer");
    std::string failure = "its entry " + path.string() +
                          " cannot be removed from the job journal (" + error.message() + ")";
    // Its end has been told: the mark keeps every later server from running it again, for as
    // long as the entry stays. Flushed, as the entry is: a mark lost to a crash would let the
    // job print after its waiter was told that it had ended.
    const std::filesystem::path mark = endedMarkPath(entry.sequence);
    std::string marked;
    if (const auto folder = platform::ensurePrivateFolder(mark.parent_path()); !folder) {
        marked = folder.error().message;
    } else {
        // The folder's own path, which no working folder or link changes.
        std::error_code unresolved;
        const std::filesystem::path journal = std::filesystem::canonical(m_folder, unresolved);
        std::string bytes(reinterpret_cast<const char*>(&entry.record), sizeof entry.record);
        bytes += (unresolved ? m_folder : journal).string();
        if (auto written = writeAtomically(mark, bytes.data(), bytes.size(), true); !written)
            marked = written.error();
    }
    if (marked.empty())
        failure += "; " + mark.string() + " marks it ended, so that it is not run again";
    else
        failure += ", nor marked ended (" + marked +
                   "): it stays in the journal, and a later job server may run it";
    return platform::Unexpected{failure};
}

platform::Expected<bool, std::string> JobJournal::keepEnd(const PrintJobRecord& record,
                                                          const End& end) {
    std::error_code error;
    std::filesystem::create_directory(m_folder / kEndsFolder, error);
    if (error)
        return platform::Unexpected{"the job journal could not be written: cannot create " +
                                    (m_folder / kEndsFolder).string() + ": " + error.message()};
    std::vector<BYTE> bytes(8 + end.reason.size());
    storeLe32(bytes.data(), end.kind);
    storeLe32(bytes.data() + 4, end.refused ? 1 : 0);
    std::memcpy(bytes.data() + 8, end.reason.data(), end.reason.size());
    // Not flushed: it serves a waiter across a server's death, not the machine's, and a job's
    // end must not wait for the disk.
    return writeAtomically(endPath(record.appCode(), record.jobId(), loadText(record.job_file)),
                           bytes.data(), bytes.size(), false);
}

std::optional<JobJournal::End> JobJournal::readEnd(DWORD appCode, DWORD jobId,
                                                   const std::string& jobFile, bool take) const {
    std::vector<std::filesystem::path> paths;
    if (!jobFile.empty()) {
        paths.push_back(endPath(appCode, jobId, jobFile));
    } else {
        // Any job of the id: the first name in order, whatever reads the folder.
        const std::string prefix = idEndPath(appCode, jobId).stem().string() + "-";
        std::error_code error;
        for (const auto& item :
             std::filesystem::directory_iterator(m_folder / kEndsFolder, error)) {
            const std::string name = item.path().filename().string();
            if (name.starts_with(prefix) && item.path().extension() == ".end")
                paths.push_back(item.path());
        }
        std::sort(paths.begin(), paths.end());
    }
    paths.push_back(idEndPath(appCode, jobId));
    for (const auto& path : paths)
        if (auto end = readEndAt(path, take)) return end;
    return std::nullopt;
}

std::optional<JobJournal::End> JobJournal::readEndAt(const std::filesystem::path& path,
                                                     bool take) const {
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
