// The preamble parser on arbitrary job file bytes: any process of the user may write a job file
// and submit it. The input is written to a file, its first record read, and the preamble parsed
// into a job's settings as the job driver does.
//
// The parser must never leave the file, keep a DEVMODE copy shorter than its own fields or than
// the sizes it declares, or leave a text field of the job settings without its terminator.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/extractor.h"
#include "spoolhost/quiet_services.h"
#include "testing/fuzz_input_file.h"

namespace {

using namespace spoolhost;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Services : spoolhost_test::QuietServices {
    int pumps = 0;
    void ReportError(DWORD message, bool) override {
        check(message == kMessageShortRecord || message == kMessageNoMemory ||
              message == kMessageBadJobFile);
    }
    void PumpMessages() override { ++pumps; }
    void DocumentNamed(const std::u16string& name) override { check(name.size() < 260); }
    DWORD ApplicationCode() const override { return pumps % 2 == 0 ? 0x39564B : 0; }  // "KV9"
    DWORD JobId() const override { return 0xFFFFFFFF; }
};

template <std::size_t N>
bool terminated(const std::array<char, N>& field) {
    return std::find(field.begin(), field.end(), '\0') != field.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing_support::FuzzInputFile input("spoolhost-preamble-fuzz", "job.tzq");
    const std::string& path = input.write(data, size);
    Services services;
    EngineState engine(services);
    CSpoolHostSettings job;
    engine.jobSettings = &job;
    CQueueCodeExtractor extractor(engine);
    CQueueCodeFile& file = extractor.File();
    if (file.Open(path.c_str(), false) == nullptr) return 0;
    check(file.rewindToRecords());
    QueueCodeRecord record;
    file.ReadNextRecord(record);
    extractor.ParsePreamble(record);
    // A first-record offset past the end leaves the file there; the parser never goes further.
    check(file.Tell() <= std::max(file.Size(), file.dataStart()));

    const auto& devmode = engine.engineSettings.JobDevMode();
    if (!devmode.empty()) {
        check(devmode.size() >= kDevModeMinimum);
        check(std::size_t{static_cast<WORD>(devmode[36] | (devmode[37] << 8))} +
                  static_cast<WORD>(devmode[38] | (devmode[39] << 8)) <=
              devmode.size());
    }
    check(terminated(job.printerName) && terminated(job.port) && terminated(job.firstPath) &&
          terminated(job.secondPath) && terminated(job.documentNameAnsi));
    check(job.documentName.back() == 0);
    check(job.jobCopies >= 1);
    return 0;
}
