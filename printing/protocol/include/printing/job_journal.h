#pragma once
// JobJournal: every accepted print job on disk until it ends, so that a server that dies (with
// the jobs in its overflow list, or as the last holder of the queued-jobs area) loses none.
// A job offered is one file "<sequence>.offer" holding its 1229-byte record, written whole under
// a temporary name and renamed; once the server has taken its command out of the submit area it
// is renamed "<sequence>.job", and only then is it the server's: an offer that a dead server
// left was never taken (or its sender took it back), and is dropped. "<sequence>.run" beside it
// counts the runs that began on it, and "<sequence>.out" says that its output was being handed
// over: such a job is never run again. A job is known by its application code, job id and job
// file.
//
// Each job's end is kept in "ends/<application>-<id>-<file>.end" (hexadecimal; <file> is a hash
// of the job file's path), written before the job leaves the journal, so that whoever waits for
// the job learns it whichever server, or none, runs then; it stays until its waiter reads it, or
// for a day. Two applications' processes may give their jobs one id (process 1 of two process-id
// namespaces, a process id used again later): each job's end is its own. An end an older server
// kept under "<application>-<id>.end" is still read.
//
// A job whose end was told is never run again. When its entry cannot be removed (the folder
// has turned read-only, as a file system does on errors), an ended mark "<sequence>.ended" in
// the folder "<journal folder>-ended" beside the journal's says so for as long as the entry
// stays, whatever runtime folder a later reader has (a reboot empties it, a second session has
// its own): readers leave the entry out, and the next server that can removes it and drops the
// mark. Where no mark can be written either, the entry stays a job of the journal.
//
// One server keeps a journal at a time: it holds the lock file "server.lock" beside the entries
// (see lockForServer) for its whole life, so that every entry it finds when it starts is one
// whose server is gone. Anyone may read the journal meanwhile.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/base/expected.h"
#include "platform/base/unique_handle.h"
#include "platform/kernel/single_instance.h"
#include "printing/queue_records.h"

namespace printing {

// What makes a job itself: application code, job id and job file (the file's field whole). Ids
// are the applications' own, and two jobs may share one; the journal holds one job of a key.
using JobKey = std::tuple<DWORD, DWORD, std::string>;
JobKey jobKey(const PrintJobRecord& record);

class JobJournal {
public:
    enum class Added { Written, Duplicate };
    // How a job ended, as its waiter reads it: the status record kind that ended it, whether the
    // server refused it without running it, and why.
    static constexpr DWORD kEndPrinted = kRecordFinished;
    static constexpr DWORD kEndCancelled = kRecordCancelled;
    static constexpr DWORD kEndJobError = kRecordJobError;
    static constexpr DWORD kEndFailed = kRecordOtherError;
    struct End {
        DWORD kind = 0;
        bool refused = false;
        std::string reason;
    };
    struct Entry {
        std::uint64_t sequence = 0;
        PrintJobRecord record{};
        DWORD runs = 0;           // runs begun and not ended: the server died during them
        bool delivering = false;  // its output was being handed over when the server died
        bool taken = true;        // false while only offered
    };

    explicit JobJournal(std::filesystem::path folder);
    // "<configuration folder>/spoolhost/queue", created private; when it cannot be, what is
    // wrong and how to mend it.
    static platform::Expected<std::filesystem::path, std::string> defaultFolder();

    const std::filesystem::path& folder() const { return m_folder; }
    // The lock of the one server that keeps this journal, held while the handle lives; when
    // another process holds it, a message that names that process and the folder.
    platform::Expected<platform::UniqueFd, std::string> lockForServer() const;
    // The server process that holds that lock now, and whether it is stopped; none when no
    // server keeps the journal. The lock is only looked at, never taken.
    std::optional<platform::LockHolder> server() const;

    // The failures say what could not be written, where and why (a full disk, say): a job whose
    // state cannot be kept must not be run as if it were.
    // The job offered, not yet the server's (see markTaken).
    platform::Expected<Added, std::string> add(const PrintJobRecord& record);
    // Its command has left the submit area: the job is the server's, and a server that dies
    // from now on leaves it to the next one. A job already ended or taken is left as it is.
    platform::Expected<bool, std::string> markTaken(const PrintJobRecord& record);
    platform::Expected<bool, std::string> markRunning(const PrintJobRecord& record);
    // The job was stopped as the user's session ended, not by a death: the run it began is not
    // counted against it, and the next server runs it again.
    platform::Expected<bool, std::string> markStopped(const PrintJobRecord& record);
    // On disk before the job's output is put in place: a kill from then on must not print it
    // again, since its document may have landed already.
    platform::Expected<bool, std::string> markDelivering(const PrintJobRecord& record);
    // The job has ended: it leaves the journal. When its entry cannot be removed, the failure
    // says so and whether the ended mark holds it instead (it is then still never run again) or
    // it stays in the journal (a later server may run it).
    platform::Expected<bool, std::string> remove(const PrintJobRecord& record);
    // The job's end, for its waiter; before the job leaves the journal.
    platform::Expected<bool, std::string> keepEnd(const PrintJobRecord& record, const End& end);
    // The end kept for the job `jobId` of the application `appCode` and the job file `jobFile`
    // (empty: any job of that id), removed when `take` says so.
    std::optional<End> readEnd(DWORD appCode, DWORD jobId, const std::string& jobFile,
                               bool take) const;
    // Ends nobody read within a day go.
    void dropOldEnds() const;
    // The taken jobs in the order they were accepted, but those whose ended mark says they have
    // ended; unreadable files are left out.
    std::vector<Entry> load() const;
    // Whether the journal holds the job (sameJob): read from the folder, for a reader that
    // follows a job from outside the server.
    bool holds(const PrintJobRecord& record) const;
    // Whether the entry `sequence` (as load() told it) still holds the job `jobId` of the
    // application `appCode` and the job file `jobFile` (empty: any), as load() would say: one
    // entry read, for a reader that looks again and again where it found its job.
    bool holdsAt(std::uint64_t sequence, DWORD appCode, DWORD jobId,
                 const std::string& jobFile) const;

private:
    using Entries = std::map<JobKey, Entry>;

    // The entries to run; those an ended mark says have ended go to `ended` when it is given.
    std::vector<Entry> loadLocked(std::vector<Entry>* ended = nullptr) const;
    // The folder of the ended marks, beside the journal's, and the mark of the entry `sequence`.
    std::filesystem::path endedFolder() const;
    std::filesystem::path endedMarkPath(std::uint64_t sequence) const;
    // Whether an ended mark says that the entry has ended.
    bool endedMarkHolds(const Entry& entry) const;
    // The offer becomes the server's job (renamed "<sequence>.job").
    platform::Expected<bool, std::string> takeEntry(Entry& entry) const;
    // Removes the files of an entry; the error when its entry file stays.
    std::error_code removeEntryFiles(const Entry& entry) const;
    // The journal as this process keeps it, by job: read from the folder once, then kept in
    // step with every add, mark and remove (the one server writes the folder).
    Entries& entries();
    std::filesystem::path jobPath(std::uint64_t sequence, const char* extension) const;
    std::filesystem::path endPath(DWORD appCode, DWORD jobId, const std::string& jobFile) const;
    // Where an older server kept the end of a job, by its id alone.
    std::filesystem::path idEndPath(DWORD appCode, DWORD jobId) const;
    std::optional<End> readEndAt(const std::filesystem::path& path, bool take) const;
    void removeSideFiles(std::uint64_t sequence) const;

    std::filesystem::path m_folder;
    std::optional<Entries> m_entries;
    std::uint64_t m_next_sequence = 1;
    mutable std::mutex m_lock;  // the listener thread adds, the main thread marks and removes
};

// Whether two records are the same job: application code, job id and job file.
bool sameJob(const PrintJobRecord& a, const PrintJobRecord& b);

}  // namespace printing
