// jobtool write: a job file without a page (its preamble and the document's end), or of one of
// the samples.
#include <cstdio>
#include <string>

#include "jobclient/devmode_bytes.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/page_records.h"
#include "jobclient/pdf_records.h"
#include "jobclient/report_sample.h"
#include "jobclient/sample_jobs.h"
#include "jobclient/text_sample.h"
#include "jobtool.h"
#include "platform/base/checked_io.h"
#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "platform/spooler/spooler.h"

namespace jobtool {

int writeJob(const Arguments& a) {
    if (a.positional.size() != 1) return usage("write takes one file");
    DWORD copies = 1;
    if (!number(option(a, "copies", "1"), copies) || copies > 0xFFFF)
        return usage("--copies needs a number up to 65535");
    jobclient::JobFileWriter writer;
    std::string printer = option(a, "printer", "");
    if (printer.empty()) {
        // The job names its printer: the default one of the printer file (or the spooler).
        char name[260] = {};
        DWORD size = sizeof name;
        // Without one here the job still names none, as before: the server that prints it
        // may see printers that this program does not.
        if (GetDefaultPrinterA(name, &size))
            printer = name;
        else
            std::fprintf(stderr,
                         "jobtool: no --printer, and no default printer here (%s): the job "
                         "names no printer\n",
                         platform::systemErrorText(GetLastError()).c_str());
    }
    jobclient::DevModeValues paper;
    paper.device_name = printer;
    paper.copies = static_cast<std::int16_t>(copies);
    const std::string sample = option(a, "sample", "");
    if (!sample.empty() && sample != "shapes" && sample != "text" && sample != "links" &&
        sample != "report")
        return usage("--sample is shapes, text, links or report");
    const std::string paper_name = option(a, "paper", "letter");
    if (paper_name != "letter" && paper_name != "a4") return usage("--paper is letter or a4");
    const jobclient::ReportPaper& report_paper =
        paper_name == "a4" ? jobclient::kReportA4 : jobclient::kReportLetter;
    const std::u16string name = platform::utf8ToUtf16(option(a, "doc", "jobtool document"));
    if (sample.empty()) {
        writer.printerStrings(printer, "", "", "", "");
        writer.paper(jobclient::devModeBytes(paper));
        writer.flagsAndCopies(0, static_cast<std::uint16_t>(copies));
    } else {
        // Letter, as the samples' section; the report's own paper.
        paper.paper_size = sample == "report" ? report_paper.paperSize : 1;
        jobclient::samplePreamble(writer, printer, jobclient::devModeBytes(paper),
                                  static_cast<std::uint16_t>(copies));
    }
    // The output records belong to the preamble, which the document name ends.
    const std::string output = option(a, "output", "");
    if (output == "ps")
        writer.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPostScript));
    else if (output == "pdf")
        writer.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
    else if (!output.empty())
        return usage("--output is ps or pdf");
    if (const std::string target = option(a, "pdf", ""); !target.empty())
        jobclient::pdf::pdfOptionsRecord(writer, platform::utf8ToUtf16(target));
    if (sample.empty()) {
        // A whole job file without a page: the document ends, so that the server does not take
        // it for one whose writer stopped.
        writer.documentName(name);
        jobclient::endDocument(writer);
    } else if (sample == "report") {
        jobclient::reportDocument(writer, name, report_paper);
    } else {
        jobclient::sampleDocument(writer, name);
    }
    if (sample == "shapes") {
        jobclient::shapesFont(writer);
        for (unsigned page = 0; page < jobclient::kSampleShapesPages; ++page)
            jobclient::shapesPage(writer,
                                  jobclient::sampleShapes(page, jobclient::kSampleShapesPerPage));
        jobclient::endDocument(writer);
    } else if (sample == "text") {
        jobclient::textSample(writer);
    } else if (sample == "links") {
        jobclient::pdf::sampleLinks(writer);
    } else if (sample == "report") {
        jobclient::reportPages(writer, report_paper);
    }
    if (const auto written = platform::writeOutputFile(a.positional[0], writer.text()); !written) {
        std::fprintf(stderr, "jobtool: %s\n", written.error().c_str());
        return kFailed;
    }
    return kDone;
}

}  // namespace jobtool
