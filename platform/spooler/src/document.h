#pragma once
// The spooler's side of a printer DC: its printer and DEVMODE, and the document it receives.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "devmode.h"
#include "model.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/device.h"
#include "platform/pdfwriter/pdf_writer.h"
#include "profile.h"

namespace platform::spooler {

// A document on its way to the printer. The pages become a PDF on paper of the page's size, each
// page in its vector form when it has a complete one, else as one image; bytes sent through the
// pass-through escapes, when there are any, are the document instead (PostScript), and pages
// that end after the first of them are not drawn into a PDF at all. A printer that keeps only
// PNG pages gets no PDF unless the caller named an output file. A PostScript printer's DC hands
// over its whole document, the PostScript of its calls with the pass-through bytes among them,
// and no page images. An information context has a sink that refuses documents.
class JobSink : public gdi::DocumentSink {
public:
    JobSink(Printer printer, FullDevMode devmode, bool information_only);
    ~JobSink() override;

    int begin(const DOCINFOA& info) override;
    bool startPage() override;
    bool page(const gdi::PageImage& image, const gdi::PageDrawing& drawing,
              const gdi::DeviceProfile& profile, bool passed_through) override;
    bool end(const gdi::DocumentBytes& document) override;
    void abort() override;

    const Printer& printer() const { return m_printer; }
    const FullDevMode& devmode() const { return m_devmode; }
    void setDevMode(const FullDevMode& devmode) { m_devmode = devmode; }

private:
    bool wantsDocument() const;
    void discard();
    void removePages();
    // Gives the job's files the next number free in the printer's folder, the pages already
    // written moving along; false, after a line in the log, when one could not move.
    bool renumber(DWORD job);
    // The page file of `number` whose name ends in `suffix` ("-001.png").
    std::filesystem::path pageFile(DWORD number, const char* suffix) const;
    // Notes the first failure of the document (a Win32 error) and answers false.
    bool fail(DWORD error);

    Printer m_printer;
    FullDevMode m_devmode;
    bool m_information_only;
    DWORD m_job = 0;
    // The number that begins the job's file names: the job's own, unless another process took
    // its names meanwhile.
    DWORD m_number = 0;
    std::string m_document;   // as given
    std::string m_safe_name;  // as used in file names
    std::string m_output;
    std::filesystem::path m_pdf_path;
    // The PDF writer of the staged document, from its first page to end or abort.
    com::ComPtr<pdfwriter::IPdfWriter> m_writer;
    // A page that could not be written: the document is not delivered.
    DWORD m_failure = 0;
    int m_pages = 0;
    std::vector<std::filesystem::path> m_png_files;  // removed again when the job is aborted
};

}  // namespace platform::spooler
