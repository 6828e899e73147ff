#pragma once
// A private printer file, runtime folder and output folder per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/spooler/spooler.h"
#include "testing/temp_dir.h"

namespace spooler_test {

// Two printers: "Laser" (raster, colour, duplex, three papers, two bins) and "Proof PS"
// (PostScript, monochrome, no bins). Low resolutions keep the page surfaces small.
inline const char* kPrinters = R"({
  "default": "Laser",
  "printers": [
    {"name": "Laser", "driver": "Test Raster", "port": "spool:laser", "comment": "desk",
     "duplex": true, "max_copies": 50, "resolutions": [[100, 100], [200, 200]],
     "papers": [
       {"id": 9, "name": "A4", "keyword": "iso_a4_210x297mm", "size": [2100, 2970], "margins": [50, 60, 50, 60]},
       {"id": 11, "name": "A5", "keyword": "iso_a5_148x210mm", "size": [1480, 2100], "margins": [50, 50, 50, 50]},
       {"id": 300, "name": "Card", "keyword": "custom_card", "size": [1000, 1500]}
     ],
     "bins": [{"id": 7, "name": "Automatic", "keyword": "auto"}, {"id": 1, "name": "Tray 1", "keyword": "tray-1"}],
     "output": {"folder": "out", "formats": ["pdf"]}},
    {"name": "Proof PS", "kind": "postscript", "colour": false, "resolutions": [[72, 72]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794], "margins": [40, 40, 40, 40]}],
     "output": {"folder": "out"}}
  ]
})";

class SpoolerTest : public ::testing::Test {
protected:
    SpoolerTest()
        : m_file(m_dir.path() / "printers.json"),
          m_printers("FLARION_PRINTERS", m_file.string()),
          m_spooler("FLARION_SPOOLER", "file"),
          m_runtime("FLARION_RUNTIME_DIR", (m_dir.path() / "run").string()) {
        std::filesystem::create_directories(m_dir.path() / "run");
        std::filesystem::permissions(m_dir.path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        writePrinters(kPrinters);
    }

    // Replaces the printer file (through a new file, so that every change is seen).
    void writePrinters(const std::string& text) {
        const auto next = m_dir.path() / "printers.json.new";
        std::ofstream(next, std::ios::binary) << text;
        std::filesystem::rename(next, m_file);
    }

    std::filesystem::path out() const { return m_dir.path() / "out"; }
    const std::filesystem::path& folder() const { return m_dir.path(); }

    HANDLE open(const char* name) {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterA(name, &h, nullptr)) << GetLastError();
        return h;
    }

private:
    testing_support::TempDir m_dir;
    std::filesystem::path m_file;
    testing_support::ScopedEnv m_printers;
    testing_support::ScopedEnv m_spooler;
    testing_support::ScopedEnv m_runtime;
};

// Runs a shell command of the test (fixed text and our own temporary paths) and gives its output.
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

// A printer's jobs at level 1: the records, and the buffer their strings live in.
struct Jobs {
    std::vector<BYTE> buffer;
    std::vector<JOB_INFO_1A> list;
};
inline std::unique_ptr<Jobs> jobsOf(HANDLE printer) {
    auto result = std::make_unique<Jobs>();
    DWORD needed = 0, count = 0;
    EnumJobsA(printer, 0, 100, 1, nullptr, 0, &needed, &count);
    result->buffer.resize(std::max<DWORD>(needed, 1));
    EXPECT_TRUE(EnumJobsA(printer, 0, 100, 1, result->buffer.data(), needed, &needed, &count));
    result->list.resize(count);
    if (count) std::memcpy(result->list.data(), result->buffer.data(), count * sizeof(JOB_INFO_1A));
    return result;
}

// Checks that pdfinfo's text gives the first page's size in points as expected, to within the
// PDF writer's unit of 1/1200 inch.
inline void expectPageSize(const std::string& pdfinfo, double width, double height) {
    double w = 0, h = 0;
    const auto at = pdfinfo.find("Page size:");
    ASSERT_NE(at, std::string::npos) << pdfinfo;
    std::sscanf(pdfinfo.c_str() + at, "Page size: %lf x %lf", &w, &h);
    EXPECT_NEAR(w, width, 0.06) << pdfinfo;
    EXPECT_NEAR(h, height, 0.06) << pdfinfo;
}

}  // namespace spooler_test
