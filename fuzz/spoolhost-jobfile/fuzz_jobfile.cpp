// The job file reader on arbitrary job file bytes, as any process of the user may write a job file
// and submit it. The input is written to a file and read record by record; long payloads are read,
// copied or skipped in turn, as their consumers do.
//
// The reader must never leave the file, hand out more loaded payload than the record buffer holds,
// or report progress that shrinks or reaches 100 percent.
//
// The same bytes then go through the engine: the preamble, and page by page the page layout,
// replaying every frame through the drawing codes onto a 30-dpi memory raster.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "drawkit/devices.h"
#include "engine/extractor.h"
#include "engine/page_layout.h"
#include "engine/translator.h"
#include "job_file.h"
#include "spoolhost/quiet_services.h"
#include "testing/fuzz_input_file.h"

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

// Letter paper at 30 dpi.
constexpr DKULONG kRasterWidth = 255;
constexpr DKULONG kRasterHeight = 330;
constexpr int kMaxPages = 64;

void runEngine(const std::string& path) {
    spoolhost_test::QuietServices services;
    EngineState engine(services);
    CSpoolHostSettings job;
    engine.jobSettings = &job;
    CQueueCodeExtractor extractor(engine);
    CQueueCodeFile& file = extractor.File();
    if (file.Open(path.c_str(), false) == nullptr) return;
    QueueCodeRecord record;
    file.ReadNextRecord(record);
    if (extractor.ParsePreamble(record) != 1) return;

    CQueueCodeTranslator translator(engine, OutputKind::Printer, CQueueCodeTranslator::BaseTable());
    auto raster =
        std::make_unique<CDKMEMRGB>(kRasterWidth, kRasterHeight, 30, 30, nullptr, nullptr, 1);
    if (raster->Initialize() != 1) return;
    translator.DrawingState().drawing = std::move(raster);
    job.pageResolutionX = job.pageResolutionY = 30;
    job.pageWidth = static_cast<LONG>(kRasterWidth);
    job.pageHeight = static_cast<LONG>(kRasterHeight);
    job.deviceState |= kDeviceStateDrawFrames;

    CPageLayout layout(engine, translator, file, record);
    for (WORD page = 0; page < kMaxPages && layout.ReadPage(page) == 1; ++page) {
        check(file.Tell() <= std::max(file.Size(), file.dataStart()));
        layout.DrawPageHeader();
        layout.DrawLayers();
        layout.DrawPendingItems();
        layout.ClearDrawnMarks();
        layout.FreeLayers();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing_support::FuzzInputFile input("spoolhost-jobfile-fuzz", "job.tzq");
    const std::string& path = input.write(data, size);
    Checks checks;
    CQueueCodeFile file(checks);
    if (file.Open(path.c_str(), false) == nullptr) return 0;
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
    file.Close();
    runEngine(path);
    return 0;
}
