#pragma once
// The spooler's side of a printer DC: its printer and DEVMODE, and the document it receives.
#include <cairo.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devmode.h"
#include "model.h"
#include "platform/base/replacing_file.h"
#include "platform/gdi/device.h"
#include "profile.h"

namespace platform::spooler {

// A document on its way to the printer. The pages become a PDF (one image per page, on paper of
// the page's size); bytes sent through the pass-through escapes, when there are any, are the
// document instead (PostScript). A PostScript printer's DC hands over its whole document, the
// PostScript of its calls with the pass-through bytes among them, and no page images. An
// information context has a sink that refuses documents.
class JobSink : public gdi::DocumentSink {
public:
    JobSink(Printer printer, FullDevMode devmode, bool information_only);
    ~JobSink() override;

    int begin(const DOCINFOA& info) override;
    bool startPage() override;
    bool page(const gdi::SurfaceImage& image, const gdi::DeviceProfile& profile) override;
    bool end(const std::string& pass_through) override;
    void abort() override;

    const Printer& printer() const { return m_printer; }
    const FullDevMode& devmode() const { return m_devmode; }
    void setDevMode(const FullDevMode& devmode) { m_devmode = devmode; }

private:
    void discard();
    void removePages();
    // Notes the first failure of the document (a Win32 error) and answers false.
    bool fail(DWORD error);

    Printer m_printer;
    FullDevMode m_devmode;
    bool m_information_only;
    DWORD m_job = 0;
    std::string m_document;   // as given
    std::string m_safe_name;  // as used in file names
    std::string m_output;
    std::filesystem::path m_pdf_path;
    // The staged PDF's bytes; it remembers a failed write, which cairo is never told of.
    std::optional<ReplacingFile> m_pdf_file;
    // A page that could not be written: the document is not delivered.
    DWORD m_failure = 0;
    struct SurfaceClose {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    std::unique_ptr<cairo_surface_t, SurfaceClose> m_pdf;
    // The page as cairo's picture, kept for the next page of the same size.
    std::unique_ptr<cairo_surface_t, SurfaceClose> m_picture;
    int m_pages = 0;
    std::vector<std::filesystem::path> m_png_files;  // removed again when the job is aborted
};

}  // namespace platform::spooler
