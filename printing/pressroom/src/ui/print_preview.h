#pragma once
// The Print sheet's preview: how the document's page lands on the printer's sheet under the
// chosen layout (unchanged, fitted, several pages per sheet, scaled, enlarged over several
// sheets), and the presentations program's sheets of small slides. Drawn on the mini preview
// framework from a snapshot of the sheet's pages, or of the settings where a page is missing.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "ui/mini_preview.h"

namespace pressroom {

class CPrintUIInterface;
class CPrintSettings;

// Layout kinds of the preview (and of the settings' LayoutKind).
inline constexpr INT kLayoutUnchanged = 0;
inline constexpr INT kLayoutFitToSheet = 1;
inline constexpr INT kLayoutSeveralPerSheet = 2;
inline constexpr INT kLayoutScaled = 3;
inline constexpr INT kLayoutEnlarged = 4;
// The presentations program's print-what values that print sheets of small slides.
inline constexpr INT kPrintWhatSlidesFirst = 11;
inline constexpr INT kPrintWhatSlidesLast = 13;

// What one drawing pass needs of the sheet, copied whole between the dialog's thread and the
// worker. Lengths in 1/1200 inch.
struct PrintPreviewSnapshot {
    INT layoutKind;              // kLayout...
    PageDefinitionRecord sheet;  // the printer's paper with margins, binding and orientation
    INT pagesAcross;             // several pages per sheet
    INT pagesDown;
    INT order;              // 0 down the first column first, 1 along the first row first
    INT borders;            // frame the pages of a sheet
    INT pageNumbers;        // number the pages of a sheet
    INT horizontalPercent;  // scaled and enlarged
    INT verticalPercent;
    INT presentations;  // 1 for the presentations program
    INT printWhat;      // its print-what value
    INT slideCount;     // small slides per sheet
};
static_assert(sizeof(PrintPreviewSnapshot) == 432);
static_assert(offsetof(PrintPreviewSnapshot, sheet) == 4 &&
              offsetof(PrintPreviewSnapshot, pagesAcross) == 392 &&
              offsetof(PrintPreviewSnapshot, order) == 400 &&
              offsetof(PrintPreviewSnapshot, horizontalPercent) == 412 &&
              offsetof(PrintPreviewSnapshot, presentations) == 420 &&
              offsetof(PrintPreviewSnapshot, slideCount) == 428);

class CPrintDlgPaintData : public CPaintData {
public:
    CPrintDlgPaintData(const PrintPreviewSnapshot& snapshot,
                       std::vector<PageDefinitionRecord> pages)
        : snapshot(snapshot), pages(std::move(pages)) {}
    PrintPreviewSnapshot snapshot;
    std::vector<PageDefinitionRecord> pages;  // the first is the document's current page
};

class CPrintDlgContentData : public CPageContentData {
public:
    INT presentations = 0;
    INT printWhat = 0;
    INT slideCount = 0;
    PageDefinitionRecord documentPage{};
};

class CPrintDlgPreviewPainter : public CMiniPreviewPainter {
public:
    void PaintPreview(CDC* dc, const SIZE* size, CPaintData* data) override;
    // Small slides in place of the layout page's grid for the presentations program's slide
    // sheets; otherwise the framework's page content.
    void PaintPageContent(CPageContentData* content) override;

    // Sheets across or down that the preview draws at most for an enlarged page; beyond this a
    // sheet would be narrower than a pixel of the picture.
    static constexpr std::int64_t kMaxEnlargedSheets = 100;

private:
    void paintSingleSheet(CDC* dc, const SIZE& size, const PrintPreviewSnapshot& s,
                          const PageDefinitionRecord& sheet, const PageDefinitionRecord& layout,
                          const PageDefinitionRecord& frame, const PageDefinitionRecord& document,
                          int h, int v);
    void paintSeveralPerSheet(CDC* dc, const SIZE& size, const PrintPreviewSnapshot& s,
                              const PageDefinitionRecord& page);
    void paintEnlarged(CDC* dc, const SIZE& size, const PrintPreviewSnapshot& s,
                       const PageDefinitionRecord& page);
};

// The layout page of the Print sheet fills the layout part of the snapshot (layout kind to
// percentages) from its controls while it is registered.
class IPreviewLayoutSource {
public:
    virtual void FillPreviewLayout(PrintPreviewSnapshot* record) = 0;

protected:
    ~IPreviewLayoutSource() = default;
};

// The main page of the Print sheet fills the print-what value and the slide count, and gives the
// page to show: the slide page for the slide sheets, else the document's page.
class IPreviewPageSource {
public:
    virtual void GetPreviewPageSetup(PrintPreviewSnapshot* record, PageDefinitionRecord* page) = 0;

protected:
    ~IPreviewPageSource() = default;
};

class CPrintDlgPreviewDataSrc : public CMiniPreviewDataSrc {
public:
    // Asks `ui` for the document's current page and renders once.
    explicit CPrintDlgPreviewDataSrc(CPrintUIInterface* ui);
    ~CPrintDlgPreviewDataSrc() override;

    // The sheet's pages register themselves while their windows exist (null clears).
    void SetLayoutPage(IPreviewLayoutSource* page) { m_layout_page = page; }
    void SetMainPage(IPreviewPageSource* page) { m_main_page = page; }
    IPreviewLayoutSource* GetLayoutPage() const { return m_layout_page; }
    IPreviewPageSource* GetMainPage() const { return m_main_page; }
    // (Wake, the base's, draws again without a new snapshot: the worker draws only while a
    // frame is active.)
    PrintPreviewSnapshot GetSnapshot();

protected:
    void UpdateSnapshot() override;
    CPaintData* CreatePaintData() override;

private:
    CPrintUIInterface* m_ui;
    PrintPreviewSnapshot m_snapshot{};
    std::vector<PageDefinitionRecord> m_pages;
    IPreviewLayoutSource* m_layout_page = nullptr;
    IPreviewPageSource* m_main_page = nullptr;
    std::mutex m_snapshot_lock;
};

// The snapshot's values from the settings alone, for the pages that do not exist. Stored values
// out of range select the defaults.
void fillPreviewLayoutFromSettings(const CPrintSettings& settings, PrintPreviewSnapshot& out);
void fillPreviewPrintWhatFromSettings(const CPrintSettings& settings, PrintPreviewSnapshot& out);

}  // namespace pressroom
