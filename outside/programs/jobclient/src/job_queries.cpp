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

std::optional<unsigned> countPages(std::string_view job_file) {
    const std::span<const BYTE> bytes(reinterpret_cast<const BYTE*>(job_file.data()),
                                      job_file.size());
    if (bytes.size() < printing::kJobFileHeaderSize) return std::nullopt;
    const auto first = printing::firstRecordOffset(bytes.first<printing::kJobFileHeaderSize>());
    if (!first) return std::nullopt;
    unsigned pages = 0;
    for (std::size_t at = *first; at < bytes.size();) {
        if (bytes.size() - at < printing::kRecordHeadSize) return std::nullopt;
        const DWORD length = platform::u32At(bytes, at + 2);
        if (bytes[at] == printing::kCodePageEnd) ++pages;
        if (length > bytes.size() - at - printing::kRecordHeadSize) return std::nullopt;
        at += printing::kRecordHeadSize + length;
    }
    return pages;
}

}  // namespace jobclient
