// Interprets the input as a list of drawing operations with their arguments and draws them onto
// a small memory raster. Any crash, sanitizer report or endless loop is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "drawkit/devices.h"
#include "drawkit/geometry.h"
#include "drawkit/memory.h"

namespace {

// Turns the input into drawing calls: Reader takes values off the front, run spends one byte on
// choosing each operation and more on its arguments, and the entry point joins the two. Reading
// past the end gives zeros instead of failing, so an operation cut short by the end of the input
// still gets a full set of arguments. One raster serves a whole input, so pens, clips and flags
// set in one step can affect later ones and the order of steps matters.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t u8() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Little-endian: the bytes 01 02 00 00 give 513.
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= std::uint32_t{u8()} << (8 * i);
        }
        return v;
    }
    // Mostly coordinates near the raster, sometimes anywhere in the 32-bit range.
    DKLONG coordinate() {
        const std::uint8_t kind = u8();
        // One kind in eight, 0xE0 and up, takes four more bytes as a full-range value.
        if ((kind & 0xE0) == 0xE0) {
            return static_cast<DKLONG>(u32());
        }
        // The low five bits of kind shift a signed byte, for a range of -128 to 158: kind 0x45
        // with byte 0xF0 gives -16 + 5 = -11.
        return static_cast<DKLONG>(static_cast<std::int8_t>(u8())) + (kind & 0x1F);
    }
    float angle() {
        const std::uint8_t kind = u8();
        // Raw float bits let NaN, infinities and huge values through; memcpy reinterprets them
        // without breaking aliasing rules.
        if (kind == 0xFF) {
            const std::uint32_t bits = u32();
            float f = 0;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        // Here kind is the high byte of a signed count of eighths: 0x02 then 0xD0 is 720, or 90.0.
        // As 0xFF is taken above, values from -32 up to just below 0 come only from raw bits.
        return static_cast<float>(static_cast<std::int16_t>(u8() | (kind << 8))) / 8.0f;
    }
    std::vector<tagWTFMPOINT> points(std::size_t max) {
        // The count runs from 0 to max inclusive, so callers also pass empty lists, whose data()
        // may be null.
        std::vector<tagWTFMPOINT> pts(u8() % (max + 1));
        for (auto& p : pts) {
            p.x = coordinate();
            p.y = coordinate();
        }
        return pts;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Uses the low three bits only; 6 gives fill and closed, and 8 gives no flags at all, so figures
// with neither outline nor fill are tried too.
unsigned short flagsFrom(std::uint8_t b) {
    unsigned short flags = 0;
    if (b & 1) flags |= DKPRIM_OUTLINE;
    if (b & 2) flags |= DKPRIM_FILL;
    if (b & 4) flags |= DKPRIM_CLOSED;
    return flags;
}

void run(Reader& in) {
    CDKMEMRGB raster(48, 40, 96, 96, nullptr, nullptr, 0);
    raster.PageSetUnits(1);
    if (raster.Initialize() != 1) {
        return;
    }
    raster.FlagsSet(1, DKF_DEVICECOORDS);
    raster.ColorSetRgbt(200, 10, 10, 0, 1, 0, 0);
    raster.ColorSetRgbt(10, 10, 200, 0, 1, 2, 0);
    // The cap of 48 steps bounds the time one input can take. The end of the input is tested only
    // between steps, never inside one.
    for (int step = 0; step < 48 && !in.empty(); ++step) {
        const std::uint8_t op = in.u8();
        switch (op % 12) {
            case 0: {
                auto pts = in.points(24);
                raster.Polyline(flagsFrom(in.u8()), pts.data(), static_cast<DKULONG>(pts.size()));
                break;
            }
            case 1: {
                const DKLONG cx = in.coordinate(), cy = in.coordinate();
                // The first byte is a selector: 0xFF brings a 32-bit radius, anything else a
                // radius of 0 to 255 from the next byte.
                const DKULONG rx = in.u8() == 0xFF ? in.u32() : in.u8();
                const DKULONG ry = in.u8() == 0xFF ? in.u32() : in.u8();
                const float start = in.angle(), end = in.angle(), rotation = in.angle();
                raster.Arc(flagsFrom(in.u8()), cx, cy, rx, ry, start, end, rotation, in.u8());
                break;
            }
            case 2: {
                raster.PenSetSize(in.u8() % 40, in.u8() % 40, 2);
                raster.LineSetJoin(in.u8() % 4, 2);
                raster.LineSetEnds(in.u8() % 25, in.u8() % 25, 2);
                // One byte steers the rest of this case: its remainder by 6 is the pen shape, and
                // bits 0x20, 0x40 and 0x80 choose the branches below. 0xA5 gives shape 3, runs the
                // picture part and then switches capture off.
                const std::uint8_t shape = in.u8();
                auto pen = in.points(6);
                raster.PenSetShape(shape % 6, pen.data(), static_cast<DKULONG>(pen.size()), 2);
                if (shape & 0x20) {
                    // A picture fill (or none) with a reference mode: fitted to every figure
                    // filled.
                    std::uint8_t picture[3 * 2 * 3];
                    for (auto& v : picture) {
                        v = in.u8();
                    }
                    const std::uint8_t kind = in.u8();
                    raster.TextureSetReference(in.u8() % 12, static_cast<unsigned short>(in.u32()),
                                               static_cast<unsigned short>(in.u32()),
                                               static_cast<unsigned short>(in.u32()),
                                               static_cast<unsigned short>(in.u32()), 0);
                    raster.BitmapSet(kind % 12, 1, in.u8() / 16.0f, 1 + kind / 128, 2, 8, 0,
                                     (kind & 0x40) ? nullptr : picture, 0x00FF00, 0);
                    // The picture is fitted to each figure's whole box, so the figures stay near
                    // the page while it is set: a box of huge coordinates would make a picture of
                    // gigabytes.
                    tagWTFMPOINT figure[4];
                    // x falls in -24 to 71 and y in -20 to 59, so figures can cross every edge of
                    // the 48 by 40 raster and still have small boxes.
                    for (auto& p : figure) {
                        p = tagWTFMPOINT{static_cast<DKLONG>(in.u8() % 96) - 24,
                                         static_cast<DKLONG>(in.u8() % 80) - 20};
                    }
                    raster.Polyline(flagsFrom(in.u8()), figure, 4);
                    raster.RectSqr(DKPRIM_FILL, figure[0].x, figure[0].y, figure[1].x, figure[1].y);
                    // The picture has to be removed before the step ends, because later steps fill
                    // figures with unrestricted coordinates and it would be fitted to those.
                    raster.BitmapSet(0, 0, 0, 0, 0, 8, 0, nullptr, 0, 0);
                }
                if (shape & 0x80) {
                    // Path-record mode: lines and heads are stored instead of drawn.
                    raster.FlagsSet((shape & 0x40) != 0, DKF_CAPTURE);
                    // Starts as null because the query's result is not checked and the pointer
                    // goes to dkWinMemFree either way. The query also runs when capture has just
                    // been switched off.
                    tagWDKPOLYLINEINFO* record = nullptr;
                    raster.PolylineQuery(&record);
                    dkWinMemFree(record);
                }
                break;
            }
            case 3: {
                unsigned short lengths[6];
                // At most 6, the size of the array. A single length is read but not used: fewer
                // than two pass null and 0.
                const unsigned short count = static_cast<unsigned short>(in.u8() % 7);
                for (unsigned short i = 0; i < count; ++i) {
                    lengths[i] = in.u8();
                }
                raster.LineSetStyle(count >= 2 ? lengths : nullptr, count >= 2 ? count : 0, 0, 0,
                                    2);
                break;
            }
            case 4: {
                auto pts = in.points(18);
                // Cuts the list to whole groups of three, so 17 points become 15.
                pts.resize(pts.size() / 3 * 3);
                raster.Curve(flagsFrom(in.u8()), pts.data(), static_cast<DKULONG>(pts.size()));
                break;
            }
            case 5: {
                auto pts = in.points(12);
                raster.BSpline(flagsFrom(in.u8()), pts.data(), static_cast<DKULONG>(pts.size()));
                break;
            }
            case 6: {
                raster.RgnOpen();
                auto pts = in.points(10);
                raster.Polyline(DKPRIM_OUTLINE, pts.data(), static_cast<DKULONG>(pts.size()));
                raster.RectSqr(DKPRIM_FILL, in.coordinate(), in.coordinate(), in.coordinate(),
                               in.coordinate());
                // The push comes before RgnSetClip replaces the clip, so that a later ClipPop can
                // find the earlier one.
                if (in.u8() & 1) {
                    raster.ClipPush();
                }
                raster.RgnSetClip();
                break;
            }
            case 7:
                // Pops are not paired with pushes, so a non-zero result is expected here and leads
                // to the call with null.
                if (raster.ClipPop() != 0) {
                    raster.RgnSetThisClip(nullptr);
                }
                break;
            case 8: {
                unsigned short colours[12];
                for (auto& c : colours) {
                    c = in.u8();
                }
                const unsigned short counts[2] = {static_cast<unsigned short>(in.u8() % 140),
                                                  static_cast<unsigned short>(in.u8())};
                // The maximum set here stays below 130 while the counts reach 139 and 255, so
                // counts on both sides of it come up.
                raster.ColorSetGradientMaxBands(in.u8() % 130);
                raster.ColorSetGradient(in.u8() % 11, colours,
                                        static_cast<unsigned short>(2 + in.u8() % 2), counts,
                                        in.angle(), static_cast<unsigned short>(in.u32()),
                                        static_cast<unsigned short>(in.u32()), in.u8(), nullptr, 0);
                raster.RectSqr(DKPRIM_FILL, in.coordinate(), in.coordinate(), in.coordinate(),
                               in.coordinate());
                break;
            }
            case 9: {
                raster.TextPathOpen(nullptr);
                auto pts = in.points(10);
                raster.Polyline(DKPRIM_OUTLINE, pts.data(), static_cast<DKULONG>(pts.size()));
                // The polyline drawn between open and close supplies the path; characters are
                // placed only if closing it returns 0.
                if (raster.TextPathClose() == 0) {
                    tagWTFMPOINT at{};
                    float angle = 0;
                    for (int i = 0; i < 4; ++i) {
                        raster.TextPathChar(in.u8(), in.u32() % 4096,
                                            static_cast<std::int8_t>(in.u8()), in.u8() & 1, &at,
                                            &angle);
                    }
                    raster.TextPathLength();
                }
                break;
            }
            case 10: {
                tagWDKCLIPTESL* tess = nullptr;
                // Works without the raster. The clip object exists only when creation returns 0,
                // and is deleted in the same branch.
                if (dkClipRectCreate(in.coordinate(), in.coordinate(), in.coordinate(),
                                     in.coordinate(), &tess) == 0) {
                    DKLONG a = 0, b = 0, c = 0, d = 0;
                    dkClipLine(tess, in.coordinate(), in.coordinate(), in.coordinate(),
                               in.coordinate(), &a, &b, &c, &d);
                    dkClipDelete(tess);
                }
                tagWTFMPOINT out{};
                // Both points of a line can coincide, as they do when the input has run out and
                // every coordinate is 0.
                dkLineIntersect(
                    {in.coordinate(), in.coordinate()}, {in.coordinate(), in.coordinate()},
                    {in.coordinate(), in.coordinate()}, {in.coordinate(), in.coordinate()}, &out);
                break;
            }
            default: {
                auto pts = in.points(9);
                pts.resize(pts.size() / 3 * 3);
                tagWTFMPOINT* poly = nullptr;
                DKULONG n = 0;
                if (dkCurveToPolyline(flagsFrom(in.u8()), pts.data(),
                                      static_cast<DKULONG>(pts.size()), 0x8000, &poly, &n) == 0) {
                    // On success the polyline belongs to this code and is freed here.
                    dkWinMemFree(poly);
                }
                unsigned char glyph[16];
                for (auto& g : glyph) {
                    g = in.u8();
                }
                const DKLONG x = in.coordinate(), y = in.coordinate();
                // Keeps the cell small to suit the fixed 16-byte glyph; larger limits need a new
                // look at that buffer.
                const DKLONG w = in.u8() % 12, h = in.u8() % 8;
                // A cell at the very edge of the coordinate range has no far corner to name.
                if (x <= std::numeric_limits<DKLONG>::max() - w &&
                    y <= std::numeric_limits<DKLONG>::max() - h) {
                    // The test above subtracts from the maximum because x + w could itself
                    // overflow, which is undefined for signed values: x five below the maximum
                    // with w = 11 is skipped.
                    const tagWDKRECT rect{x, y, x + w, y + h};
                    raster.CharBlt(&rect, glyph);
                }
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    run(in);
    return 0;
}
