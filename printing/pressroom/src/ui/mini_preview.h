#pragma once
// The small live picture of the printed sheet in the Print and Page Setup dialogs. A worker draws
// each picture into an off-screen bitmap (CMemoryDC) that the dialog's thread made; the dialog
// only copies the finished bitmap when it paints (CMiniPreviewFrame). Concrete previews derive
// the data source (their snapshot of the dialog's values), the painter and the paint data.
//
// The worker asks the dialog's thread for a bitmap before it takes the request lock, so the
// dialog thread never waits on the worker while the worker waits on it; and a data source going
// away on the dialog's thread answers sent messages until its worker has left its pass.
#include <atomic>
#include <mutex>

#include "engine/background_execution_manager.h"
#include "platform/base/types.h"
#include "platform/com/com_ptr.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/cdc.h"
#include "platform/ui/wnd.h"
#include "printing/form_records.h"

namespace pressroom {

// The message a frame's window passes on to the frame's OnNotify: wParam 0 asks for a new image
// of the inner rectangle's size, 1 invalidates the inner rectangle.
inline constexpr UINT WM_MINI_PREVIEW = WM_USER + 10;

// An off-screen device context with its bitmap, counted: the holder that brings the count below
// 1 deletes it.
class CMemoryDC : public CDC {
public:
    // A bitmap compatible with the window's client DC, of `size`.
    CMemoryDC(CWnd* window, SIZE size);
    ~CMemoryDC() override;

    void AddRef() { ++m_references; }
    // Deletes the object when the count falls below 1.
    void Release();
    SIZE GetSize() const { return m_size; }
    BOOL IsReady() const { return m_bitmap != nullptr && GetSafeHdc() != nullptr; }

private:
    std::atomic<int> m_references{1};
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old_bitmap = nullptr;
    SIZE m_size{};
};

// A snapshot of a dialog's values for one drawing pass.
class CPaintData {
public:
    virtual ~CPaintData() = default;
};

class CPageContentData {
public:
    virtual ~CPageContentData() = default;
    CDC* dc = nullptr;
    PageDefinitionRecord layoutPage{};  // its margins, grid and binding offsets are drawn
    PageDefinitionRecord framePage{};   // its oriented size sets the drawing extents
    double scale = 0.0;                 // device units per 1/1200 inch at the fitted size
};

// The fitting of pages into an area, while painting.
struct PreviewPageLayout {
    LONG pageWidth = 0;  // the area being fitted, 1/1200 inch
    LONG pageHeight = 0;
    RECT binding{};  // the binding strip
    RECT page{};
    POINT origin{};
    double scale = 0.0;
};

class CMiniPreviewPainter {
public:
    virtual ~CMiniPreviewPainter() = default;
    virtual void PaintPreview(CDC* dc, const SIZE* size, CPaintData* data) = 0;
    // Lines of text: 2-pixel grey lines every 6 pixels.
    virtual void PaintTextLines(CDC* dc, const RECT* rect);
    // The layout page's grid over its printable area, text lines in every cell within the margins.
    virtual void PaintPageContent(CPageContentData* content);

    // Fits n x m pages of width x height into `area`, with a binding strip on `binding_edge`
    // (1 left, 2 right, 3 top, 4 bottom, 0 none) and a shadow on the other sides; `scale` 0
    // computes the scale.
    static PreviewPageLayout FitPages(const RECT& area, LONG width, LONG height, int binding_edge,
                                      int across, int down, double scale);
    // The sheet with its drop shadow and the dividers of a grid of c x r pages.
    static void PaintSheet(CDC* dc, const RECT& page, int columns, int rows);
    static void PaintBinding(CDC* dc, const RECT& strip, int edge);
    // The content zoomed by percentages, clipped to `clip`, from the top-left of `origin`.
    void PaintZoomedContent(CPageContentData* content, const RECT& clip, const RECT& origin,
                            int horizontal_percent, int vertical_percent, BOOL no_adjust);
};

class CMiniPreviewDataSrc;

class CMiniPreviewFrame {
public:
    virtual ~CMiniPreviewFrame() = default;
    void Init(CWnd* window, const RECT& outer, const RECT& inner);
    void SetDataSource(CMiniPreviewDataSrc* source) { m_source = source; }
    // On the worker: a new image made on the window's thread, or null when the window is gone.
    platform::com::ComPtr<CMemoryDC> RequestImage();
    // On the window's thread, for WM_MINI_PREVIEW.
    LRESULT OnNotify(WPARAM wparam, LPARAM lparam);
    void Invalidate();
    void Paint(CDC* dc);
    CWnd* GetWindow() const { return m_window; }
    const RECT& GetInnerRect() const { return m_inner; }

private:
    CMiniPreviewDataSrc* m_source = nullptr;
    CWnd* m_window = nullptr;
    // The window's handle, taken on its thread: the worker never reads the window object, which
    // the dialog's thread detaches when it destroys the window.
    HWND m_hwnd = nullptr;
    RECT m_inner{};
    RECT m_outer{};
};

class CMiniPreviewDataSrc : public CBackgroundExecutionManager {
public:
    // Takes the painter; the worker starts at once.
    explicit CMiniPreviewDataSrc(CMiniPreviewPainter* painter);
    // The derived class calls Close first in its destructor, before its snapshot goes.
    ~CMiniPreviewDataSrc() override;

    // Null when the page or dialog goes inactive. Returns once no pass uses the frame it
    // replaces, which the caller may then free.
    void SetActiveFrame(CMiniPreviewFrame* frame);
    void Refresh();
    // The current image with one more reference, or null.
    CMemoryDC* AcquireImage();
    // Stops the worker, answering the messages it sends meanwhile; then frees the image.
    void Close();

protected:
    void DoWork() override;
    virtual CPaintData* CreatePaintData() = 0;
    virtual void UpdateSnapshot() = 0;
    CMiniPreviewPainter* GetPainter() const { return m_painter; }

private:
    void waitForPassEnd();

    std::mutex m_request_lock;
    platform::com::ComPtr<CMemoryDC> m_image;
    CMiniPreviewPainter* m_painter = nullptr;
    CMiniPreviewFrame* m_frame = nullptr;
    std::mutex m_image_lock;
    std::atomic<bool> m_in_pass{false};
    std::atomic<bool> m_closing{false};
};

}  // namespace pressroom
