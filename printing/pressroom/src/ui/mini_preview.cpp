// The mini preview's off-screen image, its frame in the dialog and the worker that draws it.
#include "ui/mini_preview.h"

#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/window/system_metrics.h"
#include "platform/window/window.h"

namespace pressroom {

namespace {

constexpr int kThreadPriorityLowest = -2;

void draw3dRect(CDC* dc, const RECT& r, COLORREF top_left, COLORREF bottom_right) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    dc->FillSolidRect(r.left, r.top, width - 1, 1, top_left);
    dc->FillSolidRect(r.left, r.top, 1, height - 1, top_left);
    dc->FillSolidRect(r.right - 1, r.top, 1, height, bottom_right);
    dc->FillSolidRect(r.left, r.bottom - 1, width, 1, bottom_right);
}

}  // namespace

CMemoryDC::CMemoryDC(CWnd* window, SIZE size) : m_size(size) {
    const HDC screen = ::GetDC(window ? window->GetSafeHwnd() : nullptr);
    if (screen == nullptr) return;
    m_bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    const HDC memory = ::CreateCompatibleDC(screen);
    ::ReleaseDC(window ? window->GetSafeHwnd() : nullptr, screen);
    if (memory == nullptr) return;
    Attach(memory);
    m_owned = true;
    if (m_bitmap) m_old_bitmap = SelectObject(m_bitmap);
}

CMemoryDC::~CMemoryDC() {
    if (GetSafeHdc() && m_old_bitmap) SelectObject(m_old_bitmap);
    if (m_bitmap) DeleteObject(m_bitmap);
}

void CMemoryDC::Release() {
    if (--m_references < 1) delete this;
}

// ---------------------------------------------------------------------------------------------

void CMiniPreviewFrame::Init(CWnd* window, const RECT& outer, const RECT& inner) {
    m_window = window;
    m_hwnd = window ? window->GetSafeHwnd() : nullptr;
    m_outer = outer;
    m_inner = inner;
}

platform::com::ComPtr<CMemoryDC> CMiniPreviewFrame::RequestImage() {
    if (m_hwnd == nullptr || !IsWindow(m_hwnd)) return {};
    // The window's answer hands over the new image's first reference.
    auto image = platform::com::ComPtr<CMemoryDC>::adopt(
        reinterpret_cast<CMemoryDC*>(SendMessageA(m_hwnd, WM_MINI_PREVIEW, 0, 0)));
    if (image && !image->IsReady()) return {};
    return image;
}

LRESULT CMiniPreviewFrame::OnNotify(WPARAM wparam, LPARAM) {
    if (wparam == 0)
        return reinterpret_cast<LRESULT>(new CMemoryDC(
            m_window, SIZE{m_inner.right - m_inner.left, m_inner.bottom - m_inner.top}));
    if (wparam == 1) Invalidate();
    return 0;
}

void CMiniPreviewFrame::Invalidate() {
    if (m_hwnd != nullptr && IsWindow(m_hwnd))
        RedrawWindow(m_hwnd, &m_inner, nullptr, RDW_INVALIDATE);
}

void CMiniPreviewFrame::Paint(CDC* dc) {
    RECT r = m_outer;
    draw3dRect(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DLIGHT));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    draw3dRect(dc, r, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DFACE));
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    const HRGN around = CreateRectRgnIndirect(&r);
    const HRGN inner = CreateRectRgnIndirect(&m_inner);
    CombineRgn(around, around, inner, RGN_DIFF);
    const HBRUSH grey = CreateSolidBrush(RGB(223, 223, 223));
    FillRgn(dc->GetSafeHdc(), around, grey);
    DeleteObject(grey);
    DeleteObject(inner);
    DeleteObject(around);
    if (m_source == nullptr) return;
    if (const auto image = platform::com::ComPtr<CMemoryDC>::adopt(m_source->AcquireImage())) {
        dc->BitBlt(m_inner.left, m_inner.top, m_inner.right - m_inner.left,
                   m_inner.bottom - m_inner.top, image.get(), 0, 0, SRCCOPY);
    }
}

// ---------------------------------------------------------------------------------------------

CMiniPreviewDataSrc::CMiniPreviewDataSrc(CMiniPreviewPainter* painter)
    : CBackgroundExecutionManager(kThreadPriorityLowest), m_painter(painter) {
    Start();
}

CMiniPreviewDataSrc::~CMiniPreviewDataSrc() {
    Close();
    delete m_painter;
}

void CMiniPreviewDataSrc::Close() {
    m_closing = true;
    {
        std::lock_guard guard(m_request_lock);
        m_frame = nullptr;
    }
    waitForPassEnd();
    Shutdown();
    std::lock_guard guard(m_image_lock);
    m_image.reset();
}

void CMiniPreviewDataSrc::waitForPassEnd() {
    // A pass may be waiting for this thread to make its image: answer it until the pass ends.
    while (m_in_pass) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_SENDMESSAGE);
}

void CMiniPreviewDataSrc::SetActiveFrame(CMiniPreviewFrame* frame) {
    CMiniPreviewFrame* previous = nullptr;
    {
        std::lock_guard guard(m_request_lock);
        previous = m_frame;
        m_frame = frame;
    }
    // The dialog frees a frame as soon as it is no longer active; a pass that took it before the
    // change still asks it for an image, so the change is done only once that pass has ended.
    if (previous != nullptr && previous != frame) waitForPassEnd();
}

void CMiniPreviewDataSrc::Refresh() {
    bool active = false;
    {
        std::lock_guard guard(m_request_lock);
        active = m_frame != nullptr;
    }
    if (!active || m_closing) return;
    UpdateSnapshot();
    Wake();
}

CMemoryDC* CMiniPreviewDataSrc::AcquireImage() {
    std::lock_guard guard(m_image_lock);
    return platform::com::ComPtr(m_image).detach();
}

void CMiniPreviewDataSrc::DoWork() {
    m_in_pass = true;
    struct PassEnd {
        std::atomic<bool>& flag;
        ~PassEnd() { flag = false; }
    } pass_end{m_in_pass};
    if (m_closing) return;
    // The image is asked for before the request lock: the dialog's thread makes it, and that
    // thread takes the lock to change the frame.
    CMiniPreviewFrame* frame = nullptr;
    {
        std::lock_guard guard(m_request_lock);
        frame = m_frame;
    }
    if (frame == nullptr) return;
    platform::com::ComPtr<CMemoryDC> image = frame->RequestImage();
    std::lock_guard guard(m_request_lock);
    // The frame changed while the image was made: this pass draws nothing.
    if (m_frame != frame || m_closing) return;
    if (image) {
        std::unique_ptr<CPaintData> data(CreatePaintData());
        const RECT& inner = frame->GetInnerRect();
        const SIZE size{inner.right - inner.left, inner.bottom - inner.top};
        if (m_painter) m_painter->PaintPreview(image.get(), &size, data.get());
        std::lock_guard image_guard(m_image_lock);
        m_image = std::move(image);
    }
    frame->Invalidate();
}

}  // namespace pressroom
