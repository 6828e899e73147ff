// The writer's document, page and state calls, and its paths and line style.
#include "writer.h"

#include <cairo-pdf.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <tuple>

#include "file_surface.h"
#include "platform/base/text.h"

namespace platform::pdfwriter {

namespace {

// One unit is 1/1200 inch, or 0.06 points: a width of 10200 units gives 612 points.
constexpr double kPointsPerUnit = 72.0 / 1200.0;

void setColour(cairo_t* cr, COLORREF c) {
    // COLORREF holds red in its lowest byte, so 0x0000FF becomes (1, 0, 0).
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

std::string utf8Of(BSTR text) {
    return text ? utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
}

}  // namespace

PdfWriter::PdfWriter() : m_settings(com::ComPtr<PdfSettings>::adopt(new PdfSettings)) {}

// A document still open here is dropped, not completed; only endDocument() commits the file.
PdfWriter::~PdfWriter() { closeDocument(); }

HRESULT PdfWriter::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IPdfWriter) {
        *out = static_cast<IPdfWriter*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// The caller gets a reference of its own to the writer's one settings object, the same one start()
// clears.
HRESULT PdfWriter::settings(IPdfWriterSettings** out) {
    if (!out) return E_POINTER;
    *out = com::ComPtr(m_settings).detach();
    return S_OK;
}

HRESULT PdfWriter::setCreator(BSTR name) {
    m_creator = utf8Of(name);
    return S_OK;
}

// Drops an open document and forgets the target, so setOutputTarget() must be called again before
// beginDocument().
HRESULT PdfWriter::start() {
    closeDocument();
    m_creator.clear();
    m_target.clear();
    m_settings->clear();
    m_page_size = kDefaultPageSize;
    m_output_written = false;
    return S_OK;
}

HRESULT PdfWriter::finish() {
    closeDocument();
    // endDocument() set this and closeDocument() leaves it alone. It is cleared once read, so a
    // second finish() with no new document returns E_FAIL.
    const bool written = m_output_written;
    m_output_written = false;
    return written ? S_OK : E_FAIL;
}

HRESULT PdfWriter::setOutputTarget(BSTR path) {
    std::string target = utf8Of(path);
    if (target.empty() || target.front() != '/') {
        // A refused path also forgets the one before it, so that beginDocument() fails instead of
        // writing to the earlier file.
        m_target.clear();
        return E_INVALIDARG;
    }
    m_target = std::move(target);
    return S_OK;
}

HRESULT PdfWriter::beginDocument() {
    // m_output is what marks a document as open.
    if (m_output) return E_UNEXPECTED;
    if (m_target.empty()) return E_INVALIDARG;
    // An absolute file, never a folder; an existing one keeps its permissions.
    const std::filesystem::path target(m_target);
    // With an error code is_directory does not throw; a target that does not exist yet simply
    // counts as no folder.
    std::error_code ec;
    if (!target.is_absolute() || !target.has_filename() ||
        std::filesystem::is_directory(target, ec)) {
        unwritten("it is a folder");
        return E_INVALIDARG;
    }
    // A link of the user's own is followed to the file it names, which is replaced.
    auto file = ReplacingFile::create(target, 0644, true);
    if (!file) {
        std::fprintf(stderr, "pdfwriter: the document was not written: %s\n",
                     file.error().message.c_str());
        return HRESULT_FROM_WIN32(file.error().code);
    }
    // The output is built on the file and the pictures, so it is made after them and must go
    // before them, as in endDocument() and closeDocument().
    m_file.emplace(std::move(*file));
    m_pictures.emplace();
    m_output.emplace(*m_file, *m_pictures);
    m_document_failed = false;
    m_unwritten_reason = nullptr;
    m_output_written = false;
    return S_OK;
}

HRESULT PdfWriter::endDocument() {
    if (!m_output) return E_UNEXPECTED;
    // The page's result can be ignored here: a failure has already set m_document_failed through
    // result().
    if (m_cr) endPage();
    // A document of no pages is cairo's too.
    if (!m_surface && !openSurface()) m_document_failed = true;
    // Has to come before cairo_surface_finish, in which cairo writes out the rest of the document.
    m_output->finishing();
    if (m_surface) cairo_surface_finish(m_surface.get());
    // The order of the tests matters: m_output->finish() runs only for a document with no failure
    // so far, and the commit below only when that succeeds too.
    const bool ok = !m_document_failed && m_surface &&
                    cairo_surface_status(m_surface.get()) == CAIRO_STATUS_SUCCESS &&
                    m_output->finish();
    m_surface.reset();
    m_output_written = ok && m_file->commit();
    // The system's reason when it gave one (a full disk, a file too large): that of the write
    // that failed, or of the commit.
    int error = m_file->writeError();
    // errno tells something only when the commit was tried and failed. It is read before the
    // resets below, which could change it.
    if (error == 0 && ok && !m_output_written) error = errno;
    m_output.reset();
    m_pictures.reset();
    m_file.reset();
    // A page that could not be drawn comes first as the reason, then the system's error, then the
    // general text.
    if (!m_output_written)
        unwritten(m_unwritten_reason ? m_unwritten_reason
                  : error != 0       ? std::strerror(error)
                                     : "it could not be written whole");
    return m_output_written ? S_OK : E_FAIL;
}

// The caller learns only that the document failed; the log (the program's standard error) says
// which file and why, for the person who must mend it.
void PdfWriter::unwritten(const char* why) const {
    std::fprintf(stderr, "pdfwriter: the document %s was not written: %s\n", m_target.c_str(), why);
}

// The order is that of use: the context draws on the surface, and the surface may still write
// through m_output when its last reference goes, so the output, the pictures and the file must
// outlive it. A waiting entry is dropped without being placed. With m_font null, showGlyphs()
// refuses glyphs until setFont() is called again.
void PdfWriter::closeDocument() {
    m_entry.reset();
    m_cr.reset();
    m_surface.reset();
    m_output.reset();
    m_pictures.reset();
    m_file.reset();  // removes the unfinished file
    m_depth = 0;
    m_saved_colours.clear();
    m_in_text = false;
    m_font = nullptr;
}

// The surface is made at the first page's size. cairo keeps a size given later (to a page of
// another size) only to whole points inside the page, and cuts off what is drawn beyond them.
bool PdfWriter::openSurface() {
    // A failed write leaves the target as it was: the file refuses its commit.
    m_surface.reset(createPdfFileSurface(*m_output, m_page_size.width * kPointsPerUnit,
                                         m_page_size.height * kPointsPerUnit));
    m_surface_size = m_page_size;
    // cairo reports a failure through the surface's status; it does not return null.
    if (cairo_surface_status(m_surface.get()) != CAIRO_STATUS_SUCCESS) {
        m_surface.reset();
        return false;
    }
    // The creator is read only here, once a document: a name set after the first page has begun
    // comes too late for it.
    if (!m_creator.empty())
        cairo_pdf_surface_set_metadata(m_surface.get(), CAIRO_PDF_METADATA_CREATOR,
                                       m_creator.c_str());
    return true;
}

// Called only while the page is blank, by beginPage() and by setPageSize(), because cairo wants a
// page's size before anything is drawn on it.
void PdfWriter::sizeSurface() {
    if (m_page_size.width == m_surface_size.width && m_page_size.height == m_surface_size.height)
        return;
    cairo_pdf_surface_set_size(m_surface.get(), m_page_size.width * kPointsPerUnit,
                               m_page_size.height * kPointsPerUnit);
    m_surface_size = m_page_size;
}

HRESULT PdfWriter::beginPage() {
    if (!m_output || m_cr) return E_UNEXPECTED;
    if (!m_surface && !openSurface()) {
        m_document_failed = true;
        return E_OUTOFMEMORY;
    }
    sizeSurface();
    m_cr.reset(cairo_create(m_surface.get()));
    // cairo_create also returns a context when it fails, with the error in its status.
    if (const cairo_status_t status = cairo_status(m_cr.get()); status != CAIRO_STATUS_SUCCESS) {
        m_cr.reset();
        pageFailed(status);
        return E_OUTOFMEMORY;
    }
    // Puts the origin at the bottom left with y pointing up, while cairo's runs down from the top.
    // On a page 13200 units high, y = 13200 lands at 0 points, the top edge, and y = 0 at 792, the
    // bottom.
    cairo_scale(m_cr.get(), kPointsPerUnit, -kPointsPerUnit);
    cairo_translate(m_cr.get(), 0, -m_page_size.height);
    m_drawn = false;
    m_depth = 0;
    m_saved_colours.clear();
    m_in_text = false;
    return S_OK;
}

HRESULT PdfWriter::endPage() {
    if (!m_cr) return E_UNEXPECTED;
    // A waiting entry becomes a destination on this page, so it must be placed while the context
    // is still there.
    settleEntry();
    // Undoes saves the caller never restored. The colours saved with them are dropped, so m_fill
    // and m_stroke keep their latest values.
    for (; m_depth > 0; --m_depth) cairo_restore(m_cr.get());
    m_saved_colours.clear();
    m_in_text = false;
    cairo_show_page(m_cr.get());
    // Read before the context goes, since result() without one returns E_UNEXPECTED.
    const HRESULT hr = result();
    m_cr.reset();
    // Placeholders may go only now that cairo_show_page has put the page out.
    m_pictures->pageWritten();
    return hr;
}

HRESULT PdfWriter::setPageSize(const PdfPageSize* size) {
    if (!size) return E_POINTER;
    // The surface takes sizes up to PDF's limit of 14400 points (200 inches) a side.
    if (size->width <= 0 || size->height <= 0 || size->width > 240000 || size->height > 240000)
        return E_INVALIDARG;
    m_page_size = *size;
    // Once something is drawn the open page keeps its size and the new one waits for the next
    // page. On a blank page the matrix is rebuilt from identity, because its shift depends on the
    // height; earlier concatMatrix() calls on the page are lost with it.
    if (m_cr && !m_drawn) {
        sizeSurface();
        cairo_identity_matrix(m_cr.get());
        cairo_scale(m_cr.get(), kPointsPerUnit, -kPointsPerUnit);
        cairo_translate(m_cr.get(), 0, -size->height);
    }
    return S_OK;
}

// For calls that leave something on the page: it fixes the page's size against setPageSize().
// Returns null when no page is open, which callers must test.
cairo_t* PdfWriter::drawing() {
    if (m_cr) m_drawn = true;
    return m_cr.get();
}

// A cairo context keeps its first error, so after one failure the later calls on the page that end
// here return E_FAIL too.
HRESULT PdfWriter::result() {
    if (!m_cr) return E_UNEXPECTED;
    const cairo_status_t status = cairo_status(m_cr.get());
    if (status == CAIRO_STATUS_SUCCESS) return S_OK;
    pageFailed(status);
    return E_FAIL;
}

void PdfWriter::pageFailed(cairo_status_t status) {
    // Only the first failure is logged and gives the reason.
    if (m_document_failed) return;
    m_document_failed = true;
    // A write that failed is the disk's doing, which the end of the document names.
    if (status != CAIRO_STATUS_WRITE_ERROR) m_unwritten_reason = "a page could not be drawn";
    std::fprintf(stderr, "pdfwriter: a page of the document %s could not be drawn: %s\n",
                 m_target.c_str(), cairo_status_to_string(status));
}

HRESULT PdfWriter::save() {
    if (!m_cr) return E_UNEXPECTED;
    cairo_save(m_cr.get());
    // The colours live outside cairo's state, so they are saved beside it. On an open page m_depth
    // equals the number of pairs here; text colour and font are not saved.
    m_saved_colours.emplace_back(m_fill, m_stroke);
    ++m_depth;
    return result();
}

HRESULT PdfWriter::restore() {
    // A cairo_restore without its save would put the context into an error state and so fail the
    // whole document.
    if (!m_cr || m_depth == 0) return E_UNEXPECTED;
    cairo_restore(m_cr.get());
    std::tie(m_fill, m_stroke) = m_saved_colours.back();
    m_saved_colours.pop_back();
    --m_depth;
    return result();
}

HRESULT PdfWriter::concatMatrix(const PdfMatrix* matrix) {
    if (!matrix) return E_POINTER;
    if (!m_cr) return E_UNEXPECTED;
    cairo_matrix_t m;
    cairo_matrix_init(&m, matrix->a, matrix->b, matrix->c, matrix->d, matrix->tx, matrix->ty);
    // Inverted on a copy, since the call overwrites its argument. A matrix without an inverse,
    // such as one with a and b both 0, would put the context into an error state if applied. The
    // shift is tested on its own because the determinant does not include it.
    cairo_matrix_t inverse = m;
    if (!std::isfinite(matrix->tx) || !std::isfinite(matrix->ty) ||
        cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return E_INVALIDARG;
    cairo_transform(m_cr.get(), &m);
    return result();
}

HRESULT PdfWriter::moveTo(INT x, INT y) {
    if (!m_cr) return E_UNEXPECTED;
    cairo_move_to(m_cr.get(), x, y);
    return result();
}

HRESULT PdfWriter::lineTo(INT x, INT y) {
    if (!m_cr) return E_UNEXPECTED;
    cairo_line_to(m_cr.get(), x, y);
    return result();
}

HRESULT PdfWriter::curveTo(INT x1, INT y1, INT x2, INT y2, INT x3, INT y3) {
    if (!m_cr) return E_UNEXPECTED;
    cairo_curve_to(m_cr.get(), x1, y1, x2, y2, x3, y3);
    return result();
}

HRESULT PdfWriter::newPath() {
    // Stroke, fill and clip all keep the path, so without this call the next figure would be added
    // to the last one.
    if (!m_cr) return E_UNEXPECTED;
    cairo_new_path(m_cr.get());
    return result();
}

HRESULT PdfWriter::closePath() {
    if (!m_cr) return E_UNEXPECTED;
    cairo_close_path(m_cr.get());
    return result();
}

HRESULT PdfWriter::setFillColor(COLORREF colour) {
    // Drops the top byte, which is no part of the colour. The value reaches cairo only in fill(),
    // so it can be set with no page open.
    m_fill = colour & 0xFFFFFFu;
    return S_OK;
}

HRESULT PdfWriter::setStrokeColor(COLORREF colour) {
    m_stroke = colour & 0xFFFFFFu;
    return S_OK;
}

HRESULT PdfWriter::setTextColor(COLORREF colour) {
    m_text = colour & 0xFFFFFFu;
    return S_OK;
}

HRESULT PdfWriter::setDash(const WORD* dashes, INT count, INT phase) {
    if (!m_cr) return E_UNEXPECTED;
    if (count < 0 || (count > 0 && !dashes)) return E_INVALIDARG;
    // A count of 0 gives an empty list, which makes cairo draw solid lines again.
    std::vector<double> lengths(dashes, dashes + count);
    bool any = false;
    // cairo treats lengths that are all zero as an error that stays with the context, so {0, 0} is
    // refused before it gets there.
    for (double l : lengths) any = any || l > 0;
    if (count > 0 && !any) return E_INVALIDARG;  // a pattern of nothing but gaps
    cairo_set_dash(m_cr.get(), lengths.data(), count, phase);
    return result();
}

HRESULT PdfWriter::setLineCap(INT cap) {
    if (!m_cr) return E_UNEXPECTED;
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND,
                                                 CAIRO_LINE_CAP_SQUARE};
    // Guards the table below it: the limit must follow if kCaps changes.
    if (cap < 0 || cap > 2) return E_INVALIDARG;
    cairo_set_line_cap(m_cr.get(), kCaps[cap]);
    return S_OK;
}

HRESULT PdfWriter::setLineJoin(INT join) {
    if (!m_cr) return E_UNEXPECTED;
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND,
                                                   CAIRO_LINE_JOIN_BEVEL};
    if (join < 0 || join > 2) return E_INVALIDARG;
    cairo_set_line_join(m_cr.get(), kJoins[join]);
    return S_OK;
}

HRESULT PdfWriter::setLineWidth(INT width) {
    if (!m_cr) return E_UNEXPECTED;
    if (width < 0) return E_INVALIDARG;
    // In the units of the matrix in force when the line is stroked: 20 is 1.2 points under the
    // page's own matrix.
    cairo_set_line_width(m_cr.get(), width);
    return S_OK;
}

HRESULT PdfWriter::stroke() {
    cairo_t* cr = drawing();
    if (!cr) return E_UNEXPECTED;
    // Set at each stroke because cairo has one source for lines, areas and glyphs alike.
    setColour(cr, m_stroke);
    cairo_stroke_preserve(cr);
    return result();
}

HRESULT PdfWriter::fill(INT even_odd) {
    cairo_t* cr = drawing();
    if (!cr) return E_UNEXPECTED;
    cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    setColour(cr, m_fill);
    // Keeps the path, so that the same figure can be stroked or clipped to afterwards.
    cairo_fill_preserve(cr);
    return result();
}

HRESULT PdfWriter::clip(INT even_odd) {
    cairo_t* cr = drawing();
    if (!cr) return E_UNEXPECTED;
    cairo_set_fill_rule(cr, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // cairo can only narrow the clip this way; restore() brings back the wider one.
    cairo_clip_preserve(cr);
    return result();
}

// Accepted and ignored, apart from needing an open page.
HRESULT PdfWriter::pageItem(INT first, INT second, INT third) {
    (void)first;
    (void)second;
    (void)third;
    return m_cr ? S_OK : E_UNEXPECTED;
}

HRESULT PdfWriter::textBreak() { return S_OK; }

HRESULT PdfWriter::beginText() {
    if (!m_cr) return E_UNEXPECTED;
    // showGlyphs() refuses to draw unless this is set; endPage() clears it too.
    m_in_text = true;
    return S_OK;
}

HRESULT PdfWriter::endText() {
    m_in_text = false;
    return S_OK;
}

HRESULT createPdfWriter(IPdfWriter** out) {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) PdfWriter;
    return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace platform::pdfwriter
