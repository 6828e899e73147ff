#pragma once
// The job engine: one per process, on the main thread. For each print record it runs the job
// driver: open and check the job file, read the preamble into fresh job settings, start the
// document with the translator of the output kind, run the copy passes and the page loop that
// feeds every page's records to the code handlers, end the document and delete the job file.
//
// Whatever a job leaves open when it fails (the document and its device context, the font
// document, the page layout's temporary files, the job settings) is released before RunJob
// returns; after a failure the job file stays on disk.
#include <memory>
#include <optional>
#include <string>

#include "device/print_device.h"
#include "engine/extractor.h"
#include "engine/page_layout.h"
#include "engine/translator.h"
#include "pdf/pdf_publisher.h"
#include "platform/classlib/object.h"
#include "platform/fontstore/fontstore.h"
#include "platform/kernel/handles.h"
#include "postscript/postscript_publisher.h"
#include "printing/queue_records.h"
#include "text/font_table.h"
#include "text/justification_text.h"
#include "text/output_text.h"

namespace spoolhost {

// Values thrown by the job driver.
enum eDO_PRINT_JOB_ERROR : DWORD {
    kJobErrorOpen = 0,
    kJobErrorMemory = 1,
    kJobErrorStartDocument = 2,
};

inline constexpr DWORD kMessageNoTranslator = 32874;
inline constexpr DWORD kMessageSetUpFailed = 32849;
inline constexpr DWORD kMessageBadLayout = 32841;
inline constexpr DWORD kMessageJobNotPrinted = 32894;
inline constexpr DWORD kMessageTooManySheets = 32895;
inline constexpr DWORD kMessageJobFileCut = 32896;

// The most sheets one page of a job may take: the tiles of a poster, the labels of a sheet. A
// job whose page would take more is refused, nothing of it printed: a scale or a paper size in
// a job file could otherwise keep the server printing one page for days.
inline constexpr LONGLONG kMaxSheetsPerPage = 1000;

// Device set-up values: an extent of this value takes the stored default.
inline constexpr LONG kExtentDefault = -0x10000;

// The tiles of a page: labels across the label sheet, or the poster's tiles (columns x rows for
// tiled posters, else 1), however many (the count saturates); none when the job's sizes would
// divide by zero.
std::optional<LONGLONG> pageTileCount(const CSpoolHostSettings& engine,
                                      const SectionSetup& section);

class CQueueCodeProcessor : public CObject {
    DECLARE_DYNAMIC(CQueueCodeProcessor)

public:
    // `services` and `spooler` outlive the engine.
    CQueueCodeProcessor(JobServices& services, pressroom::IPrintSpooler& spooler);
    ~CQueueCodeProcessor() override;
    CQueueCodeProcessor(const CQueueCodeProcessor&) = delete;
    CQueueCodeProcessor& operator=(const CQueueCodeProcessor&) = delete;

    // Runs one print job; 1 when it was not cancelled.
    int RunJob(printing::PrintJobRecord& record);
    // The record of the running job; null between jobs.
    printing::PrintJobRecord* CurrentRecord() const { return m_record; }
    void CancelJob();
    // Stops the running job because it cannot print (no printer for its pages): nothing more is
    // drawn, the document is aborted, and the job ends as failed with its file kept, not as
    // cancelled by its user.
    void StopJobFailed();
    // Stops the running job as the user's session ends: nothing more is drawn and the document
    // is aborted, but the job has not ended: no end is reported and its file stays, for the
    // next server to print it.
    void InterruptJob();
    void SetPauseFlag(int paused) { m_pause = paused; }
    int PauseFlag() const { return m_pause; }
    int CancelFlag() const { return m_engine.cancelFlag; }
    void SignalShutdown();

    // The page transform's device set-up: a colour or orientation of 0 and an extent of
    // kExtentDefault take the stored defaults.
    int DeviceSetUp(int colour, int orientation, LONG extent1, LONG extent2);
    // The set-up itself, as the printer device calls it.
    int DeviceSetUpCore(int colour, int orientation, LONG extent1, LONG extent2);

    EngineState& Engine() { return m_engine; }
    CQueueCodeTranslator* Translator() const { return m_translator.get(); }
    CPrintDevice& PrintDevice() { return m_device; }
    CFontTable& FontTable() { return m_fonts; }
    platform::fonts::CTZTDocument* FontDocument() const { return m_font_document.get(); }
    void SetEventLog(IEventLogging* log) { m_device.SetEventLog(log); }

    // The tile count of the current page (stored in the job settings); 32841 and one tile when
    // the job's sizes would divide by zero. None when the page would take more than
    // kMaxSheetsPerPage sheets: the job is refused.
    std::optional<LONG> TileCount();

private:
    class JobScope;

    CSpoolHostSettings& EngineSettings();
    void runDriver(printing::PrintJobRecord& record);
    int startDocument();
    // Ends the document and reports how the job ended; the file of a printed or cancelled job,
    // which has done its work, is deleted before the report, that of a failed one stays.
    void endDocument();
    // Reports the job failed: `message` with `reason` after it, and the job error status.
    void failJob(DWORD message, const std::string& reason);
    // Says why the job file at `path` did not open (as `file` found it), with the path.
    void reportUnopened(const CQueueCodeFile& file, const std::string& path);
    // Says that the job file at `path` holds only `bytes` of its header.
    void reportShortHeader(const std::string& path, DWORD bytes);
    // The system's reason why the printer did not take the document, with a leading blank.
    std::string outputFailure();
    void runPass(CPageLayout& layout);
    void drawTile(CPageLayout& layout);
    void countDownCopies(LONG& remaining);
    bool selectTranslator();
    void releaseJob(bool failed);

    EngineState m_engine;
    CQueueCodeExtractor m_extractor;
    // The vector outputs' publishers, one each for the process (there is one engine), made
    // before and kept after any translator that draws through them.
    CPDFPublisher m_pdf_publisher;
    CPostScriptPublisher m_postscript_publisher;
    std::unique_ptr<CQueueCodeTranslator> m_translator;
    CPrintDevice m_device;
    // The text side: the font table, the text output and the paragraph layout, which the page
    // layout reaches through its services.
    CFontTable m_fonts;
    COutputText m_text_output;
    CJustificationText m_text;
    TextLayoutServices m_text_layout;
    std::unique_ptr<CSpoolHostSettings> m_job;
    std::unique_ptr<CPageLayout> m_layout;
    platform::fonts::UniqueTztDocument m_font_document;
    printing::PrintJobRecord* m_record = nullptr;
    // Why the running job, not cancelled, is not printed after all: its file ended before its
    // document did, a page would take too many sheets, or its delivery could not be noted in the
    // journal. Its document is dropped unfinished.
    struct Refusal {
        DWORD message;
        std::string reason;  // shown after the message
    };
    std::optional<Refusal> m_refusal;
    // The running job was stopped because it cannot print.
    bool m_stopped_failed = false;
    // The running job was stopped by the end of the user's session.
    bool m_interrupted = false;
    // The job driver's record buffer, which the page layout reads into.
    QueueCodeRecord m_record_buffer;

    // Device set-up state.
    int m_default_colour = 1;
    int m_default_orientation = 2;
    LONG m_default_extent1 = 0x3C0000;
    LONG m_default_extent2 = 0;
    int m_colour = 0;
    int m_orientation = 0;
    LONG m_extent1 = 0;
    LONG m_extent2 = 0;
    int m_reset1 = 0;
    int m_reset2 = 0;

    platform::kernel::UniqueKernelHandle m_shutdown;
    int m_pause = 0;
};

}  // namespace spoolhost
