// The GDI objects that mirror the fill and line attributes: selecting the attributes leaves the
// caller's objects in the HDC, and each object the device replaces is deleted.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "win_support.h"

namespace {

using namespace win_test;

bool isStock(HGDIOBJ object) {
    for (int index = WHITE_BRUSH; index <= DC_PEN; ++index)
        if (object == GetStockObject(index)) return true;
    return false;
}

// Every object the device block names now.
std::vector<HGDIOBJ> held(const drawkit::win::DKWINDEV* dev) {
    std::vector<HGDIOBJ> objects{dev->outline_pen};
    for (const auto* attr : {&dev->fill, &dev->line})
        objects.insert(objects.end(),
                       {attr->brush, attr->fore_brush, attr->back_brush, attr->tile});
    return objects;
}

// The caller's pen and brush are still the ones in the HDC.
void expectCallersObjects(HDC hdc, HGDIOBJ pen, HGDIOBJ brush) {
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_PEN), pen);
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_BRUSH), brush);
}

// A pen and a brush of the caller's own, selected in its DC for the length of a test.
class CallersObjects {
public:
    explicit CallersObjects(HDC hdc)
        : m_hdc(hdc),
          m_brush(CreateSolidBrush(RGB(1, 2, 3))),
          m_pen(CreatePen(PS_SOLID, 1, RGB(3, 2, 1))) {
        SelectObject(hdc, m_brush);
        SelectObject(hdc, m_pen);
    }
    CallersObjects(const CallersObjects&) = delete;
    CallersObjects& operator=(const CallersObjects&) = delete;
    ~CallersObjects() {
        SelectObject(m_hdc, GetStockObject(WHITE_BRUSH));
        SelectObject(m_hdc, GetStockObject(BLACK_PEN));
        DeleteObject(m_brush);
        DeleteObject(m_pen);
    }
    void expectSelected() const { expectCallersObjects(m_hdc, m_pen, m_brush); }

private:
    HDC m_hdc;
    HBRUSH m_brush;
    HPEN m_pen;
};

TEST(WinBrushes, ReplacedObjectsAreDeletedAndTheCallersObjectsStaySelected) {
    Dc dc(smallPrinter());
    const CallersObjects callers(dc.get());
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    std::vector<HGDIOBJ> seen;
    const auto flush = [&] {
        printer.AttrsFlush(0);
        const auto now = held(printer.dev());
        seen.insert(seen.end(), now.begin(), now.end());
    };

    // Solid fills.
    printer.ColorSetRgbt(100, 50, 20, 0, 1, 0, 0);
    flush();
    printer.ColorSetRgbt(20, 50, 100, 0, 1, 0, 0);
    flush();
    callers.expectSelected();
    // A figure selects its objects around its GDI call only.
    ASSERT_EQ(printer.RectSqr(0x2000, 1, 1, 5, 5), 0);
    callers.expectSelected();

    // A forced selection on a new DC rebuilds the brushes.
    Dc next(smallPrinter());
    const HGDIOBJ next_pen = GetCurrentObject(next.get(), OBJ_PEN);
    const HGDIOBJ next_brush = GetCurrentObject(next.get(), OBJ_BRUSH);
    printer.DCSet(next.get());
    const auto rebuilt = held(printer.dev());
    seen.insert(seen.end(), rebuilt.begin(), rebuilt.end());
    expectCallersObjects(next.get(), next_pen, next_brush);

    // Line colours replace the line brush and the outline pen.
    printer.ColorSetRgbt(10, 200, 30, 0, 1, 2, 0);
    flush();
    printer.ColorSetRgbt(30, 200, 10, 0, 1, 2, 0);
    flush();
    expectCallersObjects(next.get(), next_pen, next_brush);

    // A pattern on a printer is a masked tile: the brush goes, two colour brushes and a tile
    // bitmap come; a new colour and pattern replace them.
    const unsigned char rows[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0};
    printer.ColorSetRgbt(0, 0, 255, 0, 1, 0, 0);
    ASSERT_EQ(printer.PatternSet(rows, 8, 8, 0, 0, 0), 0);
    flush();
    EXPECT_EQ(printer.dev()->fill.brush, nullptr);
    printer.ColorSetRgbt(0, 255, 0, 0, 1, 0, 0);
    ASSERT_EQ(printer.PatternSet(rows, 8, 8, 0, 0, 0), 0);
    flush();
    // Back to a solid fill: the masked tile's objects go.
    ASSERT_EQ(printer.PatternSet(nullptr, 0, 0, 0, 0, 0), 0);
    printer.ColorSetRgbt(200, 100, 50, 0, 1, 0, 0);
    flush();
    expectCallersObjects(next.get(), next_pen, next_brush);

    const auto kept = held(printer.dev());
    for (const HGDIOBJ object : seen) {
        if (object == nullptr || isStock(object) || std::count(kept.begin(), kept.end(), object))
            continue;
        EXPECT_EQ(GetObjectType(object), 0u) << "an object the device replaced was left behind";
    }
}

// A gradient fill leaves the caller's pen and brush in the HDC: a band brush left selected would
// outlive the colour change that replaces it, since GDI refuses to delete a selected object.
// Method 255 (the job server's) sends a level linear gradient to the span gradient; method 0
// sends every gradient there.
TEST(WinBrushes, GradientFillsLoseNoBrushOverColourChanges) {
    struct Case {
        const char* name;
        unsigned char method;
        bool polygon;
    };
    const Case cases[] = {{"method 255, rectangle", 255, false},
                          {"method 255, polygon", 255, true},
                          {"method 0, rectangle", 0, false},
                          {"method 0, polygon", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dc dc(smallPrinter());
        const CallersObjects callers(dc.get());
        TestPrinter printer(0);
        printer.PageSetUnits(1);
        printer.ColorSetGradientMethod(c.method);
        ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
        printer.FlagsSet(1, DKF_DEVICECOORDS);
        const unsigned short colours[] = {255, 0, 0, 0, 0, 0, 255, 0};
        const unsigned short bands[] = {8};
        tagWTFMPOINT triangle[4] = {{10, 10}, {70, 10}, {10, 60}, {10, 10}};
        std::size_t after_first = 0;
        for (int round = 0; round < 10; ++round) {
            ASSERT_EQ(
                printer.ColorSetGradient(1, colours, 2, bands, 0, 0x8000, 0x8000, 0, nullptr, 0),
                0);
            if (c.polygon) {
                ASSERT_EQ(printer.Polyline(DKPRIM_FILL | DKPRIM_CLOSED, triangle, 4), 0);
            } else {
                ASSERT_EQ(printer.RectSqr(DKPRIM_FILL, 10, 10, 69, 59), 0);
            }
            callers.expectSelected();
            printer.ColorSetRgbt(static_cast<unsigned short>(20 + round), 90, 140, 0, 1, 0, 0);
            printer.AttrsFlush(0);
            if (round == 0) after_first = gdi::liveObjectCount();
        }
        EXPECT_EQ(gdi::liveObjectCount(), after_first) << "brushes lost over nine rounds";
        EXPECT_NE(pixelAt(dc.get(), 12, 30), RGB(255, 255, 255));
    }
}

}  // namespace
