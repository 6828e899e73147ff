/*
 * Answers questions about a job from two sources: the journal in its default folder, and the bytes
 * of the job file itself. The journal queries open the journal anew on each call and give no value
 * when there is no default folder. The job file queries rest on forEachRecord, which walks the
 * records and checks every length before it hands out a payload; countPages only counts on top of
 * it.
 */
#include "jobclient/job_queries.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "platform/base/byte_io.h"
#include "printing/job_file_layout.h"
#include "printing/job_journal.h"
#include "printing/queue_codes.h"

namespace jobclient {

namespace {

// The entry where a job was found last. A waiter looks every second while its job waits: it
// reads that one entry then, not the whole journal, which a few hundred waiters reading their
// few hundred entries each would keep every core busy with.
struct FoundAt {
    std::filesystem::path folder;
    DWORD app_code = 0;
    DWORD job_id = 0;
    std::string job_file;
    std::uint64_t sequence = 0;
    printing::PrintJobRecord record{};
};
// One entry per thread, so no lock is needed; a thread that asks about several jobs in turn scans
// the journal again at each change.
thread_local std::optional<FoundAt> t_found_at;

}  // namespace

std::optional<bool> journalHolds(DWORD app_code, DWORD job_id, const std::string& job_file,
                                 printing::PrintJobRecord* found) {
    const auto folder = printing::JobJournal::defaultFolder();
    if (!folder) return std::nullopt;
    const printing::JobJournal journal(*folder);
    // The remembered entry counts only for the very same question, and only while the journal
    // confirms that it still holds the job at that sequence. Otherwise the full scan below
    // decides.
    if (t_found_at && t_found_at->folder == *folder && t_found_at->app_code == app_code &&
        t_found_at->job_id == job_id && t_found_at->job_file == job_file &&
        journal.holdsAt(t_found_at->sequence, app_code, job_id, job_file)) {
        // This is the copy kept from the scan, not a fresh reading of the entry.
        if (found != nullptr) *found = t_found_at->record;
        return true;
    }
    const auto entries = journal.load();
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
        return e.record.appCode() == app_code && e.record.jobId() == job_id &&
               (job_file.empty() || printing::loadText(e.record.job_file) == job_file);
    });
    // `found` is left untouched when the answer is false or missing.
    if (entry == entries.end()) return false;
    t_found_at = FoundAt{*folder, app_code, job_id, job_file, entry->sequence, entry->record};
    if (found != nullptr) *found = entry->record;
    return true;
}

std::optional<printing::JobJournal::End> keptJobEnd(DWORD app_code, DWORD job_id,
                                                    const std::string& job_file, bool take) {
    const auto folder = printing::JobJournal::defaultFolder();
    if (!folder) return std::nullopt;
    return printing::JobJournal(*folder).readEnd(app_code, job_id, job_file, take);
}

// False means a malformed file, but the records before the bad place have already been passed on.
// The payload spans point into `job_file` and last only as long as its bytes.
bool forEachRecord(std::string_view job_file,
                   const std::function<void(BYTE code, std::span<const BYTE> payload)>& record) {
    const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(job_file.data()),
                                      job_file.size());
    if (bytes.size() < printing::kJobFileHeaderSize) return false;
    const auto first = printing::firstRecordOffset(bytes.first<printing::kJobFileHeaderSize>());
    if (!first) return false;
    for (std::size_t at = *first; at < bytes.size();) {
        if (bytes.size() - at < printing::kRecordHeadSize) return false;
        const DWORD length = platform::u32At(bytes, at + 2);
        // Compared with what is left rather than added to `at`, so that a huge length cannot wrap
        // around and pass.
        if (length > bytes.size() - at - printing::kRecordHeadSize) return false;
        record(bytes[at], bytes.subspan(at + printing::kRecordHeadSize, length));
        // With a six-byte head, a record at 16 with a payload of 3 is followed by one at 25.
        at += printing::kRecordHeadSize + length;
    }
    return true;
}

std::optional<unsigned> countPages(std::string_view job_file) {
    unsigned pages = 0;
    // A walk that fails discards the count so far, so a damaged file gives no value rather than
    // too few pages; a sound file without page ends gives 0.
    if (!forEachRecord(job_file, [&](BYTE code, std::span<const BYTE>) {
            if (code == printing::kCodePageEnd) ++pages;
        }))
        return std::nullopt;
    return pages;
}

}  // namespace jobclient
