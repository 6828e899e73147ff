// Windows-metafile playback: records built here, played through EnumMetaFile and
// PlayMetaFileRecord, against the same calls made directly, against libwmf's renderer, and on
// metafiles written by another program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "platform/gdi/dib_header.h"
#include "platform/gdi/gdi.h"
#include "testing/byte_builder.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"

namespace fs = std::filesystem;
using gdi_test::MemoryDc;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kSetMapMode = 0x0103, kSetWindowOrg = 0x020B, kSetWindowExt = 0x020C,
                        kSetBkMode = 0x0102, kMoveTo = 0x0214, kLineTo = 0x0213,
                        kRectangle = 0x041B, kEllipse = 0x0418, kPie = 0x081A, kChord = 0x0830,
                        kArc = 0x0817, kPolygon = 0x0324, kPolyPolygon = 0x0538,
                        kCreatePen = 0x02FA, kCreateBrush = 0x02FC, kCreateFont = 0x02FB,
                        kSelect = 0x012D, kDelete = 0x01F0, kSaveDc = 0x001E, kRestoreDc = 0x0127,
                        kSetTextAlign = 0x012E, kSetBkColor = 0x0201, kTextOut = 0x0521,
                        kExtTextOut = 0x0A32;

// A metafile: header, records of 16-bit parameter words, the end record.
class WmfBuilder {
public:
    explicit WmfBuilder(std::uint16_t objects) : m_objects(objects) {}
    WmfBuilder& record(std::uint16_t function, std::vector<int> words) {
        testing_support::ByteBuilder parameters;
        for (int w : words) parameters.i16(static_cast<std::int16_t>(w));
        return bytes(function, parameters.data());
    }
    // A record of parameter bytes (an even count).
    WmfBuilder& bytes(std::uint16_t function, const Bytes& parameters) {
        const auto size = static_cast<std::uint32_t>(3 + parameters.size() / 2);
        m_records.u32(size).u16(function).bytes(parameters);
        m_max = std::max(m_max, size);
        return *this;
    }
    Bytes metafile() const {
        testing_support::ByteBuilder out;
        const std::size_t words = 9 + m_records.size() / 2 + 3;
        out.u16(1).u16(9).u16(0x300).u32(static_cast<std::uint32_t>(words)).u16(m_objects);
        out.u32(m_max).u16(0).bytes(m_records.data()).u32(3).u16(0);
        return out.data();
    }
    // With the 22-byte header that gives the picture's box and units to the inch.
    Bytes placeable(int width, int height, int inch) const {
        testing_support::ByteBuilder head;
        head.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(static_cast<std::int16_t>(width));
        head.i16(static_cast<std::int16_t>(height)).u16(static_cast<std::uint16_t>(inch)).u32(0);
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < 20; i += 2)
            sum ^= static_cast<std::uint16_t>(head.data()[i] | (head.data()[i + 1] << 8));
        head.u16(sum);
        Bytes out = head.data();
        const Bytes body = metafile();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

private:
    std::uint16_t m_objects;
    std::uint32_t m_max = 3;
    testing_support::ByteBuilder m_records;
};

struct PlayLog {
    std::vector<std::uint16_t> unplayed;
    int records = 0;
    int stop_after = -1;
};

int CALLBACK_play(HDC hdc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    auto* log = reinterpret_cast<PlayLog*>(data);
    ++log->records;
    if (!PlayMetaFileRecord(hdc, table, record, static_cast<UINT>(objects)) &&
        record->rdFunction != 0)
        log->unplayed.push_back(record->rdFunction);
    return log->records == log->stop_after ? 0 : 1;
}

BOOL playAll(HDC hdc, const Bytes& metafile, PlayLog& log) {
    HMETAFILE handle = SetMetaFileBitsEx(static_cast<UINT>(metafile.size()), metafile.data());
    if (!handle) return FALSE;
    const BOOL result = EnumMetaFile(hdc, handle, CALLBACK_play, reinterpret_cast<LPARAM>(&log));
    DeleteMetaFile(handle);
    return result;
}

// The scene: a white page of 400 x 300 units with black figures. The rectangle, the ellipse and
// the chord are outlines only: libwmf's renderer does not always fill those three with the
// selected brush, so only the outlines compare.
WmfBuilder scene() {
    WmfBuilder b(4);
    b.record(kSetMapMode, {8}).record(kSetWindowOrg, {0, 0}).record(kSetWindowExt, {300, 400});
    b.record(kCreateBrush, {0, 0xFFFF, 0x00FF, 0}).record(kSelect, {0});  // white, slot 0
    b.record(kCreatePen, {5, 0, 0, 0, 0}).record(kSelect, {1});           // null pen, slot 1
    b.record(kRectangle, {300, 400, 0, 0});
    b.record(kCreatePen, {0, 1, 0, 0, 0}).record(kSelect, {2});  // black pen, slot 2
    b.record(kCreateBrush, {0, 0, 0, 0}).record(kSelect, {3});   // black brush, slot 3
    b.record(kDelete, {0}).record(kDelete, {1});
    b.record(kCreateBrush, {1, 0, 0, 0});  // hollow, slot 0 again
    b.record(kSelect, {0}).record(kRectangle, {100, 120, 20, 20});
    b.record(kEllipse, {100, 250, 20, 150}).record(kSelect, {3});
    b.record(kPolygon, {3, 300, 20, 380, 100, 280, 100});
    b.record(kPie, {150, 70, 200, 120, 250, 120, 150, 20});
    b.record(kSelect, {0}).record(kChord, {200, 250, 200, 150, 250, 250, 150, 150});
    b.record(kSelect, {3});
    b.record(kPolyPolygon, {2, 4, 4, 280, 150, 380, 150, 380, 250, 280, 250, 300, 170, 360, 170,
                            360, 230, 300, 230});
    b.record(kArc, {290, 20, 290, 380, 300, 380, 270, 20});
    b.record(kMoveTo, {280, 20}).record(kLineTo, {280, 380});
    return b;
}

// The same figures drawn directly on a DC mapped like the player's.
void drawScene(HDC dc) {
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ old_brush = SelectObject(dc, white);
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 400, 300);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    SelectObject(dc, pen);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 20, 20, 120, 100);
    Ellipse(dc, 150, 20, 250, 100);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const POINT triangle[] = {{300, 20}, {380, 100}, {280, 100}};
    Polygon(dc, triangle, 3);
    Pie(dc, 20, 150, 120, 250, 120, 200, 70, 150);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Chord(dc, 150, 150, 250, 250, 150, 200, 250, 200);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    const POINT frame[] = {{280, 150}, {380, 150}, {380, 250}, {280, 250},
                           {300, 170}, {360, 170}, {360, 230}, {300, 230}};
    const INT counts[] = {4, 4};
    PolyPolygon(dc, frame, counts, 2);
    Arc(dc, 20, 270, 380, 300, 380, 290, 20, 290);
    MoveToEx(dc, 20, 280, nullptr);
    LineTo(dc, 380, 280);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(white);
}

void mapPage(HDC dc, int width, int height) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 400, 300, nullptr);
    SetViewportExtEx(dc, width, height, nullptr);
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(WindowsMetafile, PlaysLikeTheSameCallsMadeDirectly) {
    const Bytes metafile = scene().metafile();
    MemoryDc played(200, 150), direct(200, 150);
    mapPage(played.dc, 200, 150);
    mapPage(direct.dc, 200, 150);
    PlayLog log;
    ASSERT_TRUE(playAll(played.dc, metafile, log));
    EXPECT_TRUE(log.unplayed.empty());
    drawScene(direct.dc);
    EXPECT_EQ(played.grid(), direct.grid());
    // The DC's own state is back: its pen and brush are the stock ones again.
    EXPECT_EQ(GetCurrentObject(played.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    EXPECT_EQ(GetCurrentObject(played.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
}

TEST(WindowsMetafile, RendersLikeLibwmf) {
    if (std::system("command -v wmf2gd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
    testing_support::TempDir dir;
    const fs::path input = dir.path() / "scene.wmf", output = dir.path() / "scene.png";
    {
        const Bytes bytes = scene().placeable(400, 300, 72);
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    const std::string command =
        "wmf2gd -o '" + output.string() + "' '" + input.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto reference = testing_support::readRgbPng(output);
    ASSERT_TRUE(reference.has_value());
    const int w = reference->width, h = reference->height;
    MemoryDc played(w, h);
    mapPage(played.dc, w, h);
    PlayLog log;
    ASSERT_TRUE(playAll(played.dc, scene().metafile(), log));
    const auto image = platform::gdi::surfaceImage(played.dc);
    std::vector<bool> ours(static_cast<std::size_t>(w) * h), theirs(ours.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            const std::uint8_t* rgb = &reference->rgb[i * 3];
            theirs[i] = rgb[0] + rgb[1] + rgb[2] < 3 * 128;
            ours[i] = GetRValue(image.at(x, y)) < 128;
        }
    // libwmf maps the page a fraction of a pixel differently: a pixel counts as different only
    // when the other image has no pixel of its value within one pixel.
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool v = ours[static_cast<std::size_t>(y) * w + x];
            bool near = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = near || (nx >= 0 && ny >= 0 && nx < w && ny < h &&
                                    theirs[static_cast<std::size_t>(ny) * w + nx] == v);
                }
            differ += near ? 0 : 1;
        }
    const double share = double(differ) / (double(w) * h);
    std::printf("%d x %d: %.4f of the image differs from libwmf\n", w, h, share);
    if (const char* keep = std::getenv("GDI_TEST_KEEP")) {
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF v = image.at(x, y);
                rgb.insert(rgb.end(), {GetRValue(v), GetGValue(v), GetBValue(v)});
            }
        testing_support::writeRgbPng(fs::path(keep) / "ours.png", w, h, rgb);
        fs::copy_file(output, fs::path(keep) / "libwmf.png", fs::copy_options::overwrite_existing);
        fs::copy_file(input, fs::path(keep) / "scene.wmf", fs::copy_options::overwrite_existing);
    }
    EXPECT_LE(share, 0.002);
}

TEST(WindowsMetafile, BrokenMetafilesAndRecords) {
    const Bytes good = scene().metafile();
    struct Case {
        const char* name;
        Bytes bytes;
        bool loads;
        bool plays;
    };
    Bytes short_header(good.begin(), good.begin() + 16);
    Bytes wrong_type = good;
    wrong_type[0] = 7;
    Bytes record_past_end = good;
    record_past_end[18] = 0xFF;  // the first record's size
    record_past_end[19] = 0x7F;
    Bytes record_too_small = good;
    record_too_small[18] = 2;
    Bytes cut = good;
    cut.resize(good.size() - 10);  // the last records are missing
    const Case cases[] = {
        {"short header", short_header, false, false},
        {"not a metafile", wrong_type, false, false},
        {"record past the end", record_past_end, true, false},
        {"record smaller than its head", record_too_small, true, false},
        {"cut short", cut, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HMETAFILE handle = SetMetaFileBitsEx(static_cast<UINT>(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(handle != nullptr, c.loads);
        if (!handle) continue;
        MemoryDc m(40, 30);
        PlayLog log;
        EXPECT_EQ(EnumMetaFile(m.dc, handle, CALLBACK_play, reinterpret_cast<LPARAM>(&log)) != 0,
                  c.plays);
        DeleteMetaFile(handle);
    }
}

TEST(WindowsMetafile, ObjectsKeepTheirIndexesAndTheTableIsBounded) {
    // A font holds entry 0, so the brush lands in entry 1; a third object finds no free entry in
    // a table of two.
    WmfBuilder b(2);
    b.record(kCreateFont, {12, 0, 0, 0, 400, 0, 0, 0, 0});
    b.record(kCreateBrush, {0, 0, 0, 0}).record(kSelect, {1});
    b.record(kCreatePen, {0, 1, 0, 0, 0});
    b.record(kSelect, {0}).record(kSelect, {5}).record(kDelete, {7});
    b.record(kSetBkMode, {1}).record(kSaveDc, {}).record(kRestoreDc, {-1});
    b.record(kRectangle, {20, 20, 0, 0});
    MemoryDc m(30, 30);
    PlayLog log;
    ASSERT_TRUE(playAll(m.dc, b.metafile(), log));
    const std::vector<std::uint16_t> want = {kCreatePen, kSelect, kDelete};
    EXPECT_EQ(log.unplayed, want);
    EXPECT_EQ(GetPixel(m.dc, 10, 10), RGB(0, 0, 0));  // the brush of entry 1 filled it
}

namespace {

// Record parameters of text, from their layouts: a font (five 16-bit values, eight bytes, the
// face name), TextOut (count, text padded to a word, y, x) and ExtTextOut (y, x, count, options,
// the rectangle when the options use one, the text, the advances).
Bytes fontParameters(int height, const std::string& face) {
    testing_support::ByteBuilder b;
    for (int v : {height, 0, 0, 0, 400}) b.i16(static_cast<std::int16_t>(v));
    b.fill(8, 0).text(face).u8(0);
    if (b.size() % 2 != 0) b.u8(0);
    return b.data();
}
void addText(testing_support::ByteBuilder& b, const std::string& text) {
    b.text(text);
    if (text.size() % 2 != 0) b.u8(0);
}
Bytes textOutParameters(int x, int y, const std::string& text, int count = -1) {
    testing_support::ByteBuilder b;
    b.u16(static_cast<std::uint16_t>(count < 0 ? static_cast<int>(text.size()) : count));
    addText(b, text);
    b.i16(static_cast<std::int16_t>(y)).i16(static_cast<std::int16_t>(x));
    return b.data();
}
Bytes extTextOutParameters(int x, int y, UINT options, const RECT* rect, const std::string& text,
                           const std::vector<int>& advances) {
    testing_support::ByteBuilder b;
    b.i16(static_cast<std::int16_t>(y)).i16(static_cast<std::int16_t>(x));
    b.u16(static_cast<std::uint16_t>(text.size())).u16(static_cast<std::uint16_t>(options));
    if (rect)
        for (LONG v : {rect->left, rect->top, rect->right, rect->bottom})
            b.i16(static_cast<std::int16_t>(v));
    addText(b, text);
    for (int a : advances) b.i16(static_cast<std::int16_t>(a));
    return b.data();
}

}  // namespace

// Text records play as the calls they stand for: the same pixels as the calls made directly on
// a DC mapped alike, with some ink.
TEST(WindowsMetafile, TextRecordsDrawAsTheirCalls) {
    const RECT box{30, 150, 300, 230};
    struct Case {
        const char* name;
        std::function<void(WmfBuilder&)> records;
        std::function<void(HDC)> calls;
    };
    const Case cases[] = {
        {"TextOut in a font of the metafile, on its baseline",
         [](WmfBuilder& b) {
             b.bytes(kCreateFont, fontParameters(-60, "Arial")).record(kSelect, {0});
             b.record(kSetTextAlign, {TA_BASELINE})
                 .bytes(kTextOut, textOutParameters(40, 120, "HIXE"));
         },
         [](HDC dc) {
             LOGFONTA lf{};
             lf.lfHeight = -60;
             lf.lfWeight = 400;
             std::strcpy(lf.lfFaceName, "Arial");
             HFONT font = CreateFontIndirectA(&lf);
             const HGDIOBJ old = SelectObject(dc, font);
             SetTextAlign(dc, TA_BASELINE);
             TextOutA(dc, 40, 120, "HIXE", 4);
             SelectObject(dc, old);
             DeleteObject(font);
         }},
        {"TextOut of an odd count in the DC's font",
         [](WmfBuilder& b) { b.bytes(kTextOut, textOutParameters(60, 40, "HIX")); },
         [](HDC dc) { TextOutA(dc, 60, 40, "HIX", 3); }},
        {"ExtTextOut, opaque in its rectangle, with advances",
         [box](WmfBuilder& b) {
             b.record(kSetBkColor, {0x00FF, 0});
             b.bytes(kExtTextOut,
                     extTextOutParameters(40, 160, ETO_OPAQUE, &box, "HIXE", {50, 20, 50, 50}));
         },
         [box](HDC dc) {
             SetBkColor(dc, RGB(255, 0, 0));
             const INT advances[] = {50, 20, 50, 50};
             ExtTextOutA(dc, 40, 160, ETO_OPAQUE, &box, "HIXE", 4, advances);
         }},
        {"character extra and justification, their words in the record's order",
         [](WmfBuilder& b) {
             b.record(0x0108, {12}).record(0x020A, {1, 40});  // extra; breaks, then their room
             b.bytes(kTextOut, textOutParameters(20, 40, "HI XE"));
         },
         [](HDC dc) {
             SetTextCharacterExtra(dc, 12);
             SetTextJustification(dc, 40, 1);
             TextOutA(dc, 20, 40, "HI XE", 5);
         }},
        {"ExtTextOut without a rectangle",
         [](WmfBuilder& b) {
             b.bytes(kExtTextOut, extTextOutParameters(200, 40, 0, nullptr, "HIXE", {}));
         },
         [](HDC dc) { ExtTextOutA(dc, 200, 40, 0, nullptr, "HIXE", 4, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WmfBuilder b(1);
        c.records(b);
        MemoryDc played(200, 150), direct(200, 150);
        mapPage(played.dc, 200, 150);
        mapPage(direct.dc, 200, 150);
        PlayLog log;
        ASSERT_TRUE(playAll(played.dc, b.metafile(), log));
        EXPECT_TRUE(log.unplayed.empty());
        c.calls(direct.dc);
        EXPECT_EQ(played.grid(), direct.grid());
        EXPECT_NE(played.grid().find('#'), std::string::npos);
    }
}

// Text records that do not hold what they say are refused, and draw nothing; a font record too
// short for its values still holds its entry.
TEST(WindowsMetafile, TextRecordsShorterThanTheirContentsAreRefused) {
    const RECT box{0, 0, 100, 100};
    Bytes clipped_without_rectangle = extTextOutParameters(10, 10, ETO_CLIPPED, &box, "", {});
    clipped_without_rectangle.resize(10);
    WmfBuilder b(2);
    b.record(kCreateFont, {-60, 0, 0});
    b.record(kCreateBrush, {0, 0, 0, 0}).record(kSelect, {1});
    b.bytes(kTextOut, textOutParameters(10, 40, "HIXE", 200));
    b.bytes(kExtTextOut, clipped_without_rectangle);
    b.bytes(kExtTextOut, {40, 0, 10, 0, 40, 0, 0, 0, 'H', 'I'});  // a count of 40, two held
    b.record(kTextOut, {});
    MemoryDc m(100, 75);
    PlayLog log;
    ASSERT_TRUE(playAll(m.dc, b.metafile(), log));
    const std::vector<std::uint16_t> want = {kCreateFont, kTextOut, kExtTextOut, kExtTextOut,
                                             kTextOut};
    EXPECT_EQ(log.unplayed, want);
    EXPECT_EQ(m.grid().find('#'), std::string::npos);
}

TEST(WindowsMetafile, TheCallbackStopsTheEnumeration) {
    MemoryDc m(40, 30);
    PlayLog log;
    log.stop_after = 3;
    EXPECT_FALSE(playAll(m.dc, scene().metafile(), log));
    EXPECT_EQ(log.records, 3);
}

// Metafiles written by another program play every record except escapes and polygons of a
// single point (which GDI refuses).
TEST(WindowsMetafile, PlaysMetafilesOfAnotherProgram) {
    const fs::path corpus = fs::path(GDI_WMF_CORPUS_DIR);
    for (const char* name : {"inkscape-stars.wmf", "inkscape-car.wmf", "inkscape-bitmap.wmf"}) {
        SCOPED_TRACE(name);
        Bytes bytes = readFile(corpus / name);
        ASSERT_GT(bytes.size(), 22u);
        bytes.erase(bytes.begin(), bytes.begin() + 22);  // the placeable header
        MemoryDc m(200, 200);
        SetMapMode(m.dc, MM_ANISOTROPIC);
        SetViewportExtEx(m.dc, 200, 200, nullptr);
        PlayLog log;
        ASSERT_TRUE(playAll(m.dc, bytes, log));
        for (std::uint16_t function : log.unplayed)
            EXPECT_TRUE(function == 0x0626 || function == kPolygon) << std::hex << function;
        EXPECT_NE(m.grid().find('#'), std::string::npos);
    }
}

namespace {

constexpr std::uint16_t kStretchDib = 0x0F43;
constexpr DWORD kSrcCopy = 0x00CC0020;

// An 8 by 4 picture of sixteen colours, its rows from the top, and the colour of each index.
const char* const kPictureRows[] = {"11112222", "3456789A", "00CCCC00", "FEDCBA98"};
COLORREF paletteColour(int index) { return RGB(index * 16, 255 - index * 16, (index * 80) % 256); }

// A StretchDIB record's parameters from its layout: the raster operation, the colour usage, the
// source and destination rectangles (each as height, width, y, x) and the packed DIB: a 40-byte
// header of `compression` (its image size `size`, where not 0) with the sixteen colours, and
// `bits`. `height` negative stores the rows top-down.
Bytes stretchDibParameters(int width, int height, int bit_count, DWORD compression,
                           const Bytes& bits, std::uint32_t size = 0) {
    testing_support::ByteBuilder b;
    b.u32(kSrcCopy).u16(DIB_RGB_COLORS);
    const int rows = height < 0 ? -height : height;
    for (int v : {rows, width, 0, 0, rows, width, 0, 0}) b.i16(static_cast<std::int16_t>(v));
    b.u32(40).i32(width).i32(height).u16(1).u16(static_cast<std::uint16_t>(bit_count));
    b.u32(compression).u32(size).i32(0).i32(0).u32(16).u32(0);
    for (int i = 0; i < 16; ++i) {
        const COLORREF c = paletteColour(i);
        b.u8(GetBValue(c)).u8(GetGValue(c)).u8(GetRValue(c)).u8(0);
    }
    b.bytes(bits);
    if (b.size() % 2 != 0) b.u8(0);
    return b.data();
}

// The picture's rows uncompressed, 8 bits a pixel, bottom row first.
Bytes pictureRows8() {
    Bytes bits;
    for (int y = 3; y >= 0; --y)
        for (int x = 0; x < 8; ++x) {
            const char c = kPictureRows[y][x];
            bits.push_back(static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'A' + 10));
        }
    return bits;
}

// The picture as BI_RLE8 and BI_RLE4 streams, from the compression's layout: a literal row, a
// row of runs, another literal row, two runs and the end mark.
const Bytes kPictureRle8 = {0, 8, 15, 14, 13, 12, 11, 10, 9, 8, 0,  0, 2, 0, 4, 12, 2, 0, 0,
                            0, 0, 8,  3,  4,  5,  6,  7,  8, 9, 10, 0, 0, 4, 1, 4,  2, 0, 1};
const Bytes kPictureRle4 = {0, 8, 0xFE, 0xDC, 0xBA, 0x98, 0, 0, 2, 0x00, 4, 0xCC, 2, 0x00, 0, 0,
                            0, 8, 0x34, 0x56, 0x78, 0x9A, 0, 0, 4, 0x11, 4, 0x22, 0, 1};

// Plays one StretchDIB record at (0, 0) on a white 8 by 4 DC; what the log said.
std::string playStretchDib(MemoryDc& m, const Bytes& parameters) {
    WmfBuilder b(1);
    b.bytes(kStretchDib, parameters);
    PlayLog log;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(playAll(m.dc, b.metafile(), log));
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// A bitmap compressed with BI_RLE8 or BI_RLE4 draws as the same picture uncompressed, pixel for
// pixel in the colours of its table.
TEST(WindowsMetafile, CompressedBitmapsDrawAsTheirRows) {
    struct Case {
        const char* name;
        Bytes parameters;
    };
    const Case cases[] = {
        {"uncompressed", stretchDibParameters(8, 4, 8, BI_RGB, pictureRows8())},
        {"BI_RLE8", stretchDibParameters(8, 4, 8, BI_RLE8, kPictureRle8)},
        {"BI_RLE8 with its size",
         stretchDibParameters(8, 4, 8, BI_RLE8, kPictureRle8,
                              static_cast<std::uint32_t>(kPictureRle8.size()))},
        {"BI_RLE4", stretchDibParameters(8, 4, 4, BI_RLE4, kPictureRle4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc m(8, 4);
        EXPECT_EQ(playStretchDib(m, c.parameters), "");
        const auto image = platform::gdi::surfaceImage(m.dc);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const char ch = kPictureRows[y][x];
                const int index = ch <= '9' ? ch - '0' : ch - 'A' + 10;
                EXPECT_EQ(image.at(x, y), paletteColour(index)) << "at " << x << ", " << y;
            }
    }
}

// A bitmap that cannot be drawn leaves the page as it was, and the log says which record's and
// why.
TEST(WindowsMetafile, BitmapsThatCannotBeDrawnAreNamedInTheLog) {
    Bytes cut = kPictureRle8;
    cut.resize(6);  // inside the first literal run
    struct Case {
        const char* name;
        Bytes parameters;
        const char* why;
    };
    const Case cases[] = {
        {"a literal run cut short", stretchDibParameters(8, 4, 8, BI_RLE8, cut),
         "BI_RLE8 data that breaks off inside a run"},
        {"a stream longer than the record",
         stretchDibParameters(8, 4, 8, BI_RLE8, kPictureRle8, 4000),
         "BI_RLE8 data of 4000 bytes where 38 follow the header"},
        {"RLE4 of 8 bits", stretchDibParameters(8, 4, 8, BI_RLE4, kPictureRle4),
         "BI_RLE4 with 8 bits a pixel, not 4"},
        {"RLE8 stored top-down", stretchDibParameters(8, -4, 8, BI_RLE8, kPictureRle8),
         "BI_RLE8 with its rows stored top-down"},
        {"a compressed picture of too many pixels",
         stretchDibParameters(0x7FFF, 0x7FFF, 8, BI_RLE8, {0, 1}),
         "BI_RLE8 of 32767 by 32767 pixels, more than are expanded"},
        {"JPEG", stretchDibParameters(8, 4, 24, 4, Bytes(64, 0)), "BI_JPEG, which is not drawn"},
        {"rows past the record", stretchDibParameters(8, 4, 8, BI_RGB, Bytes(20, 0)),
         "rows of 32 bytes where 20 follow the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDc m(8, 4);
        const std::string said = playStretchDib(m, c.parameters);
        EXPECT_EQ(said, std::string("flarion: metafile: the bitmap of a StretchDIB record cannot "
                                    "be drawn (") +
                            c.why + "); left out\n");
        EXPECT_EQ(m.grid(), gdi_test::rows({"........", "........", "........", "........"}));
    }
    // A record that ends before a bitmap could begin holds none: nothing to say.
    Bytes without = stretchDibParameters(8, 4, 8, BI_RGB, {});
    without.resize(22);
    MemoryDc m(8, 4);
    EXPECT_EQ(playStretchDib(m, without), "");
}
