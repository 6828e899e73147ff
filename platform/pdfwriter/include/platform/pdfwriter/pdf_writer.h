#pragma once
// The PDF writer component that PDF output drives, and its settings object.
//
// Coordinates are in 1/1200 inch. Each page starts with y up from the page's bottom-left corner;
// matrices given to concatMatrix change that space as PDF's cm does. Two things are placed on
// the page directly, whatever the matrix: glyph runs and link or destination rectangles, whose
// points are counted from the page's top-left corner with y down.
//
// Every method answers an HRESULT; a call out of order (a drawing call outside a page, a
// restore without a save) answers E_UNEXPECTED and changes nothing. The document goes to the
// output target only when it ends well: until then it is written to a temporary file beside
// the target, so a failed document never truncates a file that was already there.
//
// One thread uses a writer at a time.
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "platform/gdi/types.h"
#include "platform/pdfwriter/export.h"

namespace platform::pdfwriter {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct PdfMatrix {
    float a;
    float b;
    float c;
    float d;
    double tx;
    double ty;
};

// Gradient kinds.
inline constexpr INT kGradientLinear = 0;
inline constexpr INT kGradientRadial = 1;
inline constexpr INT kGradientRectangular = 3;

// A gradient filling the current path, laid out over the path's extents as they lie on the page
// (whatever the matrix), with the centre given by `first` (x) and `second` (y) as fractions of
// those extents in 1/65536 from their left and top edges (0xFFFF meaning the right or bottom).
// Linear: the first colour along a line through the centre at `angle` degrees counter-clockwise
// (0 makes horizontal bands), the colours spreading from it to the extents on both sides.
// Radial: circles round the centre, the last colour at the farthest corner. Rectangular:
// rectangles round the centre, the last colour at the extents' sides.
struct PdfGradient {
    INT kind;
    SHORT angle;
    WORD unused;
    INT first;
    INT second;
    WORD count;
    const COLORREF* colours;  // `count` colours, 0x00BBGGRR
};

struct PdfPageSize {
    INT width;
    INT height;
};
// The size of the pages of a started document until setPageSize (letter).
inline constexpr PdfPageSize kDefaultPageSize{10200, 13200};

// A link's or destination's area, from the page's top-left corner, y down.
struct PdfLinkRect {
    INT left;
    INT top;
    INT right;
    INT bottom;
};
// The target: "_PAGE<n>#<name>" names a destination of this document, any other text is a URI
// (Windows-1252, zero-terminated). The five values are reserved and must be 0.
struct PdfLinkTarget {
    INT reserved[5];
    const char* text;
};

// The face of a glyph run: a font file FreeType reads, and the face's index in it; and the
// font's escapement, which turns its glyphs counterclockwise on the page.
struct PdfFont {
    const char* file;  // UTF-8 path
    INT index;
    INT escapement = 0;  // tenths of a degree
};

inline constexpr IID IID_IPdfWriter = {
    0xA2525219, 0x50C1, 0x11D3, {0x8E, 0xA3, 0x00, 0x90, 0x27, 0x1B, 0xEC, 0xDD}};
inline constexpr IID IID_IPdfWriterSettings = {
    0x3F0B6A52, 0x9D4E, 0x4C1A, {0xB8, 0x27, 0x6E, 0x51, 0x0C, 0x94, 0xA3, 0x7D}};

// The writer's options. The writer itself uses only the output target; the other values are
// kept for the document's life and never logged, since some of them may be passwords.
// Methods are named by the option number they set.
class IPdfWriterSettings : public IUnknown {
public:
    virtual HRESULT setText9(BSTR text) = 0;
    virtual HRESULT setString11(BSTR text) = 0;
    virtual HRESULT setString13(BSTR text) = 0;
    virtual HRESULT setString15(BSTR text) = 0;
    virtual HRESULT setValue17(INT value) = 0;
    virtual HRESULT setText19(BSTR text) = 0;
    virtual HRESULT setValue21(INT value) = 0;
    virtual HRESULT setValue23(INT value) = 0;
    virtual HRESULT setValue37(INT value) = 0;
    virtual HRESULT setValue39(INT value) = 0;
    virtual HRESULT setValue41(INT value) = 0;
    virtual HRESULT setValue43(INT value) = 0;
    virtual HRESULT setValue45(INT value) = 0;
    virtual HRESULT setValue47(INT value) = 0;
    virtual HRESULT setValue49(INT value) = 0;
    virtual HRESULT setValue51(INT value) = 0;
    virtual HRESULT setValue53(INT value) = 0;
    virtual HRESULT setValue75(INT value) = 0;
    virtual HRESULT setValue81(INT value) = 0;
    virtual HRESULT setValue83(INT value) = 0;
    virtual HRESULT setValue85(INT value) = 0;
    virtual HRESULT setValue87(INT value) = 0;
    virtual HRESULT setValue89(INT value) = 0;
    virtual HRESULT setValue91(INT value) = 0;
    // `count` strings (a null array with a count sets an empty list).
    virtual HRESULT setList93(INT count, const BSTR* strings) = 0;
    virtual HRESULT setListFlag95(INT value) = 0;
    // The output target, an absolute path; read back by getOutputTarget as a new BSTR that the
    // caller frees.
    virtual HRESULT setOutputTarget(BSTR path) = 0;
    virtual HRESULT getOutputTarget(BSTR* path) = 0;
    virtual HRESULT setValue114(INT value) = 0;
    virtual HRESULT setText116(BSTR text) = 0;
    virtual HRESULT setText118(BSTR text) = 0;
    virtual HRESULT setValue120(INT value) = 0;
    virtual HRESULT setValue122(INT value) = 0;
    virtual HRESULT setValue124(INT value) = 0;
    virtual HRESULT setValue126(INT value) = 0;

protected:
    ~IPdfWriterSettings() = default;
};

class IPdfWriter : public IUnknown {
public:
    // The settings object of the next output (a new reference).
    virtual HRESULT settings(IPdfWriterSettings** out) = 0;
    // The Creator entry of the document information.
    virtual HRESULT setCreator(BSTR name) = 0;
    // Starts an output: forgets the previous one's target, creator and settings.
    virtual HRESULT start() = 0;
    // Ends the output: S_OK when its document was written to the target.
    virtual HRESULT finish() = 0;
    virtual HRESULT beginDocument() = 0;
    virtual HRESULT endDocument() = 0;
    virtual HRESULT beginPage() = 0;
    virtual HRESULT endPage() = 0;
    // A link or destination entry; followed at once by endLink it is a link, otherwise a
    // destination named by the target's text. `reserved` must be 0.
    virtual HRESULT addLink(const PdfLinkRect* rect, const PdfLinkTarget* target, INT reserved) = 0;
    virtual HRESULT endLink() = 0;
    virtual HRESULT setTextColor(COLORREF colour) = 0;
    virtual HRESULT setFont(const PdfFont* font, double points) = 0;
    virtual HRESULT moveTo(INT x, INT y) = 0;
    virtual HRESULT lineTo(INT x, INT y) = 0;
    virtual HRESULT curveTo(INT x1, INT y1, INT x2, INT y2, INT x3, INT y3) = 0;
    // A device-independent bitmap (uncompressed, 1, 4, 8 or 24 bits) filling the square of one
    // point (1200/72 units) from the origin; its bottom row lies along y = 0. `reserved` is 0.
    virtual HRESULT drawImage(INT reserved, const BITMAPINFO* info, const void* bits) = 0;
    virtual HRESULT setFillColor(COLORREF colour) = 0;
    virtual HRESULT setStrokeColor(COLORREF colour) = 0;
    // Lengths in units; a count of 0 makes lines solid.
    virtual HRESULT setDash(const WORD* dashes, INT count, INT phase) = 0;
    virtual HRESULT setLineCap(INT cap) = 0;    // 0 butt, 1 round, 2 square
    virtual HRESULT setLineJoin(INT join) = 0;  // 0 miter, 1 round, 2 bevel
    virtual HRESULT setLineWidth(INT width) = 0;
    virtual HRESULT newPath() = 0;
    virtual HRESULT closePath() = 0;
    // Painting keeps the path, so that a fill can be followed by a stroke of the same path.
    virtual HRESULT stroke() = 0;
    virtual HRESULT fill(INT even_odd) = 0;
    // The size of the pages begun from now on, and of the open page while nothing is drawn on it.
    virtual HRESULT setPageSize(const PdfPageSize* size) = 0;
    virtual HRESULT savePageState() = 0;
    virtual HRESULT restorePageState() = 0;
    virtual HRESULT concatMatrix(const PdfMatrix* matrix) = 0;
    virtual HRESULT fillGradient(const PdfGradient* gradient) = 0;
    virtual HRESULT saveState() = 0;
    virtual HRESULT restoreState() = 0;
    virtual HRESULT beginText() = 0;
    // Glyph ids of the current font, each at its own (x, y) pair; between beginText and endText.
    virtual HRESULT showGlyphs(const WORD* glyphs, const INT* positions, INT count) = 0;
    virtual HRESULT endText() = 0;
    virtual HRESULT setOutputTarget(BSTR path) = 0;
    // Three values of the job's page items: accepted, with nothing in PDF to carry them.
    virtual HRESULT pageItem(INT first, INT second, INT third) = 0;
    virtual HRESULT textBreak() = 0;
    // Narrows the clip to the current path (1 for even-odd, 0 for non-zero winding), keeping the
    // path; restoreState widens it again.
    virtual HRESULT clip(INT even_odd) = 0;
    // Fills the current path (1 for even-odd, 0 for non-zero winding) with a device-independent
    // bitmap as drawImage reads it, repeated: `place` maps the one-point square onto one copy and
    // the copies continue it in both directions. Keeps the path.
    virtual HRESULT fillImage(INT even_odd, const PdfMatrix* place, const BITMAPINFO* info,
                              const void* bits) = 0;

protected:
    ~IPdfWriter() = default;
};

// A new writer with one reference.
[[nodiscard]] PLATFORM_PDFWRITER_EXPORT HRESULT createPdfWriter(IPdfWriter** out);

}  // namespace platform::pdfwriter
