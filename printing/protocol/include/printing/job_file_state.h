#pragma once
// What the job server and its clients say of a job and its file, in the log and to a waiter: which
// job it is, and what now stands at its file's path.
#include <string>

#include "printing/job_journal.h"
#include "printing/queue_records.h"

namespace printing {

// How every line of the log and every answer to a waiter names one job: "job ID (FILE)" until its
// file has been read and has named its document (`document_read`), "job ID ("DOCUMENT", FILE)"
// from then on. Until then the record holds only the name the job came with (the default
// "Untitled" when its sender gave none), which need not be its document's: a job is named one
// way before its file is read and one way after, never by two documents.
std::string describeJob(const PrintJobRecord& record, bool document_read);

// "its file stays at PATH" when the job file is there, "its file PATH is gone" when nothing is,
// and what stands there otherwise (a directory, a FIFO): what is said of a job that did not
// print is checked first.
std::string jobFileState(const std::string& path);

// Why a job that servers died on is not run again (twice, or while its output was put in place),
// and what became of its file.
std::string notRunAgainReason(const JobJournal::Entry& entry);

}  // namespace printing
