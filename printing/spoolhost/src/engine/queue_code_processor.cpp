#include "engine/queue_code_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

#include "device/custom_page_drawer.h"
#include "device/graphics_interface.h"
#include "engine/printer_translator.h"
#include "pdf/pdf_translator.h"
#include "platform/base/checked_io.h"
#include "platform/base/format_message.h"
#include "platform/classlib/exception.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/sync.h"
#include "platform/spooler/spooler.h"
#include "postscript/postscript_translator.h"
#include "printing/byte_fields.h"
#include "printing/names.h"
#include "printing/print_spooler.h"
#include "printing/queue_codes.h"
#include "status_reporter.h"

namespace spoolhost {

using namespace printing;

namespace {
constexpr WORD kPageStateSheet = 0x4000;
constexpr DWORD kLabelBit = 0x200000;
constexpr DWORD kDeviceOptionAPortrait = 0x1000;
constexpr unsigned char kGradientBands = 64;
constexpr DWORD kSelectOutputFlags = 3;
constexpr DWORD kPauseSleepMs = 100;
constexpr UINT kMessageJobStatus = 32889;

// A page definition's horizontal and vertical paper sizes: its width and length as it is
// turned.
std::pair<LONG, LONG> printedSizes(const PageDefinition& definition) {
    const LONG width = definition.value(PageDefinition::kPaperWidth);
    const LONG length = definition.value(PageDefinition::kPaperLength);
    if (definition.value(PageDefinition::kOrientation) == 1) return {width, length};
    return {length, width};
}

// ceil(numerator / denominator), at least 1; none for a denominator of 0.
std::optional<LONGLONG> tilesAcross(LONGLONG numerator, LONGLONG denominator) {
    if (denominator <= 0) return std::nullopt;
    if (numerator <= 0) return 1;
    return (numerator - 1) / denominator + 1;
}

// The mapping of the job's printer context (mode, origins and extents) as a tile found it, put
// back when the tile ends, whatever its page codes changed. The context is looked up again then,
// since a page code may have replaced it.
class PageMappingGuard {
public:
    explicit PageMappingGuard(HDC& dc) : m_dc(dc) {
        if (dc == nullptr) return;
        m_map_mode = GetMapMode(dc);
        GetViewportOrgEx(dc, &m_viewport_origin);
        GetWindowOrgEx(dc, &m_window_origin);
        GetViewportExtEx(dc, &m_viewport_extent);
        GetWindowExtEx(dc, &m_window_extent);
    }
    ~PageMappingGuard() {
        if (m_dc == nullptr) return;
        SetMapMode(m_dc, m_map_mode);
        SetWindowExtEx(m_dc, m_window_extent.cx, m_window_extent.cy, nullptr);
        SetViewportExtEx(m_dc, m_viewport_extent.cx, m_viewport_extent.cy, nullptr);
        SetWindowOrgEx(m_dc, m_window_origin.x, m_window_origin.y, nullptr);
        SetViewportOrgEx(m_dc, m_viewport_origin.x, m_viewport_origin.y, nullptr);
    }
    PageMappingGuard(const PageMappingGuard&) = delete;
    PageMappingGuard& operator=(const PageMappingGuard&) = delete;

private:
    HDC& m_dc;
    int m_map_mode = 0;
    POINT m_viewport_origin{};
    POINT m_window_origin{};
    SIZE m_viewport_extent{};
    SIZE m_window_extent{};
};

}  // namespace

// Whatever a job holds is released here, whichever way the job driver leaves: on a failure the
// document is aborted (never ended as printed) and the job file stays.
class CQueueCodeProcessor::JobScope {
public:
    explicit JobScope(CQueueCodeProcessor& engine) : m_engine(engine) {}
    ~JobScope() {
        if (!m_done) m_engine.releaseJob(true);
    }
    void done() { m_done = true; }

private:
    CQueueCodeProcessor& m_engine;
    bool m_done = false;
};

IMPLEMENT_DYNAMIC(CQueueCodeProcessor, CObject)

CQueueCodeProcessor::CQueueCodeProcessor(JobServices& services, pressroom::IPrintSpooler& spooler)
    : m_engine(services),
      m_extractor(m_engine),
      m_pdf_publisher(m_engine),
      m_postscript_publisher(m_engine),
      m_device(m_engine),
      m_fonts(m_engine),
      m_text_output(m_engine, m_fonts),
      m_text(m_engine, m_fonts),
      m_text_layout(m_text, m_fonts) {
    m_engine.spooler = &spooler;
    m_engine.fontTable = &m_fonts;
    m_engine.printDevice = &m_device;
    m_engine.processor = this;
    // Auto-reset, as the job listener makes it too: whichever comes first decides, and one wait
    // takes the signal.
    m_shutdown.reset(CreateEventA(nullptr, FALSE, FALSE, kShutdownEventName));
}

CQueueCodeProcessor::~CQueueCodeProcessor() {
    m_engine.fontTable = nullptr;
    m_engine.drawingState.drawing.reset();
    m_translator.reset();
}

void CQueueCodeProcessor::CancelJob() {
    if (m_record != nullptr) m_record->setDetailId(kDetailCancelled);
    m_engine.cancelled = 1;
    m_engine.cancelFlag = 1;
}

void CQueueCodeProcessor::StopJobFailed() {
    m_stopped_failed = true;
    m_engine.cancelled = 1;
    m_engine.cancelFlag = 1;
}

void CQueueCodeProcessor::InterruptJob() {
    if (m_record == nullptr) return;
    m_interrupted = true;
    m_engine.cancelled = 1;
    m_engine.cancelFlag = 1;
}

void CQueueCodeProcessor::SignalShutdown() {
    if (m_shutdown) SetEvent(m_shutdown.get());
}

int CQueueCodeProcessor::RunJob(PrintJobRecord& record) {
    m_engine.cancelled = 0;
    m_stopped_failed = false;
    m_interrupted = false;
    m_record = &record;
    JobServices& services = m_engine.services;
    try {
        runDriver(record);
    } catch (eDO_PRINT_JOB_ERROR error) {
        // A job stopped by the session's end has not failed: the next server prints it.
        if (!m_interrupted)
            services.ReportStatus(error <= kJobErrorStartDocument ? kKindJobError : kKindOtherError,
                                  0);
    } catch (CException* exception) {
        exception->Delete();
        CancelJob();
        services.ReportStatus(kKindOtherError, 0);
    } catch (...) {
        CancelJob();
        services.ReportStatus(kKindOtherError, 0);
    }
    m_record = nullptr;
    return m_engine.cancelled == 0 ? 1 : 0;
}

void CQueueCodeProcessor::runDriver(PrintJobRecord& record) {
    CQueueCodeFile& file = m_extractor.File();
    const std::string path = printing::loadText(record.job_file);
    m_refusal.reset();
    if (file.Open(path.c_str(), m_engine.services.ServerHidden()) == nullptr) {
        reportUnopened(file, path);
        throw kJobErrorOpen;
    }
    JobScope scope(*this);

    std::array<BYTE, kJobFileHeaderSize> header{};
    file.Seek(0);
    // Cancelled while its preamble was read: the job file has done its work. (A job that got
    // further is ended by endDocument.) Anything else keeps it.
    bool done = false;
    if (const DWORD read = file.Read(header.data(), kJobFileHeaderSize);
        read < kJobFileHeaderSize) {
        reportShortHeader(path, read);
        m_engine.services.ReportStatus(kKindJobError, 0);
    } else {
        const ULONGLONG data_start = loadLe32(header.data() + 4);
        const ULONGLONG size = file.Size();
        const ULONGLONG data_length = size > data_start ? size - data_start : 0;
        try {
            m_job = std::make_unique<CSpoolHostSettings>();
        } catch (const std::bad_alloc&) {
            m_engine.services.ReportError(kMessageNoMemory, true);
            throw kJobErrorMemory;
        }
        m_engine.jobSettings = m_job.get();
        file.Seek(data_start);
        m_job->dataLength = data_length;
        QueueCodeRecord& buffer = m_record_buffer;
        const bool preamble = file.ReadNextRecord(buffer) >= 0 &&
                              m_extractor.ParsePreamble(buffer) == 1 && m_engine.cancelled == 0;
        if (preamble) {
            const ULONGLONG content = file.Tell();
            if (startDocument() == 0) throw kJobErrorStartDocument;
            try {
                m_layout = std::make_unique<CPageLayout>(m_engine, *m_translator, file, buffer,
                                                         &m_text_layout);
            } catch (const std::bad_alloc&) {
                m_engine.services.ReportError(kMessageNoMemory, true);
                throw kJobErrorMemory;
            }
            m_engine.layout = m_layout.get();
            const QueueCodeTable& table = m_translator->GetCodeTable();
            if (table.beginDocument != nullptr) table.beginDocument(*m_translator, 0);

            LONG pass = 1;
            const bool collate =
                EngineSettings().PrintSettings().value(PrintSettingsBlock::kCollate) != 0;
            LONG remaining = collate ? m_job->jobCopies : 1;
            do {
                m_engine.services.ReportStatus(kKindPass, static_cast<DWORD>(pass));
                // The previous pass ended on the end record: the page loop starts afresh.
                m_record_buffer.bytes[0] = 0;
                m_job->dataLength = data_length;
                file.Seek(content);
                file.resetProgress();
                runPass(*m_layout);
                // A file that ends before its end record, or inside any record (the end record
                // too), was cut short, most likely by a writer that died: what it held of the
                // document is not the document, and printing it would hand the person half of
                // one as if it were whole.
                if (m_engine.cancelled == 0 && !m_refusal &&
                    (m_record_buffer.code() != kCodeDocumentEnd || file.endsInsideRecord()))
                    m_refusal = Refusal{kMessageJobFileCut, path};
                if (m_engine.cancelled == 0 && !m_refusal)
                    m_engine.services.ReportStatus(kKindPercent, 100);
                pass += std::max<LONG>(m_job->copiesPerPass, 1);
                countDownCopies(remaining);
                if (remaining > 0 && remaining < m_job->copiesPerPass &&
                    !EngineSettings().IsPostScriptOutput())
                    m_device.ResetCopies();
            } while (remaining > 0 && m_engine.cancelled == 0 && !m_refusal);

            if (!m_refusal && m_job->copyMode != 0 && (m_job->pageState & kPageStateSheet) != 0 &&
                !EngineSettings().IsPdfOutput()) {
                if (table.pageBegin != nullptr) table.pageBegin(*m_translator);
                if (table.pageEnd != nullptr) table.pageEnd(*m_translator);
                m_job->pageState &= static_cast<WORD>(~kPageStateSheet);
            }
            // A refused job's document is dropped unfinished: neither ended nor handed over. So
            // is one whose delivery the server cannot note: from here the document may land (the
            // PDF writer's end, the printer's EndDoc), and a kill from then on would print it a
            // second time.
            if (!m_refusal && m_engine.cancelled == 0) {
                if (const auto noted = m_engine.services.JobDelivering(); !noted)
                    m_refusal = Refusal{kMessageJobNotPrinted, " " + noted.error()};
            }
            if (m_refusal)
                m_engine.cancelFlag = 1;
            else if (table.documentEnd != nullptr)
                table.documentEnd(*m_translator);
            m_layout->Free();
            m_engine.layout = nullptr;
            m_layout.reset();
            endDocument();  // deletes the file of a printed or cancelled job itself
        } else if (m_interrupted) {
            // The session ended while its preamble was read: the next server prints it.
        } else if (record.detailId() == kDetailCancelled) {
            done = true;  // cancelled by its user while the preamble was read
        } else if (file.Tell() >= file.Size()) {
            // Its preamble, which the document's name ends, ran into the end of the file: a job
            // file of this version whose writer stopped (or wrote its header alone), not one of
            // another version.
            failJob(kMessageJobFileCut,
                    path + (data_length == 0 ? " (nothing follows its header)" : ""));
        } else {
            failJob(kMessageBadJobFile, " " + path);
        }
    }
    releaseJob(false);
    scope.done();
    file.Close();
    if (done) file.Delete();
}

// The file was there when the job was taken, but may be gone or changed by its turn, or may be
// no job file at all: the log says which file and why. Every such file stays where it is.
void CQueueCodeProcessor::reportUnopened(const CQueueCodeFile& file, const std::string& path) {
    JobServices& services = m_engine.services;
    switch (file.openFailure()) {
        case CQueueCodeFile::OpenFailure::kShortHeader:
            reportShortHeader(path, file.headerBytes());
            return;
        case CQueueCodeFile::OpenFailure::kNotAJobFile:
            services.ReportError(kMessageJobNotPrinted, false,
                                 " " + path + " is not a job file: it does not begin as one does.",
                                 messageSuppressible(kMessageBadJobFile));
            return;
        case CQueueCodeFile::OpenFailure::kOtherVersion:
            services.ReportError(kMessageBadJobFile, false, " " + path,
                                 messageSuppressible(kMessageBadJobFile));
            return;
        case CQueueCodeFile::OpenFailure::kNone:
        case CQueueCodeFile::OpenFailure::kUnopened:
            break;
    }
    if (const std::string why = platform::whyNotReadableFile(path); !why.empty())
        services.ReportError(kMessageJobNotPrinted, false, " Its job file " + why,
                             messageSuppressible(kMessageJobNotPrinted));
}

// No damaged record: there is no record at all, and nothing of the file prints.
void CQueueCodeProcessor::reportShortHeader(const std::string& path, DWORD bytes) {
    m_engine.services.ReportError(
        kMessageJobNotPrinted, false,
        " Its job file " + path + " is " + std::to_string(bytes) +
            (bytes == 1 ? " byte" : " bytes") + " long, shorter than the " +
            std::to_string(kJobFileHeaderSize) +
            "-byte header a job file begins with: nothing of it is printed, and the file stays.",
        messageSuppressible(kMessageJobNotPrinted));
}

void CQueueCodeProcessor::failJob(DWORD message, const std::string& reason) {
    m_engine.services.ReportError(message, false, reason, messageSuppressible(message));
    m_engine.services.ReportStatus(kKindJobError, 0);
}

std::string CQueueCodeProcessor::outputFailure() {
    std::string reason;
    if (const DWORD error = m_device.OutputError(); error != 0) {
        // The job's printer, named: its name is what the reason is about.
        const std::string printer(m_job->printerName.data(),
                                  strnlen(m_job->printerName.data(), m_job->printerName.size()));
        reason.append(" Printer \"").append(printer).append("\": ");
        // What the spooler found wrong comes first (which printer file, which path and the
        // system's reason); the error's own words, when kept, after it.
        const std::string failure = platform::spooler::documentFailure();
        if (error == RPC_S_SERVER_UNAVAILABLE)
            reason.append(platform::spooler::whatKeepsThePrinters())
                .append(" (")
                .append(platform::systemErrorText(error))
                .append(")");
        else if (!failure.empty())
            reason.append(failure);
        else
            reason.append(platform::systemErrorText(error));
    }
    return reason;
}

CSpoolHostSettings& CQueueCodeProcessor::EngineSettings() { return m_engine.engineSettings; }

void CQueueCodeProcessor::countDownCopies(LONG& remaining) {
    const bool driver_copies = (m_job->deviceState & kDeviceStateDriverCopies) != 0;
    remaining -= driver_copies ? std::max<LONG>(m_job->copiesPerPass, 1) : 1;
    if (remaining < 0) remaining = 0;
}

bool CQueueCodeProcessor::selectTranslator() {
    const OutputKind wanted = EngineSettings().IsPostScriptOutput() ? OutputKind::PostScript
                              : EngineSettings().IsPdfOutput()      ? OutputKind::Pdf
                                                                    : OutputKind::Printer;
    if (!m_translator || m_translator->Kind() != wanted) {
        m_engine.drawingState.drawing.reset();
        m_translator.reset();
        try {
            switch (wanted) {
                case OutputKind::PostScript:
                    m_translator = std::make_unique<CPostScriptQueueCodeTranslator>(
                        m_engine, m_postscript_publisher);
                    break;
                case OutputKind::Pdf:
                    m_translator =
                        std::make_unique<CPDFQueueCodeTranslator>(m_engine, m_pdf_publisher);
                    break;
                case OutputKind::Printer:
                    m_translator = std::make_unique<CPrinterQueueCodeTranslator>(m_engine);
                    break;
            }
        } catch (const std::bad_alloc&) {
            m_translator.reset();
        }
    }
    if (!m_translator) {
        m_engine.services.ReportError(kMessageNoTranslator, true);
        return false;
    }
    return m_translator->BeginDocument() != 0;
}

int CQueueCodeProcessor::startDocument() {
    m_job->pageCodeA = 255;
    m_job->pageCodeB = 255;
    if (m_device.Init() == 0) m_engine.services.ReportError(kMessageNoPrinter, true);
    if (!selectTranslator()) return 0;
    if (m_translator->CreateGraphicsInterface(0) == 0 ||
        m_translator->GetGraphicsInterface() == nullptr) {
        return 0;
    }
    if (m_engine.cancelled == 0) {
        m_default_colour = 1;
        m_default_orientation = (m_job->deviceOptionsA & kDeviceOptionAPortrait) != 0 ? 1 : 2;
        m_default_extent1 = 0x3C0000;
        m_default_extent2 = 0;
        m_reset1 = 0;
        m_reset2 = 0;
    }
    m_engine.codeTable = &m_translator->GetCodeTable();

    // The font document measures on the printer; until the first section makes the printer's
    // context it is bound to the display.
    m_engine.cancelled = 1;
    HDC reference = m_job->printerDC != nullptr ? m_job->printerDC : m_device.DisplayDC();
    m_font_document.reset(platform::fonts::tztNewDocument(reference));
    const std::string printer(m_job->printerName.data(),
                              strnlen(m_job->printerName.data(), m_job->printerName.size()));
    if (m_font_document &&
        platform::fonts::tztdocAssociateDevice(m_font_document.get(), printer.c_str(), reference) !=
            0 &&
        platform::fonts::tztdocGetDeviceDC(m_font_document.get(), 2) != nullptr) {
        m_engine.cancelled = 0;
        m_fonts.SetDocument(m_font_document.get());
    } else {
        m_engine.services.ReportError(kMessageNoPrinter, true);
        m_font_document.reset();
        m_device.EndDevice(m_job->printerDC);
        m_engine.drawingState.drawing.reset();
        m_translator.reset();
        m_engine.codeTable = nullptr;
        return 0;
    }
    return 1;
}

void CQueueCodeProcessor::endDocument() {
    m_fonts.FreeAllFonts();
    m_fonts.SetDocument(nullptr);
    m_font_document.reset();
    m_device.EndDevice(m_job->printerDC);
    m_job->printerDC = nullptr;
    // A vector output's document is complete only once its writer has put it in place.
    const bool written = m_translator ? m_translator->EndDocument() != 0 : true;
    m_engine.codeTable = nullptr;
    if (m_stopped_failed) {
        // Stopped because nothing could print it: failed, and its file stays to be printed
        // again.
        failJob(kMessageJobNotPrinted, outputFailure());
    } else if (m_interrupted) {
        // Not ended: the next server prints it from its file.
    } else if (m_engine.cancelled != 0) {
        // A cancelled job is not reported as done or printed. Its file goes first, so that
        // whoever hears of its end finds it gone.
        m_extractor.File().Delete();
        m_engine.services.ReportStatus(kKindCancelled, 0);
    } else if (m_refusal) {
        failJob(m_refusal->message, m_refusal->reason);
    } else if (m_device.OutputError() != 0 || !written) {
        // The output did not reach its destination whole: the job failed, whatever was drawn.
        failJob(kMessageJobNotPrinted, outputFailure());
    } else {
        m_extractor.File().Delete();
        m_engine.services.ReportStatus(kKindPercent, 100);
        m_engine.services.ReportStatus(kKindFinished, 0);
    }
    m_engine.services.ReportStatus(kKindIdle, 0);
}

void CQueueCodeProcessor::releaseJob(bool failed) {
    // The glyph font the text output holds belongs to the job.
    m_text_output.EndJob();
    if (failed) {
        // The document is aborted: the cancel flag makes the device's close an abort.
        m_engine.cancelFlag = 1;
        if (m_layout) m_layout->Free();
        m_engine.layout = nullptr;
        m_layout.reset();
        m_fonts.FreeAllFonts();
        m_fonts.SetDocument(nullptr);
        m_font_document.reset();
        if (m_job) {
            m_device.EndDevice(m_job->printerDC);
            m_job->printerDC = nullptr;
        }
        // The output closes too: an unfinished PDF document is dropped, its target untouched.
        if (m_translator) m_translator->EndDocument();
        m_engine.codeTable = nullptr;
        m_extractor.File().Close();
    }
    if (m_job) {
        m_device.DropJobData();
        EngineSettings().FreePreambleCopies();
        m_job->ClearPrinterBlock();
    }
    m_engine.jobSettings = nullptr;
    m_job.reset();
}

std::optional<LONGLONG> pageTileCount(const CSpoolHostSettings& engine,
                                      const SectionSetup& section) {
    const PrintSettingsBlock& block = engine.PrintSettings();
    if ((section.value(SectionSetup::kValue5) & kLabelBit) != 0) {
        // A PDF has no label paper: its page is the sheet of labels, whole, once.
        if (engine.IsPdfOutput()) return 1;
        const auto across = static_cast<LONG>(section.value(SectionSetup::kPageLength));
        const auto divisor = static_cast<LONG>(section.value(SectionSetup::kLabelOrientation)) == 16
                                 ? static_cast<LONG>(section.value(SectionSetup::kLabelWidth))
                                 : static_cast<LONG>(section.value(SectionSetup::kLabelLength));
        if (divisor == 0) return std::nullopt;
        const double tiles = std::floor(static_cast<double>(across) / divisor + 0.99);
        return static_cast<LONGLONG>(std::max(tiles, 1.0));
    }
    const DWORD kind = engine.LayoutKind();
    const auto horizontal = static_cast<LONG>(block.value(PrintSettingsBlock::kHorizontalScale));
    const auto vertical = static_cast<LONG>(block.value(PrintSettingsBlock::kVerticalScale));
    if (kind != kLayoutPoster && kind != kLayoutPosterTiled && horizontal <= 100 && vertical <= 100)
        return 1;
    const auto [layout_w, layout_h] = printedSizes(engine.LayoutPageDefinition());
    const auto [page_w, page_h] = printedSizes(engine.CurrentPageDefinition());
    const auto columns = tilesAcross(LONGLONG{layout_w} * horizontal, LONGLONG{page_w} * 100);
    const auto rows = tilesAcross(LONGLONG{layout_h} * vertical, LONGLONG{page_h} * 100);
    if (!columns || !rows) return std::nullopt;
    if (kind != kLayoutPosterTiled) return 1;
    constexpr LONGLONG kMost = std::numeric_limits<LONGLONG>::max();
    return *columns > kMost / *rows ? kMost : *columns * *rows;
}

std::optional<LONG> CQueueCodeProcessor::TileCount() {
    std::optional<LONGLONG> tiles = pageTileCount(EngineSettings(), m_job->currentSection);
    // Sizes of zero in the job data would divide by zero: the page is printed as one tile.
    if (!tiles) {
        m_engine.services.ReportError(kMessageBadLayout, true);
        tiles = 1;
    }
    if (*tiles > kMaxSheetsPerPage) {
        m_refusal = Refusal{kMessageTooManySheets, std::to_string(*tiles)};
        return std::nullopt;
    }
    m_job->tileCount = static_cast<LONG>(*tiles);
    return m_job->tileCount;
}

void CQueueCodeProcessor::runPass(CPageLayout& layout) {
    CSpoolHostSettings& job = *m_job;
    m_pause = 0;
    job.pageNumber = 0;
    job.pageState = 0;
    job.percent = 0;
    job.dataPosition = 0;
    const bool collate = EngineSettings().PrintSettings().value(PrintSettingsBlock::kCollate) != 0;
    while (m_engine.cancelled == 0 && !m_refusal && m_record_buffer.code() != kCodeDocumentEnd) {
        LONG repeat = collate ? 1 : job.jobCopies;
        if (layout.ReadPage(job.pageNumber) != 1) break;
        job.tileCount = 1;
        job.tileIndex = 1;
        while (repeat > 0 && m_engine.cancelled == 0 && !m_refusal) {
            // A section that selected no font has nothing to print.
            if (layout.FirstFontId() == 0) break;
            const std::optional<LONG> tiles = TileCount();
            if (!tiles) break;  // the job is refused
            for (LONG t = 0; t < *tiles && m_engine.cancelled == 0; ++t) drawTile(layout);
            countDownCopies(repeat);
        }
        layout.FreeLayers();
    }
}

void CQueueCodeProcessor::drawTile(CPageLayout& layout) {
    CSpoolHostSettings& job = *m_job;
    JobServices& services = m_engine.services;
    ++job.pageNumber;
    services.ReportStatus(kKindPage, job.pageNumber);
    const PageMappingGuard mapping(job.printerDC);
    layout.DrawPageHeader();
    m_fonts.SelectOutputFont(layout.FirstFontId(), kSelectOutputFlags);
    layout.DrawLayers();
    layout.DrawPendingItems();
    if (HDC dc = job.printerDC; dc != nullptr) {
        CCustomPageDrawer drawer(m_engine, dc);
        if (EngineSettings().FooterOn() || EngineSettings().CornerMarksOn())
            m_translator->PageMappingEnded();
        if (EngineSettings().FooterOn()) drawer.DrawFooterText();
        if (EngineSettings().CornerMarksOn()) drawer.DrawCornerMarks();
    }
    layout.FinishLinks();
    if (m_pause != 0) {
        services.PostJobStatus(kMessageJobStatus, 0);
        while (m_pause != 0 && m_engine.cancelled == 0) {
            services.PumpMessages();
            if (m_pause != 0) Sleep(kPauseSleepMs);
        }
    }
    if (m_engine.cancelled == 0) {
        services.PumpMessages();
        const QueueCodeTable& table = m_translator->GetCodeTable();
        if (table.pageEnd != nullptr) table.pageEnd(*m_translator);
        if (job.printerDC != nullptr) m_device.FlushPrinter(job.printerDC);
    }
    layout.ClearDrawnMarks();
    ++job.tileIndex;
}

int CQueueCodeProcessor::DeviceSetUp(int colour, int orientation, LONG extent1, LONG extent2) {
    return DeviceSetUpCore(colour != 0 ? colour : m_default_colour,
                           orientation != 0 ? orientation : m_default_orientation,
                           extent1 != kExtentDefault ? extent1 : m_default_extent1,
                           extent2 != kExtentDefault ? extent2 : m_default_extent2);
}

int CQueueCodeProcessor::DeviceSetUpCore(int colour, int orientation, LONG extent1, LONG extent2) {
    if (!m_translator || m_job == nullptr) return 0;
    // The new drawing device keeps what the section read and what the output did with the old
    // one: the device's physical offset, which every frame of the page takes off its origin,
    // and the transform a vector output last put into effect, from which the next frame's
    // transform is measured.
    TranslatorDrawingState& state = m_translator->DrawingState();
    const LONG offset_x = state.physicalOffsetX;
    const LONG offset_y = state.physicalOffsetY;
    CTFMMATRIX in_effect;
    auto* old = dynamic_cast<CGraphicsInterface*>(m_translator->GetGraphicsInterface());
    const bool carried = old != nullptr && old->GetSavedTransform(&in_effect) != 0;
    m_translator->CreateGraphicsInterface(1);
    state.physicalOffsetX = offset_x;
    state.physicalOffsetY = offset_y;
    m_colour = colour;
    m_orientation = orientation;
    m_extent1 = extent1;
    m_extent2 = extent2;
    m_reset1 = 0;
    m_reset2 = 0;
    auto* gi = dynamic_cast<CGraphicsInterface*>(m_translator->GetGraphicsInterface());
    if (gi != nullptr && carried) gi->SetSavedTransform(in_effect);
    int failed = 0;
    if (gi != nullptr) {
        GraphicsDevice device;
        device.dc = m_job->printerDC;
        if (device.dc != nullptr)
            m_engine.spooler->GetDeviceCaps(device.dc, NUMCOLORS, &device.device_colours);
        device.pcl5_driver = m_device.Pcl5Driver();
        if (gi->SetUp(device, colour) == 0) {
            m_engine.services.ReportError(kMessageSetUpFailed, true);
            failed = 1;
        }
    }
    if (m_engine.cancelled != 0 || gi == nullptr) return 0;
    const unsigned char enhance = gi->BmColorEnhanceQuery();
    if (orientation == 1 && colour == 2 && enhance != 0 && enhance != 4) gi->BmColorEnhanceSet(3);
    gi->ColorSetGradientMaxBands(kGradientBands);
    gi->BitmapSetDiffuseGamma(0, 100);
    return failed;
}

}  // namespace spoolhost
