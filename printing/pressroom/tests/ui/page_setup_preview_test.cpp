// The Page Setup preview's choice of picture: one page, or a pair split down the middle, as the
// facing-pages flag, the binding and the arrangement say.
#include "ui/page_setup_preview.h"

#include <gtest/gtest.h>

#include "platform/window/window.h"
#include "printers/records.h"

namespace {

using namespace pressroom;

// Fields of the snapshot not set here stay zero. The form is A4 in 1/1200 inch: 9921 / 1200 is
// 8.27 inches. binding[0] is the left edge and binding[1] the top one, which is what steers the
// direction of the split for facing pages.
PageSetupSnapshot snapshot(INT facing, INT arrangement, INT left_binding, INT top_binding) {
    tagFORM form{};
    SetRecordName(form, "A4");
    form.width = 9921;
    form.height = 14031;
    form.kind = 1;
    form.orientation = 1;
    PageSetupSnapshot s{};
    s.page = MakePageDefinition(&form);
    s.page.binding[0] = left_binding;
    s.page.binding[1] = top_binding;
    s.facingPages = facing;
    s.arrangement = arrangement;
    s.previewShown = 1;
    return s;
}

constexpr COLORREF kGrey = RGB(223, 223, 223);

class PageSetupPreview : public testing::Test {
protected:
    PageSetupPreview() {
        // EXPECT_TRUE, because the ASSERT macros return from the function they stand in and so
        // cannot be used in a constructor.
        EXPECT_TRUE(
            m_window.CreateEx(0, nullptr, "Preview", WS_POPUP, RECT{0, 0, 300, 300}, nullptr, 0));
    }
    ~PageSetupPreview() override {
        // This body runs before the members are destroyed, so the image is given up while m_window
        // still exists.
        if (m_image) m_image->Release();
    }
    // Paints the snapshot into a 200 x 200 image.
    CMemoryDC& paint(const PageSetupSnapshot& s) {
        // Gives up the image of the previous pass, so a reference returned by an earlier paint()
        // must not be used after this.
        if (m_image) m_image->Release();
        m_image = new CMemoryDC(&m_window, SIZE{200, 200});
        CPageSetupDlgPaintData data(s);
        const SIZE size{200, 200};
        m_painter.PaintPreview(m_image, &size, &data);
        return *m_image;
    }
    static COLORREF at(CMemoryDC& image, int x, int y) {
        return GetPixel(image.GetSafeHdc(), x, y);
    }

    CWnd m_window;
    CPageSetupDlgPreviewPainter m_painter;
    CMemoryDC* m_image = nullptr;
};

TEST_F(PageSetupPreview, PicturesFollowFacingPagesBindingAndArrangement) {
    struct Case {
        PageSetupSnapshot s;
        bool split_across;  // the grey gap down the middle between two pages
        bool split_down;    // the grey gap across the middle
        const char* what;
    } const cases[] = {
        {snapshot(0, kArrangementSingle, 600, 0), false, false,
         "facing pages clear, arrangement 45: one page even with a binding"},
        {snapshot(1, kArrangementSingle, 600, 0), true, false,
         "facing, left binding: side by side"},
        {snapshot(0, kArrangementSideBySide, 0, 0), true, false, "arrangement 46"},
        {snapshot(0, kArrangementAboveEachOther, 0, 0), false, true, "arrangement 47"},
        {snapshot(1, kArrangementSingle, 0, 600), false, true, "facing, top binding"},
    };
    for (const Case& c : cases) {
        CMemoryDC& image = paint(c.s);
        // (100, 100) lies in the gap of either split, so it is expected grey for both and not grey
        // for a single page.
        EXPECT_EQ(at(image, 100, 100) == kGrey, c.split_across || c.split_down) << c.what;
        // Columns 99 and 100 meet at the middle of the 200 pixels. Row 60 is well above the
        // middle, so in a picture split down the same points fall on the upper page and are not
        // grey.
        EXPECT_EQ(at(image, 99, 60) == kGrey && at(image, 100, 60) == kGrey, c.split_across)
            << c.what;
        // The same check with the axes exchanged.
        EXPECT_EQ(at(image, 60, 99) == kGrey && at(image, 60, 100) == kGrey, c.split_down)
            << c.what;
    }
}

TEST_F(PageSetupPreview, HiddenPreviewDrawsNoPage) {
    PageSetupSnapshot s = snapshot(0, kArrangementSingle, 0, 0);
    s.previewShown = 0;
    CMemoryDC& image = paint(s);
    EXPECT_EQ(at(image, 100, 190), kGrey);  // below the text, where a page would be
    EXPECT_EQ(at(image, 100, 100), kGrey);
}

}  // namespace
