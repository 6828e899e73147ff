// Codes 89 to 91 (Windows and enhanced metafiles collected from the job and played on the page
// of a raster printer), 17 and 72 to 74 (Encapsulated PostScript) and 61 (printer data).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/graphics_interface.h"
#include "engine/extractor.h"
#include "engine/translator.h"
#include "engine_fixture.h"
#include "job_file.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "printing/byte_fields.h"
#include "testing/byte_builder.h"
#include "testing/temp_dir.h"

namespace {

using Bytes = std::vector<BYTE>;
using spoolhost::CQueueCodeTranslator;

// Sets the translator up for printer output with the base code table, so that a test can fetch a
// handler by its code number and call it directly, with no job being run.
class TestTranslator : public CQueueCodeTranslator {
public:
    explicit TestTranslator(spoolhost::EngineState& engine)
        : CQueueCodeTranslator(engine, spoolhost::OutputKind::Printer, BaseTable()) {}
};

// A Windows metafile of 16-bit parameter words, ended.
Bytes windowsMetafile(const std::vector<std::vector<int>>& records) {
    // Sizes in a metafile are counted in 16-bit words. A record takes two words for its size, one
    // for its function number and one for each parameter. The function number is r[0], so that
    // makes r.size() + 2: the rectangle's five entries give 7 words.
    testing_support::ByteBuilder body;
    // Starts with the 9 words of the header and the 3 words of the record that ends the metafile,
    // so the header's total covers the whole file. The records of blackRectangle add 30 words,
    // giving 42 words or 84 bytes.
    std::uint32_t words = 9 + 3;
    for (const auto& r : records) {
        body.u32(static_cast<std::uint32_t>(r.size() + 2)).u16(static_cast<std::uint16_t>(r[0]));
        for (std::size_t i = 1; i < r.size(); ++i) body.i16(static_cast<std::int16_t>(r[i]));
        words += static_cast<std::uint32_t>(r.size() + 2);
    }
    testing_support::ByteBuilder out;
    // The 2 after the total is the number of object slots. Records passed in may not create more
    // than two objects unless this number is raised with them.
    out.u16(1).u16(9).u16(0x300).u32(words).u16(2).u32(64).u16(0).bytes(body.data());
    out.u32(3).u16(0);
    return out.data();
}

// Black brush and null pen from the metafile's own objects, then a rectangle.
Bytes blackRectangle(int left, int top, int right, int bottom,
                     std::vector<std::vector<int>> before = {}) {
    // Objects take the lowest free slot in the order of creation, so the brush is 0 and the pen is
    // 1, and the select records below rely on that. Records in `before` come first and must create
    // no objects, or these numbers would shift.
    std::vector<std::vector<int>> records = std::move(before);
    records.push_back({0x02FC, 0, 0, 0, 0});  // CreateBrushIndirect: solid black
    records.push_back({0x012D, 0});
    records.push_back({0x02FA, 5, 0, 0, 0, 0});  // CreatePenIndirect: null pen
    records.push_back({0x012D, 1});
    // A metafile stores the parameters of a call last one first, so the rectangle is written as
    // bottom, right, top, left.
    records.push_back({0x041B, bottom, right, top, left});
    return windowsMetafile(records);
}

// Puts the 22-byte placeable header in front of an ordinary metafile. Its bounding box runs from
// (0, 0) to (width, height), with 1200 units to the inch.
Bytes placeable(const Bytes& metafile, int width, int height) {
    testing_support::ByteBuilder head;
    head.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(static_cast<std::int16_t>(width));
    head.i16(static_cast<std::int16_t>(height)).u16(1200).u32(0).u16(0);
    Bytes out = head.data();
    out.insert(out.end(), metafile.begin(), metafile.end());
    return out;
}

// The rest of a job file after a record's head.
class FileSource : public spoolhost::PayloadSource {
public:
    explicit FileSource(Bytes bytes) : m_bytes(std::move(bytes)) {}
    DWORD ReadPayloadBytes(BYTE* buffer, DWORD count) override {
        // A read past the end is cut to what is left and may return 0. Because m_at never passes
        // the size, the subtraction here and in PayloadBytesLeft cannot wrap around.
        const DWORD n = std::min<DWORD>(count, static_cast<DWORD>(m_bytes.size() - m_at));
        std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at), n, buffer);
        m_at += n;
        return n;
    }
    void SkipPayloadBytes(DWORD count) override {
        m_at += std::min<std::size_t>(count, m_bytes.size() - m_at);
    }
    ULONGLONG PayloadBytesLeft() const override { return m_bytes.size() - m_at; }

private:
    Bytes m_bytes;
    std::size_t m_at = 0;
};

// The translator is built on the engine inside m_fx, so m_fx has to stay declared before
// m_translator. The drawing object draws on m_dc, and the tests look at the result there, either
// as pixels of the surface or as captured pass-through text.
class MetafileCodes : public ::testing::Test {
protected:
    spoolhost_test::EngineFixture m_fx;
    TestTranslator m_translator{m_fx.engine};
    HDC m_dc = nullptr;

    void SetUp() override {
        platform::gdi::DeviceProfile profile = platform::gdi::postScriptPrinter24();
        // The page is cut down to 200 by 200 pixels. At 300 dpi a pixel is 4 units of 1/1200 inch,
        // so the page is 800 units wide and the pixel loops of the tests stay short.
        profile.horz_res = 200;
        profile.vert_res = 200;
        m_dc = platform::gdi::createDeviceDC(profile);
        platform::gdi::setPassThroughCapture(m_dc, true);
        auto device = std::make_unique<spoolhost::CPrinterGraphicsInterface>(m_fx.engine);
        ASSERT_EQ(device->Initialize(m_dc, 0, 0), 1);
        m_translator.DrawingState().drawing = std::move(device);
    }
    void TearDown() override {
        // The drawing object was initialized with m_dc, so it goes before the device context is
        // deleted.
        m_translator.DrawingState().drawing.reset();
        DeleteDC(m_dc);
    }
    void record(BYTE code, const Bytes& payload) {
        // A record is the code in byte 0, the payload length as little-endian 32 bits from byte 2,
        // and the payload from byte 6. The 1 passed to the handler says that the payload is
        // already in the buffer; recordFromFile passes 0 instead.
        std::array<BYTE, spoolhost::kRecordBufferSize> buffer{};
        buffer[0] = code;
        printing::storeLe32(buffer.data() + 2, static_cast<DWORD>(payload.size()));
        // The size has to be checked before the copy, which would otherwise run past the buffer. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_LE(payload.size(), spoolhost::kMaxLoadedPayload);
        std::copy(payload.begin(), payload.end(), buffer.begin() + 6);
        m_translator.GetCodeTable().handler(code)(m_translator, buffer.data(), 1,
                                                  static_cast<DWORD>(payload.size()));
    }
    // A record whose payload is still in the job file; answers the bytes the handler left there.
    std::size_t recordFromFile(BYTE code, const Bytes& payload, const Bytes& after = {}) {
        std::array<BYTE, spoolhost::kRecordBufferSize> buffer{};
        buffer[0] = code;
        printing::storeLe32(buffer.data() + 2, static_cast<DWORD>(payload.size()));
        Bytes file = payload;
        // `after` stands for the next record of the job. The length in the head covers the payload
        // alone, so a handler that takes exactly its own bytes leaves after.size() of them.
        file.insert(file.end(), after.begin(), after.end());
        FileSource source(file);
        m_fx.engine.payloadSource = &source;
        m_translator.GetCodeTable().handler(code)(m_translator, buffer.data(), 0,
                                                  static_cast<DWORD>(payload.size()));
        // The source is a local object, so the engine must not keep the pointer beyond this call.
        m_fx.engine.payloadSource = nullptr;
        return static_cast<std::size_t>(source.PayloadBytesLeft());
    }
    // Begin (frame in page units), the bits in chunks of at most 500 bytes, play.
    void playMetafile(BYTE kind, const Bytes& bits, RECT frame, DWORD total = 0) {
        testing_support::ByteBuilder begin;
        begin.u8(kind).i32(frame.left).i32(frame.top).i32(frame.right).i32(frame.bottom);
        // A total of 0 means the true size of the bits. Other values let a test announce a size
        // that does not match the chunks sent afterwards.
        begin.u32(total != 0 ? total : static_cast<DWORD>(bits.size()));
        record(89, begin.data());
        // Each data record carries its own 32-bit chunk length in front of the bytes. A metafile
        // of 1200 bytes would go out as chunks of 500, 500 and 200; empty bits send no data record
        // at all.
        for (std::size_t at = 0; at < bits.size(); at += 500) {
            const std::size_t n = std::min<std::size_t>(500, bits.size() - at);
            testing_support::ByteBuilder data;
            data.u32(static_cast<DWORD>(n))
                .bytes(Bytes(bits.begin() + static_cast<std::ptrdiff_t>(at),
                             bits.begin() + static_cast<std::ptrdiff_t>(at + n)));
            record(90, data.data());
        }
        record(91, {});
    }
    // The device rectangle of a frame in page units, as the drawing object maps it.
    RECT deviceFrame(RECT frame) {
        tagWTFMPOINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
        m_translator.DrawingState().drawing->PointsTransform(corners, 2, 1);
        // The transform may turn the page upside down, as it does when page units count upwards
        // from the lower left corner. The corners are therefore sorted again into left, top, right
        // and bottom.
        return RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                    std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    }
    // Black inside `inked` (one pixel in from its edges), white elsewhere (one pixel out).
    void expectOnly(RECT inked) const {
        const auto image = platform::gdi::surfaceImage(m_dc);
        int wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // Pixels on the border belong to neither group, which allows for rounding in the
                // scaling. For the rectangle (0, 0)-(100, 100), columns 1 to 98 must be black and
                // columns from 101 on must not be, while 0, 99 and 100 may be either; rows work
                // the same way.
                const bool inside =
                    x > inked.left && x < inked.right - 1 && y > inked.top && y < inked.bottom - 1;
                const bool outside =
                    x < inked.left - 1 || x > inked.right || y < inked.top - 1 || y > inked.bottom;
                const bool black = image.at(x, y) == 0;
                // Mismatches are counted and checked once, so a misplaced drawing gives one
                // failure and not one for each pixel.
                if ((inside && !black) || (outside && black)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    bool anyInk() const {
        const auto image = platform::gdi::surfaceImage(m_dc);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.at(x, y) != RGB(255, 255, 255)) return true;
        return false;
    }
};

// The page of the 300 dpi printer starts at its lower left corner, in 1/1200 inch: the frame
// (0, 0)-(400, 400) is a square of about 100 pixels at the bottom left of the device.
const RECT kFrame{0, 0, 400, 400};

TEST_F(MetafileCodes, AWindowsMetafileFillsItsFrame) {
    playMetafile(0, blackRectangle(0, 0, 400, 400), kFrame);
    const RECT device = deviceFrame(kFrame);
    EXPECT_GT(device.top, 90);  // the bottom half of the page
    expectOnly(device);
    EXPECT_TRUE(m_fx.services.errors.empty());
    // The play record has to close the metafile, so that nothing collected for it is carried over
    // to a later begin record.
    EXPECT_FALSE(m_translator.DrawingState().metafile.open);
}

TEST_F(MetafileCodes, APlaceableMetafileUsesItsOwnBoundingBox) {
    // The box is 50 units wide and the frame 400. The rectangle fills the frame only if the box
    // sets the scale; measured in the frame's units it would cover an eighth of each side.
    playMetafile(0, placeable(blackRectangle(0, 0, 50, 50), 50, 50), kFrame);
    expectOnly(deviceFrame(kFrame));
}

TEST_F(MetafileCodes, ViewportRecordsOfTheMetafileAreSkipped) {
    // A viewport origin of the metafile would move the drawing off the frame.
    playMetafile(0, blackRectangle(0, 0, 400, 400, {{0x020D, 100, 100}}), kFrame);
    expectOnly(deviceFrame(kFrame));
}

// The metafile's text starts from alignment 0, an opaque background and black, whatever the page
// had set; the page's own settings are back after it. Text from the frame's top left corner
// aligned to the top left lies inside the frame; on its baseline or centred it would not.
TEST_F(MetafileCodes, TextIsPlayedFromTheTopLeftAndThePagesTextSettingsAreKept) {
    // These settings differ from the metafile's starting values on purpose: if one of them leaked
    // into the playback, the text would move out of the frame or turn red.
    SetTextAlign(m_dc, TA_BASELINE | TA_CENTER);
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, RGB(255, 0, 0));
    // CreateFontIndirect (an em of 100 units, no face), SelectObject, TextOut "HIXE" at (0, 0).
    const Bytes bits = windowsMetafile(
        {{0x02FB, -100, 0, 0, 0, 400, 0, 0, 0, 0}, {0x012D, 0}, {0x0521, 4, 0x4948, 0x4558, 0, 0}});
    // The text in `bits` is packed two characters to a word with the low byte first, so 0x4948 is
    // "HI" and 0x4558 is "XE". The two zeros after it are the position, y before x.
    playMetafile(0, bits, kFrame);
    EXPECT_TRUE(m_fx.services.errors.empty());
    const RECT device = deviceFrame(kFrame);
    const auto image = platform::gdi::surfaceImage(m_dc);
    int inside = 0, outside = 0, red = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = image.at(x, y);
            if (c == RGB(255, 255, 255)) continue;
            // Black text with grey edges has about equal red and green, so only a clear surplus of
            // red counts as the page's own text colour.
            red += GetRValue(c) > GetGValue(c) + 60;
            const bool in =
                x >= device.left && x < device.right && y >= device.top && y < device.bottom;
            ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(red, 0);
    EXPECT_EQ(GetTextAlign(m_dc), TA_BASELINE | TA_CENTER);
    EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);
    EXPECT_EQ(GetTextColor(m_dc), RGB(255, 0, 0));
}

TEST_F(MetafileCodes, AnEnhancedMetafileIsPlayedInTheScaledFrame) {
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SelectObject(recorder, GetStockObject(BLACK_BRUSH));
    // With a null pen, GDI fills one pixel less at the right and at the bottom. The + 1 on both
    // extents below makes up for it.
    SelectObject(recorder, GetStockObject(NULL_PEN));
    // Recorded without a frame, the picture frame is the whole reference device: a rectangle over
    // all of it fills the frame it is played in.
    Rectangle(recorder, 0, 0, GetDeviceCaps(recorder, HORZRES) + 1,
              GetDeviceCaps(recorder, VERTRES) + 1);
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
    // The first call has no buffer and only returns the size, and the second one copies the bits.
    // Both need the handle, so it is deleted after them.
    Bytes bits(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
    DeleteEnhMetaFile(emf);
    // 400 by 400 in 1/1200 inch is the device rectangle (0, 0)-(100, 100): the top left.
    playMetafile(1, bits, kFrame);
    expectOnly(RECT{0, 0, 100, 100});
}

TEST_F(MetafileCodes, InconsistentSizesDiscardTheMetafile) {
    struct Case {
        const char* name;
        DWORD total;  // announced by the begin record
    };
    // The bits are 84 bytes and travel in a single chunk, so the first case announces 83 and the
    // chunk is one byte too long.
    const Bytes bits = blackRectangle(0, 0, 400, 400);
    const Case cases[] = {
        {"chunks longer than announced", static_cast<DWORD>(bits.size() - 1)},
        {"a total beyond any job file", spoolhost::kMaxPayloadCopy + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole loop, so the errors of the case before have to be
        // cleared first.
        m_fx.services.errors.clear();
        playMetafile(0, bits, RECT{0, 0, 400, 400}, c.total);
        EXPECT_FALSE(m_fx.services.errors.empty());
        EXPECT_EQ(m_fx.services.errors.front(), spoolhost::kMessageShortRecord);
        EXPECT_FALSE(anyInk());
    }
    // A data record whose chunk length runs past the record.
    m_fx.services.errors.clear();
    testing_support::ByteBuilder begin;
    begin.u8(0).i32(0).i32(0).i32(400).i32(400).u32(100);
    record(89, begin.data());
    testing_support::ByteBuilder data;
    // The chunk claims 50 bytes but only 10 follow. Since 50 is within the announced total of 100,
    // the record's own length is what gives the error away.
    data.u32(50).fill(10);
    record(90, data.data());
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageShortRecord});
    // No play record was sent here: the bad data record alone has to close the metafile.
    EXPECT_FALSE(m_translator.DrawingState().metafile.open);
}

using EmbeddedCodes = MetafileCodes;

// Takes the length from the view, so zero bytes inside the string are kept. The file names sent
// with code 61 begin with one.
Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The text expected in front of the matrix and the EPS data, compared byte for byte. Making
// showpage do nothing keeps the embedded picture from ejecting the page. In `count 1 sub` the 1
// takes off the name /op_count, which is itself on the operand stack at that moment.
const std::string kPrologue =
    "\r\nsave\t\t%get ready to output an eps file\r\n/b4_Inc_state save def\r\n/dict_count "
    "countdictstack def\r\n/op_count count 1 sub def\r\nuserdict begin\r\n/showpage {} "
    "def\r\n0 setgray 0 setlinecap\r\n1 setlinewidth 0 setlinejoin\r\n10 setmiterlimit [] 0 "
    "setdash newpath\r\n/languagelevel where\r\n{pop languagelevel\r\n1 ne\r\n  {false "
    "setstrokeadjust false setoverprint\r\n  } if\r\n} if\r\n\r";
// Undoes what the prologue and the picture left behind: extra operands are popped, extra
// dictionaries ended, then both saves are restored. The bare restore at the end uses the save
// object that the prologue's first save left on the operand stack, so the pops must stop at
// op_count.
const std::string kEpilogue =
    "\r\ncount op_count sub {pop} repeat\t\t%clean up after outputting an eps file\r\n"
    "countdictstack dict_count sub {end} repeat\r\nb4_Inc_state restore\r\nrestore\r\n\r";

std::string matrixText(CDKBASE& dk) {
    // Asks the drawing object for its current matrix, so call this while the matrix is the one the
    // handler will see. The numbers have six decimals, and the handler's text must match them
    // exactly.
    CTFMMATRIX world{};
    dk.TfmQuery(1, &world);
    char line[256];
    std::snprintf(line, sizeof line, "[%f %f %f %f %f %f] concat\r\n", world.a, world.b, world.c,
                  world.d, world.tx, world.ty);
    return line;
}

TEST_F(EmbeddedCodes, EpsIsWrappedForAPostScriptDevice) {
    // Together with the clipping test, this one sets the device state before sending EPS.
    // EpsLeavesNoTraceWithoutPostScript leaves it alone and expects no output.
    m_fx.job.deviceState = 0x20;
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n0 0 moveto 10 10 lineto stroke\n";
    const std::string wrapped =
        kPrologue + matrixText(*m_translator.DrawingState().drawing) + eps + kEpilogue;

    // Code 72 sends the prologue and the matrix, 73 the data behind a 32-bit length, and 74 the
    // epilogue.
    record(72, {});
    testing_support::ByteBuilder data;
    data.u32(static_cast<DWORD>(eps.size())).text(eps);
    record(73, data.data());
    record(74, {});
    EXPECT_EQ(platform::gdi::passThroughText(m_dc), wrapped);

    // Code 17 in one record, its data behind a 34-byte head; then the same from the job file.
    testing_support::ByteBuilder whole;
    whole.fill(32).u16(static_cast<WORD>(eps.size())).text(eps);
    record(17, whole.data());
    EXPECT_EQ(platform::gdi::passThroughText(m_dc), wrapped + wrapped);
    EXPECT_EQ(recordFromFile(17, whole.data(), text("next")), 4u);
    EXPECT_EQ(recordFromFile(73, data.data(), text("next")), 4u);
    // Code 17 adds the wrapping by itself, each time. The last record was a 73 without 72 and 74
    // around it, so its data arrives bare.
    EXPECT_EQ(platform::gdi::passThroughText(m_dc), wrapped + wrapped + wrapped + eps);
    EXPECT_TRUE(m_fx.services.errors.empty());
}

TEST_F(EmbeddedCodes, EpsIsClippedToTheViewportRectangle) {
    m_fx.job.deviceState = 0x20;
    // The drawing object is held through a more general type, and the clip switch belongs to
    // CGraphicsInterface.
    auto* device =
        dynamic_cast<spoolhost::CGraphicsInterface*>(m_translator.DrawingState().drawing.get());
    ASSERT_NE(device, nullptr);
    // The path starts at (10, 20) and goes 110 - 10 = 100 across and 70 - 20 = 50 up. It is sent
    // before the matrix, so the matrix does not apply to its coordinates.
    m_translator.DrawingState().viewportRectangle = {10, 20, 110, 70};
    device->setViewportClipActive(1);
    record(72, {});
    EXPECT_EQ(platform::gdi::passThroughText(m_dc),
              kPrologue +
                  "10 20 moveto\r\n100 0 rlineto\r\n0 50 rlineto\r\n-100 0 rlineto\r\n"
                  "closepath clip newpath\r\n" +
                  matrixText(*device));
}

TEST_F(EmbeddedCodes, EpsLeavesNoTraceWithoutPostScript) {
    testing_support::ByteBuilder data;
    data.u32(2000).fill(2000, 'x');
    record(72, {});
    // Even when nothing is printed, the handler has to take its whole payload of 2004 bytes from
    // the file, or the next record would be read from the middle of this one.
    EXPECT_EQ(recordFromFile(73, data.data(), text("next")), 4u);
    testing_support::ByteBuilder whole;
    whole.fill(32).u16(3).text("abc");
    record(17, whole.data());
    record(74, {});
    EXPECT_EQ(platform::gdi::passThroughText(m_dc), "");
    EXPECT_TRUE(m_fx.services.errors.empty());
}

TEST_F(EmbeddedCodes, PrinterDataTextAndFiles) {
    struct Case {
        const char* name;
        std::string payload;
        std::string sent;
    };
    testing_support::TempDir dir;
    const auto first = dir.path() / "first", second = dir.path() / "second";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(second);
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before anything reads them. both.prn differs between the folders to show which one is
    // searched first.
    std::ofstream(first / "both.prn") << "from the first path";
    std::ofstream(second / "both.prn") << "from the second path";
    std::ofstream(first / "one.prn") << "only in the first path";
    const std::string absolute = (first / "one.prn").string();
    // The folders come from the job's own paths record, read by the preamble parser.
    testing_support::ByteBuilder paths;
    paths.text(first.string()).u8(0).text(second.string()).u8(0);
    testing_support::ByteBuilder job;
    job.u8(0xFF).text("SRK").u32(16).u8(1).u8(0x1C).u8(1).u8(0).u32(0);
    job.u8(136).u8(0).u32(static_cast<std::uint32_t>(paths.data().size())).bytes(paths.data());
    // The length of 4 counts the zero byte that ends "Doc".
    job.u8(64).u8(0).u32(4).text("Doc").u8(0);
    const auto job_path = dir.path() / "paths.job";
    std::ofstream(job_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(job.data().data()),
               static_cast<std::streamsize>(job.data().size()));
    // The extractor shares its engine with the translator, which is how the folders read here
    // reach the handler of code 61.
    spoolhost::CQueueCodeExtractor extractor(m_fx.engine);
    ASSERT_NE(extractor.File().Open(job_path.string().c_str(), false), nullptr);
    spoolhost::QueueCodeRecord head;
    extractor.File().ReadNextRecord(head);
    ASSERT_EQ(extractor.ParsePreamble(head), 1);
    extractor.File().Close();
    // The first payload byte chooses the kind: 1 for text, 0 for a file name. It is a literal of
    // its own because "\x01A" would be read as one hexadecimal escape, and the zero byte needs an
    // explicit length to get into the string.
    const Case cases[] = {
        {"escaped text", std::string("\x01") + "A<66>C<<D", "ABC<D"},
        {"a value of 256 or more is nothing", std::string("\x01") + "<300>", ""},
        {"a bare name: the second path first", std::string("\0", 1) + "both.prn",
         "from the second path"},
        {"a bare name: then the first path", std::string("\0", 1) + "one.prn",
         "only in the first path"},
        {"a name with its folder", std::string("\0", 1) + absolute, "only in the first path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The captured text keeps growing from case to case, so only the part added by this record
        // is compared.
        const std::string before = platform::gdi::passThroughText(m_dc);
        record(61, text(c.payload));
        EXPECT_EQ(platform::gdi::passThroughText(m_dc).substr(before.size()), c.sent);
    }
    EXPECT_TRUE(m_fx.services.errors.empty());
    record(61, text(std::string("\0", 1) + "missing.prn"));
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{32843});
    // The message names the path tried last: the first path's.
    ASSERT_EQ(m_fx.services.extras.size(), 1u);
    EXPECT_EQ(m_fx.services.extras[0].first, (first / "missing.prn").string());
    // A file that cannot be found is reported, but the job is not cancelled for it.
    EXPECT_EQ(m_fx.engine.cancelled, 0);
}

}  // namespace
