// Documents of printer DCs: pages to PDF through the PDF writer, pass-through bytes as
// PostScript, then handed to the backend.
#include "document.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "backend.h"
#include "handles.h"
#include "page_pdf.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/base/replacing_file.h"
#include "platform/base/text.h"
#include "platform/com/bstr.h"
#include "platform/spooler/spooler.h"

namespace platform::spooler {

namespace {

int pixels(std::int32_t tenth_mm, int dpi) {
    return static_cast<int>((static_cast<std::int64_t>(tenth_mm) * dpi + 127) / 254);
}

std::filesystem::path stagingFile(DWORD job, const char* extension) {
    auto runtime = runtimeFolder();
    const auto folder = runtime ? *runtime : std::filesystem::temp_directory_path();
    return folder / ("spool-" + std::to_string(::getpid()) + "-" + std::to_string(job) + extension);
}

// Says in the log what of a job could not be written, where and why: the job only learns the
// error's number.
void unwritten(const std::string& printer, DWORD job, const std::string& what) {
    std::fprintf(stderr, "spooler: printer \"%s\": job %u: %s\n", printer.c_str(), job,
                 what.c_str());
    noteDocumentFailure(what);
}

thread_local std::string t_document_failure;

// The Win32 error behind a writer's failure.
DWORD errorOf(HRESULT hr) {
    if ((static_cast<std::uint32_t>(hr) >> 16) == 0x8007) return static_cast<DWORD>(hr) & 0xFFFF;
    return hr == E_OUTOFMEMORY ? ERROR_NOT_ENOUGH_MEMORY : ERROR_CANTWRITE;
}

// A writer with the staged document begun at `path`.
Expected<com::ComPtr<pdfwriter::IPdfWriter>, DWORD> stagedWriter(
    const std::filesystem::path& path) {
    com::ComPtr<pdfwriter::IPdfWriter> writer;
    if (FAILED(pdfwriter::createPdfWriter(writer.put())))
        return Unexpected{ERROR_NOT_ENOUGH_MEMORY};
    const com::UniqueBstr target = com::bstrOf(utf8ToUtf16(path.string()));
    HRESULT hr = target ? writer->start() : E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) hr = writer->setOutputTarget(target.get());
    if (SUCCEEDED(hr)) hr = writer->beginDocument();
    if (SUCCEEDED(hr)) return writer;
    return Unexpected{errorOf(hr)};
}

// The process that made a staging file ("spool-PID-JOB.ext", or the same with a leading dot
// and a random tail while it is written); 0 when the name is not one of them.
int stagingOwner(const std::string& name) {
    const std::string_view prefix = "spool-";
    std::string_view rest(name);
    if (rest.starts_with('.')) rest.remove_prefix(1);
    if (!rest.starts_with(prefix)) return 0;
    rest.remove_prefix(prefix.size());
    int pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || end == rest.data() + rest.size() || *end != '-') return 0;
    return pid;
}

// The numbers that begin file names ("N-...") in `folder`: a job's files may not take them.
std::set<DWORD> numbersIn(const std::filesystem::path& folder) {
    std::set<DWORD> numbers;
    std::error_code ec;
    if (folder.empty()) return numbers;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        DWORD number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error == std::errc() && end != name.data() + name.size() && *end == '-')
            numbers.insert(number);
    }
    return numbers;
}

// A job's files are tried this many numbers before it fails: another process takes a number
// between our look at the folder and our file only by a rare chance.
constexpr int kMaxNumbers = 100;

}  // namespace

void noteDocumentFailure(std::string words) { t_document_failure = std::move(words); }

std::string documentFailure() { return t_document_failure; }

int removeAbandonedDocuments() {
    auto runtime = runtimeFolder();
    if (!runtime) return 0;
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(*runtime, ec)) {
        const int pid = stagingOwner(entry.path().filename().string());
        if (pid <= 0 || !entry.is_regular_file(ec)) continue;
        // A process that is gone (kill answers ESRCH) will never finish its document.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        if (std::filesystem::remove(entry.path(), ec)) ++removed;
    }
    return removed;
}

gdi::DeviceProfile profileFor(const Printer& p, const DEVMODEA& dm) {
    gdi::DeviceProfile profile;
    profile.technology = DT_RASPRINTER;
    const int dpi_x = dm.dmPrintQuality > 0 ? dm.dmPrintQuality : p.resolutions.front().x;
    const int dpi_y = dm.dmYResolution > 0 ? dm.dmYResolution : dpi_x;
    profile.logpixels_x = dpi_x;
    profile.logpixels_y = dpi_y;
    Paper paper = devModePaper(p, dm);
    if (dm.dmOrientation == DMORIENT_LANDSCAPE) {
        // The paper turns under the page: its edges' margins move round with it.
        const Paper portrait = paper;
        std::swap(paper.width, paper.length);
        if (p.landscape_angle == 270) {
            paper.margin_left = portrait.margin_bottom;
            paper.margin_top = portrait.margin_left;
            paper.margin_right = portrait.margin_top;
            paper.margin_bottom = portrait.margin_right;
        } else {
            paper.margin_left = portrait.margin_top;
            paper.margin_top = portrait.margin_right;
            paper.margin_right = portrait.margin_bottom;
            paper.margin_bottom = portrait.margin_left;
        }
    }
    profile.physical_width = pixels(paper.width, dpi_x);
    profile.physical_height = pixels(paper.length, dpi_y);
    profile.physical_offset_x = pixels(paper.margin_left, dpi_x);
    profile.physical_offset_y = pixels(paper.margin_top, dpi_y);
    profile.horz_res = std::max(
        1, profile.physical_width - profile.physical_offset_x - pixels(paper.margin_right, dpi_x));
    profile.vert_res = std::max(1, profile.physical_height - profile.physical_offset_y -
                                       pixels(paper.margin_bottom, dpi_y));
    const bool colour = p.colour && dm.dmColor != DMCOLOR_MONOCHROME;
    profile.bits_per_pixel = colour ? 24 : 1;
    profile.num_colours = colour ? -1 : 2;
    profile.escapes = {{FLUSHOUTPUT, 1}};
    // A PostScript driver also answers the extended text metrics of its fonts.
    if (p.postscript) {
        profile.escapes.insert(profile.escapes.end(), {{PASSTHROUGH, 1},
                                                       {EPSPRINTING, 1},
                                                       {POSTSCRIPT_PASSTHROUGH, 1},
                                                       {GETEXTENDEDTEXTMETRICS, 1}});
        profile.postscript = p.postscript_documents;
    }
    return profile;
}

JobSink::JobSink(Printer printer, FullDevMode devmode, bool information_only)
    : m_printer(std::move(printer)), m_devmode(devmode), m_information_only(information_only) {}

JobSink::~JobSink() {
    if (m_job) discard();
}

int JobSink::begin(const DOCINFOA& info) {
    if (m_information_only || m_job) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    noteDocumentFailure({});
    m_document = info.lpszDocName ? info.lpszDocName : "";
    m_safe_name = safeDocumentName(m_document);
    m_output = info.lpszOutput ? info.lpszOutput : "";
    m_pages = 0;
    m_png_files.clear();
    m_failure = 0;
    // The job's number begins the names of its files in the printer's folder: one that no file
    // there begins with, so that a document never takes the place of another's, whichever
    // process (of this user or another) printed that one and whenever.
    const std::set<DWORD> taken = numbersIn(m_printer.output_folder);
    m_job = beginJob(m_printer.name, m_document,
                     info.lpszDatatype && *info.lpszDatatype ? info.lpszDatatype : "RAW",
                     [&](DWORD number) { return taken.contains(number); });
    m_number = m_job;
    m_pdf_path = stagingFile(m_job, ".pdf");
    // A driver known to leave the caller's rounding mode changed.
    if (m_printer.faults.change_fp_environment) std::fesetround(FE_TOWARDZERO);
    return static_cast<int>(m_job);
}

bool JobSink::startPage() {
    if (m_printer.faults.start_page_delay_ms)
        std::this_thread::sleep_for(
            std::chrono::milliseconds(m_printer.faults.start_page_delay_ms));
    return m_job != 0;
}

bool JobSink::page(const gdi::PageImage& image, const gdi::PageDrawing& drawing,
                   const gdi::DeviceProfile& profile, bool passed_through) {
    if (!m_job) return false;
    if (profile.postscript) {
        // The page is in the PostScript document that the printer hands over at the end.
        ++m_pages;
        notePage(m_job);
        return true;
    }
    if (m_printer.png_pages) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%03d.png", m_pages + 1);
        if (const std::error_code ec = makeOutputFolder(m_printer.output_folder)) {
            unwritten(m_printer.name, m_job,
                      "the page could not be written to " + pageFile(m_number, suffix).string() +
                          ": " + ec.message());
            return fail(ERROR_CANTWRITE);
        }
        // A page that could not be written whole leaves nothing in its place, and anything of
        // its name that another process put there meanwhile moves the job's files on to
        // another number.
        std::filesystem::path file = pageFile(m_number, suffix);
        auto written = image.writePng(file, Existing::Keep);
        for (int tries = 1;
             !written && written.error().code == ERROR_FILE_EXISTS && tries < kMaxNumbers;
             ++tries) {
            noteNameTaken(m_printer.name, m_job, written.error());
            if (!renumber(m_job)) return fail(ERROR_CANTWRITE);
            file = pageFile(m_number, suffix);
            written = image.writePng(file, Existing::Keep);
        }
        if (!written) {
            unwritten(m_printer.name, m_job,
                      "the page could not be written: " + written.error().message);
            return fail(ERROR_CANTWRITE);
        }
        m_png_files.push_back(file);
    }
    // Once bytes have been passed through, they are the document: a PDF of the pages would
    // only be thrown away.
    if (wantsDocument() && !passed_through) {
        if (!m_writer) {
            auto writer = stagedWriter(m_pdf_path);
            if (!writer) return fail(writer.error());
            m_writer = std::move(*writer);
        }
        // The page is the DEVMODE's paper (in the writer's 1/1200 inch); the device's whole
        // pixels may fall short of it.
        const Paper paper = devModePaper(m_printer, m_devmode.dm);
        const bool landscape = m_devmode.dm.dmOrientation == DMORIENT_LANDSCAPE;
        const auto units = [](std::int32_t tenth_mm) {
            return static_cast<INT>((static_cast<std::int64_t>(tenth_mm) * 1200 + 127) / 254);
        };
        const pdfwriter::PdfPageSize size{units(landscape ? paper.length : paper.width),
                                          units(landscape ? paper.width : paper.length)};
        HRESULT hr = m_writer->setPageSize(&size);
        if (SUCCEEDED(hr)) hr = m_writer->beginPage();
        if (SUCCEEDED(hr)) hr = drawPage(*m_writer, size, image, drawing, profile);
        if (SUCCEEDED(hr)) hr = m_writer->endPage();
        if (FAILED(hr)) return fail(errorOf(hr));
    }
    ++m_pages;
    notePage(m_job);
    return true;
}

bool JobSink::wantsDocument() const { return m_printer.document_files || !m_output.empty(); }

bool JobSink::fail(DWORD error) {
    if (m_failure == 0) m_failure = error;
    SetLastError(error);
    return false;
}

bool JobSink::end(const gdi::DocumentBytes& document) {
    if (!m_job) return false;
    Delivery d;
    d.job_id = m_job;
    d.number = m_number;
    d.document = m_safe_name;
    d.output = m_output;
    d.devmode = m_devmode;
    DWORD error = m_failure;
    if (m_writer) {
        // Only a document staged whole (written, flushed and in place) goes on.
        const HRESULT hr = m_writer->endDocument();
        if (FAILED(hr) && error == 0) error = ERROR_CANTWRITE;
        m_writer->finish();
        m_writer.reset();
    }
    if (!document.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_pdf_path, ec);
        d.format = DocumentFormat::PostScript;
        d.file = stagingFile(m_job, ".ps");
        auto file = ReplacingFile::create(d.file, 0644, false);
        const auto write = [&](std::string_view piece) { return file->write(piece); };
        if (!file) {
            unwritten(m_printer.name, m_job,
                      "the document could not be staged: " + file.error().message);
            error = error != 0 ? error : file.error().code;
        } else {
            errno = 0;
            if (!document.read(write) || !file->commit()) {
                const int failed = errno;
                const std::string kept = document.failure();
                unwritten(m_printer.name, m_job,
                          !kept.empty()
                              ? "the document's bytes could not be kept: " + kept
                              : "the document could not be staged in " + d.file.string() + ": " +
                                    (failed != 0 ? std::strerror(failed) : "the write failed"));
                if (error == 0) error = ERROR_CANTWRITE;
            }
        }
    } else {
        d.format = wantsDocument() ? DocumentFormat::Pdf : DocumentFormat::None;
        d.file = m_pdf_path;
        if (m_pages == 0 && error == 0) error = ERROR_CANTWRITE;
    }
    const DWORD job = m_job;
    m_job = 0;
    const bool cancelled = endJob(job);
    if (cancelled) {
        error = ERROR_PRINT_CANCELLED;
    } else if (error == 0) {
        auto backend = currentBackend();
        error = backend ? backend->deliver(m_printer, d) : RPC_S_SERVER_UNAVAILABLE;
        // A name another process took since the job began: the next free number.
        for (int tries = 1; error == ERROR_FILE_EXISTS && tries < kMaxNumbers; ++tries) {
            if (!renumber(job)) {
                error = ERROR_CANTWRITE;
                break;
            }
            d.number = m_number;
            error = backend->deliver(m_printer, d);
        }
        if (error == ERROR_FILE_EXISTS)
            unwritten(m_printer.name, job,
                      "the document found no free name in " + m_printer.output_folder.string() +
                          ": every name tried was taken meanwhile");
    }
    // A document that did not reach the printer whole leaves none of its pages behind.
    if (error != 0) removePages();
    m_png_files.clear();
    std::error_code ec;
    std::filesystem::remove(d.file, ec);
    if (error) SetLastError(error);
    return error == 0;
}

void JobSink::abort() {
    if (m_job) discard();
}

void JobSink::discard() {
    m_writer.reset();  // removes the unfinished staging file
    removePages();
    endJob(m_job);
    m_job = 0;
}

bool JobSink::renumber(DWORD job) {
    const std::set<DWORD> taken = numbersIn(m_printer.output_folder);
    const DWORD number = nextFreeNumber([&](DWORD n) { return taken.contains(n); });
    const std::string old_prefix = std::to_string(m_number) + "-";
    const std::string new_prefix = std::to_string(number) + "-";
    for (auto& page : m_png_files) {
        const std::string name = page.filename().string();
        const auto moved = page.parent_path() / (new_prefix + name.substr(old_prefix.size()));
        const auto placed = placeFile(page, moved, Existing::Keep);
        if (!placed) {
            unwritten(m_printer.name, job,
                      "its files could not move on to the number " + std::to_string(number) + ": " +
                          placed.error().message);
            return false;
        }
        page = moved;
    }
    m_number = number;
    std::fprintf(stderr, "spooler: printer \"%s\": job %u: its files move on to the number %u\n",
                 m_printer.name.c_str(), job, number);
    return true;
}

std::filesystem::path JobSink::pageFile(DWORD number, const char* suffix) const {
    return m_printer.output_folder / (std::to_string(number) + "-" + m_safe_name + suffix);
}

void JobSink::removePages() {
    std::error_code ec;
    for (const auto& file : m_png_files) std::filesystem::remove(file, ec);
    m_png_files.clear();
}

}  // namespace platform::spooler
