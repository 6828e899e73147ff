// The Print sheet's preview painter: one sheet per layout kind, several pages on a sheet, a page
// enlarged over several sheets, and the presentations program's small slides.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/texts.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "ui/print_preview.h"

namespace pressroom {

namespace {

// Id of the text that PaintPreview centres on the background when the paint data holds no page.
constexpr std::uint32_t kTextNoDocumentPage = 1705;
constexpr COLORREF kBackground = RGB(223, 223, 223);
constexpr INT kSlideInset = 75;  // 1/16 inch around each small slide
// Upper bound on the slides drawn per sheet; with it the grid in PaintPageContent grows to 4 by 4
// at most.
constexpr INT kMaxSlides = 16;

struct OrientedSize {
    LONG width;
    LONG height;
};

// Orientation 2 swaps the form's sides and any other value leaves them: a form of 10200 by 13200
// becomes 13200 by 10200. Margins and binding are not turned here, so callers apply them to the
// already oriented size.
OrientedSize orientedSize(const PageDefinitionRecord& page) {
    if (page.form.orientation == 2) return {page.form.height, page.form.width};
    return {page.form.width, page.form.height};
}

// The edge whose binding offset is set, tested bottom, top, right, left: 4, 3, 2, 1; 0 none.
int bindingEdge(const PageDefinitionRecord& page) {
    // The array runs left, top, right, bottom and the result is the index plus one. When several
    // offsets are set, the first one tested decides the edge that is drawn, while pageArea still
    // takes off all four.
    if (page.binding[3] != 0) return 4;
    if (page.binding[1] != 0) return 3;
    if (page.binding[2] != 0) return 2;
    if (page.binding[0] != 0) return 1;
    return 0;
}

// PaintPreview asks this before the layouts other than several pages per sheet; a refused kind
// leaves just the background. Kind 13 is the one whose answer depends on the layout: it is refused
// when scaled.
bool formKindAccepted(INT form_kind, INT layout_kind) {
    switch (form_kind) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 12:
        case 255:
            return true;
        case 13:
            return layout_kind != kLayoutScaled;
        default:
            return false;
    }
}

// The printable area of a page in its own coordinates: oriented size less binding and margins.
struct Area {
    // 64-bit, so that products such as height times row index stay in range. Margins and binding
    // larger than the page make the width or height negative, so callers that divide the area into
    // cells have to expect that.
    std::int64_t left, top, right, bottom;
    std::int64_t width() const { return right - left; }
    std::int64_t height() const { return bottom - top; }
};

// For a form of 10200 by 13200 in orientation 1 with margins of 300 and a left binding of 600, the
// area runs from 900 to 9900 across and from 300 to 12900 down.
Area pageArea(const PageDefinitionRecord& page) {
    const OrientedSize size = orientedSize(page);
    return Area{std::int64_t{page.binding[0]} + page.margins[0],
                std::int64_t{page.binding[1]} + page.margins[1],
                std::int64_t{size.width} - page.binding[2] - page.margins[2],
                std::int64_t{size.height} - page.binding[3] - page.margins[3]};
}

// Converting a double outside the range of LONG is undefined, hence the clamp first. The bound of
// 1.0e9 also leaves room for SheetMap to add an origin to the result. The fraction is cut off, not
// rounded.
LONG clampToLong(double value) { return static_cast<LONG>(std::clamp(value, -1.0e9, 1.0e9)); }

// Sheet coordinates to the preview through a fitted layout.
struct SheetMap {
    // Held by reference, so the layout has to outlive the map; both users keep the two as locals
    // of one function.
    const PreviewPageLayout& layout;
    LONG x(double value) const { return clampToLong(value * layout.scale) + layout.origin.x; }
    LONG y(double value) const { return clampToLong(value * layout.scale) + layout.origin.y; }
    RECT rect(double l, double t, double r, double b) const { return RECT{x(l), y(t), x(r), y(b)}; }
};

// The rectangle is taken by value because DrawText wants a pointer to one it may change; the
// caller's copy stays as it was.
void drawNumber(CDC* dc, std::int64_t number, RECT rect, UINT format) {
    const std::string text = std::to_string(number);
    dc->DrawText(text.c_str(), -1, &rect, format);
}

RECT moved(RECT r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Rounds up for a positive denominator: 7 by 3 gives 3 and 6 by 3 gives 2. A zero denominator is
// not handled, so callers rule it out beforehand.
std::int64_t ceilDiv(std::int64_t numerator, std::int64_t denominator) {
    return numerator / denominator + (numerator % denominator > 0 ? 1 : 0);
}

// What the zoomed painting hands back to PaintPageContent: the pages drawn at `scale`, with the
// snapshot's presentation choices.
CPrintDlgContentData contentData(CDC* dc, const PrintPreviewSnapshot& s,
                                 const PageDefinitionRecord& layout,
                                 const PageDefinitionRecord& frame,
                                 const PageDefinitionRecord& document, double scale) {
    // The derived type matters: PaintPageContent finds the slide choices again through a
    // dynamic_cast, and without them falls back to the framework's content. The device context is
    // only borrowed for the current drawing pass.
    CPrintDlgContentData content;
    content.dc = dc;
    content.layoutPage = layout;
    content.framePage = frame;
    content.documentPage = document;
    content.scale = scale;
    content.presentations = s.presentations;
    content.printWhat = s.printWhat;
    content.slideCount = s.slideCount;
    return content;
}

}  // namespace

// Serves three layouts, which differ only in the pages passed in. `sheet` gives the paper's shape
// and binding edge, the other three pages go on to the content painting, and `h` and `v` are
// percentages.
void CPrintDlgPreviewPainter::paintSingleSheet(CDC* dc, const SIZE& size,
                                               const PrintPreviewSnapshot& s,
                                               const PageDefinitionRecord& sheet,
                                               const PageDefinitionRecord& layout,
                                               const PageDefinitionRecord& frame,
                                               const PageDefinitionRecord& document, int h, int v) {
    const OrientedSize sheet_size = orientedSize(sheet);
    const int edge = bindingEdge(sheet);
    const PreviewPageLayout fit = FitPages(RECT{0, 0, size.cx, size.cy}, sheet_size.width,
                                           sheet_size.height, edge, 1, 1, 0.0);
    PaintSheet(dc, fit.page, 1, 1);
    if (edge != 0) PaintBinding(dc, fit.binding, edge);
    CPrintDlgContentData content = contentData(dc, s, layout, frame, document, fit.scale);
    // The paper rectangle is both the clip and the origin here; paintEnlarged passes two different
    // ones.
    PaintZoomedContent(&content, fit.page, fit.page, h, v, TRUE);
}

// Draws the empty sheet first, then the optional grid lines, then one small copy of the page per
// cell. The same page is repeated in the cells; only the number differs.
void CPrintDlgPreviewPainter::paintSeveralPerSheet(CDC* dc, const SIZE& size,
                                                   const PrintPreviewSnapshot& s,
                                                   const PageDefinitionRecord& page) {
    const PageDefinitionRecord& sheet = s.sheet;
    const OrientedSize sheet_size = orientedSize(sheet);
    const int edge = bindingEdge(sheet);
    const PreviewPageLayout fit = FitPages(RECT{0, 0, size.cx, size.cy}, sheet_size.width,
                                           sheet_size.height, edge, 1, 1, 0.0);
    PaintSheet(dc, fit.page, 1, 1);
    if (edge != 0) PaintBinding(dc, fit.binding, edge);
    const std::int64_t c = s.pagesAcross;
    const std::int64_t r = s.pagesDown;
    // Both counts are divisors below. With a count of zero or less the sheet stays on the picture,
    // empty.
    if (c <= 0 || r <= 0) return;
    const Area a = pageArea(sheet);
    const SheetMap map{fit};
    if (s.borders) {
        // One line more than there are rows, to close the grid. Multiplying before dividing keeps
        // the rounding from adding up: a height of 1000 in 3 rows gives 0, 333, 666 and exactly
        // 1000.
        for (std::int64_t j = 0; j <= r; ++j) {
            const double y = static_cast<double>(a.top + a.height() * j / r);
            dc->MoveTo(map.x(static_cast<double>(a.left)), map.y(y));
            dc->LineTo(map.x(static_cast<double>(a.right)), map.y(y));
        }
        for (std::int64_t i = 0; i <= c; ++i) {
            const double x = static_cast<double>(a.left + a.width() * i / c);
            dc->MoveTo(map.x(x), map.y(static_cast<double>(a.top)));
            dc->LineTo(map.x(x), map.y(static_cast<double>(a.bottom)));
        }
    }
    const std::int64_t cell_width = a.width() / c;
    const std::int64_t cell_height = a.height() / r;
    // Cells of no size show nothing; stored counts beyond the sheet's size would otherwise run
    // through billions of empty cells.
    if (cell_width <= 0 || cell_height <= 0) return;
    const OrientedSize page_size = orientedSize(page);
    // Eight points in device pixels, for example 10 at 96 dots per inch, and never below 1.
    const int font_height = std::max(1, dc->GetDeviceCaps(LOGPIXELSY) * 8 / 72);
    const std::int64_t count = c * r;
    for (std::int64_t k = 0; k < count; ++k) {
        // With 2 across and 3 down, k = 3 lands in column 1, row 0 for order 0 (down the columns),
        // and in column 1, row 1 for any other order (along the rows).
        const std::int64_t column = s.order == 0 ? k / r : k % c;
        const std::int64_t row = s.order == 0 ? k % r : k / c;
        const std::int64_t left = a.left + column * cell_width;
        const std::int64_t top = a.top + row * cell_height;
        const std::int64_t right = left + cell_width;
        const std::int64_t bottom = top + cell_height;
        // A tenth of the cell is kept free on each side, so the page gets the middle 80 percent.
        const std::int64_t dx = cell_width * 10 / 100;
        const std::int64_t dy = cell_height * 10 / 100;
        Area inner{left + dx, top + dy, right - dx, bottom - dy};
        if (s.pageNumbers) {
            // The number takes the lowest tenth of the cell, and the page moves up by another
            // tenth to keep a gap. In a cell 3000 high the page area ends at 2400 and the band
            // runs from 2700 to 3000.
            inner.bottom -= dy;
            RECT band = map.rect(static_cast<double>(left), static_cast<double>(bottom - dy),
                                 static_cast<double>(right), static_cast<double>(bottom));
            LOGFONTA face{};
            // The smaller of the two heights, so that the digits do not outgrow the band on a
            // crowded sheet.
            face.lfHeight = std::min<LONG>(band.bottom - band.top, font_height);
            face.lfWeight = FW_NORMAL;
            face.lfCharSet = DEFAULT_CHARSET;
            std::snprintf(face.lfFaceName, sizeof face.lfFaceName, "%s", "Arial");
            const HFONT font = CreateFontIndirectA(&face);
            const HGDIOBJ old_font = dc->SelectObject(font);
            const int old_mode = dc->SetBkMode(TRANSPARENT);
            drawNumber(dc, k + 1, band, DT_CENTER | DT_SINGLELINE);
            dc->SetBkMode(old_mode);
            // The old font has to go back before DeleteObject, since GDI does not delete a font
            // that is still selected.
            dc->SelectObject(old_font);
            DeleteObject(font);
        }
        const RECT mapped =
            map.rect(static_cast<double>(inner.left), static_cast<double>(inner.top),
                     static_cast<double>(inner.right), static_cast<double>(inner.bottom));
        // The cell is already in preview coordinates, so this second fit yields the scale straight
        // from page units to the preview; the sheet's own scale must not be applied again.
        const PreviewPageLayout cell =
            FitPages(mapped, page_size.width, page_size.height, 0, 1, 1, 0.0);
        CPrintDlgContentData content = contentData(dc, s, page, page, page, cell.scale);
        PaintZoomedContent(&content, mapped, cell.page, 100, 100, TRUE);
        // Drawn after the content so that it lies on top, and independent of the pageNumbers
        // setting, which only adds the number in the band.
        drawNumber(dc, k + 1, mapped, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
    }
}

// Shows one large page cut into a grid of sheets: the content is painted once per sheet, with the
// clip rectangle choosing the part that is seen.
void CPrintDlgPreviewPainter::paintEnlarged(CDC* dc, const SIZE& size,
                                            const PrintPreviewSnapshot& s,
                                            const PageDefinitionRecord& page) {
    const OrientedSize sheet = orientedSize(s.sheet);
    const OrientedSize poster = orientedSize(page);
    // The sheet's sides are divisors in the two counts below.
    if (sheet.width <= 0 || sheet.height <= 0) return;
    const std::int64_t sw = sheet.width;
    const std::int64_t sh = sheet.height;
    // A page 10200 wide at 200 percent on sheets 10200 wide needs 2040000 / 1020000 = 2 sheets; at
    // 210 percent a remainder is left and it takes 3. The lower bound of 1 covers a percentage of
    // zero, and the upper one limits the loops and keeps the casts to int in range.
    const std::int64_t across = std::clamp<std::int64_t>(
        ceilDiv(std::int64_t{poster.width} * s.horizontalPercent, sw * 100), 1, kMaxEnlargedSheets);
    const std::int64_t down = std::clamp<std::int64_t>(
        ceilDiv(std::int64_t{poster.height} * s.verticalPercent, sh * 100), 1, kMaxEnlargedSheets);
    const int edge = bindingEdge(s.sheet);
    const PreviewPageLayout fit =
        FitPages(RECT{0, 0, size.cx, size.cy}, sheet.width, sheet.height, edge,
                 static_cast<int>(across), static_cast<int>(down), 0.0);
    PaintSheet(dc, fit.page, static_cast<int>(across), static_cast<int>(down));
    if (edge != 0) PaintBinding(dc, fit.binding, edge);
    const SheetMap map{fit};
    for (std::int64_t i = 0; i < across; ++i) {
        for (std::int64_t j = 0; j < down; ++j) {
            // Sheets are pulled apart by two preview pixels per column and row, so the third
            // column is shifted by 4.
            const LONG shift_x = static_cast<LONG>(2 * i);
            const LONG shift_y = static_cast<LONG>(2 * j);
            // The sheet's own part of the grid, ending one unit before the next sheet begins.
            const RECT clip =
                moved(map.rect(static_cast<double>(i * sw), static_cast<double>(j * sh),
                               static_cast<double>(i * sw + sw - 1),
                               static_cast<double>(j * sh + sh - 1)),
                      shift_x, shift_y);
            // The origin gets the same shift as the clip and is otherwise the same for every
            // sheet. Moving only one of them would make the picture jump at the sheet edges.
            const RECT origin = moved(fit.page, shift_x, shift_y);
            CPrintDlgContentData content = contentData(dc, s, page, s.sheet, page, fit.scale);
            PaintZoomedContent(&content, clip, origin, s.horizontalPercent, s.verticalPercent,
                               FALSE);
        }
    }
}

// Draws from the snapshot and pages in the paint data alone. Data of another type is ignored, and
// that return comes before the device context is touched, so nothing needs restoring there.
void CPrintDlgPreviewPainter::PaintPreview(CDC* dc, const SIZE* size, CPaintData* data) {
    auto* paint = dynamic_cast<CPrintDlgPaintData*>(data);
    if (dc == nullptr || size == nullptr || paint == nullptr) return;
    RECT r{0, 0, size->cx, size->cy};
    dc->FillSolidRect(&r, kBackground);
    const HGDIOBJ old_font = dc->SelectStockObject(ANSI_VAR_FONT);
    const COLORREF old_background = dc->SetBkColor(RGB(255, 255, 255));
    const PrintPreviewSnapshot& s = paint->snapshot;
    if (paint->pages.empty()) {
        const std::string text = loadText(kTextNoDocumentPage);
        const int old_mode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        dc->SetBkMode(old_mode);
    } else {
        const PageDefinitionRecord& p = paint->pages.front();
        const PageDefinitionRecord& sheet = s.sheet;
        // Fitting draws the document on the printer's paper, so the paper's form kind is tested;
        // the other layouts test the document's page.
        const PageDefinitionRecord& tested = s.layoutKind == kLayoutFitToSheet ? sheet : p;
        if (s.layoutKind == kLayoutSeveralPerSheet) {
            paintSeveralPerSheet(dc, *size, s, p);
        } else if (formKindAccepted(tested.form.kind, s.layoutKind)) {
            switch (s.layoutKind) {
                case kLayoutUnchanged:
                    paintSingleSheet(dc, *size, s, p, p, p, p, 100, 100);
                    break;
                case kLayoutFitToSheet:
                    paintSingleSheet(dc, *size, s, sheet, sheet, sheet, p, 100, 100);
                    break;
                case kLayoutScaled:
                    // The paper and frame come from the printer's sheet and the layout from the
                    // document's page, with the two percentages applied independently.
                    paintSingleSheet(dc, *size, s, sheet, p, sheet, sheet, s.horizontalPercent,
                                     s.verticalPercent);
                    break;
                case kLayoutEnlarged:
                    paintEnlarged(dc, *size, s, p);
                    break;
                default:
                    break;
            }
        }
    }
    // Puts back the caller's colour and font on both the message path and the drawing path.
    dc->SetBkColor(old_background);
    dc->SelectObject(old_font);
}

// Anything but a slide sheet of the presentations program goes to the base, including content
// without a device context. Slides are placed in the frame page's units and scaled to the preview
// only at the end.
void CPrintDlgPreviewPainter::PaintPageContent(CPageContentData* base) {
    auto* content = dynamic_cast<CPrintDlgContentData*>(base);
    if (content == nullptr || content->dc == nullptr || content->presentations != 1 ||
        content->printWhat < kPrintWhatSlidesFirst || content->printWhat > kPrintWhatSlidesLast) {
        CMiniPreviewPainter::PaintPageContent(base);
        return;
    }
    const std::int64_t n = std::min<std::int64_t>(content->slideCount, kMaxSlides);
    if (n <= 0) return;
    const PageDefinitionRecord& document = content->documentPage;
    const OrientedSize document_size = orientedSize(document);
    // The document's text area in its own units, taken from the margins only; binding is not
    // subtracted.
    const RECT text{document.margins[0], document.margins[1],
                    document_size.width - document.margins[2],
                    document_size.height - document.margins[3]};
    const Area a = pageArea(content->framePage);
    // Three slides are a case of their own: one row of three, or one column of three once swapped
    // for a tall page.
    std::int64_t across = 3;
    std::int64_t down = 1;
    if (n != 3) {
        // k is the smallest number whose square holds n: 4 gives 2, 5 gives 3, and 16 gives 4.
        // Taking the root of n - 1 keeps exact squares from getting one column too many. Six
        // slides give k = 3 and other = 2.
        const std::int64_t k = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n - 1))) + 1;
        const std::int64_t other = ceilDiv(n, k);
        across = content->printWhat == kPrintWhatSlidesFirst ? k : other;
        down = content->printWhat == kPrintWhatSlidesFirst ? other : k;
    }
    // The grid above is meant for a wide area. On a tall one, six slides of the first kind change
    // from 3 across and 2 down to 2 across and 3 down.
    if (a.height() > a.width()) std::swap(across, down);
    const double s = content->scale;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t column = i % across;
        const std::int64_t row = i / across;
        const std::int64_t left = a.left + column * a.width() / across;
        const std::int64_t top = a.top + row * a.height() / down;
        // The inset applies on all four sides, so neighbouring slides are about 150 units apart.
        const RECT cell{static_cast<LONG>(left + kSlideInset), static_cast<LONG>(top + kSlideInset),
                        static_cast<LONG>(left + a.width() / across - kSlideInset),
                        static_cast<LONG>(top + a.height() / down - kSlideInset)};
        const PreviewPageLayout fit =
            FitPages(cell, document_size.width, document_size.height, 0, 1, 1, 0.0);
        // Two scales in turn: fit.scale takes document units to the frame page, and `s` takes
        // those to the preview. With an origin of 1000, x = 600, a fit of 0.25 and s = 0.05, the
        // result is 1150 * 0.05, cut to 57.
        const auto map_x = [&](LONG x) { return clampToLong((fit.origin.x + x * fit.scale) * s); };
        const auto map_y = [&](LONG y) { return clampToLong((fit.origin.y + y * fit.scale) * s); };
        const RECT lines{map_x(text.left), map_y(text.top), map_x(text.right), map_y(text.bottom)};
        PaintTextLines(content->dc, &lines);
    }
}

}  // namespace pressroom
