/*
 * Words the messages that name a job, tell what stands at its file's path and explain why a
 * journal entry is not run again, the last built from the other two.
 */
#include "printing/job_file_state.h"

#include <filesystem>
#include <system_error>

#include "platform/base/text.h"

namespace printing {

std::string describeJob(const PrintJobRecord& record, bool document_read) {
    // An unread or empty name drops out with its quotes and comma: job 7 (/tmp/a) instead of job 7
    // ("Plan", /tmp/a).
    const std::string document =
        document_read ? platform::utf16ToUtf8(loadText16(record.document_name)) : std::string();
    return "job " + std::to_string(record.jobId()) + " (" +
           (document.empty() ? std::string() : "\"" + document + "\", ") +
           loadText(record.job_file) + ")";
}

std::string jobFileState(const std::string& path) {
    namespace fs = std::filesystem;
    // With an error_code, status reports failure as a type instead of throwing. It follows links,
    // so a dangling one counts as gone.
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

// Does not check entry.runs; the caller must have settled that the entry is given up.
std::string notRunAgainReason(const JobJournal::Entry& entry) {
    return describeJob(entry.record, false) + " is not run again: the job server died " +
           (entry.delivering ? "while its output was put in place (look there before printing "
                               "it again)"
                             : "twice while printing it") +
           "; " + jobFileState(loadText(entry.record.job_file));
}

}  // namespace printing
