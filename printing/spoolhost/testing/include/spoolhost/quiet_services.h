#pragma once
// Job services for driving the engine outside the server (fuzz targets, benchmarks): nothing is
// reported or pumped, and the job is job 1 of no known application. A caller that checks what
// the engine reports overrides what it checks.
#include <string>

#include "engine/print_settings_provider.h"

namespace spoolhost_test {

struct QuietServices : spoolhost::JobServices {
    void ReportError(DWORD, bool) override {}
    void ReportStatus(int, DWORD) override {}
    void PumpMessages() override {}
    void DocumentNamed(const std::u16string&) override {}
    DWORD ApplicationCode() const override { return 0; }
    DWORD JobId() const override { return 1; }
};

}  // namespace spoolhost_test
