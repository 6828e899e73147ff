// The Print preview's data source: the snapshot comes from the sheet's pages while they are
// registered, else from the document's settings, whose stored values out of range select the
// defaults.
#include <gtest/gtest.h>

#include <memory>

#include "print_sheet_fixture.h"
#include "settings/print_settings.h"
#include "ui/print_main_dialog.h"
#include "ui/print_preview.h"

namespace {

using namespace pressroom;
using print_sheet_test::PrintSheetTest;

// Exposes the paint data the worker would take.
class Source : public CPrintDlgPreviewDataSrc {
public:
    using CPrintDlgPreviewDataSrc::CPrintDlgPreviewDataSrc;
    using CPrintDlgPreviewDataSrc::CreatePaintData;
};

// Plays the registered main page. Its answers differ from what the test stores in the settings, so
// the snapshot shows which side supplied them.
class FakeMainPage : public IPreviewPageSource {
public:
    void GetPreviewPageSetup(PrintPreviewSnapshot* record, PageDefinitionRecord* page) override {
        record->printWhat = 12;
        record->slideCount = 6;
        *page = MakePageDefinition(nullptr);
        // An unlikely width that serves as a mark: the test looks for it in the paint data to see
        // that this page arrived there.
        page->form.width = 1234;
    }
};

class FakeLayoutPage : public IPreviewLayoutSource {
public:
    // Writes the layout fields alone and leaves what the main page gave in the record untouched.
    void FillPreviewLayout(PrintPreviewSnapshot* record) override {
        record->layoutKind = kLayoutSeveralPerSheet;
        record->pagesAcross = 2;
        record->pagesDown = 3;
    }
};

class PrintPreviewSource : public PrintSheetTest {
protected:
    // A snapshot taken as the sheet's preview takes it, with a frame active on a plain window.
    PrintPreviewSnapshot snapshot(Source& source) {
        CPrintDlgPreviewFrame frame(&source);
        frame.Create(&m_window, RECT{0, 0, 120, 120});
        source.SetActiveFrame(&frame);
        source.Refresh();
        // The frame is local to this function, so the source must let go of it before the frame is
        // destroyed on return.
        source.SetActiveFrame(nullptr);
        return source.GetSnapshot();
    }
    void SetUp() override {
        PrintSheetTest::SetUp();
        ASSERT_TRUE(
            m_window.CreateEx(0, nullptr, "Sheet", WS_POPUP, RECT{0, 0, 200, 200}, nullptr, 0));
    }
    void TearDown() override {
        // The window goes before the base class takes down the engine and the resources, the
        // reverse of the order in SetUp().
        m_window.DestroyWindow();
        PrintSheetTest::TearDown();
    }
    CWnd m_window;
};

// Each value falls back by itself: in "kind negative" the kind -1 becomes unchanged, the range
// kind 0 becomes 1 and the order 5 becomes 0. A good value beside a bad one is kept, such as range
// kind 3 beside layout kind 9.
TEST_F(PrintPreviewSource, StoredValuesOutOfRangeSelectTheDefaults) {
    struct Case {
        const char* name;
        INT layout_kind, range_kind, order;
        INT want_kind, want_print_what, want_order;
    } const cases[] = {
        {"in range", kLayoutEnlarged, 12, 1, kLayoutEnlarged, 12, 1},
        {"kind too large", 9, 3, 0, kLayoutUnchanged, 3, 0},
        {"kind negative", -1, 0, 5, kLayoutUnchanged, 1, 0},
        {"range kind too large", kLayoutScaled, 14, -2, kLayoutScaled, 1, 0},
    };
    // settings() reads the current document's settings, so document() has to come first. The cases
    // share this one document, which is why each of them stores all three values again.
    document("SR9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings().SetLayoutKind(c.layout_kind);
        settings().SetRangeKind(c.range_kind);
        settings().SetNupOrder(c.order);
        Source source(&ui());
        const PrintPreviewSnapshot s = snapshot(source);
        EXPECT_EQ(s.layoutKind, c.want_kind);
        EXPECT_EQ(s.printWhat, c.want_print_what);
        EXPECT_EQ(s.order, c.want_order);
        EXPECT_EQ(s.presentations, 0);
    }
}

TEST_F(PrintPreviewSource, SettingsFillWhatNoPageGives) {
    document("KV9");
    settings().SetNupAcross(4);
    settings().SetNupDown(2);
    settings().SetNupOption1(1);
    settings().SetPosterScaleX(150);
    settings().SetRangeValue3(9);
    Source source(&ui());
    const PrintPreviewSnapshot s = snapshot(source);
    EXPECT_EQ(s.presentations, 1);
    EXPECT_EQ(s.pagesAcross, 4);
    EXPECT_EQ(s.pagesDown, 2);
    EXPECT_EQ(s.borders, 1);
    // Not stored above, so it shows that setting borders does not switch on page numbers too.
    EXPECT_EQ(s.pageNumbers, 0);
    EXPECT_EQ(s.horizontalPercent, 150);
    EXPECT_EQ(s.slideCount, 9);
    // Compared with the document's own page definition and not with a fixed number, since no sheet
    // size is set in this test.
    EXPECT_EQ(s.sheet.form.width, settings().GetPageDefinition().form.width);
}

TEST_F(PrintPreviewSource, RegisteredPagesFillTheirParts) {
    document("KV9");
    // Stored so that it competes with the layout page, whose several-per-sheet kind has to win
    // below.
    settings().SetLayoutKind(kLayoutEnlarged);
    Source source(&ui());
    FakeMainPage main;
    FakeLayoutPage layout;
    source.SetMainPage(&main);
    source.SetLayoutPage(&layout);
    const PrintPreviewSnapshot s = snapshot(source);
    EXPECT_EQ(s.printWhat, 12);
    EXPECT_EQ(s.slideCount, 6);
    EXPECT_EQ(s.layoutKind, kLayoutSeveralPerSheet);
    EXPECT_EQ(s.pagesDown, 3);
    // The caller owns the paint data, so the unique_ptr frees it even when an assertion below
    // leaves the test early.
    std::unique_ptr<CPaintData> data(source.CreatePaintData());
    auto* paint = dynamic_cast<CPrintDlgPaintData*>(data.get());
    ASSERT_NE(paint, nullptr);
    // Must be fatal: front() on an empty vector is undefined.
    ASSERT_EQ(paint->pages.size(), 1u);
    EXPECT_EQ(paint->pages.front().form.width, 1234);  // the main page's page replaced the first
}

}  // namespace
