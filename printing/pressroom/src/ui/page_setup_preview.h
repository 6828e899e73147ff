#pragma once
// The Page Setup preview: the sheet with its binding, margins and grid of logical pages, one page
// or a pair of facing pages, drawn on the mini preview framework from a snapshot of the shared
// controls data.
#include <mutex>

#include "ui/mini_preview.h"
#include "ui/page_setup_controls_data.h"

namespace pressroom {

// What one drawing pass needs of the dialog: copied whole under the snapshot lock.
struct PageSetupSnapshot {
    PageDefinitionRecord page;
    INT facingPages;
    INT arrangement;
    INT previewShown;
};
static_assert(sizeof(PageSetupSnapshot) == 400);

class CPageSetupDlgPaintData : public CPaintData {
public:
    explicit CPageSetupDlgPaintData(const PageSetupSnapshot& snapshot) : snapshot(snapshot) {}
    PageSetupSnapshot snapshot;
};

class CPageSetupDlgPreviewPainter : public CMiniPreviewPainter {
public:
    void PaintPreview(CDC* dc, const SIZE* size, CPaintData* data) override;
    // Fits the page into `rect` (at `scale` when above 1e-8) and, when `draw`, draws it; returns
    // the scale.
    double PaintSinglePage(CDC* dc, const RECT& rect, const PageDefinitionRecord& page, BOOL draw,
                           double scale);

private:
    // One page, side by side or one above the other, as the facing-pages flag, the binding and
    // the arrangement choose.
    void paintPages(CDC* dc, const RECT& r, const PageSetupSnapshot& s, bool across, bool down);
    void paintSideBySide(CDC* dc, const RECT& r, const PageDefinitionRecord& page);
    void paintAboveEachOther(CDC* dc, const RECT& r, const PageDefinitionRecord& page);
};

class CPageSetupDlgPreviewFrame : public CMiniPreviewFrame {};

class CPageSetupDlgPreviewDataSrc : public CMiniPreviewDataSrc {
public:
    explicit CPageSetupDlgPreviewDataSrc(CPageSetupDlgControlsData* data);
    ~CPageSetupDlgPreviewDataSrc() override;

protected:
    void UpdateSnapshot() override;
    CPaintData* CreatePaintData() override;

private:
    std::mutex m_snapshot_lock;
    CPageSetupDlgControlsData* m_data;
    PageSetupSnapshot m_snapshot{};
};

}  // namespace pressroom
