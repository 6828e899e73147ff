// jobtool's samples printed as PDF and PostScript through the job engine, the files checked by
// outside programs: qpdf and pdftotext for PDF, ghostscript for PostScript.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "outside_tools.h"
#include "sample_job.h"
#include "spoolhost/queue_code_processor.h"
#include "spoolhost/status_reporter.h"
#include "testing/png_file.h"

namespace {

using spoolhost_test::quoted;
using spoolhost_test::run;
using spoolhost_test::ToolRun;

const char* kPrinters = R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "out"}},
    {"name": "PostScript", "kind": "postscript", "port": "spool:ps",
     "resolutions": [[1200, 1200]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "out"}}
  ]
})";

// The files of `folder` whose names end in `extension`.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::string& extension) {
    std::vector<std::filesystem::path> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension) found.push_back(entry.path());
    return found;
}

bool reported(const spoolhost_test::RecordingServices& services, int kind) {
    for (const auto& [k, v] : services.statuses)
        if (k == kind) return true;
    return false;
}

struct OutputJob : ::testing::Test {
    spoolhost_test::PrinterFile file{kPrinters};
    spoolhost_test::RecordingServices services;
    std::filesystem::path out = file.folder() / "out";
};

TEST_F(OutputJob, TextToPdfIsAWholeFileWithItsText) {
    const auto job = file.folder() / "text.job";
    const auto pdf = file.folder() / "text.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster",
                                            {"--output", "pdf", "--pdf", pdf.string()}));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    EXPECT_TRUE(reported(services, spoolhost::kKindFinished));
    ASSERT_TRUE(std::filesystem::exists(pdf));

    const ToolRun check = run("qpdf --check " + quoted(pdf));
    EXPECT_EQ(check.status, 0) << check.output;
    // The glyph runs read back as the sample's words (the small type's word gaps are not all
    // wide enough for pdftotext's guess, so blanks are left out of the comparison).
    const ToolRun text = run("pdftotext -raw " + quoted(pdf) + " -");
    EXPECT_EQ(text.status, 0) << text.output;
    const auto withoutBlanks = [](std::string s) {
        std::erase_if(s, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        return s;
    };
    const std::string read = withoutBlanks(text.output);
    for (const char* words : {"A centred line", "A line set to the right margin", "Contents"})
        EXPECT_NE(read.find(withoutBlanks(words)), std::string::npos) << words << " in " << read;
    // Nothing went to the printer.
    EXPECT_TRUE(filesIn(out, ".pdf").empty());
}

// A PDF job that names no file to write is a job error; nothing is written anywhere.
TEST_F(OutputJob, PdfWithoutATargetIsAJobError) {
    const auto job = file.folder() / "untargeted.job";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster", {"--output", "pdf"}));
    spoolhost_test::runJob(file, services, job);
    EXPECT_TRUE(reported(services, spoolhost::kKindJobError));
    EXPECT_FALSE(reported(services, spoolhost::kKindFinished));
    EXPECT_TRUE(filesIn(file.folder(), ".pdf").empty());
    EXPECT_TRUE(filesIn(out, ".pdf").empty());
    EXPECT_TRUE(std::filesystem::exists(job));  // a failed job keeps its file
}

TEST_F(OutputJob, TextToPostScriptRendersInGhostscript) {
    const auto job = file.folder() / "text.job";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "PostScript", {"--output", "ps"}));
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    EXPECT_TRUE(reported(services, spoolhost::kKindFinished));
    const auto documents = filesIn(out, ".ps");
    ASSERT_EQ(documents.size(), 1u);

    const auto png = file.folder() / "page.png";
    const ToolRun gs =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -sOutputFile=" + quoted(png) +
            " " + quoted(documents[0]));
    EXPECT_EQ(gs.status, 0) << gs.output;
    EXPECT_EQ(gs.output.find("Error"), std::string::npos) << gs.output;
    const auto page = testing_support::readRgbPng(png);
    ASSERT_TRUE(page);
    // The text's lines leave ink between the first baseline and the last (1500 and 2800 in
    // 1/1200 inch), and none far below them.
    const auto inked = [&](int top, int bottom) {
        int count = 0;
        for (int y = top; y < std::min(bottom, page->height); ++y)
            for (int x = 0; x < page->width; ++x)
                if (spoolhost_test::pixel(*page, x, y) != spoolhost_test::kWhite) ++count;
        return count;
    };
    EXPECT_GT(inked(1500 / 12 - 10, 2800 / 12 + 5), 200);
    EXPECT_EQ(inked(2800 / 12 + 40, page->height), 0);
}

// One engine, as in the server, runs jobs of each output in turn: the translator changes with
// the output, the publishers stay, and each job's output is whole.
TEST_F(OutputJob, OneEngineRunsPdfThenPostScriptThenPdfAgain) {
    const auto pdf_job = file.folder() / "pdf.job";
    const auto ps_job = file.folder() / "ps.job";
    const auto second_job = file.folder() / "second.job";
    const auto first = file.folder() / "first.pdf";
    const auto second = file.folder() / "second.pdf";
    ASSERT_TRUE(spoolhost_test::writeSample(pdf_job, "text", "Raster",
                                            {"--output", "pdf", "--pdf", first.string()}));
    ASSERT_TRUE(spoolhost_test::writeSample(ps_job, "shapes", "PostScript", {"--output", "ps"}));
    ASSERT_TRUE(spoolhost_test::writeSample(second_job, "links", "Raster",
                                            {"--output", "pdf", "--pdf", second.string()}));
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    for (const auto& job : {pdf_job, ps_job, second_job}) {
        SCOPED_TRACE(job.string());
        spoolhost::PrintJobRecord record{};
        std::memcpy(record.job_file, job.c_str(), job.string().size());
        EXPECT_EQ(engine.RunJob(record), 1);
    }
    for (const auto& pdf : {first, second}) {
        const ToolRun check = run("qpdf --check " + quoted(pdf));
        EXPECT_EQ(check.status, 0) << check.output;
    }
    const auto documents = filesIn(out, ".ps");
    ASSERT_EQ(documents.size(), 1u);
    const ToolRun gs =
        run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + quoted(documents[0]));
    EXPECT_EQ(gs.status, 0) << gs.output;
    EXPECT_EQ(gs.output.find("Error"), std::string::npos) << gs.output;
}

// A PDF job that fails or is cancelled part-way leaves an existing target as it was and no
// unfinished file beside it, while the engine lives on for the next job.
TEST_F(OutputJob, AnUnfinishedPdfJobLeavesTheTargetAsItWas) {
    const auto job = file.folder() / "text.job";
    const auto target = file.folder() / "kept.pdf";
    { std::ofstream(target) << "the old document"; }
    const auto contents = [&] {
        std::ifstream in(target);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto unfinished = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(file.folder()))
            if (entry.path().filename().string().starts_with(".kept.pdf"))
                names.push_back(entry.path().filename().string());
        return names;
    };
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    const auto runOnce = [&] {
        ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster",
                                                {"--output", "pdf", "--pdf", target.string()}));
        spoolhost::PrintJobRecord record{};
        std::memcpy(record.job_file, job.c_str(), job.string().size());
        EXPECT_EQ(engine.RunJob(record), 0);
    };

    services.onPump = [&] {
        if (reported(services, spoolhost::kKindPage)) throw std::runtime_error("lost");
    };
    runOnce();
    EXPECT_TRUE(reported(services, spoolhost::kKindOtherError));
    EXPECT_TRUE(contents() == "the old document");
    EXPECT_TRUE(unfinished().empty()) << unfinished().front();

    services.statuses.clear();
    services.onPump = [&] {
        if (reported(services, spoolhost::kKindPage)) engine.CancelJob();
    };
    runOnce();
    EXPECT_TRUE(reported(services, spoolhost::kKindCancelled));
    EXPECT_TRUE(contents() == "the old document");
    EXPECT_TRUE(unfinished().empty()) << unfinished().front();
}

}  // namespace
