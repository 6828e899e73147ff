// The Print sheet's preview data source: a snapshot of the sheet's pages (or of the settings,
// for the pages that do not exist) and the document's page, copied for each drawing pass.
#include <memory>

#include "settings/print_settings.h"
#include "ui/print_preview.h"
#include "ui/print_ui_interface.h"

namespace pressroom {

namespace {

// The presentations program's code: "KV9" in the low three bytes.
constexpr DWORD kAppCodeKV9 = 0x39564B;
constexpr INT kFirstRangeKind = 1;
constexpr INT kLastRangeKind = 13;

}  // namespace

// Copies the layout choices of the settings into the snapshot. A kind outside kLayoutUnchanged to
// kLayoutEnlarged becomes kLayoutUnchanged, and the order and the two options are reduced to 0 or
// 1 whatever non-zero value was stored.
void fillPreviewLayoutFromSettings(const CPrintSettings& settings, PrintPreviewSnapshot& out) {
    const INT kind = settings.GetLayoutKind();
    out.layoutKind = kind >= kLayoutUnchanged && kind <= kLayoutEnlarged ? kind : kLayoutUnchanged;
    out.sheet = settings.GetPageDefinition();
    out.horizontalPercent = settings.GetPosterScaleX();
    out.verticalPercent = settings.GetPosterScaleY();
    out.pagesAcross = settings.GetNupAcross();
    out.pagesDown = settings.GetNupDown();
    out.order = settings.GetNupOrder() == 1 ? 1 : 0;
    out.borders = settings.GetNupOption1() ? 1 : 0;
    out.pageNumbers = settings.GetNupOption2() ? 1 : 0;
}

void fillPreviewPrintWhatFromSettings(const CPrintSettings& settings, PrintPreviewSnapshot& out) {
    const INT kind = settings.GetRangeKind();
    // A range kind outside 1 to 13 falls back to 1, so both 0 and 14 are shown as kind 1.
    out.printWhat = kind >= kFirstRangeKind && kind <= kLastRangeKind ? kind : kFirstRangeKind;
    out.slideCount = settings.GetRangeValue3();
}

CPrintDlgPreviewDataSrc::CPrintDlgPreviewDataSrc(CPrintUIInterface* ui)
    : CMiniPreviewDataSrc(new CPrintDlgPreviewPainter), m_ui(ui) {
    if (m_ui != nullptr) {
        // Seeds the page list from the document before the first Refresh. The three layout values
        // are read only because the call returns them; they are dropped here.
        PageDefinitionRecord page{};
        INT values[3] = {};
        m_ui->GetPageDefinition(&page, &values[0], &values[1], &values[2]);
        m_pages.push_back(page);
    }
    Refresh();
}

CPrintDlgPreviewDataSrc::~CPrintDlgPreviewDataSrc() { Close(); }

void CPrintDlgPreviewDataSrc::UpdateSnapshot() {
    // The snapshot is built in a local without the lock, so the calls into the pages and the
    // settings do not run while m_snapshot_lock is held.
    PrintPreviewSnapshot snapshot{};
    snapshot.presentations = m_ui && m_ui->GetApplicationCode() == kAppCodeKV9 ? 1 : 0;
    const CPrintSettings* settings = m_ui ? m_ui->GetDocumentSettings() : nullptr;
    PageDefinitionRecord page{};
    bool page_given = false;
    // A live page wins over the settings, which may lack what the user has just changed. The two
    // halves are decided separately: one can come from a page and the other from the settings.
    if (m_main_page != nullptr) {
        m_main_page->GetPreviewPageSetup(&snapshot, &page);
        page_given = true;
    } else if (settings != nullptr) {
        fillPreviewPrintWhatFromSettings(*settings, snapshot);
    }
    if (m_layout_page != nullptr)
        m_layout_page->FillPreviewLayout(&snapshot);
    else if (settings != nullptr)
        fillPreviewLayoutFromSettings(*settings, snapshot);
    std::lock_guard guard(m_snapshot_lock);
    m_snapshot = snapshot;
    // Only the main page supplies a page definition. Without it the front entry stays as it was,
    // normally the one seeded by the constructor.
    if (page_given) {
        if (m_pages.empty())
            m_pages.push_back(page);
        else
            m_pages.front() = page;
    }
}

PrintPreviewSnapshot CPrintDlgPreviewDataSrc::GetSnapshot() {
    std::lock_guard guard(m_snapshot_lock);
    return m_snapshot;
}

CPaintData* CPrintDlgPreviewDataSrc::CreatePaintData() {
    // One lock covers both reads, so the settings and the page definition handed to a drawing pass
    // come from the same update. The new object gets its own page vector, and this source keeps no
    // pointer to it.
    std::lock_guard guard(m_snapshot_lock);
    std::vector<PageDefinitionRecord> pages;
    if (!m_pages.empty()) pages.push_back(m_pages.front());
    return new CPrintDlgPaintData(m_snapshot, std::move(pages));
}

}  // namespace pressroom
