// The GDI objects that mirror the fill and line attributes: the HDC keeps the null pen and the
// current record's brush selected, and each object the device replaces while it is not selected
// is deleted.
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

void expectSelected(HDC hdc, const drawkit::win::DKWINDEV* dev) {
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_PEN), GetStockObject(NULL_PEN));
    EXPECT_EQ(GetCurrentObject(hdc, OBJ_BRUSH), dev->current->brush);
}

TEST(WinBrushes, ReplacedObjectsAreDeletedAndTheCurrentBrushStaysSelected) {
    Dc dc(smallPrinter());
    TestPrinter printer(0);
    ASSERT_EQ(printer.Initialize(dc.get(), 0, 0), 1);
    std::vector<HGDIOBJ> seen, selected;
    const auto flush = [&] {
        selected.push_back(GetCurrentObject(printer.DCQuery(), OBJ_BRUSH));
        printer.AttrsFlush(0);
        const auto now = held(printer.dev());
        seen.insert(seen.end(), now.begin(), now.end());
    };

    // Solid fills.
    printer.ColorSetRgbt(100, 50, 20, 0, 1, 0, 0);
    flush();
    printer.ColorSetRgbt(20, 50, 100, 0, 1, 0, 0);
    flush();
    expectSelected(dc.get(), printer.dev());

    // A forced selection on a new DC rebuilds the brushes.
    Dc next(smallPrinter());
    printer.DCSet(next.get());
    // The brushes left the old DC, so the ones they replace are not selected anywhere.
    const auto rebuilt = held(printer.dev());
    seen.insert(seen.end(), rebuilt.begin(), rebuilt.end());
    expectSelected(next.get(), printer.dev());

    // Line colours replace the line brush and the outline pen.
    printer.ColorSetRgbt(10, 200, 30, 0, 1, 2, 0);
    flush();
    printer.ColorSetRgbt(30, 200, 10, 0, 1, 2, 0);
    flush();
    EXPECT_EQ(GetCurrentObject(next.get(), OBJ_PEN), GetStockObject(NULL_PEN));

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
    expectSelected(next.get(), printer.dev());

    const auto kept = held(printer.dev());
    for (const HGDIOBJ object : seen) {
        if (object == nullptr || isStock(object) || std::count(kept.begin(), kept.end(), object) ||
            std::count(selected.begin(), selected.end(), object))
            continue;
        EXPECT_EQ(GetObjectType(object), 0u) << "an object the device replaced was left behind";
    }
}

}  // namespace
