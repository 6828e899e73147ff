#include "jobclient/job_queries.h"

#include <algorithm>
#include <span>

#include "platform/base/byte_io.h"
#include "printing/job_file_layout.h"
#include "printing/job_journal.h"
#include "printing/queue_codes.h"

namespace jobclient {

std::optional<bool> journalHolds(DWORD app_code, DWORD job_id) {
    const auto folder = printing::JobJournal::defaultFolder();
    if (!folder) return std::nullopt;
    const auto entries = printing::JobJournal(*folder).load();
    return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
        return entry.record.appCode() == app_code && entry.record.jobId() == job_id;
    });
}

std::optional<printing::JobJournal::End> keptJobEnd(DWORD app_code, DWORD job_id, bool take) {
    const auto folder = printing::JobJournal::defaultFolder();
    if (!folder) return std::nullopt;
    return printing::JobJournal(*folder).readEnd(app_code, job_id, take);
}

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
        if (length > bytes.size() - at - printing::kRecordHeadSize) return false;
        record(bytes[at], bytes.subspan(at + printing::kRecordHeadSize, length));
        at += printing::kRecordHeadSize + length;
    }
    return true;
}

std::optional<unsigned> countPages(std::string_view job_file) {
    unsigned pages = 0;
    if (!forEachRecord(job_file, [&](BYTE code, std::span<const BYTE>) {
            if (code == printing::kCodePageEnd) ++pages;
        }))
        return std::nullopt;
    return pages;
}

}  // namespace jobclient
