/*
 * Keeps the printer context of a job in step with the job's DEVMODE and brackets its pages in
 * spooler documents. SetPage, the usual way in, edits the job's DEVMODE, lets the driver adjust
 * it, stores it and calls GetPrinterDC, which resets the current context or closes it and starts a
 * new document. For PDF output the context only measures, so no document is started. The first
 * output error is held in m_output_error. Init comes first, and EndDevice flushes, closes the
 * document and frees the contexts.
 */
#include "device/print_device.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "device/graphics_interface.h"
#include "engine/extractor.h"
#include "engine/queue_code_processor.h"
#include "engine/translator.h"
#include "event_log.h"
#include "platform/base/errors.h"
#include "platform/base/format_message.h"
#include "platform/base/last_error.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/iokit/names.h"
#include "platform/iokit/strings.h"
#include "platform/spooler/spooler.h"
#include "platform/ui/file_dialog.h"
#include "printing/print_interface.h"
#include "printing/print_spooler.h"

namespace spoolhost {

using namespace printing;

namespace {

// DocumentProperties gives this answer, IDOK, when it has filled the output buffer; a failure is a
// negative number.
constexpr int kIdOk = 1;
constexpr int kLogPixelsX = 88;
constexpr int kLogPixelsY = 90;
constexpr int kPatternRectangleEscape = 25;
constexpr int kExtendedTextMetricsEscape = 256;
constexpr int kMaxQueueJobs = 100;
constexpr DWORD kDmNup = 0x01000000;
// The print settings' colour mode that asks for colour.
constexpr DWORD kPrintSettingsColour = 5;
constexpr const char* kPortFile = "FILE:";
// Texts of the print-to-file prompt.
constexpr UINT kTextFilePrompt = 32781;
constexpr UINT kTextFileFilter = 32782;
constexpr UINT kTextFileInitialName = 32783;
constexpr UINT kTextFileExtension = 32784;
constexpr UINT kTextFileTitle = 32785;
// No DEVMODE is larger than its public part and the largest driver data together.
constexpr DWORD kDevModeLargest = 0x20000;
// Papers within a millimetre are the same paper.
constexpr LONG kPaperTolerance = 10;

// The length is bounded by the field size, since a fixed character field that is completely full
// has no terminating zero.
std::string cString(const char* text, std::size_t size) {
    return std::string(text, strnlen(text, size));
}

template <std::size_t N>
std::string cString(const std::array<char, N>& text) {
    return cString(text.data(), N);
}

}  // namespace

// The storage is whole DEVMODEA elements so that the structure is aligned. The count is rounded up
// and one element is added: one byte more than a single DEVMODEA gives three elements. Empty input
// still gives one, which keeps front() and get() usable, while m_size remembers the real byte
// count.
DevModeBuffer::DevModeBuffer(const std::vector<BYTE>& bytes)
    : m_storage((bytes.size() + sizeof(DEVMODEA) - 1) / sizeof(DEVMODEA) + 1),
      m_size(bytes.size()) {
    std::memcpy(m_storage.data(), bytes.data(), bytes.size());
}

// Only the m_size bytes given at construction are returned; the rounding of the storage never
// reaches the stored DEVMODE.
std::vector<BYTE> DevModeBuffer::bytes() const {
    const auto* first = reinterpret_cast<const BYTE*>(m_storage.data());
    return std::vector<BYTE>(first, first + m_size);
}

// A driver may declare a public part shorter than DEVMODEA, and its private data then begins where
// later fields would lie. A field may be written only when it ends within dmSize, which is itself
// capped by the bytes actually held.
bool DevModeBuffer::holds(std::size_t offset, std::size_t size) const {
    const std::size_t declared = std::min<std::size_t>(m_storage.front().dmSize, m_size);
    return offset + size <= declared;
}

// Binding 4 turns on the long edge of a portrait page, and 5 on the short edge. Landscape
// exchanges the two, so 4 gives DMDUP_HORIZONTAL there. With swap_flip the orientation is ignored:
// 4 is vertical and 5 horizontal either way. Another binding value prints on one side.
SHORT duplexFor(DWORD binding, SHORT orientation, bool swap_flip) {
    const bool landscape = orientation == DMORIENT_LANDSCAPE;
    if (binding == 4) {
        if (swap_flip) return DMDUP_VERTICAL;
        return landscape ? DMDUP_HORIZONTAL : DMDUP_VERTICAL;
    }
    if (binding == 5) {
        if (swap_flip) return DMDUP_HORIZONTAL;
        return landscape ? DMDUP_VERTICAL : DMDUP_HORIZONTAL;
    }
    return DMDUP_SIMPLEX;
}

IMPLEMENT_DYNAMIC(CPrintDevice, CPrintSettingsProvider)

CPrintDevice::CPrintDevice(EngineState& engine) : CPrintSettingsProvider(engine) {}

// Contexts are still here only if EndDevice has not run, because it sets both members to null
// after deleting them.
CPrintDevice::~CPrintDevice() {
    if (m_memory_dc != nullptr) DeleteDC(m_memory_dc);
    if (m_display_dc != nullptr) DeleteDC(m_display_dc);
}

// The text goes through "%s", so a percent sign in it is not read as a format.
void CPrintDevice::log(const char* text) const {
    if (m_event_log != nullptr) m_event_log->write("%s", text);
}

void CPrintDevice::DumpDevMode(const std::vector<BYTE>& devmode) const {
    if (m_event_log == nullptr || devmode.empty()) return;
    DevModeBuffer buffer(devmode);
    const DEVMODEA& d = *buffer.get();
    m_event_log->write("dmDeviceName: %s\r\n", cString(d.dmDeviceName, CCHDEVICENAME).c_str());
    m_event_log->write("dmSpecVersion: %u\r\ndmDriverVersion: %u\r\ndmSize: %u\r\n",
                       d.dmSpecVersion, d.dmDriverVersion, d.dmSize);
    m_event_log->write("dmDriverExtra: %u\r\ndmFields: %08x\r\n", d.dmDriverExtra, d.dmFields);
    // One row per optional DEVMODE field. The value is widened to unsigned, so a negative SHORT
    // prints as a large number: a print quality of -4 appears as 4294967292. The form name is
    // text, so its row holds 0 and the loop prints the string instead.
    struct Field {
        DWORD flag;
        const char* label;
        const char* name;
        unsigned value;
    };
    const Field fields[] = {
        {DM_ORIENTATION, "dmOrientation", "DM_ORIENTATION", unsigned(d.dmOrientation)},
        {DM_PAPERSIZE, "dmPaperSize", "DM_PAPERSIZE", unsigned(d.dmPaperSize)},
        {DM_PAPERLENGTH, "dmPaperLength", "DM_PAPERLENGTH", unsigned(d.dmPaperLength)},
        {DM_PAPERWIDTH, "dmPaperWidth", "DM_PAPERWIDTH", unsigned(d.dmPaperWidth)},
        {DM_SCALE, "dmScale", "DM_SCALE", unsigned(d.dmScale)},
        {DM_COPIES, "dmCopies", "DM_COPIES", unsigned(d.dmCopies)},
        {DM_DEFAULTSOURCE, "dmDefaultSource", "DM_DEFAULTSOURCE", unsigned(d.dmDefaultSource)},
        {DM_PRINTQUALITY, "dmPrintQuality", "DM_PRINTQUALITY", unsigned(d.dmPrintQuality)},
        {DM_YRESOLUTION, "dmYResolution", "DM_YRESOLUTION", unsigned(d.dmYResolution)},
        {DM_COLOR, "dmColor", "DM_COLOR", unsigned(d.dmColor)},
        {DM_DUPLEX, "dmDuplex", "DM_DUPLEX", unsigned(d.dmDuplex)},
        {DM_TTOPTION, "dmTTOption", "DM_TTOPTION", unsigned(d.dmTTOption)},
        {DM_COLLATE, "dmCollate", "DM_COLLATE", unsigned(d.dmCollate)},
        {DM_FORMNAME, "dmFormName", "DM_FORMNAME", 0},
        {0x20000, "dmLogPixels", "DM_LOGPIXELS", unsigned(d.dmLogPixels)},
        {0x40000, "dmBitsPerPel", "DM_BITSPERPEL", unsigned(d.dmBitsPerPel)},
        {0x80000, "dmPelsWidth", "DM_PELSWIDTH", unsigned(d.dmPelsWidth)},
        {0x100000, "dmPelsHeight", "DM_PELSHEIGHT", unsigned(d.dmPelsHeight)},
        {kDmNup, "dmNup", "DM_NUP", unsigned(d.dmNup)},
    };
    for (const Field& f : fields) {
        if ((d.dmFields & f.flag) == 0) {
            m_event_log->write("%s flag not set\r\n", f.name);
        } else if (f.flag == DM_FORMNAME) {
            m_event_log->write("%s: %s\r\n", f.label, cString(d.dmFormName, CCHFORMNAME).c_str());
        } else {
            m_event_log->write("%s: %u\r\n", f.label, f.value);
        }
    }
}

// Asks the driver for its DEVMODE in two calls, first for the size and then for the data. The old
// copy is cleared first, so a printer that does not open or a driver that gives no data leaves it
// empty, and RestoreDevMode then does nothing.
void CPrintDevice::SaveDevMode() {
    m_saved_devmode.clear();
    const std::string name = cString(job().printerName);
    HANDLE printer = nullptr;
    BOOL opened = FALSE;
    spooler().OpenPrinter(name.c_str(), &printer, nullptr, &opened);
    if (opened == FALSE) return;
    LONG size = 0;
    spooler().DocumentProperties(nullptr, printer, name.c_str(), nullptr, nullptr, 0, &size);
    if (size >= static_cast<LONG>(kDevModeMinimum)) {
        // The size includes the driver's private data and need not be a multiple of DEVMODEA, so
        // the division is followed by one more element; only the reported size is copied out
        // below.
        std::vector<DEVMODEA> buffer(static_cast<std::size_t>(size) / sizeof(DEVMODEA) + 1);
        LONG answer = 0;
        spooler().DocumentProperties(nullptr, printer, name.c_str(), buffer.data(), nullptr,
                                     DM_OUT_BUFFER, &answer);
        if (answer == kIdOk) {
            const auto* first = reinterpret_cast<const BYTE*>(buffer.data());
            m_saved_devmode.assign(first, first + size);
        }
    }
    spooler().ClosePrinter(printer, nullptr);
}

// Runs at each CloseDocument, even one without a context. The saved bytes are passed as input
// only, with no output buffer, and the answer is not used. The settings are checked first because
// job() needs them for the printer name.
void CPrintDevice::RestoreDevMode() {
    if (m_saved_devmode.empty() || JobSettings() == nullptr) return;
    const std::string name = cString(job().printerName);
    HANDLE printer = nullptr;
    BOOL opened = FALSE;
    spooler().OpenPrinter(name.c_str(), &printer, nullptr, &opened);
    if (opened == FALSE) return;
    DevModeBuffer saved(m_saved_devmode);
    LONG answer = 0;
    spooler().DocumentProperties(nullptr, printer, name.c_str(), nullptr, saved.get(), DM_IN_BUFFER,
                                 &answer);
    spooler().ClosePrinter(printer, nullptr);
}

// Returns 1 when both the display context and its compatible memory context exist, and 0
// otherwise. Contexts left from an earlier call are kept. The cancel flag is cleared only on
// success, and the output error at each call.
int CPrintDevice::Init() {
    log("PrintDevice::Init\r\n");
    m_output_error = 0;
    if (JobSettings() != nullptr) SaveDevMode();
    if (m_display_dc == nullptr)
        spooler().CreateDC("DISPLAY", nullptr, nullptr, nullptr, &m_display_dc);
    if (m_display_dc != nullptr && m_memory_dc == nullptr)
        m_memory_dc = CreateCompatibleDC(m_display_dc);
    if (m_display_dc != nullptr && m_memory_dc != nullptr) {
        Engine().cancelFlag = 0;
        return 1;
    }
    // A display context without its memory context is given back, so that the next Init starts
    // from nothing.
    if (m_display_dc != nullptr) spooler().DeleteDC(m_display_dc, nullptr);
    m_display_dc = nullptr;
    return 0;
}

// Depends on m_printer_data_type, which SetPage reads before it calls GetPrinterDC. The flags
// start from zero because they describe one context, and GetPrinterDC asks again for each new one.
void CPrintDevice::QueryEscapes(HDC dc) {
    m_escape_support = 0;
    if ((job().deviceOptionsA & kOptionASkipPatternEscape) == 0 && m_printer_data_type != "RAW") {
        const WORD pattern = kPatternRectangleEscape;
        const int answer = ExtEscape(dc, QUERYESCSUPPORT, sizeof(pattern),
                                     reinterpret_cast<const char*>(&pattern), 0, nullptr);
        // The driver's answer is more than yes or no here: 1 and 2 select different pattern flags,
        // and another answer sets neither.
        if (answer == 1) m_escape_support |= kEscapePatternRectangles;
        if (answer == 2) m_escape_support |= kEscapePatternWithWhite;
    }
    const DWORD metrics = kExtendedTextMetricsEscape;
    if (ExtEscape(dc, QUERYESCSUPPORT, sizeof(metrics), reinterpret_cast<const char*>(&metrics), 0,
                  nullptr) > 0)
        m_escape_support |= kEscapeExtendedMetrics;
}

// Returns the context to draw on, or null when there is no DEVMODE, no context can be made, the
// document does not start or the user cancels the file dialog. It also stores a successful result
// in the settings. The given context may have been deleted by then, so callers must use the
// returned one.
HDC CPrintDevice::GetPrinterDC(HDC current, int force_new) {
    CSpoolHostSettings& settings = job();
    log("GetPrinterDC\r\n");
    const std::vector<BYTE>& job_devmode = EngineSettings().JobDevMode();
    DumpDevMode(job_devmode);
    if (job_devmode.empty()) {
        failure();
        return nullptr;
    }
    DevModeBuffer devmode(job_devmode);
    m_pdf_output = EngineSettings().IsPdfOutput() ? 1 : 0;
    CQueueCodeTranslator* translator =
        Engine().processor != nullptr ? Engine().processor->Translator() : nullptr;
    if (m_pdf_output == 0 && translator != nullptr) translator->BeginDocument();

    int resolution_x = 0;
    int resolution_y = 0;
    if (current != nullptr) {
        spooler().GetDeviceCaps(current, kLogPixelsX, &resolution_x);
        spooler().GetDeviceCaps(current, kLogPixelsY, &resolution_y);
    }
    HDC made = nullptr;
    // The current context is kept only if nobody asks for a new one and its horizontal and
    // vertical resolutions agree: 600 by 600 may be reset, 600 by 300 is replaced. A reset applies
    // the new DEVMODE within the same document, so the pages stay in one spool job.
    if (force_new == 0 && current != nullptr && (settings.pageState & kPageStateNewDC) == 0 &&
        resolution_x == resolution_y && (settings.deviceOptionsB & kOptionBNeverReuseDC) == 0) {
        if ((settings.deviceOptionsA & kOptionADirectReset) == 0) {
            HDC reset = nullptr;
            spooler().ResetDC(current, devmode.get(), &reset);
            if (reset != nullptr) made = current;
        } else if (settings.pageCodeA == settings.pageCodeB && ResetDCA(current, devmode.get())) {
            made = current;
        }
    }
    // The request for a new context is good for one call, so it is cleared once the decision above
    // has used it.
    settings.pageState &= static_cast<WORD>(~kPageStateNewDC);
    if (m_event_log != nullptr)
        m_event_log->write("Page State %d %d\r\n", (settings.pageState >> 11) & 1,
                           (settings.pageState >> 14) & 1);

    const std::string printer = cString(settings.printerName);
    const std::string driver = cString(settings.driverName);
    const std::string port = cString(settings.port);
    if (made == nullptr) {
        // The old document must end before the new context starts another. This also deletes the
        // old context and clears it from the settings, so the failure paths below leave no dead
        // handle there.
        CloseDocument(current);
        const char* port_arg =
            (settings.deviceOptionsA & kOptionAPortToCreateDC) != 0 ? port.c_str() : nullptr;
        if (m_pdf_output == 0)
            spooler().CreateDC(driver.c_str(), printer.c_str(), port_arg, devmode.get(), &made);
        else
            made = pdfMeasuringDC(driver, port_arg);
        if (made == nullptr) {
            failure();
            return nullptr;
        }
        // The job's fonts measure on the new context; what they realised on the old one goes.
        // A cancel by the user (the cancel flag) stays.
        if (CQueueCodeProcessor* engine = Engine().processor) {
            platform::fonts::CTZTDocument* document = engine->FontDocument();
            if (document != nullptr &&
                platform::fonts::tztdocAssociateDevice(document, printer.c_str(), made) != 0 &&
                platform::fonts::tztdocGetDeviceDC(document, 2) != nullptr &&
                Engine().cancelFlag == 0)
                Engine().cancelled = 0;
            for (const auto& font : engine->FontTable().Records()) {
                font->actualFont = nullptr;
                font->font = nullptr;
            }
        }
    }

    // A context that was reset keeps its running document, its escapes and its file name. Only a
    // new context goes through the steps below.
    if (made != current) {
        m_doc_info = DOCINFOA{};
        m_doc_info.cbSize = static_cast<int>(sizeof(DOCINFOA));
        QueryEscapes(made);
        m_doc_name = cString(settings.documentNameAnsi);
        if (m_event_log != nullptr) m_event_log->write("%s\r\n", m_doc_name.c_str());
        // DOCINFOA holds pointers, not copies. The name, output file and data type are members
        // because RestartDocument passes the same structure to StartDoc again later.
        m_doc_info.lpszDocName = m_doc_name.c_str();
        m_doc_output.clear();
        m_doc_info.lpszOutput = nullptr;
        if (!chooseOutputFile(port)) {
            // The person cancelled the Save As dialog: the job is cancelled, nothing printed.
            Engine().cancelled = 1;
            spooler().DeleteDC(made, nullptr);
            return nullptr;
        }
        if (!m_doc_output.empty()) m_doc_info.lpszOutput = m_doc_output.c_str();
        if (EngineSettings().IsPostScriptOutput()) {
            const DWORD pass = PASSTHROUGH;
            // RAW data is sent only when the driver supports both PASSTHROUGH and EPSPRINTING.
            // Without the second, the device state records it and the document keeps its default
            // type; without the first, nothing changes.
            if (ExtEscape(made, QUERYESCSUPPORT, sizeof(pass), reinterpret_cast<const char*>(&pass),
                          0, nullptr) > 0) {
                const DWORD eps = EPSPRINTING;
                if (ExtEscape(made, QUERYESCSUPPORT, sizeof(eps),
                              reinterpret_cast<const char*>(&eps), 0, nullptr) > 0) {
                    const WORD on = 1;
                    Escape(made, EPSPRINTING, sizeof(on), reinterpret_cast<const char*>(&on),
                           nullptr);
                    m_doc_type = "RAW";
                    m_doc_info.lpszDatatype = m_doc_type.c_str();
                } else {
                    settings.deviceState |= kDeviceStateNoEps;
                }
            }
        }
        if (m_pdf_output == 0) {
            int spool_job = 0;
            spooler().StartDoc(made, &m_doc_info, &spool_job);
            // StartDoc gives a job number above zero on success. Otherwise the new context is
            // deleted and CloseDocument is called with null, which leaves only the DEVMODE step to
            // do.
            if (spool_job > 0) {
                m_document_started = 1;
            } else {
                spooler().DeleteDC(made, nullptr);
                made = nullptr;
                CloseDocument(nullptr);
                failure();
                return nullptr;
            }
        }
        // Comes after StartDoc, since the queue is searched for an entry that carries this
        // document's name.
        noteSpooledJob();
        // A cast from null gives null, so a missing translator or an interface of another kind is
        // skipped.
        if (auto* device = dynamic_cast<CDKWINBASE*>(
                translator != nullptr ? translator->GetGraphicsInterface() : nullptr))
            device->DCSet(made);
    }
    settings.printerDC = made;
    // A failed set-up is reported, but the context is still returned and the job goes on with it.
    if ((settings.deviceState & kDeviceStateSetUpAfterNewDC) != 0 &&
        Engine().processor != nullptr && Engine().processor->DeviceSetUpCore(0, 0, -1, -1) != 0)
        ReportError(kMessageSetUpReport, true,
                    " (printer \"" + cString(settings.printerName) + "\")", true);
    return made;
}

// Returns false only when the save dialog gives no file. True means either that a file was chosen
// or that the port needs none, and in the second case m_doc_output stays empty.
bool CPrintDevice::chooseOutputFile(const std::string& port) {
    // "FILE:" is the port that prints to a file; it names no file itself, so the file is asked
    // for, as it is for a port that begins with the prompt text.
    const std::string prompt = languageText(kTextFilePrompt);
    // The prompt is tested for being empty because each string starts with the empty string, which
    // would send all ports to the dialog.
    const bool print_to_file = platform::asciiEqualIgnoringCase(port.c_str(), kPortFile) ||
                               (!prompt.empty() && port.starts_with(prompt));
    if (!print_to_file || WioIsUNC(port.c_str()) != FALSE) return true;
    // The filter text holds "description patterns ": the blank before the first pattern and the
    // last blank end its two strings.
    std::string filter = languageText(kTextFileFilter);
    // For example, "Printer files *.prn " has its first star at 14, so the blank at 13 becomes a
    // zero; the last blank, at 19, becomes the other. That leaves the two strings "Printer files"
    // and "*.prn".
    if (const std::size_t star = filter.find('*'); star != std::string::npos && star > 0)
        filter[star - 1] = '\0';
    if (const std::size_t blank = filter.rfind(' '); blank != std::string::npos)
        filter[blank] = '\0';
    // The dialog reads pairs of strings until it meets an empty one, so the list needs one more
    // zero after the last string.
    filter.push_back('\0');
    std::array<char, 260> file{};
    const std::string initial = languageText(kTextFileInitialName);
    // At most 259 bytes are copied into the zero-filled buffer, so the last byte stays zero and
    // the name is terminated.
    std::memcpy(file.data(), initial.data(), platform::utf8PrefixLength(initial, file.size() - 1));
    const std::string title = languageText(kTextFileTitle);
    const std::string extension = languageText(kTextFileExtension);
    OPENFILENAMEA dialog;
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.c_str();
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                   OFN_NOREADONLYRETURN | OFN_ENABLESIZING;
    if (GetSaveFileNameA(&dialog) == FALSE) return false;
    m_doc_output = file.data();
    return true;
}

HDC CPrintDevice::pdfMeasuringDC(const std::string& driver, const char* port) {
    // PDF output measures on the document's current printer; with no printer (or an S_FALSE
    // answer on the way) on the display, and with a failed answer on nothing. Measuring asks the
    // device questions and never prints on it, so it is an information context: its page, a
    // whole raster page, is made only if a call ever needs one.
    HDC made = nullptr;
    pressroom::IDocPrint* document = Engine().docPrint;
    INT printers = 0;
    HRESULT answer = document != nullptr ? document->GetPrinterCount(&printers) : S_OK;
    // Without a document the answer stays S_OK and the count 0, which leads to the display below.
    // An S_FALSE count gets there too, while a failure code passes both tests and returns null.
    if (answer == S_OK && printers > 0) {
        DWORD size = 0;
        answer = document->GetDevModeSize(&size);
        if (answer == S_OK) {
            // The size comes from outside and decides an allocation, so zero or more than the
            // limit ends the attempt with null instead of falling back to the display.
            if (size == 0 || size > kDevModeLargest) return nullptr;
            std::vector<BYTE> bytes(size);
            answer = document->GetDevMode(bytes.data());
            std::array<char, 260> name{};
            if (answer == S_OK)
                answer = document->GetPrinterName(static_cast<INT>(name.size()), name.data());
            if (answer == S_OK) {
                // The last byte is forced to zero, so a name that fills the buffer still ends
                // inside it.
                name.back() = '\0';
                if (name[0] == '\0') return nullptr;
                DevModeBuffer devmode(bytes);
                spooler().CreateIC(driver.c_str(), name.data(), port, devmode.get(), &made);
                return made;
            }
        }
    }
    if (answer == S_OK || answer == S_FALSE)
        spooler().CreateIC("DISPLAY", nullptr, nullptr, nullptr, &made);
    return made;
}

// Records why no context or document could be had and tells the user. An error already noted is
// kept, and PDF output notes none, since its context only measures. When the system gives no code,
// an invalid printer name is assumed.
void CPrintDevice::failure() {
    const CSpoolHostSettings& settings = job();
    // The pages meant for this context reach no printer: the job cannot end as printed.
    if (m_pdf_output == 0 && m_output_error == 0)
        m_output_error = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_PRINTER_NAME;
    DWORD message = kMessageNoPrinter;
    const std::string printer = cString(settings.printerName);
    // The order matters: with this option set, even a job on the file port gets a message, while
    // without it such a job returns silently.
    if ((settings.deviceOptionsA & kOptionANoPrinterMessage) != 0) {
        message = kMessagePageNotStarted;
    } else if (platform::asciiEqualIgnoringCase(cString(settings.port).c_str(), kPortFile)) {
        return;
    } else if (platform::asciiEqualIgnoringCase(printer.c_str(), "Acrobat PDFWriter") ||
               platform::asciiEqualIgnoringCase(printer.c_str(), "Acrobat PDFWriter 3.0") ||
               platform::asciiEqualIgnoringCase(cString(settings.driverName).c_str(), "PDFWRITR")) {
        message = kMessagePdfWriterPrinter;
    }
    // Which printer, and the system's reason when there is one.
    std::string which = " (printer \"" + printer + "\"";
    if (m_output_error != 0) which += ": " + platform::systemErrorText(m_output_error);
    ReportError(message, true, which + ")", true);
}

// Asks the driver once what it can do with copies; kDeviceStateCopiesKnown makes later calls
// return at once. ApplyCopies relies on the values set here, so this must run before it, as it
// does in SetPage.
void CPrintDevice::CopyCapabilities(HANDLE printer) {
    (void)printer;
    CSpoolHostSettings& settings = job();
    if ((settings.deviceState & kDeviceStateCopiesKnown) != 0) return;
    const std::string name = cString(settings.printerName);
    const std::string port = cString(settings.port);
    int fields = 0;
    spooler().DeviceCapabilities(name.c_str(), port.c_str(), DC_FIELDS, nullptr, nullptr, &fields);
    // DeviceCapabilities answers -1 on failure, which has all bits set and would otherwise look
    // like support for collation.
    if (fields != -1 && (static_cast<DWORD>(fields) & DM_COLLATE) != 0)
        settings.deviceState |= kDeviceStateDriverCollates;
    const bool collate = EngineSettings().PrintSettings().value(PrintSettingsBlock::kCollate) != 0;
    const bool driver_collates = (settings.deviceState & kDeviceStateDriverCollates) != 0;
    // A driver that cannot collate may print only one copy per pass when collation is wanted,
    // because its own copies would come out page by page.
    if ((collate && !driver_collates) ||
        ((settings.deviceOptionsB & kOptionBNoDriverCopies) != 0 && !collate)) {
        settings.driverMaxCopies = 1;
    } else {
        int copies = 0;
        spooler().DeviceCapabilities(name.c_str(), port.c_str(), DC_COPIES, nullptr, nullptr,
                                     &copies);
        // A failed query gives -1 and counts as one copy.
        settings.driverMaxCopies = std::max(copies, 1);
        if (copies > 1) settings.deviceState |= kDeviceStateDriverCopies;
    }
    settings.deviceState |= kDeviceStateCopiesKnown;
    // Just one of the two counts carries the job's number. Three collated copies give 3 and 1,
    // three uncollated ones give 1 and 3, so the larger of them is the number wanted.
    settings.collatedCopies = collate ? settings.jobCopies : 1;
    settings.driverCopies = collate ? 1 : settings.jobCopies;
}

// Writes copies, collation and colour into the DEVMODE, each only if the structure is long enough
// for it. It changes only this buffer and copiesPerPass; the caller must store the DEVMODE for the
// result to last.
void CPrintDevice::ApplyCopies(DevModeBuffer& devmode) {
    CSpoolHostSettings& settings = job();
    DEVMODEA& d = *devmode.get();
    // Three copies on a driver that can make 99 give 3. If the limit was set to 1, for lack of
    // collation, the result is 1 and the page loop has to repeat the pages.
    const LONG copies = std::min(settings.driverMaxCopies,
                                 std::max(settings.driverCopies, settings.collatedCopies));
    const bool collate = EngineSettings().PrintSettings().value(PrintSettingsBlock::kCollate) != 0;
    if (devmode.holds(offsetof(DEVMODEA, dmCopies), sizeof(SHORT))) {
        d.dmFields |= DM_COPIES;
        // The field is a signed 16-bit number, so the count is held between 1 and 32767.
        d.dmCopies = static_cast<SHORT>(std::clamp<LONG>(copies, 1, 0x7FFF));
    }
    // What one pass of the page loop prints: the copies the driver makes, or one.
    settings.copiesPerPass =
        (settings.deviceState & kDeviceStateDriverCopies) != 0 ? std::max<LONG>(copies, 1) : 1;
    if ((settings.deviceState & kDeviceStateDriverCollates) != 0 &&
        devmode.holds(offsetof(DEVMODEA, dmCollate), sizeof(SHORT))) {
        d.dmFields |= DM_COLLATE;
        if (copies > 1 && (settings.deviceOptionsB & kOptionBNoCollationForCopies) != 0)
            d.dmCollate = 0;
        else
            d.dmCollate = collate ? 1 : 0;
    }
    if ((settings.deviceOptionsA & kOptionASkipProperties) == 0 &&
        devmode.holds(offsetof(DEVMODEA, dmColor), sizeof(SHORT))) {
        d.dmFields |= DM_COLOR;
        // Colour when the job asks for it (code 67), or leaves it to print settings that do.
        const bool colour = settings.deviceColour == 2 ||
                            (settings.deviceColour == 0 &&
                             EngineSettings().PrintSettings().value(
                                 PrintSettingsBlock::kColourMode) == kPrintSettingsColour);
        // In a DEVMODE, 2 stands for colour and 1 for monochrome. A job colour other than 0 or 2
        // gives monochrome whatever the print settings say.
        d.dmColor = colour ? 2 : 1;
    }
}

// The same buffer is input and output, so the driver merges the request with what it supports and
// may change fields. Callers read the buffer again afterwards to see what was accepted. The
// printer handle must be open.
int CPrintDevice::DocumentProperties(HANDLE printer, DevModeBuffer& devmode) {
    const std::string name = cString(job().printerName);
    LONG answer = 0;
    spooler().DocumentProperties(nullptr, printer, name.c_str(), devmode.get(), devmode.get(),
                                 DM_IN_BUFFER | DM_OUT_BUFFER, &answer);
    return answer;
}

// Sizes come in 1/1200 inch, and the lowest bit of orientation means landscape. The steps run in a
// fixed order: printer data, DEVMODE edits, driver check, storing, then the context, because
// GetPrinterDC reads the stored DEVMODE and the printer data. If no context results, the job is
// stopped.
void CPrintDevice::SetPage(LONG width, LONG length, DWORD orientation, DWORD source, DWORD binding,
                           DWORD form_type) {
    CSpoolHostSettings& settings = job();
    clearPaperFeedShift();
    const std::string name = cString(settings.printerName);
    HANDLE printer = nullptr;
    BOOL opened = FALSE;
    spooler().OpenPrinter(name.c_str(), &printer, nullptr, &opened);
    if (opened != FALSE) {
        DWORD needed = 0;
        BOOL got = FALSE;
        spooler().GetPrinter(printer, 2, nullptr, 0, &needed, &got);
        if (needed >= sizeof(PRINTER_INFO_2A)) {
            // The reply holds the structure followed by the strings it points to, so the buffer is
            // sized from the bytes needed and not from one PRINTER_INFO_2A.
            std::vector<PRINTER_INFO_2A> info(needed / sizeof(PRINTER_INFO_2A) + 1);
            spooler().GetPrinter(printer, 2, reinterpret_cast<BYTE*>(info.data()),
                                 static_cast<DWORD>(info.size() * sizeof(PRINTER_INFO_2A)), &needed,
                                 &got);
            if (got != FALSE) {
                m_printer_attributes = info[0].Attributes;
                m_printer_data_type =
                    info[0].pDatatype != nullptr ? cString(info[0].pDatatype, 10) : std::string();
            }
        }
    }
    std::vector<BYTE> bytes = EngineSettings().JobDevMode();
    // A job without its own DEVMODE starts from the driver's defaults. If these cannot be had
    // either, bytes stays empty and GetPrinterDC below fails.
    if (bytes.empty() && opened != FALSE) {
        LONG size = 0;
        spooler().DocumentProperties(nullptr, printer, name.c_str(), nullptr, nullptr, 0, &size);
        if (size >= static_cast<LONG>(kDevModeMinimum)) {
            std::vector<DEVMODEA> fresh(static_cast<std::size_t>(size) / sizeof(DEVMODEA) + 1);
            LONG answer = 0;
            spooler().DocumentProperties(nullptr, printer, name.c_str(), fresh.data(), nullptr,
                                         DM_OUT_BUFFER, &answer);
            if (answer == kIdOk) {
                const auto* first = reinterpret_cast<const BYTE*>(fresh.data());
                bytes.assign(first, first + size);
            }
        }
    }
    if (!bytes.empty()) {
        DevModeBuffer devmode(bytes);
        DEVMODEA& d = *devmode.get();
        CopyCapabilities(printer);
        ApplyCopies(devmode);
        const SHORT wanted = (orientation & 1) != 0 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        d.dmFields |= DM_ORIENTATION;
        d.dmOrientation = wanted;
        if (devmode.holds(offsetof(DEVMODEA, dmDuplex), sizeof(SHORT))) {
            d.dmFields |= DM_DUPLEX;
            const DWORD book_or_tablet = binding == 1 ? 4 : binding == 2 ? 5 : 0;
            d.dmDuplex = duplexFor(book_or_tablet, wanted,
                                   (settings.deviceOptionsB & kOptionBSwapDuplexFlip) != 0);
            if (m_event_log != nullptr)
                m_event_log->write("\r\nSetPage Duplex: %u\r\n", unsigned(d.dmDuplex));
        }
        // Letter and larger overflow 16 bits in 1/1200 inch times 254: the sizes are converted
        // in 32 bits.
        const auto new_length = static_cast<SHORT>(LONGLONG{length} * 254 / 1200);
        const auto new_width = static_cast<SHORT>(LONGLONG{width} * 254 / 1200);
        // A paper named by its number would win over the sizes: a page of another size (A4
        // after letter) is asked for by its sizes, either way round.
        const auto near = [](LONG a, LONG b) { return std::abs(a - b) <= kPaperTolerance; };
        // Both sides are compared in both orders, so a landscape page still matches its paper. A
        // length of 2970 against 2794 differs by 176, far over the tolerance of 10, and counts as
        // another paper.
        const bool same_paper =
            (near(d.dmPaperLength, new_length) && near(d.dmPaperWidth, new_width)) ||
            (near(d.dmPaperLength, new_width) && near(d.dmPaperWidth, new_length));
        if (!same_paper) d.dmPaperSize = 0;
        d.dmFields |= DM_PAPERSIZE;
        if (d.dmPaperSize == 0) {
            d.dmPaperSize = DMBIN_USER;
            d.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
            // With the paper number's flag cleared, the driver goes by length and width alone.
            // Form type 4 keeps the flag set beside the sizes.
            if (form_type != 4) d.dmFields &= ~DM_PAPERSIZE;
        }
        d.dmPaperLength = new_length;
        d.dmPaperWidth = new_width;
        // Source 0 leaves the tray of the DEVMODE as it is. Source 32 is passed as bin 4, the
        // manual feed, and other numbers go through unchanged.
        if (source != 0) {
            d.dmFields |= DM_DEFAULTSOURCE;
            d.dmDefaultSource = static_cast<SHORT>(source == 32 ? 4 : source);
        }
        if ((settings.deviceOptionsA & kOptionASkipProperties) == 0 && opened != FALSE) {
            DocumentProperties(printer, devmode);
            // The driver wrote its answer into the same buffer, so d now shows what it accepted.
            // An orientation it turned back is reported, but the page goes on.
            if (d.dmOrientation != wanted && !EngineSettings().IsPdfOutput())
                ReportError(kMessageOrientationChanged);
        }
        m_requested_orientation = wanted;
        // Must come before GetPrinterDC, which takes its DEVMODE from the engine settings and not
        // from this local buffer.
        EngineSettings().SetJobDevMode(devmode.bytes());
    }
    if (opened != FALSE && !spooler().IsInvalidHandle(printer))
        spooler().ClosePrinter(printer, nullptr);
    settings.printerDC = GetPrinterDC(settings.printerDC, 0);
    if (settings.printerDC == nullptr) stopWithoutContext();
}

void CPrintDevice::stopWithoutContext() {
    // A job its user cancelled (as a cancelled Save As dialog does) stays cancelled.
    if (Engine().cancelled == 0 && Engine().processor != nullptr)
        Engine().processor->StopJobFailed();
}

// Applies a changed number of copies to the job's DEVMODE and returns the context to go on with,
// which may be null if a new one fails. It relies on an earlier CopyCapabilities for the driver's
// limits.
HDC CPrintDevice::ResetCopies() {
    CSpoolHostSettings& settings = job();
    if (EngineSettings().JobDevMode().empty()) return settings.printerDC;
    DevModeBuffer devmode(EngineSettings().JobDevMode());
    const LONG before = settings.copiesPerPass;
    ApplyCopies(devmode);
    const SHORT asked = devmode.get()->dmCopies;
    const std::string name = cString(settings.printerName);
    HANDLE printer = nullptr;
    BOOL opened = FALSE;
    spooler().OpenPrinter(name.c_str(), &printer, nullptr, &opened);
    if (opened != FALSE) {
        if ((settings.deviceOptionsA & kOptionASkipProperties) == 0)
            DocumentProperties(printer, devmode);
        spooler().ClosePrinter(printer, nullptr);
    }
    EngineSettings().SetJobDevMode(devmode.bytes());
    (void)before;
    // The context is renewed only if the driver left the requested count alone. If it changed the
    // count, the current context stays in use with its old settings.
    if (devmode.get()->dmCopies == asked) settings.printerDC = GetPrinterDC(settings.printerDC, 0);
    return settings.printerDC;
}

// Ends the running document and deletes the context. A cancelled job is aborted, so the spooler
// drops its pages, and another one is ended normally. With a null context only the saved DEVMODE
// is sent.
void CPrintDevice::CloseDocument(HDC dc) {
    if (m_pdf_output == 0 && dc != nullptr && m_document_started != 0) {
        int result = 0;
        if (Engine().cancelFlag != 0 || Engine().cancelled != 0) {
            spooler().AbortDoc(dc, &result);
        } else {
            // The printer may still refuse the document here (its output folder missing, a full
            // disk): the job must not end as printed.
            SetLastError(0);
            spooler().EndDoc(dc, &result);
            if (result <= 0) noteOutputError();
        }
        m_document_started = 0;
    }
    RestoreDevMode();
    if (dc != nullptr) {
        spooler().DeleteDC(dc, nullptr);
        // The settings must not keep a handle that was just deleted, but another context stored
        // there is left alone.
        if (JobSettings() != nullptr && job().printerDC == dc) job().printerDC = nullptr;
    }
}

// The flush comes first because CloseDocument deletes the context. Its answer is returned, or 0
// without a context. Setting the members to null keeps the destructor from deleting them again and
// lets Init make new ones.
int CPrintDevice::EndDevice(HDC dc) {
    const int flushed = dc != nullptr ? FlushPrinter(dc) : 0;
    CloseDocument(dc);
    if (m_memory_dc != nullptr) DeleteDC(m_memory_dc);
    if (m_display_dc != nullptr) spooler().DeleteDC(m_display_dc, nullptr);
    m_memory_dc = nullptr;
    m_display_dc = nullptr;
    return flushed;
}

int CPrintDevice::FlushPrinter(HDC dc) {
    return ExtEscape(dc, FLUSHOUTPUT, 0, nullptr, 0, nullptr);
}

// Looks through the first 100 entries of the queue for one that is still spooling and has this
// document's name, and returns its number. The answer is -1 when the printer does not open or
// nothing matches; of several matches the first is taken.
LONG CPrintDevice::FindSpooledJob() {
    const std::string name = cString(job().printerName);
    HANDLE printer = nullptr;
    BOOL opened = FALSE;
    spooler().OpenPrinter(name.c_str(), &printer, nullptr, &opened);
    if (opened == FALSE) return -1;
    LONG found = -1;
    DWORD needed = 0;
    DWORD returned = 0;
    EnumJobsA(printer, 0, kMaxQueueJobs, 1, nullptr, 0, &needed, &returned);
    if (needed >= sizeof(JOB_INFO_1A)) {
        // The document names lie in the same buffer behind the entries, so it must live until the
        // comparison is done.
        std::vector<JOB_INFO_1A> jobs(needed / sizeof(JOB_INFO_1A) + 1);
        if (EnumJobsA(printer, 0, kMaxQueueJobs, 1, reinterpret_cast<BYTE*>(jobs.data()),
                      static_cast<DWORD>(jobs.size() * sizeof(JOB_INFO_1A)), &needed,
                      &returned) != FALSE) {
            for (DWORD i = 0; i < returned && i < jobs.size(); ++i) {
                // The status is compared as a whole, so an entry with a further status bit set
                // does not match.
                if (jobs[i].Status == JOB_STATUS_SPOOLING && jobs[i].pDocument != nullptr &&
                    m_doc_name == jobs[i].pDocument) {
                    found = static_cast<LONG>(jobs[i].JobId);
                    break;
                }
            }
        }
    }
    if (!spooler().IsInvalidHandle(printer)) spooler().ClosePrinter(printer, nullptr);
    return found;
}

// Splits the output into a second spooler document on the same context, with the same name and
// output file. With no context, PDF output or no open document there is nothing to split. It
// returns 1 in all cases; a failure shows only in m_output_error.
int CPrintDevice::RestartDocument() {
    HDC dc = job().printerDC;
    if (dc == nullptr || m_pdf_output != 0 || m_document_started == 0) return 1;
    int result = 0;
    SetLastError(0);
    spooler().EndDoc(dc, &result);
    if (result <= 0) noteOutputError();
    m_document_started = 0;
    int spool_job = 0;
    spooler().StartDoc(dc, &m_doc_info, &spool_job);
    if (spool_job > 0) {
        m_document_started = 1;
        noteSpooledJob();
    } else {
        // The pages still to come have no document to go to.
        noteOutputError();
    }
    return 1;
}

// Only the first error is kept, as later ones often follow from it. If the system gives no code,
// ERROR_CANTWRITE is used so that the failure is not lost.
void CPrintDevice::noteOutputError() {
    if (m_output_error == 0)
        m_output_error = GetLastError() != 0 ? GetLastError() : ERROR_CANTWRITE;
}

void CPrintDevice::noteSpooledJob() {
    // The queue of a network printer is not searched, and the job number is then -1, the same as
    // for a job not found. In the record, which takes a DWORD, this becomes 4294967295.
    m_spooled_job = (m_printer_attributes & PRINTER_ATTRIBUTE_NETWORK) != 0 ? -1 : FindSpooledJob();
    // The job's record says which entry of the printer's queue is its document.
    if (PrintJobRecord* record =
            Engine().processor != nullptr ? Engine().processor->CurrentRecord() : nullptr)
        record->setSpoolerJobId(static_cast<DWORD>(m_spooled_job));
}

// The document structure is cleared together with the strings it points to, so no pointer to old
// text remains. The contexts and m_output_error are not touched, and no document is ended here, so
// CloseDocument has to come first if one is open.
void CPrintDevice::DropJobData() {
    m_doc_info = DOCINFOA{};
    m_doc_name.clear();
    m_doc_output.clear();
    m_doc_type.clear();
    m_spooled_job = -1;
    m_document_started = 0;
    m_saved_devmode.clear();
    m_feed_shift_horizontal = 0;
    m_feed_shift_vertical = 0;
}

}  // namespace spoolhost
