// The mini preview: fitting pages into the picture, and the worker that draws it on an image the
// window's thread makes, also when the data source goes while a pass waits for that image.
#include "ui/mini_preview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/window/window.h"

namespace {

using pressroom::CMemoryDC;
using pressroom::CMiniPreviewDataSrc;
using pressroom::CMiniPreviewFrame;
using pressroom::CMiniPreviewPainter;
using pressroom::CPaintData;
using pressroom::PreviewPageLayout;

TEST(MiniPreviewFit, ShadowAndBindingStripFollowTheBindingEdge) {
    const RECT area{0, 0, 100, 100};
    struct Case {
        int edge;
        RECT page;
        RECT binding;
    } const cases[] = {
        // A square page: the shadow takes 2 pixels at the right and the bottom.
        {0, {0, 0, 97, 97}, {0, 0, 0, 0}},
        {1, {6, 3, 97, 94}, {0, 3, 6, 94}},
        {2, {0, 2, 93, 95}, {93, 2, 99, 95}},  // no shadow at the right
        {4, {2, 0, 95, 93}, {2, 93, 95, 99}},  // no shadow at the bottom
    };
    for (const Case& c : cases) {
        const PreviewPageLayout layout =
            CMiniPreviewPainter::FitPages(area, 1200, 1200, c.edge, 1, 1, 0.0);
        EXPECT_EQ(layout.page.left, c.page.left) << "edge " << c.edge;
        EXPECT_EQ(layout.page.top, c.page.top) << "edge " << c.edge;
        EXPECT_EQ(layout.page.right, c.page.right) << "edge " << c.edge;
        EXPECT_EQ(layout.page.bottom, c.page.bottom) << "edge " << c.edge;
        if (c.edge != 0) {
            EXPECT_EQ(layout.binding.left, c.binding.left) << "edge " << c.edge;
            EXPECT_EQ(layout.binding.bottom, c.binding.bottom) << "edge " << c.edge;
        }
    }
    // Two pages across: 2 pixels between them; a given scale is kept.
    const PreviewPageLayout two = CMiniPreviewPainter::FitPages(area, 1200, 1200, 0, 2, 1, 0.01);
    EXPECT_DOUBLE_EQ(two.scale, 0.01);
    EXPECT_EQ(two.page.right - two.page.left, 23 + 2);
}

class FillPainter : public CMiniPreviewPainter {
public:
    void PaintPreview(CDC* dc, const SIZE* size, CPaintData*) override {
        dc->FillSolidRect(0, 0, size->cx, size->cy, RGB(10, 200, 30));
    }
};

class TestSource : public CMiniPreviewDataSrc {
public:
    TestSource() : CMiniPreviewDataSrc(new FillPainter) {}
    ~TestSource() override { Close(); }

protected:
    CPaintData* CreatePaintData() override { return new CPaintData; }
    void UpdateSnapshot() override {}
};

class PreviewWindow : public CWnd {
public:
    CMiniPreviewFrame frame;
    int asked = 0;  // images asked for

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == pressroom::WM_MINI_PREVIEW) {
            if (wparam == 0) ++asked;
            return frame.OnNotify(wparam, lparam);
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

class MiniPreview : public testing::Test {
protected:
    MiniPreview() {
        EXPECT_TRUE(m_window.CreateEx(0, nullptr, "Preview", WS_POPUP | WS_VISIBLE,
                                      RECT{0, 0, 200, 200}, nullptr, 0));
        m_window.frame.Init(&m_window, RECT{10, 10, 110, 110}, RECT{12, 12, 108, 108});
    }
    // Pumps until the source has an image, at most a few seconds.
    static CMemoryDC* waitForImage(CMiniPreviewDataSrc& source) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (CMemoryDC* image = source.AcquireImage()) return image;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            MSG message{};
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        return nullptr;
    }
    PreviewWindow m_window;
};

TEST_F(MiniPreview, AWakeDrawsOnlyForAnActiveFrame) {
    TestSource source;
    m_window.frame.SetDataSource(&source);
    source.Refresh();  // no frame: nothing drawn
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    EXPECT_EQ(source.AcquireImage(), nullptr);
    source.SetActiveFrame(&m_window.frame);
    source.Refresh();
    CMemoryDC* image = waitForImage(source);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetSize().cx, 96);
    EXPECT_EQ(GetPixel(image->GetSafeHdc(), 5, 5), RGB(10, 200, 30));
    image->Release();
}

TEST_F(MiniPreview, GoingAwayWhileAPassWaitsForItsImageReturns) {
    for (int round = 0; round < 5; ++round) {
        auto source = std::make_unique<TestSource>();
        source->SetActiveFrame(&m_window.frame);
        source->Refresh();  // the pass sends for its image to this thread, which does not pump
        source.reset();     // answers the pass and stops the worker
    }
    SUCCEED();
}

// The dialog frees a frame as soon as it has made it inactive (closing the preview pane, leaving a
// page): a pass that took the frame before must be over when the frame is made inactive. Here
// the pass waits for this thread to make its image when the frame goes.
TEST_F(MiniPreview, AFrameMadeInactiveIsNoLongerInAPass) {
    TestSource source;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto frame = std::make_unique<CMiniPreviewFrame>();
        frame->Init(&m_window, RECT{10, 10, 110, 110}, RECT{12, 12, 108, 108});
        const int asked_before = m_window.asked;
        source.SetActiveFrame(frame.get());
        source.Refresh();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) == 0 &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
        source.SetActiveFrame(nullptr);
        EXPECT_EQ(m_window.asked, asked_before + 1) << "the pass was answered before the change";
        frame.reset();
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
}

}  // namespace
