#pragma once
// The report sample: two pages as a word processor prints them, on A4 or letter paper. A
// heading, justified paragraphs broken into lines that nearly fill the column (measured on the
// faces the job names, as an application measures before it prints), a table, a picture and the
// page numbers. Lengths in 1/1200 inch.
#include <cstdint>
#include <string>
#include <vector>

#include "jobclient/job_file_writer.h"

namespace jobclient {

struct ReportPaper {
    const char* name;
    std::int32_t width;
    std::int32_t length;
    std::int16_t paperSize;  // the DEVMODE paper number
};
inline constexpr ReportPaper kReportA4{"A4", 9921, 14031, 9};
inline constexpr ReportPaper kReportLetter{"Letter", 10200, 13200, 1};

// The preamble's end and the section of the paper (section and form records, in colour).
void reportDocument(JobFileWriter& w, const std::u16string& name, const ReportPaper& paper);
// The two pages and the document's end.
void reportPages(JobFileWriter& w, const ReportPaper& paper);

}  // namespace jobclient
