#pragma once
// The PDF writer on cairo's PDF surface.
//
// Invariants: a cairo context exists exactly while a page is open; the surface exists from
// beginDocument to endDocument, and the pictures and the output from before it is made until
// after it is gone; m_depth counts the saves made on the page's context beyond its
// base state, so that restores never go past it.
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font_faces.h"
#include "pdf_output.h"
#include "pictures.h"
#include "platform/base/replacing_file.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ref_counted.h"
#include "settings.h"

namespace platform::pdfwriter {

struct CairoTraits {
    static cairo_t* empty() { return nullptr; }
    static void close(cairo_t* cr) { cairo_destroy(cr); }
};
struct SurfaceTraits {
    static cairo_surface_t* empty() { return nullptr; }
    static void close(cairo_surface_t* s) { cairo_surface_destroy(s); }
};

class PdfWriter final : public com::RefCounted<IPdfWriter> {
public:
    PdfWriter();
    ~PdfWriter() override;

    HRESULT QueryInterface(REFIID riid, void** out) override;

    HRESULT settings(IPdfWriterSettings** out) override;
    HRESULT setCreator(BSTR name) override;
    HRESULT start() override;
    HRESULT finish() override;
    HRESULT beginDocument() override;
    HRESULT endDocument() override;
    HRESULT beginPage() override;
    HRESULT endPage() override;
    HRESULT addLink(const PdfLinkRect* rect, const PdfLinkTarget* target, INT reserved) override;
    HRESULT endLink() override;
    HRESULT setTextColor(COLORREF colour) override;
    HRESULT setFont(const PdfFont* font, double points) override;
    HRESULT moveTo(INT x, INT y) override;
    HRESULT lineTo(INT x, INT y) override;
    HRESULT curveTo(INT x1, INT y1, INT x2, INT y2, INT x3, INT y3) override;
    HRESULT drawImage(INT reserved, const BITMAPINFO* info, const void* bits) override;
    HRESULT setFillColor(COLORREF colour) override;
    HRESULT setStrokeColor(COLORREF colour) override;
    HRESULT setDash(const WORD* dashes, INT count, INT phase) override;
    HRESULT setLineCap(INT cap) override;
    HRESULT setLineJoin(INT join) override;
    HRESULT setLineWidth(INT width) override;
    HRESULT newPath() override;
    HRESULT closePath() override;
    HRESULT stroke() override;
    HRESULT fill(INT even_odd) override;
    HRESULT setPageSize(const PdfPageSize* size) override;
    HRESULT savePageState() override { return save(); }
    HRESULT restorePageState() override { return restore(); }
    HRESULT concatMatrix(const PdfMatrix* matrix) override;
    HRESULT fillGradient(const PdfGradient* gradient) override;
    HRESULT saveState() override { return save(); }
    HRESULT restoreState() override { return restore(); }
    HRESULT beginText() override;
    HRESULT showGlyphs(const WORD* glyphs, const INT* positions, INT count) override;
    HRESULT endText() override;
    HRESULT setOutputTarget(BSTR path) override;
    HRESULT pageItem(INT first, INT second, INT third) override;
    HRESULT textBreak() override;
    HRESULT clip(INT even_odd) override;
    HRESULT fillImage(INT even_odd, const PdfMatrix* place, const BITMAPINFO* info,
                      const void* bits) override;

private:
    // A link or destination entry waiting to learn which it is.
    struct Entry {
        PdfLinkRect rect;
        std::string target;  // UTF-8
    };

    HRESULT save();
    HRESULT restore();
    // The page's context for a drawing call, marking the page as drawn on; null outside a page.
    cairo_t* drawing();
    // S_OK while the page's context draws; E_FAIL once it has failed (see pageFailed).
    HRESULT result();
    // A page's context that fails draws nothing more, so the document would lack the rest: it
    // is not written, and the log says why, once.
    void pageFailed(cairo_status_t status);
    void settleEntry();
    void placeDestination(const Entry& entry);
    void placeLink(const Entry& entry);
    // Says in the log that the document at the target was not written, and why.
    void unwritten(const char* why) const;
    void closeDocument();
    // The document's cairo surface, at the page size; false when cairo cannot make it.
    bool openSurface();
    // The surface's pages from here on at the page size.
    void sizeSurface();

    com::ComPtr<PdfSettings> m_settings;
    std::string m_creator;
    std::string m_target;
    PdfPageSize m_page_size = kDefaultPageSize;

    std::optional<ReplacingFile> m_file;
    std::optional<PictureStore> m_pictures;
    std::optional<PdfOutput> m_output;
    UniqueHandle<SurfaceTraits> m_surface;
    PdfPageSize m_surface_size{};  // the size the surface gives its pages
    UniqueHandle<CairoTraits> m_cr;
    bool m_drawn = false;
    int m_depth = 0;
    bool m_document_failed = false;
    const char* m_unwritten_reason = nullptr;  // why a failed document is not written
    bool m_output_written = false;

    COLORREF m_fill = 0;
    COLORREF m_stroke = 0;
    COLORREF m_text = 0;
    cairo_font_face_t* m_font = nullptr;
    double m_font_points = 0;
    INT m_font_escapement = 0;
    bool m_in_text = false;
    std::vector<std::pair<COLORREF, COLORREF>> m_saved_colours;  // fill and stroke per save
    std::optional<Entry> m_entry;
    FontFaces m_faces;
};

}  // namespace platform::pdfwriter
