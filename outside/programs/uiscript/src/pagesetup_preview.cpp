// The Page Setup preview dialog.
#include "pagesetup_preview.h"

#include <chrono>
#include <cstdint>

#include "platform/com/com_ptr.h"
#include "platform/ui/cdc.h"
#include "platform/ui/controls.h"
#include "platform/window/window.h"
#include "printers/records.h"

namespace uiscript {

namespace {

// Shows a modal dialog whose check boxes drive a mini preview of an A4 page. The dialog template
// is built in memory; OnInitDialog then loads the page into m_data, puts a preview source over
// that data and ties source and frame to each other. A click on a check box goes from OnCommand to
// applyChecks, which writes the choices into m_data and waits in refreshAndWait for a new image.
// WindowProc passes the preview's message to the frame and lets the frame paint the window.
constexpr RECT kPreviewOuter{250, 10, 450, 250};
constexpr RECT kPreviewInner{252, 12, 448, 248};
constexpr INT kBindingOffset = 600;  // half an inch

platform::DialogItemTemplate check(std::uint32_t id, const char* text, std::int32_t y) {
    platform::DialogItemTemplate i;
    i.id = id;
    i.class_name = "Button";
    i.text = text;
    i.style = BS_AUTOCHECKBOX | WS_TABSTOP | WS_CHILD | WS_VISIBLE;
    i.x = 8;
    i.y = y;
    i.width = 90;
    i.height = 12;
    return i;
}

platform::DialogItemTemplate button(std::uint32_t id, const char* text, DWORD style,
                                    std::int32_t y) {
    // A check box item supplies the id, text, class and x position. The style is replaced whole,
    // so BS_AUTOCHECKBOX does not stay behind in a push button.
    platform::DialogItemTemplate i = check(id, text, y);
    i.style = style | WS_TABSTOP | WS_CHILD | WS_VISIBLE;
    i.width = 50;
    i.height = 14;
    return i;
}

platform::DialogTemplate previewTemplate() {
    platform::DialogTemplate d;
    d.caption = "Page Setup Preview";
    d.style = WS_POPUP | WS_CAPTION | DS_CENTER;
    d.width = 230;
    d.height = 130;
    d.controls = {
        check(kPreviewLandscape, "&Landscape", 8),
        check(kPreviewBinding, "&Bind at the left", 24),
        check(kPreviewFacing, "&Facing pages", 40),
        button(IDOK, "OK", BS_DEFPUSHBUTTON, 90),
        button(IDCANCEL, "Cancel", BS_PUSHBUTTON, 108),
    };
    return d;
}

// A4 in 1/1200 inch, a quarter inch of its edges out of the printer's reach.
pressroom::PageDefinitionRecord a4Page() {
    pressroom::tagFORM form{};
    pressroom::SetRecordName(form, "A4");
    form.width = 9921;
    form.height = 14031;
    form.kind = 1;
    form.orientation = 1;
    form.paperId = 9;
    // Left, top, right and bottom, measured from the sheet's corner: 9921 - 300 = 9621 and 14031 -
    // 300 = 13731.
    form.printableArea[0] = 300;
    form.printableArea[1] = 300;
    form.printableArea[2] = 9621;
    form.printableArea[3] = 13731;
    pressroom::PageDefinitionRecord page = pressroom::MakePageDefinition(&form);
    page.columns = 2;
    page.rows = 1;
    return page;
}

}  // namespace

PageSetupPreviewDialog::PageSetupPreviewDialog() : m_template(previewTemplate()) {
    // The template is a member, so the address given here stays valid as long as the dialog
    // object.
    InitModalIndirect(&m_template);
}

// The source was given the addresses of m_data and m_frame, so it goes while both still exist.
PageSetupPreviewDialog::~PageSetupPreviewDialog() { m_source.reset(); }

BOOL PageSetupPreviewDialog::OnInitDialog() {
    CThemedDialog::OnInitDialog();
    m_data.InitFromPageDefinition(a4Page(), 0, FALSE, pressroom::kArrangementSingle);
    m_source = std::make_unique<pressroom::CPageSetupDlgPreviewDataSrc>(&m_data);
    m_frame.Init(this, kPreviewOuter, kPreviewInner);
    m_frame.SetDataSource(m_source.get());
    m_source->SetActiveFrame(&m_frame);
    // Needs m_source to be set, since it returns at once without one.
    refreshAndWait();
    return TRUE;
}

void PageSetupPreviewDialog::applyChecks() {
    m_data.SetOrientation(IsDlgButtonChecked(kPreviewLandscape) ? 2 : 1);
    const bool facing = IsDlgButtonChecked(kPreviewFacing) != 0;
    const bool bound = IsDlgButtonChecked(kPreviewBinding) != 0;
    m_data.SetArrangement(facing ? pressroom::kArrangementSideBySide
                                 : pressroom::kArrangementSingle);
    // Unbinding zeroes the offset and makes no call for the edge.
    if (bound) {
        m_data.SetBindingEdge(1);
        m_data.SetBindingOffset(kBindingOffset);
    } else {
        m_data.SetBindingOffset(0);
    }
    refreshAndWait();
}

void PageSetupPreviewDialog::refreshAndWait() {
    if (!m_source) return;
    using Image = platform::com::ComPtr<pressroom::CMemoryDC>;
    const auto before = Image::adopt(m_source->AcquireImage());  // held: a new one differs
    m_source->Refresh();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        const auto now = Image::adopt(m_source->AcquireImage());
        // A null image does not end the wait. If there was no image before, the first one does.
        if (now && now.get() != before.get()) break;
        // With no handles this waits 10 ms at most, less when a sent message arrives, and then the
        // image is looked at again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_SENDMESSAGE);
    }
    // Reached on a new image and on a timeout alike.
    InvalidateRect(&kPreviewInner, FALSE);
}

BOOL PageSetupPreviewDialog::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(static_cast<DWORD>(wparam));
    // An automatic check box has already changed its state when BN_CLICKED arrives, so applyChecks
    // reads the new one.
    if (HIWORD(static_cast<DWORD>(wparam)) == BN_CLICKED &&
        (id == kPreviewLandscape || id == kPreviewBinding || id == kPreviewFacing)) {
        applyChecks();
        return TRUE;
    }
    return CThemedDialog::OnCommand(wparam, lparam);
}

LRESULT PageSetupPreviewDialog::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == pressroom::WM_MINI_PREVIEW) return m_frame.OnNotify(wparam, lparam);
    if (message == WM_PAINT) {
        CPaintDC dc(this);
        m_frame.Paint(&dc);
        return 0;
    }
    // m_source is still null if the window goes before OnInitDialog has made it.
    if (message == WM_DESTROY && m_source) m_source->SetActiveFrame(nullptr);
    return CThemedDialog::WindowProc(message, wparam, lparam);
}

}  // namespace uiscript
