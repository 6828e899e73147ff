#pragma once
// What an application can find out about a job without the server's help: whether the server's
// journal still holds it (so that it is queued or printing), and how many pages its job file
// holds.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "printing/job_journal.h"

namespace jobclient {

// Whether the job server's journal holds the job `job_id` of the application `app_code` and the
// job file `job_file` (empty: any job of that id; two jobs may share an id): every job the
// server accepted is there until it ends. None when the journal cannot be read. `found`, when
// given, takes the job's record as the server journalled it.
std::optional<bool> journalHolds(DWORD app_code, DWORD job_id, const std::string& job_file = {},
                                 printing::PrintJobRecord* found = nullptr);

// The end the job server kept for the job (see JobJournal::keepEnd; `job_file` as above),
// removed when `take` says so; none while it has not ended, or when the journal cannot be read.
std::optional<printing::JobJournal::End> keptJobEnd(DWORD app_code, DWORD job_id,
                                                    const std::string& job_file, bool take);

// Calls `record` with each record's code and payload of a job file, in order; false when the
// bytes are no job file (a short header, wrong header bytes, a record that runs past the end).
bool forEachRecord(std::string_view job_file,
                   const std::function<void(BYTE code, std::span<const BYTE> payload)>& record);

// The pages of a job file (its page-end records); none when the bytes are no job file.
std::optional<unsigned> countPages(std::string_view job_file);

}  // namespace jobclient
