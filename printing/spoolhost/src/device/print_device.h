#pragma once
// The job's printer: the job DEVMODE completed from the job settings before the driver sees it,
// copies and collation, duplex, the printer device context (made, reset or replaced) with the
// document started on it, and the search for the job in the printer's queue. Every printer and
// device context call goes through the spooler object, which serialises it across processes;
// the flush escape, the queue enumeration and the display context are direct calls.
#include <string>
#include <string_view>
#include <vector>

#include "engine/print_settings_provider.h"
#include "platform/gdi/types.h"
#include "platform/spooler/types.h"
#include "printing/form_records.h"

namespace spoolhost {

class IEventLogging;

// Messages of the printer device.
inline constexpr DWORD kMessageSetUpReport = 32840;
inline constexpr DWORD kMessagePdfWriterPrinter = 32844;
inline constexpr DWORD kMessageNoPrinter = 32846;
inline constexpr DWORD kMessagePageNotStarted = 32866;
inline constexpr DWORD kMessageOrientationChanged = 32867;

// Device state and option bits of the printer device.
inline constexpr DWORD kDeviceStateCopiesKnown = 0x1;
inline constexpr DWORD kDeviceStateSetUpAfterNewDC = 0x40;
inline constexpr DWORD kDeviceStateDriverCollates = 0x100;
inline constexpr DWORD kDeviceStateNoEps = 0x4000;
inline constexpr DWORD kOptionASkipPatternEscape = 0x2;
inline constexpr DWORD kOptionAPortToCreateDC = 0x40;
inline constexpr DWORD kOptionANoPrinterMessage = 0x80000;
inline constexpr DWORD kOptionASkipProperties = 0x8000;
inline constexpr DWORD kOptionADirectReset = 0x20000000;
inline constexpr DWORD kOptionBNeverReuseDC = 0x4;
inline constexpr DWORD kOptionBNoDriverCopies = 0x400;
inline constexpr DWORD kOptionBNoCollationForCopies = 0x4000;
inline constexpr DWORD kOptionBSwapDuplexFlip = 0x8000;
inline constexpr WORD kPageStateNewDC = 0x800;

// Escape support bits.
inline constexpr DWORD kEscapePatternWithWhite = 0x2;
inline constexpr DWORD kEscapePatternRectangles = 0x4;
inline constexpr DWORD kEscapeExtendedMetrics = 0x8;

// The job DEVMODE as a properly aligned working copy: the public fields and the driver's data
// after them. Fields beyond the size the DEVMODE declares are left alone.
class DevModeBuffer {
public:
    explicit DevModeBuffer(const std::vector<BYTE>& bytes);
    DEVMODEA* get() { return m_storage.data(); }
    std::vector<BYTE> bytes() const;
    // Whether the DEVMODE's own size covers the field at `offset` of `size` bytes.
    bool holds(std::size_t offset, std::size_t size) const;

private:
    std::vector<DEVMODEA> m_storage;
    std::size_t m_size;
};

// Where a page definition holds its paper form, and the form read from it.
inline constexpr std::size_t kPageDefinitionFormOffset = 44;
pressroom::tagFORM formOf(const PageDefinition& definition);
std::string_view formName(const pressroom::tagFORM& form);

// A text of the language library, empty when it has none.
std::string languageText(UINT id);

// The duplex value of a binding (4 book, 5 tablet, other simplex) for an orientation.
SHORT duplexFor(DWORD binding, SHORT orientation, bool swap_flip);

class CPrintDevice : public CPrintSettingsProvider {
    DECLARE_DYNAMIC(CPrintDevice)

public:
    explicit CPrintDevice(EngineState& engine);
    ~CPrintDevice() override;
    CPrintDevice(const CPrintDevice&) = delete;
    CPrintDevice& operator=(const CPrintDevice&) = delete;

    void SetEventLog(IEventLogging* log) { m_event_log = log; }

    // Saves the printer's own DEVMODE and makes the display and memory contexts; 1 when both
    // contexts exist (the engine's cancel flag is then cleared).
    int Init();
    // Makes, resets or replaces the printer device context and starts the document on a new
    // one; null (with a message unless the output is "FILE:") when there is none.
    HDC GetPrinterDC(HDC current, int force_new);
    // Completes the job DEVMODE for the document (copies, collation, colour, the matched
    // form, duplex) and gets the device context; without one the job stops as failed.
    void SetDocPage(pressroom::tagFORM form);
    // Completes the job DEVMODE for a page of new paper, orientation or source and gets the
    // device context; without one the job stops as failed.
    void SetPage(LONG width, LONG length, DWORD orientation, DWORD source, DWORD binding,
                 DWORD form_type);
    // Re-applies the copy count.
    HDC ResetCopies();
    // Ends the document (aborts it when the job was cancelled), restores the printer's DEVMODE
    // and deletes the context. A document the printer did not take whole is remembered.
    void CloseDocument(HDC dc);
    // The system's error number of the first document of this job that did not reach its
    // printer whole (or found no printer); 0 while every one did. Cleared by Init.
    DWORD OutputError() const { return m_output_error; }
    int EndDevice(HDC dc);
    int FlushPrinter(HDC dc);
    // The printer queue's job id of this job's document, -1 when not found.
    LONG FindSpooledJob();
    // Ends the document on the job's context and starts another with the same document info,
    // so that what the context was reset to takes effect from the next page on. 1.
    int RestartDocument();
    DWORD GetEscapeSupport() const { return m_escape_support; }
    // The per-job data goes after each job (the document info and the spooled job id).
    void DropJobData();

    int Pcl5Driver() const { return m_pcl5_duplex; }
    bool DocumentStarted() const { return m_document_started != 0; }
    LONG SpooledJobId() const { return m_spooled_job; }
    HDC DisplayDC() const { return m_display_dc; }

    // The copies and collation fields of a DEVMODE, once the copy capabilities are known.
    void ApplyCopies(DevModeBuffer& devmode);

private:
    pressroom::IPrintSpooler& spooler() const { return *Engine().spooler; }
    CSpoolHostSettings& job() const { return *JobSettings(); }
    void log(const char* text) const;
    void DumpDevMode(const std::vector<BYTE>& devmode) const;
    void SaveDevMode();
    void RestoreDevMode();
    void QueryEscapes(HDC dc);
    void CopyCapabilities(HANDLE printer);
    int DocumentProperties(HANDLE printer, DevModeBuffer& devmode);
    void failure();
    // Remembers the system's error number (ERROR_CANTWRITE without one) unless one is known.
    void noteOutputError();
    // Finds the printer queue's entry of the document just started and tells the job's record.
    void noteSpooledJob();
    // A section whose paper found no device context: the job can print nothing more and stops
    // as failed (its file stays).
    void stopWithoutContext();
    // Asks for the output file when the job prints to a file; false when the person cancels.
    bool chooseOutputFile(const std::string& port);
    // The context PDF output measures on.
    HDC pdfMeasuringDC(const std::string& driver, const char* port);
    void DumpForm(const pressroom::tagFORM& form) const;
    void MatchForm(DevModeBuffer& devmode, const pressroom::tagFORM& form);
    void SetPaperFields(DevModeBuffer& devmode, const pressroom::tagFORM& form);
    void ComparePaper(const DEVMODEA& devmode);
    void ApplyPaperFeed(LONG requested_length, LONG requested_width, LONG actual_length,
                        LONG actual_width, SHORT orientation);
    // Takes the paper-feed shift of the previous section off the job's page offsets: each
    // section's shift is its own, never added to the ones before.
    void clearPaperFeedShift();
    void VerifyPageSize(const DEVMODEA& devmode, const pressroom::tagFORM& form);
    void FixPcl5Duplex(DevModeBuffer& devmode);

    HDC m_display_dc = nullptr;
    HDC m_memory_dc = nullptr;
    int m_pcl5_duplex = 0;
    std::vector<BYTE> m_saved_devmode;
    DWORD m_escape_support = 0;
    int m_document_started = 0;
    DWORD m_output_error = 0;
    DOCINFOA m_doc_info{};
    std::string m_doc_name;
    std::string m_doc_output;
    std::string m_doc_type;
    IEventLogging* m_event_log = nullptr;
    int m_pdf_output = 0;
    SHORT m_requested_orientation = 0;
    SHORT m_requested_length = 0;
    SHORT m_requested_width = 0;
    SHORT m_requested_size = 0;
    DWORD m_requested_fields = 0;
    int m_form_fallback = 0;
    // What the paper feed added to the job's page offsets for the current section.
    LONG m_feed_shift_horizontal = 0;
    LONG m_feed_shift_vertical = 0;
    LONG m_spooled_job = -1;
    DWORD m_printer_attributes = 0;
    std::string m_printer_data_type;
};

}  // namespace spoolhost
