#pragma once
// The job of the metafile benchmarks: one Letter page whose frame plays one Windows metafile over
// the whole page, printed on the printer itself, as PostScript output or as PDF output.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "jobclient/devmode_bytes.h"
#include "jobclient/document_text.h"
#include "jobclient/job_file_writer.h"
#include "jobclient/page_records.h"
#include "jobclient/pdf_records.h"
#include "jobclient/sample_jobs.h"
#include "platform/base/text.h"

namespace bench {

inline constexpr std::int32_t kLetterWidth = jobclient::kSampleLetterWidth;
inline constexpr std::int32_t kLetterLength = jobclient::kSampleLetterLength;

// Command line: FILE PRINTER printer|ps|pdf VARIANT [PDF_TARGET], VARIANT `first` or `second`;
// `picture(second)` gives the metafile's bytes, placed in records of `chunk` bytes at most.
// Answers the program's status.
template <typename Picture>
int writeMetafilePageJob(int argc, char** argv, const char* program, const char16_t* document,
                         const std::string& first, const std::string& second, Picture picture,
                         std::uint32_t chunk) {
    const std::string output = argc >= 4 ? argv[3] : "";
    const std::string variant = argc >= 5 ? argv[4] : "";
    if (argc < 5 || argc > 6 || (output != "printer" && output != "ps" && output != "pdf") ||
        (variant != first && variant != second) || (output == "pdf") != (argc == 6)) {
        std::fprintf(stderr, "usage: %s FILE PRINTER printer|ps|pdf %s|%s [PDF_TARGET]\n", program,
                     first.c_str(), second.c_str());
        return 2;
    }
    jobclient::DevModeValues paper;
    paper.device_name = argv[2];
    paper.paper_size = 1;
    paper.colour = 2;
    paper.fields |= DM_COLOR;
    jobclient::JobFileWriter w;
    jobclient::samplePreamble(w, argv[2], jobclient::devModeBytes(paper), 1);
    if (output == "ps")
        w.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPostScript));
    if (output == "pdf") {
        w.printSettings(jobclient::pdf::printSettingsFor(jobclient::pdf::kOutputPdf));
        jobclient::pdf::pdfOptionsRecord(w, platform::utf8ToUtf16(argv[5]));
    }
    jobclient::sampleDocument(w, document);
    // A page's section selects a font, or the page does not print.
    constexpr jobclient::Face kPageFont{1, "Arial", 12};
    jobclient::defineFace(w, kPageFont);
    jobclient::fontSelect(w, kPageFont.id);
    jobclient::frameBegin(w);
    jobclient::pageTransform(w);
    jobclient::metafile(w, 0, {0, 0}, {kLetterWidth, kLetterLength}, picture(variant == second),
                        chunk);
    jobclient::pageRestore(w);
    jobclient::frameEnd(w, 0, 0, static_cast<std::uint16_t>(kLetterWidth),
                        static_cast<std::uint16_t>(kLetterLength));
    jobclient::endPage(w);
    jobclient::endDocument(w);
    if (!w.save(argv[1])) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace bench
