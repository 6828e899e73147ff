// Documents of printer DCs: pages to PDF through cairo, pass-through bytes as PostScript, then
// handed to the backend.
#include "document.h"

#include <signal.h>
#include <unistd.h>

#include <cairo-pdf.h>
#include <cerrno>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <thread>

#include "backend.h"
#include "handles.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/base/paths.h"
#include "platform/pdfwriter/file_surface.h"
#include "platform/spooler/spooler.h"

namespace platform::spooler {

namespace {

int pixels(std::int32_t tenth_mm, int dpi) {
    return static_cast<int>((static_cast<std::int64_t>(tenth_mm) * dpi + 127) / 254);
}

struct CairoUnref {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

std::filesystem::path stagingFile(DWORD job, const char* extension) {
    auto runtime = runtimeFolder();
    const auto folder = runtime ? *runtime : std::filesystem::temp_directory_path();
    return folder / ("spool-" + std::to_string(::getpid()) + "-" + std::to_string(job) + extension);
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

}  // namespace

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
    if (p.postscript) {
        profile.escapes.insert(profile.escapes.end(),
                               {{PASSTHROUGH, 1}, {EPSPRINTING, 1}, {POSTSCRIPT_PASSTHROUGH, 1}});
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
    m_document = info.lpszDocName ? info.lpszDocName : "";
    m_safe_name = safeDocumentName(m_document);
    m_output = info.lpszOutput ? info.lpszOutput : "";
    m_pages = 0;
    m_png_files.clear();
    m_failure = 0;
    m_job = beginJob(m_printer.name, m_document,
                     info.lpszDatatype && *info.lpszDatatype ? info.lpszDatatype : "RAW");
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

bool JobSink::page(const gdi::SurfaceImage& image, const gdi::DeviceProfile& profile) {
    if (!m_job) return false;
    if (profile.postscript) {
        // The page is in the PostScript document that the printer hands over at the end.
        ++m_pages;
        notePage(m_job);
        return true;
    }
    // The page is the DEVMODE's paper exactly; the device's whole pixels may fall short of it.
    const Paper paper = devModePaper(m_printer, m_devmode.dm);
    const bool landscape = m_devmode.dm.dmOrientation == DMORIENT_LANDSCAPE;
    const double width_pt = (landscape ? paper.length : paper.width) * 72.0 / 254.0;
    const double height_pt = (landscape ? paper.width : paper.length) * 72.0 / 254.0;
    if (!m_pdf) {
        // 0644: the staged file is moved, not copied, into the output folder, and a printed
        // document has always been readable there.
        auto file = ReplacingFile::create(m_pdf_path, 0644, false);
        if (!file) return fail(file.error());
        m_pdf_file.emplace(std::move(*file));
        m_pdf.reset(pdfwriter::createPdfFileSurface(*m_pdf_file, width_pt, height_pt));
        if (cairo_surface_status(m_pdf.get()) != CAIRO_STATUS_SUCCESS)
            return fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    cairo_pdf_surface_set_size(m_pdf.get(), width_pt, height_pt);
    cairo_surface_t* picture = m_picture.get();
    if (!picture || cairo_image_surface_get_width(picture) != image.width ||
        cairo_image_surface_get_height(picture) != image.height) {
        m_picture.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height));
        picture = m_picture.get();
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            m_picture.reset();
            return false;
        }
    }
    // Before the pixels change, the previous page's copy in the document is made its own.
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        const COLORREF* from = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        // 0x00BBGGRR to cairo's 0x00RRGGBB.
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t c = from[x];
            row[x] = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        }
    }
    cairo_surface_mark_dirty(picture);
    if (m_printer.png_pages) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-%03d.png", m_pages + 1);
        std::error_code ec;
        std::filesystem::create_directories(m_printer.output_folder, ec);
        const auto file =
            m_printer.output_folder / (std::to_string(m_job) + "-" + m_safe_name + suffix);
        if (!gdi::writePng(image, file)) {
            std::filesystem::remove(file, ec);
            return fail(ERROR_CANTWRITE);
        }
        m_png_files.push_back(file);
    }
    std::unique_ptr<cairo_t, CairoUnref> cr(cairo_create(m_pdf.get()));
    cairo_scale(cr.get(), 72.0 / profile.logpixels_x, 72.0 / profile.logpixels_y);
    cairo_set_source_surface(cr.get(), picture, profile.physical_offset_x,
                             profile.physical_offset_y);
    cairo_paint(cr.get());
    cairo_show_page(cr.get());
    ++m_pages;
    notePage(m_job);
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return fail(ERROR_NOT_ENOUGH_MEMORY);
    return true;
}

bool JobSink::fail(DWORD error) {
    if (m_failure == 0) m_failure = error;
    SetLastError(error);
    return false;
}

bool JobSink::end(const std::string& pass_through) {
    if (!m_job) return false;
    Delivery d;
    d.job_id = m_job;
    d.document = m_safe_name;
    d.output = m_output;
    d.devmode = m_devmode;
    DWORD error = m_failure;
    if (m_pdf) {
        cairo_surface_finish(m_pdf.get());
        if (cairo_surface_status(m_pdf.get()) != CAIRO_STATUS_SUCCESS && error == 0)
            error = ERROR_CANTWRITE;
        m_pdf.reset();
    }
    m_picture.reset();
    // Only a document staged whole (written, flushed and in place) goes on.
    if (m_pdf_file) {
        if (!m_pdf_file->commit() && error == 0) error = ERROR_CANTWRITE;
        m_pdf_file.reset();
    }
    if (!pass_through.empty()) {
        std::error_code ec;
        std::filesystem::remove(m_pdf_path, ec);
        d.format = DocumentFormat::PostScript;
        d.file = stagingFile(m_job, ".ps");
        auto file = ReplacingFile::create(d.file, 0644, false);
        if (!file)
            error = error != 0 ? error : file.error();
        else if ((!file->write(pass_through) || !file->commit()) && error == 0)
            error = ERROR_CANTWRITE;
    } else {
        d.format = DocumentFormat::Pdf;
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
    m_pdf.reset();
    m_pdf_file.reset();  // removes the unfinished staging file
    m_picture.reset();
    removePages();
    endJob(m_job);
    m_job = 0;
}

void JobSink::removePages() {
    std::error_code ec;
    for (const auto& file : m_png_files) std::filesystem::remove(file, ec);
    m_png_files.clear();
}

}  // namespace platform::spooler
