// The drawing codes against a printer device whose hooks record every call they replace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/graphics_interface.h"
#include "drawkit/context.h"
#include "drawkit/matrix.h"
#include "drawkit/memory.h"
#include "drawkit/windows.h"
#include "engine/printer_translator.h"
#include "engine/translator.h"
#include "engine_fixture.h"
#include "jobclient/job_file_writer.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "printing/byte_fields.h"

namespace {

using jobclient::PayloadBuilder;
using spoolhost::CQueueCodeTranslator;

// The hooks are plain functions without a context argument, so they reach the running test's
// m_calls through this pointer. SetUp of both fixtures points it at their own vector and TearDown
// sets it back to null, so a hook may only fire between the two.
std::vector<std::string>* g_calls = nullptr;

// Formats one call as a line of text for the test to compare. The buffer holds 255 characters and
// snprintf cuts what is longer, so only calls with a bounded text should go through here.
void note(const char* format, auto... args) {
    char line[256];
    std::snprintf(line, sizeof line, format, args...);
    g_calls->push_back(line);
}

// Every point is written with a space before it, so the result can be appended straight to a head
// such as "Polyline 8001", and a search for " 199,398" can only match where a point begins. No
// points give an empty string.
std::string pointsText(const tagWTFMPOINT* p, DKULONG n) {
    std::string out;
    for (DKULONG i = 0; i < n; ++i) {
        out += ' ' + std::to_string(p[i].x);
        out += ',' + std::to_string(p[i].y);
    }
    return out;
}

// This hook stands in for both the polyline and the points call, so a points record is also noted
// as "Polyline". It builds its line without note() because 200 points would not fit the 256-byte
// buffer there; only the short head goes through a fixed buffer.
int polyline(DKPS*, unsigned short flags, tagWTFMPOINT* p, DKULONG n) {
    char head[32];
    std::snprintf(head, sizeof head, "Polyline %04x", flags);
    g_calls->push_back(head + pointsText(p, n));
    return 0;
}
// Serves the curve and the B-spline call alike. The points pass through note(), so a long curve
// would be cut at 255 characters.
int curve(DKPS*, unsigned short flags, tagWTFMPOINT* p, DKULONG n) {
    note("Curve %04x%s", flags, pointsText(p, n).c_str());
    return 0;
}
int rectSqr(DKPS*, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    note("RectSqr %04x %d %d %d %d", flags, x1, y1, x2, y2);
    return 0;
}
int lineRect(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int orientation) {
    note("LineRect %d %d %d %d %d", x1, y1, x2, y2, orientation);
    return 0;
}
int arc(DKPS*, unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry, float start,
        float end, float rotation, unsigned short kind) {
    note("Arc %04x %d %d %u %u %g %g %g %u", flags, cx, cy, rx, ry, start, end, rotation, kind);
    return 0;
}
int rgbt(DKPS*, unsigned char slot, int foreground, unsigned short r, unsigned short g,
         unsigned short b, unsigned short t, unsigned char) {
    note("ColorSetRgbt %u %d %u %u %u %u", slot, foreground, r, g, b, t);
    return 0;
}
// The slot comes first to the fill hooks, already normalised.
int gradient(DKPS*, unsigned char slot, unsigned char kind, const unsigned short* colours,
             unsigned short count, const unsigned short* stops, float angle, unsigned short,
             unsigned short, unsigned char, const tagWDKRECT* rect) {
    // Only samples are noted: the first colour, the first stop, the rectangle's xmax and, last,
    // the slot. The null checks let a cleared gradient be noted too, with colour 0,0,0, stop 0 and
    // rect -1. The stop is read only from two colours up, as in the test record, where two colours
    // come with the single stop 99.
    note("ColorSetGradient %u %u first %u,%u,%u stop %u angle %g rect %d slot %u", kind, count,
         colours != nullptr ? colours[0] : 0, colours != nullptr ? colours[1] : 0,
         colours != nullptr ? colours[2] : 0, stops != nullptr && count > 1 ? stops[0] : 0, angle,
         rect != nullptr ? rect->xmax : -1, slot);
    return 0;
}
int lineStyle(DKPS*, unsigned char slot, const unsigned short* dashes, unsigned short count,
              unsigned char o1, unsigned char o2) {
    // The last dash is noted instead of the first, which shows that the whole list arrived: dashes
    // 30 and 10 give 10. With a count of 0 the list is not touched, so it may be null for a
    // cleared style.
    note("LineSetStyle %u %u %u %u %u", slot, count, count != 0 ? dashes[count - 1] : 0, o1, o2);
    return 0;
}
int pattern(DKPS*, unsigned char slot, const unsigned char* bits, DKULONG width, DKULONG height,
            unsigned char, unsigned char) {
    note("PatternSet %u %u %u %u", slot, width, height, bits != nullptr ? bits[0] : 0);
    return 0;
}
int createChunk(DKPS*, DKLONG x1, DKLONG, DKLONG, DKLONG y2, DKULONG width, DKULONG rows,
                DKULONG height, unsigned char format, DKULONG budget, const unsigned char* bits,
                const unsigned char* list, unsigned short count, const unsigned char* mask) {
    // Of the four corners only x1 and y2 are noted. A missing transparent list shows as -1, which
    // no byte value can be mistaken for, and the mask is noted only as present or not.
    note("BitmapCreateChunk %d %d %u %u %u %u %u %u %d %u %d", x1, y2, width, rows, height, format,
         budget, bits[0], list != nullptr ? list[0] : -1, count, mask != nullptr);
    return 0;
}
int tfmSet(DKPS*, unsigned char which, unsigned char mode, const CTFMMATRIX* m) {
    note("TfmSet %u %u flags %u %g %g %g %g %g %g", which, mode, m->flags, m->a, m->b, m->c, m->d,
         m->tx, m->ty);
    return 0;
}
int setPage(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int stretch) {
    note("TfmSetPage %d %d %d %d %d", x1, y1, x2, y2, stretch);
    return 0;
}
int palette(DKPS*, unsigned char first, const unsigned char* entries, unsigned short count) {
    // Byte 3 is the last of the first entry's four bytes, after red, green and blue. It is the
    // flag whose handling the palette test follows.
    note("ColorSetPalette %u %u flag %u", first, count, entries[3]);
    return 0;
}
int bitmapSet(DKPS*, unsigned char slot, unsigned char kind, unsigned short id, float factor,
              DKULONG width, DKULONG height, unsigned char format, unsigned char compression,
              const unsigned char* data, DKULONG fallback) {
    note("BitmapSet %u %u %g %u %u %u %u %u %u %u", kind, id, factor, width, height, format,
         compression, data[0], fallback, slot);
    return 0;
}
int texture(DKPS*, unsigned char slot, unsigned char tiling, unsigned short id, DKULONG width,
            DKULONG height, unsigned char format, unsigned char compression, const unsigned char*,
            const unsigned char* mask) {
    // The id is printed in hex so that its byte order shows: the payload bytes 0x12 0x34 must come
    // out as 1234, high byte first.
    note("TextureCreateAndSet %u %04x %u %u %u %u %d %u", tiling, id, width, height, format,
         compression, mask != nullptr, slot);
    return 0;
}

// A printer device whose hooks record the calls.
class RecordingPrinter : public CDKWINPRINTER {
public:
    RecordingPrinter() : CDKWINPRINTER(1) {}
    // Replaces the object's own drawing calls with the recorders above. From then on a hooked call
    // leaves only a line of text, so any state a test needs in the object through one of these
    // calls, such as a palette, must be set before.
    void hookAll() {
        void* functions[] = {
            reinterpret_cast<void*>(&polyline), reinterpret_cast<void*>(&polyline),
            reinterpret_cast<void*>(&curve),    reinterpret_cast<void*>(&curve),
            reinterpret_cast<void*>(&rectSqr),  reinterpret_cast<void*>(&lineRect),
            reinterpret_cast<void*>(&arc),      reinterpret_cast<void*>(&rgbt),
            reinterpret_cast<void*>(&gradient), reinterpret_cast<void*>(&lineStyle),
            reinterpret_cast<void*>(&pattern),  reinterpret_cast<void*>(&createChunk),
            reinterpret_cast<void*>(&tfmSet),   reinterpret_cast<void*>(&setPage),
            reinterpret_cast<void*>(&palette),  reinterpret_cast<void*>(&bitmapSet),
            reinterpret_cast<void*>(&texture),
        };
        // Entry i names the call that functions[i] replaces, so both arrays must keep the same
        // order and length. As the functions are cast to void*, the compiler cannot notice a swap,
        // and a hook under the wrong id would be called with another function's arguments.
        unsigned short ids[] = {DKINFUNC_POLYLINE,
                                DKINFUNC_POINTS,
                                DKINFUNC_CURVE,
                                DKINFUNC_BSPLINE,
                                DKINFUNC_RECTSQR,
                                DKINFUNC_LINERECT,
                                DKINFUNC_ARC,
                                DKINFUNC_COLORSETRGBT,
                                DKINFUNC_COLORSETGRADIENT,
                                DKINFUNC_LINESETSTYLE,
                                DKINFUNC_PATTERNSET,
                                DKINFUNC_BITMAPCREATECHUNK,
                                DKINFUNC_TFMSET,
                                DKINFUNC_TFMSETPAGE,
                                DKINFUNC_COLORSETPALETTE,
                                DKINFUNC_BITMAPSET,
                                DKINFUNC_TEXTURECREATEANDSET};
        _InFuncsSet(functions, ids, static_cast<unsigned short>(std::size(ids)));
    }
};

// Runs the records through the handlers of BaseTable(). PrinterCodes further down uses
// CPrinterQueueCodeTranslator instead, for the codes that the raster printer handles in its own
// way.
class TestTranslator : public CQueueCodeTranslator {
public:
    explicit TestTranslator(spoolhost::EngineState& engine)
        : CQueueCodeTranslator(engine, spoolhost::OutputKind::Printer, BaseTable()) {}
};

// A long payload still in "the file".
class BytesSource : public spoolhost::PayloadSource {
public:
    explicit BytesSource(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
    DWORD ReadPayloadBytes(BYTE* buffer, DWORD count) override {
        // Hands out at most what is left, so a record that claims more than it has gets a short
        // count, and 0 once everything is read. The caller learns of the end only from this return
        // value.
        const DWORD n = std::min<DWORD>(count, static_cast<DWORD>(m_bytes.size() - m_at));
        std::copy_n(m_bytes.begin() + m_at, n, buffer);
        m_at += n;
        return n;
    }
    void SkipPayloadBytes(DWORD count) override {
        // Clamped to the rest so that m_at never passes the size. Otherwise the unsigned
        // subtraction in PayloadBytesLeft would wrap to a huge number.
        m_at += std::min<std::size_t>(count, m_bytes.size() - m_at);
    }
    ULONGLONG PayloadBytesLeft() const override { return m_bytes.size() - m_at; }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_at = 0;
};

class DrawingCodes : public ::testing::Test {
protected:
    // Declared before m_translator, which is built from m_fx.engine; members are initialised in
    // the order of their declaration.
    spoolhost_test::EngineFixture m_fx;
    TestTranslator m_translator{m_fx.engine};
    HDC m_dc = nullptr;
    // Not owned: the translator's drawing state holds the object. A test that puts another printer
    // there must set this pointer again, as the old object is destroyed by the assignment.
    RecordingPrinter* m_printer = nullptr;
    std::vector<std::string> m_calls;

    // Builds a 200 x 200 printer DC, puts a hooked drawing object on it and hands that object to
    // the translator. Tests that need the object's real behaviour replace it with one that is not
    // hooked.
    void SetUp() override {
        g_calls = &m_calls;
        platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
        profile.horz_res = 200;
        profile.vert_res = 200;
        m_dc = platform::gdi::createDeviceDC(profile);
        auto printer = std::make_unique<RecordingPrinter>();
        ASSERT_EQ(printer->Initialize(m_dc, 0, 0), 1);
        printer->hookAll();
        // The raw pointer is taken before the move, which leaves the unique_ptr empty.
        m_printer = printer.get();
        m_translator.DrawingState().drawing = std::move(printer);
    }
    void TearDown() override {
        // The drawing object was initialised on m_dc, so it goes before the DC does. g_calls is
        // cleared last, so that a hook called while the object is being destroyed still has a
        // vector to write to.
        m_translator.DrawingState().drawing.reset();
        DeleteDC(m_dc);
        platform::gdi::resetSystem();
        g_calls = nullptr;
    }
    // Runs one record through the table; answers the calls it made.
    std::vector<std::string> play(BYTE code, const std::vector<std::uint8_t>& payload) {
        m_calls.clear();
        // The record is laid out as the code in byte 0, a zero in byte 1, the payload length in
        // bytes 2 to 5, low byte first, and the payload from byte 6.
        std::array<BYTE, spoolhost::kRecordBufferSize> record{};
        record[0] = code;
        printing::storeLe32(record.data() + 2, static_cast<DWORD>(payload.size()));
        // A payload of up to kMaxLoadedPayload bytes travels inside the record. A longer one
        // leaves only the header there, and the handler has to fetch the bytes through the
        // engine's payloadSource.
        const bool loaded = payload.size() <= spoolhost::kMaxLoadedPayload;
        BytesSource source(payload);
        if (loaded)
            std::copy(payload.begin(), payload.end(), record.begin() + 6);
        else
            m_fx.engine.payloadSource = &source;
        const auto handler = m_translator.GetCodeTable().handler(code);
        if (handler == nullptr) {
            // ADD_FAILURE and a return, because the ASSERT macros of GoogleTest work only in
            // functions that return void.
            ADD_FAILURE() << "no handler for code " << int{code};
            return m_calls;
        }
        // The third argument tells the handler where the payload is: 1 for in the record, 0 for
        // still to be read from the source.
        handler(m_translator, record.data(), loaded ? 1 : 0, static_cast<DWORD>(payload.size()));
        // The source is a local of this call, so the engine's pointer to it is dropped before the
        // function returns; the next record would otherwise see a dead object.
        m_fx.engine.payloadSource = nullptr;
        return m_calls;
    }
};

using Calls = std::vector<std::string>;

TEST_F(DrawingCodes, PayloadToCall) {
    struct Case {
        const char* name;
        BYTE code;
        std::vector<std::uint8_t> payload;
        // An empty list means that the record must be refused: no call and exactly one error. The
        // long polyline is the one exception, and the loop treats it apart.
        Calls want;
    };
    // Builds a point record: 16-bit flags, a 32-bit point count and the coordinates. The count is
    // half the number of values, so {1, 2, 3, 4} makes two points.
    const auto pts = [](std::uint16_t flags, std::initializer_list<std::int32_t> values) {
        PayloadBuilder b;
        b.u16(flags).u32(static_cast<std::uint32_t>(values.size() / 2));
        for (const auto v : values) b.i32(v);
        return b.data();
    };
    PayloadBuilder matrix;
    matrix.u8(1).u8(2);
    // The 9s sit in places whose values must not reach the drawing matrix. The fourth float, 1e-7,
    // has to come out as exactly 0; left alone it would print as 1e-07. For 1.0000001 the text
    // proves nothing, since %g rounds it to 1 anyway.
    for (const float v : {1.0f, 0.0f, 9.0f, 0.0000001f, 1.0000001f, 9.0f, 9.0f, 9.0f}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        matrix.u32(bits);
    }
    const double zero = 0.0000001, twelve = 12.5;
    // The translation follows as two doubles, each written as its low 32 bits and then its high 32
    // bits. Unlike the small matrix float, the 1e-7 here is expected to stay, and the noted flags
    // are 5, against 7 for the plain identity.
    for (const double v : {zero, twelve}) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, 8);
        matrix.u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
    }
    PayloadBuilder identity;
    identity.u8(0).u8(2);
    for (const float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        identity.u32(bits);
    }
    identity.u32(0).u32(0).u32(0).u32(0);

    // A bitmap chunk of `rows` rows whose bits are said to take `size` bytes; six bytes follow.
    const auto bitmapChunk = [](std::uint32_t rows, std::uint32_t size) {
        // One row is 2 pixels of 3 bytes, which is the 6 bytes that follow. With two rows 12 would
        // be needed, so bitmapChunk(2, 6) must be refused, and a size of 0xFFFFFFFF reaches far
        // past the payload. The 0xFF after the format is not expected in the noted call, whose
        // budget is 0.
        return PayloadBuilder()
            .i32(1)
            .i32(2)
            .i32(3)
            .i32(4)
            .u32(2)
            .u32(5)
            .u32(rows)
            .u8(8)
            .u32(0xFF)
            .u16(0)
            .u8(0)
            .u32(size)
            .u16(0)
            .u32(0)
            .bytes({9, 9, 9, 9, 9, 9})
            .data();
    };

    // A bitmap chunk of one row of `width` pixels of `format`, all 9, and a transparent list of
    // `count` entries in `list`.
    const auto keyedChunk = [](std::uint8_t format, std::uint32_t width, std::uint16_t count,
                               const std::vector<std::uint8_t>& list) {
        // Three bytes a pixel for 24-bit pictures and one for the 8-bit formats used here, with no
        // padding at the row's end. The number of entries and the list's length in bytes are
        // separate fields of the record, so a case can let them disagree, such as one entry with
        // only two bytes.
        const std::uint32_t size = format == DKBMF_RGB24 ? 3 * width : width;
        return PayloadBuilder()
            .i32(1)
            .i32(2)
            .i32(3)
            .i32(4)
            .u32(width)
            .u32(5)
            .u32(1)
            .u8(format)
            .u32(0)
            .u16(count)
            .u8(0)
            .u32(size)
            .u16(static_cast<std::uint16_t>(list.size()))
            .u32(0)
            .bytes(std::vector<std::uint8_t>(size, 9))
            .bytes(list)
            .data();
    };

    // 200 points: a payload longer than the record buffer.
    PayloadBuilder long_line;
    // The payload comes to 2 + 4 + 200 * 8 = 1606 bytes, and each point is (i, 2i), so a point
    // lost or read twice at a buffer boundary would shift the last one.
    long_line.u16(0x8000).u32(200);
    for (int i = 0; i < 200; ++i) long_line.i32(i).i32(2 * i);

    // Three conversions are worth knowing. Point records gain flag bit 1: 0x8000 arrives as 8001.
    // A rule's end is start + size - 1, so 1 x 1 at (10, 20) ends at (10, 20). A rule's position
    // is the signed low 16 bits: 0xFFFF is -1 and 0x1FFFE is -2, and a width of 3 then ends at -1
    // + 3 - 1 = 1. The rule's last field chooses between a filled rectangle (1) and a line (0).
    const Case cases[] = {
        {"polyline sets the change bit", 35, pts(0x8000, {1, 2, 3, 4}), {"Polyline 8001 1,2 3,4"}},
        {"points", 34, pts(0, {-5, 6}), {"Polyline 0001 -5,6"}},
        {"curve", 16, pts(0x4000, {0, 0, 1, 1, 2, 2}), {"Curve 4001 0,0 1,1 2,2"}},
        {"polyline short of its points",
         35,
         PayloadBuilder().u16(0).u32(2).i32(1).i32(2).i32(3).data(),
         {}},
        {"rectangle",
         36,
         PayloadBuilder().u16(0x2000).i32(1).i32(2).i32(30).i32(40).data(),
         {"RectSqr 2000 1 2 30 40"}},
        {"rule filled",
         82,
         PayloadBuilder().u32(10).u32(20).u32(1).u32(1).u32(1).data(),
         {"RectSqr 2000 10 20 10 20"}},
        {"rule line with signs",
         82,
         PayloadBuilder().u32(0xFFFF).u32(0x1FFFE).u32(3).u32(1).u32(0).data(),
         {"LineRect -1 -2 1 -2 0"}},
        {"line rect",
         24,
         PayloadBuilder().i32(1).i32(2).i32(3).i32(4).u8(1).data(),
         {"LineRect 1 2 3 4 1"}},
        {"arc",
         1,
         PayloadBuilder()
             .u16(0x4000)
             .i32(50)
             .i32(60)
             .u32(10)
             .u32(20)
             .u32(0)
             .u32(0x42B40000)
             .u32(0)
             .u16(2)
             .data(),
         {"Arc 4000 50 60 10 20 0 90 0 2"}},
        {"dash style",
         28,
         PayloadBuilder().u8(2).u16(2).u8(1).u8(0).u16(30).u16(10).data(),
         {"LineSetStyle 2 2 10 1 0"}},
        {"dash style cleared",
         28,
         PayloadBuilder().u8(2).u16(0).data(),
         {"LineSetStyle 2 0 0 0 0"}},
        {"dash style short", 28, PayloadBuilder().u8(2).u16(3).u8(1).u8(0).u16(30).data(), {}},
        {"pattern",
         29,
         PayloadBuilder().u8(0).u32(8).u32(2).u8(0).u8(0).u8(0xAA).u8(0x55).data(),
         {"PatternSet 0 8 2 170"}},
        {"pattern cleared", 29, PayloadBuilder().u8(0).u32(0).data(), {"PatternSet 0 0 0 0"}},
        {"pattern short of its bits",
         29,
         PayloadBuilder().u8(0).u32(16).u32(2).u8(0).u8(0).u8(0xAA).data(),
         {}},
        {"matrix near identity in x, translated",
         48,
         matrix.data(),
         {"TfmSet 1 2 flags 5 1 0 0 1 1e-07 12.5"}},
        {"identity matrix", 48, identity.data(), {"TfmSet 0 2 flags 7 1 0 0 1 0 0"}},
        {"set page",
         98,
         PayloadBuilder().i32(0).i32(0).i32(100).i32(200).u8(1).data(),
         {"TfmSetPage 0 0 100 200 1"}},
        {"bitmap chunk", 6, bitmapChunk(1, 6), {"BitmapCreateChunk 1 4 2 1 5 8 0 9 -1 0 0"}},
        // The bytes after the bits are the drawing library's transparent list, however long an
        // entry: a 24-bit bitmap's key takes its first three bytes, any other its first byte.
        {"24-bit bitmap chunk with a transparent list of 3 bytes",
         6,
         keyedChunk(DKBMF_RGB24, 2, 1, {10, 20, 30}),
         {"BitmapCreateChunk 1 4 2 1 5 8 0 9 10 1 0"}},
        {"indexed bitmap chunk with a transparent list of 1 byte",
         6,
         keyedChunk(DKBMF_PAL8, 4, 1, {7}),
         {"BitmapCreateChunk 1 4 4 1 5 4 0 9 7 1 0"}},
        {"grey bitmap chunk with a transparent list of 1 byte",
         6,
         keyedChunk(DKBMF_GRAY8, 4, 1, {200}),
         {"BitmapCreateChunk 1 4 4 1 5 12 0 9 200 1 0"}},
        {"indexed bitmap chunk with a list of 4 bytes an entry",
         6,
         keyedChunk(DKBMF_PAL8, 4, 2, {7, 1, 0, 1, 0, 160, 0, 0}),
         {"BitmapCreateChunk 1 4 4 1 5 4 0 9 7 2 0"}},
        // Too short for a colour: drawn without one.
        {"24-bit bitmap chunk with a list of 2 bytes",
         6,
         keyedChunk(DKBMF_RGB24, 2, 1, {10, 20}),
         {"BitmapCreateChunk 1 4 2 1 5 8 0 9 -1 0 0"}},
        {"bitmap chunk with a list of no entries",
         6,
         keyedChunk(DKBMF_RGB24, 2, 0, {10, 20, 30}),
         {"BitmapCreateChunk 1 4 2 1 5 8 0 9 -1 0 0"}},
        {"bitmap chunk short of its rows", 6, bitmapChunk(2, 6), {}},
        {"bitmap chunk sizes past the payload", 6, bitmapChunk(1, 0xFFFFFFFF), {}},
        {"bitmap fill",
         52,
         PayloadBuilder()
             .u8(1)
             .u8(2)
             .u32(0x3F800000)
             .u32(1)
             .u32(1)
             .u8(8)
             .u8(0)
             .u8(42)  // fallback colour
             .u8(0)
             .u16(0)
             .u32(3)
             .bytes({7, 8, 9})
             .data(),
         {"BitmapSet 2 0 1 1 1 8 0 7 42 1"}},
        {"texture",
         50,
         PayloadBuilder()
             .u8(0)
             .u8(1)
             .u8(0x12)
             .u8(0x34)
             .u32(1)
             .u32(1)
             .u8(8)
             .u8(0)
             .u32(1)
             .u32(3)
             .bytes({1, 2, 3, 0x80})
             .data(),
         {"TextureCreateAndSet 1 1234 1 1 8 0 1 0"}},
        {"gradient",
         12,
         PayloadBuilder()
             .u8(0)
             .u8(3)
             .u32(0)
             .u16(0)
             .u16(0)
             .u8(0x80)
             .u16(2)
             .u16(10)
             .u16(20)
             .u16(30)
             .u16(0)
             .u16(40)
             .u16(50)
             .u16(60)
             .u16(0)
             .u16(99)
             .i32(0)
             .i32(0)
             .i32(77)
             .i32(0)
             .data(),
         {"ColorSetGradient 3 2 first 10,20,30 stop 99 angle 0 rect 77 slot 0"}},
        {"gradient cleared",
         12,
         PayloadBuilder().u8(1).u8(0).data(),
         {"ColorSetGradient 0 0 first 0,0,0 stop 0 angle 0 rect -1 slot 1"}},
        {"long polyline read from the file", 35, long_line.data(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives for the whole table, so the errors of one case have to go before the
        // next is counted.
        m_fx.services.errors.clear();
        const auto calls = play(c.code, c.payload);
        // Recognised by its name, so the text here and in the table must stay the same. Its 200
        // points are not spelled out in the table; the first 21 characters, "Polyline 8001 0,0
        // 1,2", and the last point, (199, 398), stand for them, and continue skips the comparison
        // with the empty list.
        if (std::string(c.name) == "long polyline read from the file") {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].substr(0, 21), "Polyline 8001 0,0 1,2");
            EXPECT_NE(calls[0].find(" 199,398"), std::string::npos);
            continue;
        }
        EXPECT_EQ(calls, c.want);
        // Every record that draws nothing here is inconsistent, and says so.
        EXPECT_EQ(m_fx.services.errors.size(), c.want.empty() ? 1u : 0u);
    }
}

// None of these four codes ends in a hooked call, so play() would report nothing. The test reads
// the values back from the drawing object, whose state adds up over the records.
TEST_F(DrawingCodes, StateCodesReachTheObject) {
    play(27, PayloadBuilder().u8(2).u8(3).data());  // join 3 on line slot 2
    play(32, PayloadBuilder().u8(2).u16(7).u16(9).data());
    play(22, PayloadBuilder().u8(0).u8(2).data());      // mix 2 on fill slot 0
    play(23, PayloadBuilder().i32(11).i32(12).data());  // move to
    EXPECT_EQ(m_printer->LineQueryJoin(2), 3);
    // Both start at 0, so a query that fills in nothing cannot pass for the expected 7 and 9.
    unsigned short w = 0, h = 0;
    m_printer->PenQuerySize(&w, &h, 2);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(m_printer->MixQuery(0), 2);
    tagWTFMPOINT at{};
    m_printer->PositionQuery(&at);
    EXPECT_EQ(at.x, 11);
    EXPECT_EQ(at.y, 12);
    // Short records reach nothing.
    play(27, PayloadBuilder().u8(2).data());
    EXPECT_EQ(m_printer->LineQueryJoin(2), 3);
    // The list is not cleared in this test, so a single error also shows that the four complete
    // records before raised none.
    EXPECT_EQ(m_fx.services.errors.size(), 1u);
}

TEST_F(DrawingCodes, BlackAndWhiteJobs) {
    struct Case {
        const char* name;
        std::uint16_t r, g, b;
        std::string want;
    };
    // Every colour must end up as full white or full black, with the slot, the foreground flag and
    // the last value unchanged. The grey of 128 is the case nearest the middle and already counts
    // as white.
    const Case cases[] = {
        {"orange becomes white", 255, 128, 0, "ColorSetRgbt 0 1 255 255 255 0"},
        {"dark blue becomes black", 0, 0, 128, "ColorSetRgbt 0 1 0 0 0 0"},
        {"white is kept", 255, 255, 255, "ColorSetRgbt 0 1 255 255 255 0"},
        {"black is kept", 0, 0, 0, "ColorSetRgbt 0 1 0 0 0 0"},
        {"mid grey goes by luminance", 128, 128, 128, "ColorSetRgbt 0 1 255 255 255 0"},
    };
    // This bit of the job's options is what turns the conversion on. It stays set until the end of
    // the test, so the last check shows that the print setting wins over it.
    m_fx.job.deviceOptionsA = 0x10000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(14, PayloadBuilder().u8(0).u8(1).u16(c.r).u16(c.g).u16(c.b).u16(0).data()),
                  Calls{c.want});
    }
    // With colour asked for in the print settings, colours stay.
    spoolhost::PrintSettingsBlock block;
    // With the colour mode at 1, the same orange that became white above must arrive as 255 128 0.
    block.setValue(spoolhost::PrintSettingsBlock::kColourMode, 1);
    m_fx.engine.engineSettings.SetPrintSettings(block);
    EXPECT_EQ(play(14, PayloadBuilder().u8(0).u8(1).u16(255).u16(128).u16(0).u16(0).data()),
              Calls{"ColorSetRgbt 0 1 255 128 0 0"});
}

// One entry, (1, 2, 3) with flag 200, is played under three device states. 0x20 alone forces the
// flag to 0; with 0x200 set as well, the flag is passed on as it stands.
TEST_F(DrawingCodes, PaletteFlagsFollowTheDeviceState) {
    const auto entries = PayloadBuilder().u8(4).u16(1).u8(1).u8(2).u8(3).u8(200).data();
    EXPECT_EQ(play(13, entries), Calls{"ColorSetPalette 4 1 flag 200"});
    m_fx.job.deviceState = 0x20;
    EXPECT_EQ(play(13, entries), Calls{"ColorSetPalette 4 1 flag 0"});
    m_fx.job.deviceState = 0x220;
    EXPECT_EQ(play(13, entries), Calls{"ColorSetPalette 4 1 flag 200"});
}

// Compressed pictures are read no further than their record, and plain ones must hold their rows.
TEST_F(DrawingCodes, PictureDataStaysInsideItsRecord) {
    // Without hooks, so that the drawing object decodes the data itself.
    auto printer = std::make_unique<RecordingPrinter>();
    // Takes the place of the hooked printer from SetUp. With hooks, the pictures would only be
    // noted, and BitmapQueryIs and TextureQueryIs would have nothing to tell.
    ASSERT_EQ(printer->Initialize(m_dc, 0, 0), 1);
    m_printer = printer.get();
    m_translator.DrawingState().drawing = std::move(printer);
    // An LZW stream of 1,200 literal codes and no end code, for a 100 x 100 grey picture: longer
    // than a loaded record, so that it sits in a buffer of exactly its size.
    const std::vector<std::uint8_t> cut(1350, 0);
    // Makes a fill record for slot 0. The picture is always announced as 100 x 100 grey, while the
    // length field follows the data given, so the data can be too short for the picture without
    // the record itself being inconsistent.
    const auto bitmapFill = [](const std::vector<std::uint8_t>& data, BYTE compression) {
        return PayloadBuilder()
            .u8(0)
            .u8(3)
            .u32(0)
            .u32(100)
            .u32(100)
            .u8(DKBMF_GRAY8)
            .u8(compression)
            .u8(0)
            .u8(0)
            .u16(0)
            .u32(static_cast<std::uint32_t>(data.size()))
            .bytes(data)
            .data();
    };
    play(52, bitmapFill(cut, DKBMC_LZW1));
    // The cut stream must leave the slot without a picture. That is not a record error: the
    // compressed bytes are all there, and the error list is still empty after both compressed
    // records.
    EXPECT_EQ(m_printer->BitmapQueryIs(0), 0);
    play(50, PayloadBuilder()
                 .u8(0)
                 .u8(1)
                 .u16(7)
                 .u32(100)
                 .u32(100)
                 .u8(DKBMF_GRAY8)
                 .u8(DKBMC_LZW1)
                 .u32(0)
                 .u32(static_cast<std::uint32_t>(cut.size()))
                 .bytes(cut)
                 .data());
    EXPECT_EQ(m_printer->TextureQueryIs(0), 0);
    EXPECT_TRUE(m_fx.services.errors.empty());
    // Plain rows that the record does not hold are refused as a short record.
    play(52, bitmapFill(cut, DKBMC_NONE));
    // Uncompressed, the length can be checked in advance: 1350 bytes are fewer than 100 * 100, so
    // the handler refuses the record before anything is drawn.
    EXPECT_EQ(m_printer->BitmapQueryIs(0), 0);
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageShortRecord});
    // Rows that are all there make the fill.
    play(52, bitmapFill(std::vector<std::uint8_t>(10000, 0x40), DKBMC_NONE));
    EXPECT_EQ(m_printer->BitmapQueryIs(0), 1);
}

// A texture or picture fill record without a picture (no width, height or data) clears what the
// slot had, and is no damaged record.
TEST_F(DrawingCodes, ARecordWithoutAPictureClearsTheFill) {
    // Not hooked, since the test asks the object itself whether a slot has a picture. m_printer
    // has to follow the new object.
    auto printer = std::make_unique<RecordingPrinter>();
    ASSERT_EQ(printer->Initialize(m_dc, 0, 0), 1);
    m_printer = printer.get();
    m_translator.DrawingState().drawing = std::move(printer);
    // 2 * 2 pixels of 3 bytes are 12 bytes, so the filled records are complete and really set the
    // slot.
    const std::vector<std::uint8_t> rgb(12, 0x80);  // 2 x 2
    const auto texture = [](std::uint32_t width, std::uint32_t height,
                            const std::vector<std::uint8_t>& data) {
        return PayloadBuilder()
            .u8(0)
            .u8(0)
            .u16(7)
            .u32(width)
            .u32(height)
            .u8(DKBMF_RGB24)
            .u8(DKBMC_NONE)
            .u32(0)
            .u32(static_cast<std::uint32_t>(data.size()))
            .bytes(data)
            .data();
    };
    const auto pictureFill = [](std::uint32_t width, std::uint32_t height,
                                const std::vector<std::uint8_t>& data) {
        return PayloadBuilder()
            .u8(0)
            .u8(7)
            .u32(0)
            .u32(width)
            .u32(height)
            .u8(DKBMF_RGB24)
            .u8(DKBMC_NONE)
            .u8(0)
            .u8(0)
            .u16(0)
            .u32(static_cast<std::uint32_t>(data.size()))
            .bytes(data)
            .data();
    };
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool data;
    };
    // Each case takes away one thing and leaves the others, so any one of them missing must be
    // enough to clear. The two cases without a width or a height still carry 12 bytes of data.
    for (const Case c : {Case{"no width", 0, 2, true}, Case{"no height", 2, 0, true},
                         Case{"no data", 2, 2, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> data = c.data ? rgb : std::vector<std::uint8_t>{};
        // The slot is filled first and checked with ASSERT, because the 0 expected afterwards
        // would mean nothing for a slot that was empty all along.
        play(50, texture(2, 2, rgb));
        ASSERT_EQ(m_printer->TextureQueryIs(0), 1);
        play(50, texture(c.width, c.height, data));
        EXPECT_EQ(m_printer->TextureQueryIs(0), 0);
        play(52, pictureFill(2, 2, rgb));
        ASSERT_EQ(m_printer->BitmapQueryIs(0), 1);
        play(52, pictureFill(c.width, c.height, data));
        EXPECT_EQ(m_printer->BitmapQueryIs(0), 0);
    }
    // The list is never cleared here, so this covers the filling and the clearing records of all
    // three cases.
    EXPECT_TRUE(m_fx.services.errors.empty());
}

// Code 20 draws nothing; its list must lie within its record, whose payload it reads up to the
// end, in the record or in the file.
TEST_F(DrawingCodes, Code20ListIsReadAndDropped) {
    // Items of two 32-bit values and a kind byte, with what their kind adds.
    const auto list = [](std::uint16_t count, const std::vector<std::uint8_t>& items) {
        return PayloadBuilder().u16(count).bytes(items).data();
    };
    // The fixed part of an item is 4 + 4 + 1 = 9 bytes. Kind 1 is followed by two size bytes and
    // width * height bytes of data, kinds 2 and 3 by a string of 16-bit units that ends in a zero
    // unit, and kind 9 by nothing.
    const auto item = [](std::uint8_t kind, const std::vector<std::uint8_t>& tail) {
        std::vector<std::uint8_t> out = PayloadBuilder().u32(7).u32(8).u8(kind).data();
        out.insert(out.end(), tail.begin(), tail.end());
        return out;
    };
    const auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<std::uint8_t> picture{2, 3, 1, 2, 3, 4, 5, 6};  // 2 x 3 bytes
    const std::vector<std::uint8_t> text{'a', 0, 'b', 0, 0, 0};
    // The items take 9 + 8, 9 + 6 and 9 bytes, 41 together, so the record with its 16-bit count
    // has 43. Mixing the kinds checks that each item is passed over by its own length; one wrong
    // step would misread the next kind.
    const auto three = join({item(1, picture), item(2, text), item(9, {})});
    struct Case {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool damaged;
    };
    // The second case adds 1100 zeros, which makes 1143 bytes and moves the payload into the file;
    // bytes left over after the list are no damage. The damaged ones lack the count itself, one of
    // the 2 * 3 picture bytes, the zero unit of the string, or the fourth item that the count
    // promises.
    const Case cases[] = {
        {"whole", list(3, three), false},
        {"in the file", join({list(3, three), std::vector<std::uint8_t>(1100, 0)}), false},
        {"empty", list(0, {}), false},
        {"no count", {}, true},
        {"picture short", list(1, item(1, {2, 3, 1, 2, 3, 4, 5})), true},
        {"string unterminated", list(1, item(3, {'a', 0, 'b', 0})), true},
        {"item missing", list(4, three), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fx.services.errors.clear();
        EXPECT_EQ(play(20, c.payload), Calls{});
        EXPECT_EQ(m_fx.services.errors, c.damaged
                                            ? std::vector<DWORD>{spoolhost::kMessageShortRecord}
                                            : std::vector<DWORD>{});
    }
}

// The raster printer's own codes 6 and 49.
class PrinterCodes : public ::testing::Test {
protected:
    spoolhost_test::EngineFixture m_fx;
    spoolhost::CPrinterQueueCodeTranslator m_translator{m_fx.engine};
    std::vector<std::string> m_calls;
    // Each test makes its own DC, with the profile it needs, so this can still be null in TearDown
    // if a test stops early.
    HDC m_dc = nullptr;

    void SetUp() override { g_calls = &m_calls; }
    void TearDown() override {
        // The same order as in DrawingCodes: first the object that draws on the DC, then the DC.
        m_translator.DrawingState().drawing.reset();
        if (m_dc != nullptr) DeleteDC(m_dc);
        platform::gdi::resetSystem();
        g_calls = nullptr;
    }
    // Unlike play() in DrawingCodes, this neither clears nor returns m_calls; a test that compares
    // calls clears the vector itself.
    void play(BYTE code, const std::vector<std::uint8_t>& payload) {
        spoolhost_test::playRecord(m_translator, code, payload);
    }
};

TEST_F(PrinterCodes, OneBitBandsWidenOnMonochromePrinters) {
    struct Case {
        const char* name;
        int num_colours;
        std::vector<std::uint8_t> palette;  // the context's first two entries
        std::string want;
    };
    // Only the first case widens: two colours on the printer and a palette other than white and
    // black. The format goes from 1 to 3 and the first byte from 160 to 16, because the pixels 1 0
    // 1 0 with four bits each are 0x10 0x10. In the other two cases the bits pass unchanged, as
    // 0xA0 = 160.
    const Case cases[] = {
        {"two-colour printer, red and green",
         2,
         {255, 0, 0, 0, 0, 255, 0, 0},
         "BitmapCreateChunk 0 9 4 1 1 3 0 16 -1 0 0"},
        {"two-colour printer, white and black",
         2,
         {255, 255, 255, 0, 0, 0, 0, 0},
         "BitmapCreateChunk 0 9 4 1 1 1 0 160 -1 0 0"},
        {"colour printer",
         -1,
         {255, 0, 0, 0, 0, 255, 0, 0},
         "BitmapCreateChunk 0 9 4 1 1 1 0 160 -1 0 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
        profile.num_colours = c.num_colours;
        profile.horz_res = profile.vert_res = 200;
        m_dc = platform::gdi::createDeviceDC(profile);
        auto printer = std::make_unique<RecordingPrinter>();
        ASSERT_EQ(printer->Initialize(m_dc, 0, 0), 1);
        // Has to come before hookAll, which replaces this very call with a recorder. Afterwards
        // the palette would only be noted, and the translator would find other colours in the
        // context.
        printer->ColorSetPalette(0, c.palette.data(), 2);
        printer->hookAll();
        m_translator.DrawingState().drawing = std::move(printer);
        // Each case must be compared with its own single call, without those of the case before.
        m_calls.clear();
        // 4 x 1 pixels of 1 bit: 1010 as the byte 0xA0.
        play(6, PayloadBuilder()
                    .i32(0)
                    .i32(0)
                    .i32(9)
                    .i32(9)
                    .u32(4)
                    .u32(1)
                    .u32(1)
                    .u8(1)
                    .u32(0)
                    .u16(0)
                    .u8(0)
                    .u32(1)
                    .u16(0)
                    .u32(0)
                    .u8(0xA0)
                    .data());
        EXPECT_EQ(m_calls, Calls{c.want});
        // Every case has a printer and a DC of its own. The null keeps TearDown from deleting the
        // last DC a second time.
        m_translator.DrawingState().drawing.reset();
        DeleteDC(m_dc);
        m_dc = nullptr;
    }
}

TEST_F(PrinterCodes, ClipRectangleBecomesTheDcClip) {
    platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
    profile.horz_res = profile.vert_res = 600;
    m_dc = platform::gdi::createDeviceDC(profile);
    ASSERT_EQ(m_translator.BeginDocument(), 1);
    // The interface comes from the translator itself, so the test needs the concrete class for
    // viewportClipActive() and for Initialize on its own DC.
    auto* gi = dynamic_cast<spoolhost::CGraphicsInterface*>(m_translator.GetGraphicsInterface());
    ASSERT_NE(gi, nullptr);
    ASSERT_EQ(gi->Initialize(m_dc, 0, 0), 1);
    // The page offsets are taken off the record's rectangle: 105 - 5 = 100 on the left and 407 - 7
    // = 400 at the bottom. Two different offsets would show a mix-up of the axes.
    m_fx.job.pageOffsetHorizontal = 5;
    m_fx.job.pageOffsetVertical = 7;
    play(49, PayloadBuilder().u8(0).u8(0).i32(105).i32(207).i32(305).i32(407).data());
    EXPECT_EQ(gi->viewportClipActive(), 1);
    EXPECT_EQ(m_translator.DrawingState().viewportRectangle.xmin, 100);
    EXPECT_EQ(m_translator.DrawingState().viewportRectangle.ymax, 400);
    // GetClipRgn copies into a region that must already exist, hence the empty one. It answers 1
    // only if the DC has a clip region, so the ASSERT also proves that one was set.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(m_dc, region), 1);
    RECT box{};
    GetRgnBox(region, &box);
    DeleteObject(region);
    // The corners through the drawing object's transform, one pixel out at the top left.
    tagWTFMPOINT corners[2] = {{100, 200}, {300, 400}};
    gi->PointsTransform(corners, 2, 1);
    EXPECT_EQ(box.left, std::min(corners[0].x, corners[1].x) - 1);
    EXPECT_EQ(box.bottom, std::max(corners[0].y, corners[1].y) + 1);
    // A short record changes nothing.
    play(49, PayloadBuilder().u8(0).u8(0).i32(1).data());
    // The comparison with the whole list also shows that the complete record before raised no
    // error.
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageShortRecord});
}

}  // namespace
