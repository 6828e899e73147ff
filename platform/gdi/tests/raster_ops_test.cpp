// ROP2 and ROP3 by their truth tables, pattern brushes, and monochrome/colour blit conversions.
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "surface.h"

using gdi_test::MemoryDc;

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

}  // namespace

TEST(SurfaceRows, RowColoursAreTheColoursOfEveryPixel) {
    std::mt19937 random(43);
    for (const int bpp : {1, 4, 8, 16, 24, 32}) {
        for (const int width : {1, 7, 13, 64}) {
            auto s = platform::gdi::Surface::create(width, 3, bpp);
            ASSERT_TRUE(s);
            // Widths 1, 7 and 13 leave bytes partly used at 1 and 4 bits per pixel, where a
            // whole-row reader can slip. At 8 bits the random indexes run up to 255 while the
            // shortened table ends at 99.
            for (std::size_t i = 0; i < s->byteSize(); ++i)
                s->bits()[i] = static_cast<std::uint8_t>(random());
            // A short colour table: indexes past its end are black.
            if (bpp == 8) s->colourTable().resize(100, RGBQUAD{9, 8, 7, 0});
            std::vector<COLORREF> row(static_cast<std::size_t>(width));
            for (int y = 0; y < 3; ++y) {
                s->rowColours(y, row.data());
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(row[static_cast<std::size_t>(x)], s->colourOf(s->get(x, y)))
                        << "bpp " << bpp << ", width " << width << ", at " << x << "," << y;
            }
        }
    }
}

// Bits 16..23 of a raster operation are its truth table: bit P * 4 + S * 2 + D holds the result
// for that combination. For code 0xCC, bits 7, 6, 3 and 2 are set, which are the combinations with
// S = 1, so columns 0, 1, 4 and 5 must come out white, a plain copy of the source.
TEST(Rop3, EveryCodeFollowsItsTruthTable) {
    // Eight columns hold the eight (P, S, D) combinations: pattern from a 1-bit pattern brush
    // (bit set -> white, the background colour), source from a colour bitmap, destination drawn
    // first.
    MemoryDc source(8, 1), dest(8, 1);
    for (int i = 0; i < 8; ++i) SetPixelV(source.dc, i, 0, (i & 2) ? kWhite : 0);
    const std::uint8_t pattern_row[2] = {0xF0, 0};  // columns 0..3 set
    HBITMAP pattern_bitmap = CreateBitmap(8, 1, 1, 1, pattern_row);
    HBRUSH brush = CreatePatternBrush(pattern_bitmap);
    SelectObject(dest.dc, brush);
    SetTextColor(dest.dc, 0);
    SetBkColor(dest.dc, kWhite);
    for (int code = 0; code < 256; ++code) {
        // Each blit overwrites the destination, so its eight pixels are laid out afresh for each
        // code.
        for (int i = 0; i < 8; ++i) {
            // Column i holds combination 7 - i: P = 1 in columns 0..3 (the pattern's set bits).
            SetPixelV(dest.dc, i, 0, ((7 - i) & 1) ? kWhite : 0);
            SetPixelV(source.dc, i, 0, ((7 - i) & 2) ? kWhite : 0);
        }
        // The low word stays zero, whereas named codes such as SRCCOPY (0x00CC0020) fill it, so
        // the result has to follow from the high word alone.
        const DWORD rop = static_cast<DWORD>(code) << 16;
        ASSERT_TRUE(BitBlt(dest.dc, 0, 0, 8, 1, source.dc, 0, 0, rop));
        for (int c = 0; c < 8; ++c) {
            const int combination = 7 - c;  // P = 1 for columns 0..3
            const bool want = (code >> combination) & 1;
            ASSERT_EQ(GetPixel(dest.dc, c, 0), want ? kWhite : 0)
                << "rop " << code << " column " << c;
        }
    }
    SelectObject(dest.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteObject(pattern_bitmap);
}

// A ROP2 code less one is a four-bit truth table with index P * 2 + D, the same order as the
// columns. R2_XORPEN is 7, and 6 is 0110 in binary, so columns 1 and 2 turn white.
TEST(Rop2, AllSixteenCodesCombinePenAndDestination) {
    MemoryDc m(4, 16);
    for (int code = R2_BLACK; code <= R2_WHITE; ++code) {
        const int y = code - 1;
        // Columns: (P, D) = (0,0), (0,1), (1,0), (1,1).
        for (int x = 0; x < 4; ++x) SetPixelV(m.dc, x, y, (x & 1) ? kWhite : 0);
        SetROP2(m.dc, code);
        for (int x = 0; x < 4; ++x) {
            HPEN pen = CreatePen(PS_SOLID, 1, (x & 2) ? kWhite : 0);
            HGDIOBJ old = SelectObject(m.dc, pen);
            MoveToEx(m.dc, x, y, nullptr);
            // The end point is left out, so the line is the single pixel x and each column gets
            // its own pen colour.
            LineTo(m.dc, x + 1, y);
            SelectObject(m.dc, old);
            DeleteObject(pen);
        }
        for (int x = 0; x < 4; ++x) {
            const bool want = ((code - 1) >> x) & 1;
            EXPECT_EQ(GetPixel(m.dc, x, y), want ? kWhite : 0)
                << "R2 code " << code << " column " << x;
        }
    }
}

TEST(Blits, MonochromeBitmapTakesTextColourForZeroAndBackgroundForOne) {
    MemoryDc colour(8, 1);
    HDC mono_dc = CreateCompatibleDC(colour.dc);
    const std::uint8_t bits[2] = {0xA5, 0};  // 1010 0101
    HBITMAP mono = CreateBitmap(8, 1, 1, 1, bits);
    HGDIOBJ old = SelectObject(mono_dc, mono);
    SetTextColor(colour.dc, RGB(200, 0, 0));
    SetBkColor(colour.dc, RGB(0, 0, 150));
    ASSERT_TRUE(BitBlt(colour.dc, 0, 0, 8, 1, mono_dc, 0, 0, SRCCOPY));
    for (int x = 0; x < 8; ++x) {
        // Column 0 is the highest bit, so 0xA5 gives columns 0, 2, 5 and 7 the background colour
        // and the others the text colour.
        const bool one = (0xA5 >> (7 - x)) & 1;
        EXPECT_EQ(GetPixel(colour.dc, x, 0), one ? RGB(0, 0, 150) : RGB(200, 0, 0)) << x;
    }
    // Colour to monochrome: pixels of the source's background colour become 1, all others 0.
    SetBkColor(colour.dc, RGB(0, 0, 150));
    // Without initial bits the contents are undefined, so the blit has to write the zeros too.
    // colour.dc still holds the result of the first blit, so 0xA5 must come back.
    HBITMAP back = CreateBitmap(8, 1, 1, 1, nullptr);
    SelectObject(mono_dc, back);
    ASSERT_TRUE(BitBlt(mono_dc, 0, 0, 8, 1, colour.dc, 0, 0, SRCCOPY));
    std::uint8_t out[2] = {};
    SelectObject(mono_dc, old);
    ASSERT_EQ(GetBitmapBits(back, 2, out), 2);
    EXPECT_EQ(out[0], 0xA5);
    DeleteObject(back);
    DeleteObject(mono);
    DeleteDC(mono_dc);
}

TEST(Blits, StretchMirrorsWhenExtentsDifferInSign) {
    MemoryDc source(4, 1), dest(8, 2);
    const COLORREF c[4] = {RGB(1, 0, 0), RGB(2, 0, 0), RGB(3, 0, 0), RGB(4, 0, 0)};
    for (int x = 0; x < 4; ++x) SetPixelV(source.dc, x, 0, c[x]);
    ASSERT_TRUE(StretchBlt(dest.dc, 0, 0, 8, 1, source.dc, 0, 0, 4, 1, SRCCOPY));
    // Starting at 7 with width -8 covers columns 7 down to 0, so source pixel 0 lands on columns 7
    // and 6 and pixel 3 on columns 1 and 0, which is what c[3 - x / 2] expects.
    ASSERT_TRUE(StretchBlt(dest.dc, 7, 1, -8, 1, source.dc, 0, 0, 4, 1, SRCCOPY));
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(GetPixel(dest.dc, x, 0), c[x / 2]);
        EXPECT_EQ(GetPixel(dest.dc, x, 1), c[3 - x / 2]);
    }
}

TEST(Blits, StretchDIBitsCountsSourceRowsFromTheBottom) {
    // A 2 × 4 bottom-up 24-bit DIB whose stored rows (bottom first) are grey 10, 20, 30, 40.
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 4, 1, 24, BI_RGB, 32, 0, 0, 0, 0};
    std::uint8_t bits[32] = {};
    // Two pixels of three bytes take 6 bytes and are padded to 8, hence the r * 8 and 32 bytes for
    // four rows.
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 6; ++b) bits[r * 8 + b] = static_cast<std::uint8_t>(10 * (r + 1));
    MemoryDc m(2, 2);
    // Source rows 1..2 from the bottom: grey 20 and 30; 30 lands on top.
    ASSERT_EQ(StretchDIBits(m.dc, 0, 0, 2, 2, 0, 1, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(30, 30, 30));
    EXPECT_EQ(GetPixel(m.dc, 1, 1), RGB(20, 20, 20));
}

TEST(Blits, SetDIBitsToDevicePlacesItsBandAndSurvivesExtremeArguments) {
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 4, 1, 24, BI_RGB, 32, 0, 0, 0, 0};
    std::uint8_t bits[32] = {};
    for (int r = 0; r < 4; ++r)
        for (int b = 0; b < 6; ++b) bits[r * 8 + b] = static_cast<std::uint8_t>(10 * (r + 1));
    MemoryDc m(2, 4);
    // All four rows: the top stored row (grey 40) lands at the top.
    ASSERT_EQ(SetDIBitsToDevice(m.dc, 0, 0, 2, 4, 0, 0, 0, 4, bits, &info, DIB_RGB_COLORS), 4);
    EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(40, 40, 40));
    EXPECT_EQ(GetPixel(m.dc, 1, 3), RGB(10, 10, 10));
    // Sizes and source rows far outside any bitmap draw nothing and break nothing.
    MemoryDc untouched(2, 2);
    const std::string before = untouched.grid();
    // The source offset misses the 2 by 4 DIB entirely, yet the call is expected to report the 4
    // rows passed to it, not the rows it painted.
    EXPECT_EQ(SetDIBitsToDevice(untouched.dc, 0, 0, 0xFFFFFFFFu, 0x80000000u, INT_MIN, INT_MAX, 0,
                                4, bits, &info, DIB_RGB_COLORS),
              4);
    // The source height INT_MIN has magnitude 2147483648, one more than an int holds, so the
    // expected row count is capped at INT_MAX.
    EXPECT_EQ(StretchDIBits(untouched.dc, 0, 0, 2, 2, INT_MAX, INT_MIN, INT_MIN, INT_MIN, bits,
                            &info, DIB_RGB_COLORS, SRCCOPY),
              INT_MAX);
    EXPECT_EQ(untouched.grid(), before);
}

// A packed DIB's rows follow the colour table colours-used declares, also for deeper pixels,
// which index no table.
TEST(Brushes, DibPatternTilesFromTheBrushOrigin) {
    for (const DWORD colours_used : {0u, 3u}) {
        SCOPED_TRACE(colours_used);
        // 2 × 2 pattern: red, green on top; blue, white below (stored bottom-up).
        const BITMAPINFOHEADER h{sizeof h, 2, 2, 1, 24, BI_RGB, 16, 0, 0, colours_used, 0};
        // With three declared colours, 12 filler bytes of 0x77 stand between header and pixels,
        // and a reader that did not skip them would tile grey. With zero colours the pixels follow
        // the header directly.
        std::vector<std::uint8_t> packed(sizeof h + 4 * colours_used, 0x77);
        std::memcpy(packed.data(), &h, sizeof h);
        const std::uint8_t rows[] = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
        packed.insert(packed.end(), std::begin(rows), std::end(rows));
        HBRUSH brush = CreateDIBPatternBrushPt(packed.data(), DIB_RGB_COLORS);
        ASSERT_NE(brush, nullptr);
        MemoryDc m(4, 4);
        // With the origin at (1, 0), pixel (x, y) shows pattern column (x - 1) mod 2 and row y mod
        // 2. Pixel (0, 0) falls on column -1, which must wrap to column 1, green; (3, 3) gives
        // column 0 of row 1, blue.
        SetBrushOrgEx(m.dc, 1, 0, nullptr);
        RECT all{0, 0, 4, 4};
        FillRect(m.dc, &all, brush);
        EXPECT_EQ(GetPixel(m.dc, 1, 0), RGB(255, 0, 0));
        EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(0, 255, 0));
        EXPECT_EQ(GetPixel(m.dc, 1, 1), RGB(0, 0, 255));
        EXPECT_EQ(GetPixel(m.dc, 0, 1), RGB(255, 255, 255));
        EXPECT_EQ(GetPixel(m.dc, 3, 3), RGB(0, 0, 255));
        DeleteObject(brush);
    }
}

TEST(Bitmaps, DdbRowsAreWordAlignedAndDeletingASelectedBitmapFails) {
    const std::uint8_t rows[4] = {0x80, 0x00, 0x40, 0x00};
    // Nine 1-bit pixels need two bytes, already a whole word, so the second row starts at byte 2;
    // a DIB row would be padded to four bytes.
    HBITMAP b = CreateBitmap(9, 2, 1, 1, rows);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidthBytes, 2);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    std::uint8_t out[4] = {};
    EXPECT_EQ(GetBitmapBits(b, 4, out), 4);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[2], 0x40);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    // The refused deletion must leave the bitmap alive, as the same handle is deleted with success
    // once out of the DC. After that the handle no longer exists, so a repeat fails.
    EXPECT_FALSE(DeleteObject(b));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_FALSE(DeleteObject(b));
    DeleteDC(dc);
}

namespace {

// A two-pixel DIB of the given depth whose pixels are colour table entries 1 and 0 (or, at 16
// and 24 bits, the colours themselves), with red at entry 0 and blue at entry 1.
struct TwoPixelDib {
    std::vector<std::uint8_t> info;
    std::vector<std::uint8_t> bits;

    // At each depth the switch handles, the left pixel is red and the right one blue, so one pair
    // of checks serves them all. usage matters only up to 8 bits, where it picks the kind of
    // table.
    TwoPixelDib(int bpp, UINT usage) {
        const int entries = bpp <= 8 ? 2 : 0;
        info.resize(sizeof(BITMAPINFOHEADER) + 4 * entries);
        const BITMAPINFOHEADER h{
            sizeof(BITMAPINFOHEADER),    2, 1, 1, static_cast<WORD>(bpp), BI_RGB, 4, 0, 0,
            static_cast<DWORD>(entries), 0};
        std::memcpy(info.data(), &h, sizeof h);
        std::uint8_t* table = info.data() + sizeof h;
        if (entries && usage == DIB_RGB_COLORS) {
            const std::uint8_t t[8] = {0, 0, 255, 0, 255, 0, 0, 0};  // red, blue
            std::memcpy(table, t, 8);
        } else if (entries) {
            // Each index is a 16-bit little-endian word, looked up in the palette selected into
            // the DC, so the caller must select one with red at 1 and blue at 2.
            const std::uint8_t t[4] = {1, 0, 2, 0};  // logical palette entries 1 (red), 2 (blue)
            std::memcpy(table, t, 4);
        }
        bits.assign(4, 0);
        switch (bpp) {
            case 1:
                // The highest bits belong to the left pixel: 0x40 has 01 in its top two bits.
                bits[0] = 0x40;
                break;  // entry 0 then 1
            case 4:
                bits[0] = 0x01;
                break;
            case 8:
                bits[0] = 0;
                bits[1] = 1;
                break;
            case 16:
                // Sixteen-bit BI_RGB pixels are 5-5-5 with red on top: 0x7C00 is full red and
                // 0x001F full blue, low byte first.
                bits[0] = 0x00;
                bits[1] = 0x7C;
                bits[2] = 0x1F;
                bits[3] = 0x00;
                break;  // red, blue
            case 24:
                bits.assign(8, 0);
                bits[2] = 255;
                bits[3] = 255;
                break;
        }
    }
    // The pointer reaches into info, so it is valid only while the object lives.
    const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

}  // namespace

TEST(Blits, EveryDibDepthLandsInItsColoursOnEveryTargetDepth) {
    // Black at entry 0 makes a mix-up visible: the raw pixel value 0 taken as a palette index
    // would give black, not red.
    PALETTEENTRY entries[3] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}};
    std::vector<std::uint8_t> lp(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(lp.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 3;
    std::memcpy(logical->palPalEntry, entries, sizeof entries);
    HPALETTE palette = CreatePalette(logical);
    for (int target : {16, 24, 32}) {
        for (int bpp : {1, 4, 8, 16, 24}) {
            for (UINT usage : {DIB_RGB_COLORS, DIB_PAL_COLORS}) {
                if (bpp > 8 && usage == DIB_PAL_COLORS) continue;
                SCOPED_TRACE(std::to_string(bpp) + " bits onto " + std::to_string(target) +
                             (usage ? " by palette" : ""));
                MemoryDc m(2, 1, target);
                // DIB_PAL_COLORS is resolved through the DC's palette, so the palette has to be
                // selected before the blit.
                HPALETTE old = SelectPalette(m.dc, palette, FALSE);
                const TwoPixelDib dib(bpp, usage);
                ASSERT_EQ(StretchDIBits(m.dc, 0, 0, 2, 1, 0, 0, 2, 1, dib.bits.data(), dib.bmi(),
                                        usage, SRCCOPY),
                          1);
                EXPECT_EQ(GetPixel(m.dc, 0, 0), RGB(255, 0, 0));
                EXPECT_EQ(GetPixel(m.dc, 1, 0), RGB(0, 0, 255));
                // Each DC gives the palette back, so it is selected nowhere when it is deleted
                // after the loops.
                SelectPalette(m.dc, old, FALSE);
            }
        }
    }
    DeleteObject(palette);
}

TEST(Bitmaps, GetDIBitsGivesRowsTopDownForANegativeHeight) {
    // A 1 x 2 picture: red above blue.
    MemoryDc m(1, 2);
    SetPixel(m.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(m.dc, 0, 1, RGB(0, 0, 255));
    // A positive height stores the bottom row first, so blue leads; a negative one stores red
    // first. One 3-byte pixel is padded to 4, which puts the second row at bits + 4.
    for (const LONG height : {2, -2}) {
        SCOPED_TRACE(height);
        BITMAPINFO out{};
        out.bmiHeader =
            BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        std::uint8_t bits[8] = {};
        ASSERT_EQ(GetDIBits(m.dc, m.bitmap, 0, 2, bits, &out, DIB_RGB_COLORS), 2);
        const std::vector<std::uint8_t> red{0, 0, 255}, blue{255, 0, 0};  // BGR
        EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 3), height < 0 ? red : blue);
        EXPECT_EQ(std::vector<std::uint8_t>(bits + 4, bits + 7), height < 0 ? blue : red);
    }
}

TEST(Bitmaps, CreateDIBitmapAndGetDIBitsRoundTrip) {
    MemoryDc m(4, 4);
    const TwoPixelDib dib(24, DIB_RGB_COLORS);
    HBITMAP b = CreateDIBitmap(m.dc, &dib.bmi()->bmiHeader, CBM_INIT, dib.bits.data(), dib.bmi(),
                               DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    BITMAPINFO out{};
    out.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::uint8_t bits[8] = {};
    ASSERT_EQ(GetDIBits(m.dc, b, 0, 1, bits, &out, DIB_RGB_COLORS), 1);
    // Only six bytes are compared, since the last two of the row are padding.
    EXPECT_EQ(std::vector<std::uint8_t>(bits, bits + 6),
              std::vector<std::uint8_t>(dib.bits.begin(), dib.bits.begin() + 6));
    DeleteObject(b);
}

// Spans written a byte at a time on 1- and 8-bit surfaces set exactly the pixels that setting
// them one by one does, at every start and end within and across bytes.
TEST(SurfaceSpans, WholeByteSpansMatchPixelByPixel) {
    for (const int bpp : {1, 8}) {
        SCOPED_TRACE(bpp);
        // At 1 bit per pixel, width 37 is four whole bytes and five bits. A span such as 3..21
        // touches part of byte 0, all of byte 1 and part of byte 2.
        const auto fast = platform::gdi::Surface::create(37, 1, bpp);
        const auto slow = platform::gdi::Surface::create(37, 1, bpp);
        ASSERT_TRUE(fast && slow);
        std::uint32_t value = 0;
        for (int x0 = 0; x0 < 37; ++x0)
            for (int x1 = x0; x1 <= 37; ++x1) {
                value = (value + 1) % (bpp == 1 ? 2 : 251);
                // x1 is exclusive, and x0 == x1 must write nothing. Earlier spans stay in both
                // surfaces and the whole row is compared, so a write outside the span shows as
                // well.
                fast->setSpan(0, x0, x1, value);
                for (int x = x0; x < x1; ++x) slow->set(x, 0, value);
                for (int x = 0; x < 37; ++x)
                    ASSERT_EQ(fast->get(x, 0), slow->get(x, 0)) << x0 << ".." << x1 << " @" << x;
            }
    }
}

// A plain copy onto a 24-bit surface moves bytes; onto a 32-bit one each pixel is converted.
// Both must place the same colours wherever the picture is stretched, mirrored, clipped, partly
// outside its source or its target, or copied over itself.
TEST(Blits, CopiesOntoTwentyFourBitsPlaceWhatConvertingCopiesPlace) {
    // Negative w and h mirror the copy, and the source rectangle may reach outside the 7 by 5
    // picture: -3, -2, 10, 8 covers columns -3..6 and rows -2..5.
    struct Case {
        const char* name;
        int x, y, w, h, sx, sy, sw, sh;
        bool clipped;
        bool onto_itself;
    };
    const Case cases[] = {
        {"same size", 2, 3, 7, 5, 0, 0, 7, 5, false, false},
        {"enlarged", 0, 0, 19, 13, 1, 1, 5, 4, false, false},
        {"reduced", 4, 2, 3, 2, 0, 0, 7, 5, false, false},
        {"mirrored both ways", 15, 12, -9, -7, 0, 0, 7, 5, false, false},
        {"source partly outside", 1, 1, 12, 9, -3, -2, 10, 8, false, false},
        {"target partly outside", -4, 10, 14, 9, 0, 0, 7, 5, false, false},
        {"clipped", 0, 0, 20, 15, 0, 0, 7, 5, true, false},
        {"over itself, to the right", 3, 2, 12, 8, 1, 1, 12, 8, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc source(7, 5);
        // Red follows x and green follows y, so no two source pixels share a colour; the largest
        // channel, 30 * 6 + 1 = 181, still fits a byte.
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                SetPixelV(source.dc, x, y, RGB(30 * x + 1, 40 * y + 2, 5 * x * y + 3));
        MemoryDc wide(20, 15), narrow(20, 15, 32);
        for (MemoryDc* target : {&wide, &narrow}) {
            if (c.onto_itself) {
                // The target needs a picture of its own first, enlarged here to 14 by 10. The copy
                // from (1, 1) to (3, 2) then overlaps itself, so a pixel must be read before the
                // copy replaces it.
                ASSERT_TRUE(StretchBlt(target->dc, 0, 0, 14, 10, source.dc, 0, 0, 7, 5, SRCCOPY));
            }
            if (c.clipped) {
                const POINT diamond[4] = {{10, 0}, {19, 7}, {10, 14}, {1, 7}};
                HRGN clip = CreatePolygonRgn(diamond, 4, WINDING);
                SelectClipRgn(target->dc, clip);
                DeleteObject(clip);
            }
            HDC from = c.onto_itself ? target->dc : source.dc;
            ASSERT_TRUE(
                StretchBlt(target->dc, c.x, c.y, c.w, c.h, from, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        }
        // The whole surface is compared, so pixels outside the copied area must match too.
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(GetPixel(wide.dc, x, y), GetPixel(narrow.dc, x, y)) << x << "," << y;
    }
}
