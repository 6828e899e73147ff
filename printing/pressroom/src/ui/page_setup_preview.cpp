// The Page Setup preview's data source and painter.
#include "ui/page_setup_preview.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/texts.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/gdi/user_drawing.h"

namespace pressroom {

namespace {

constexpr std::uint32_t kTextNoPreview = 30406;
constexpr COLORREF kBackground = RGB(223, 223, 223);

// The binding edge of a page definition: 1 left, 2 right, 3 top, 4 bottom, 0 none.
int bindingEdge(const PageDefinitionRecord& page) {
    // The array holds left, top, right, bottom, while the codes number right before top. The first
    // nonzero entry in the order tested wins, so a page with both a left and a top binding yields
    // 1.
    if (page.binding[0] != 0) return 1;
    if (page.binding[2] != 0) return 2;
    if (page.binding[1] != 0) return 3;
    if (page.binding[3] != 0) return 4;
    return 0;
}

}  // namespace

CPageSetupDlgPreviewDataSrc::CPageSetupDlgPreviewDataSrc(CPageSetupDlgControlsData* data)
    : CMiniPreviewDataSrc(new CPageSetupDlgPreviewPainter), m_data(data) {}

// Closing here, not in the base destructor, matters because this class's overrides, mutex and
// snapshot still exist at this point; once the base destructor runs, virtual calls no longer reach
// them.
CPageSetupDlgPreviewDataSrc::~CPageSetupDlgPreviewDataSrc() { Close(); }

void CPageSetupDlgPreviewDataSrc::UpdateSnapshot() {
    // Without controls data the last snapshot stays. The initial one is all zero, so its
    // previewShown makes the painter show the text instead of pages.
    if (m_data == nullptr) return;
    PageSetupSnapshot snapshot{};
    snapshot.page = m_data->BuildPageDefinition();
    snapshot.facingPages = m_data->IsFacingPages();
    snapshot.arrangement = m_data->GetArrangement();
    snapshot.previewShown = m_data->IsPreviewShown();
    // The dialog data is read before the lock is taken, so CreatePaintData waits only for the
    // copy, never for the page definition to be built.
    std::lock_guard guard(m_snapshot_lock);
    m_snapshot = snapshot;
}

CPaintData* CPageSetupDlgPreviewDataSrc::CreatePaintData() {
    std::lock_guard guard(m_snapshot_lock);
    // The paint object carries its own copy, made under the lock, so later updates cannot change a
    // drawing in progress. The caller receives a newly allocated object.
    return new CPageSetupDlgPaintData(m_snapshot);
}

double CPageSetupDlgPreviewPainter::PaintSinglePage(CDC* dc, const RECT& rect,
                                                    const PageDefinitionRecord& page, BOOL draw,
                                                    double scale) {
    const bool landscape = page.form.orientation == 2;
    // Landscape swaps the form's sides: a form of 8500 by 11000 is laid out as 11000 wide and 8500
    // high.
    const LONG width = landscape ? page.form.height : page.form.width;
    const LONG height = landscape ? page.form.width : page.form.height;
    if (width <= 0 || height <= 0) return 0.0;
    const int edge = bindingEdge(page);
    const PreviewPageLayout layout = FitPages(rect, width, height, edge, 1, 1, scale);
    // With draw off this is a measuring pass: it reports the scale that fits and leaves the device
    // context untouched.
    if (!draw) return layout.scale;
    // The sheet goes first because the binding and the content are painted on top of it.
    PaintSheet(dc, layout.page, 1, 1);
    if (edge != 0) PaintBinding(dc, layout.binding, edge);
    CPageContentData content;
    content.dc = dc;
    content.layoutPage = page;
    content.framePage = page;
    content.scale = layout.scale;
    PaintZoomedContent(&content, layout.page, layout.page, 100, 100, FALSE);
    return layout.scale;
}

void CPageSetupDlgPreviewPainter::paintSideBySide(CDC* dc, const RECT& r,
                                                  const PageDefinitionRecord& page) {
    // The halves stop one unit short of the middle on either side. For a rectangle from 0 to 200
    // the left page gets 0 to 99 and the right page 101 to 200.
    const LONG mid = r.left + (r.right - r.left) / 2;
    const RECT left{r.left, r.top, mid - 1, r.bottom};
    const RECT right{mid + 1, r.top, r.right, r.bottom};
    PageDefinitionRecord mirrored = page;
    // The left page is the mirror image of the right one. A left binding stays at the left of the
    // right page and moves to the right of the left page, so the two meet in the middle; a right
    // binding ends up on both outer edges.
    std::swap(mirrored.binding[0], mirrored.binding[2]);
    // Both pages are measured first with a scale of 0, meaning a free fit, and then drawn at the
    // smaller result. If they fit at 0.05 and 0.04, both are drawn at 0.04 and keep equal size.
    const double scale = std::min(PaintSinglePage(dc, left, mirrored, FALSE, 0.0),
                                  PaintSinglePage(dc, right, page, FALSE, 0.0));
    PaintSinglePage(dc, left, mirrored, TRUE, scale);
    PaintSinglePage(dc, right, page, TRUE, scale);
}

void CPageSetupDlgPreviewPainter::paintAboveEachOther(CDC* dc, const RECT& r,
                                                      const PageDefinitionRecord& page) {
    const LONG mid = r.top + (r.bottom - r.top) / 2;
    const RECT top{r.left, r.top, r.right, mid - 1};
    const RECT bottom{r.left, mid + 1, r.right, r.bottom};
    PageDefinitionRecord mirrored = page;
    // Here top and bottom change places, so a top binding lies along the line between the two
    // pages.
    std::swap(mirrored.binding[1], mirrored.binding[3]);
    const double scale = std::min(PaintSinglePage(dc, top, mirrored, FALSE, 0.0),
                                  PaintSinglePage(dc, bottom, page, FALSE, 0.0));
    PaintSinglePage(dc, top, mirrored, TRUE, scale);
    PaintSinglePage(dc, bottom, page, TRUE, scale);
}

void CPageSetupDlgPreviewPainter::paintPages(CDC* dc, const RECT& r, const PageSetupSnapshot& s,
                                             bool across, bool down) {
    bool from_arrangement = true;  // the single-page and side-by-side choices still apply
    // With facing pages, a left or right binding gives a side-by-side pair even when the
    // arrangement is single.
    if (s.facingPages && across) {
        paintSideBySide(dc, r, s.page);
        from_arrangement = false;
    } else if (s.facingPages && down) {
        if (s.arrangement == kArrangementSideBySide) paintSideBySide(dc, r, s.page);
        from_arrangement = false;
    }
    if (from_arrangement) {
        // Reached without facing pages, or with them when there is no binding. The early return
        // keeps a single page with a top or bottom binding from being drawn again as a pair below.
        if (s.arrangement == kArrangementSingle) {
            PaintSinglePage(dc, r, s.page, TRUE, 0.0);
            return;
        }
        if (across)
            paintSideBySide(dc, r, s.page);
        else if (s.arrangement == kArrangementSideBySide)
            paintSideBySide(dc, r, s.page);
    }
    // Facing pages with only a top or bottom binding are drawn here even for the single
    // arrangement.
    if (down || s.arrangement == kArrangementAboveEachOther) paintAboveEachOther(dc, r, s.page);
}

void CPageSetupDlgPreviewPainter::PaintPreview(CDC* dc, const SIZE* size, CPaintData* data) {
    // The cast gives null both for missing data and for paint data of another type; in either case
    // nothing is drawn.
    auto* paint = dynamic_cast<CPageSetupDlgPaintData*>(data);
    if (dc == nullptr || size == nullptr || paint == nullptr) return;
    RECT r{0, 0, size->cx, size->cy};
    dc->FillSolidRect(&r, kBackground);
    const HGDIOBJ old_font = dc->SelectStockObject(ANSI_VAR_FONT);
    const COLORREF old_background = dc->SetBkColor(RGB(255, 255, 255));
    const PageSetupSnapshot& s = paint->snapshot;
    const INT* b = s.page.binding;
    const bool across = b[0] != 0 || b[2] != 0;
    const bool down = b[1] != 0 || b[3] != 0;
    if (!s.previewShown) {
        const std::string text = loadText(kTextNoPreview);
        // The text background is white at this point, so transparent mode is needed to let the
        // grey fill show behind the words.
        const int old_mode = dc->SetBkMode(TRANSPARENT);
        dc->DrawText(text.c_str(), -1, &r, DT_CENTER | DT_WORDBREAK);
        dc->SetBkMode(old_mode);
    } else {
        paintPages(dc, r, s, across, down);
    }
    // The context goes back with the colour and font it came with. The stock font needs no
    // deletion.
    dc->SetBkColor(old_background);
    dc->SelectObject(old_font);
}

}  // namespace pressroom
