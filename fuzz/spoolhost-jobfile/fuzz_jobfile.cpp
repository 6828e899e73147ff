// The job file reader on arbitrary job file bytes, as any process of the user may write a job file
// and submit it. The input is written to a file and read record by record; long payloads are read,
// copied or skipped in turn, as their consumers do.
//
// The reader must never leave the file, hand out more loaded payload than the record buffer holds,
// or report progress that shrinks or reaches 100 percent.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "spoolhost/job_file.h"

namespace {

using namespace spoolhost;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Checks : QueueCodeFileEvents {
    WORD last_percent = 0;
    void jobFileError(const JobFileError& error) override {
        check(error.message == kMessageShortRecord || error.message == kMessageNoMemory ||
              error.message == kMessageBadJobFile);
    }
    void jobFileProgress(WORD percent) override {
        check(percent > last_percent && percent < 100);
        last_percent = percent;
    }
};

const std::filesystem::path& jobFolder() {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("spoolhost-jobfile-fuzz-" + std::to_string(::getpid()));
    return folder;
}

void removeJobFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(jobFolder(), ignored);
}

const std::string& jobPath() {
    static const std::string path = [] {
        std::filesystem::create_directories(jobFolder());
        std::atexit(removeJobFolder);
        return (jobFolder() / "job.tzq").string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(jobPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Checks checks;
    CQueueCodeFile file(checks);
    if (file.Open(jobPath().c_str(), false) == nullptr) return 0;
    check(file.rewindToRecords());
    const ULONGLONG size_on_disk = file.Size();
    QueueCodeRecord record;
    std::array<BYTE, kPageDefinitionSize> definition{};
    std::array<BYTE, kFormRecordSize> form{};
    for (int turn = 0;; ++turn) {
        const LONGLONG length = file.ReadNextRecord(record);
        if (length < 0) break;
        check(record.code() >= kFirstQueueCode && record.code() <= kLastQueueCode);
        check(record.loaded == (length <= static_cast<LONGLONG>(kMaxLoadedPayload)));
        check(record.payload().size() <= kMaxLoadedPayload);
        if (!record.loaded) {
            switch (turn % 4) {
                case 0: {
                    const auto payload = file.ReadPayload(static_cast<DWORD>(length));
                    check(!payload || payload->size() == static_cast<std::size_t>(length));
                    if (!payload) file.SkipPayload(record);
                    break;
                }
                case 1:
                    file.CopyPageDefinition(record, definition);
                    break;
                case 2:
                    file.CopyFormRecord(record, form);
                    break;
                default:
                    file.SkipPayload(record);
                    break;
            }
        } else if (record.code() == 175) {
            check(file.CopyPageDefinition(record, definition));
        }
        check(file.Tell() <= size_on_disk);
    }
    return 0;
}
