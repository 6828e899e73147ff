#pragma once
// jobtool's sample jobs written for a printer of a private printer file and run through a job
// engine on that file's spooler.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/queue_code_processor.h"
#include "engine_fixture.h"
#include "platform/kernel/process.h"
#include "spoolhost/printer_file.h"

namespace spoolhost_test {

// Writes jobtool's sample `sample` for `printer` to `job`, with jobtool's `options` after.
inline bool writeSample(const std::filesystem::path& job, const char* sample, const char* printer,
                        std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{"write", job.string(), "--sample",
                                       sample,  "--printer",  printer};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto pid = platform::spawnProgram(JOBTOOL_PATH, arguments, {});
    if (!pid) return false;
    const auto status = platform::waitForProgram(*pid, 30000);
    return status && *status == 0;
}

// Runs the job file `job` through a job engine printing on `file`'s printers.
inline int runJob(PrinterFile& file, RecordingServices& services,
                  const std::filesystem::path& job) {
    spoolhost::CQueueCodeProcessor engine(services, file.spooler());
    printing::PrintJobRecord record{};
    std::memcpy(record.job_file, job.c_str(), job.string().size());
    return engine.RunJob(record);
}

}  // namespace spoolhost_test
