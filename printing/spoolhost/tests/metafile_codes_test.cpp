// Codes 89 to 91: Windows and enhanced metafiles collected from the job and played on the page
// of a raster printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "engine_fixture.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "spoolhost/byte_fields.h"
#include "spoolhost/graphics_interface.h"
#include "spoolhost/job_file.h"
#include "spoolhost/translator.h"
#include "testing/byte_builder.h"

namespace {

using Bytes = std::vector<BYTE>;
using spoolhost::CQueueCodeTranslator;

class TestTranslator : public CQueueCodeTranslator {
public:
    explicit TestTranslator(spoolhost::EngineState& engine)
        : CQueueCodeTranslator(engine, spoolhost::OutputKind::Printer, BaseTable()) {}
};

// A Windows metafile of 16-bit parameter words, ended.
Bytes windowsMetafile(const std::vector<std::vector<int>>& records) {
    testing_support::ByteBuilder body;
    std::uint32_t words = 9 + 3;
    for (const auto& r : records) {
        body.u32(static_cast<std::uint32_t>(r.size() + 2)).u16(static_cast<std::uint16_t>(r[0]));
        for (std::size_t i = 1; i < r.size(); ++i) body.i16(static_cast<std::int16_t>(r[i]));
        words += static_cast<std::uint32_t>(r.size() + 2);
    }
    testing_support::ByteBuilder out;
    out.u16(1).u16(9).u16(0x300).u32(words).u16(2).u32(64).u16(0).bytes(body.data());
    out.u32(3).u16(0);
    return out.data();
}

// Black brush and null pen from the metafile's own objects, then a rectangle.
Bytes blackRectangle(int left, int top, int right, int bottom,
                     std::vector<std::vector<int>> before = {}) {
    std::vector<std::vector<int>> records = std::move(before);
    records.push_back({0x02FC, 0, 0, 0, 0});  // CreateBrushIndirect: solid black
    records.push_back({0x012D, 0});
    records.push_back({0x02FA, 5, 0, 0, 0, 0});  // CreatePenIndirect: null pen
    records.push_back({0x012D, 1});
    records.push_back({0x041B, bottom, right, top, left});
    return windowsMetafile(records);
}

Bytes placeable(const Bytes& metafile, int width, int height) {
    testing_support::ByteBuilder head;
    head.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(static_cast<std::int16_t>(width));
    head.i16(static_cast<std::int16_t>(height)).u16(1200).u32(0).u16(0);
    Bytes out = head.data();
    out.insert(out.end(), metafile.begin(), metafile.end());
    return out;
}

class MetafileCodes : public ::testing::Test {
protected:
    spoolhost_test::EngineFixture m_fx;
    TestTranslator m_translator{m_fx.engine};
    HDC m_dc = nullptr;

    void SetUp() override {
        platform::gdi::DeviceProfile profile = platform::gdi::colourPrinter24();
        profile.horz_res = 200;
        profile.vert_res = 200;
        m_dc = platform::gdi::createDeviceDC(profile);
        auto device = std::make_unique<spoolhost::CPrinterGraphicsInterface>(m_fx.engine);
        ASSERT_EQ(device->Initialize(m_dc, 0, 0), 1);
        m_translator.DrawingState().drawing = std::move(device);
    }
    void TearDown() override {
        m_translator.DrawingState().drawing.reset();
        DeleteDC(m_dc);
    }
    void record(BYTE code, const Bytes& payload) {
        std::array<BYTE, spoolhost::kRecordBufferSize> buffer{};
        buffer[0] = code;
        spoolhost::storeLe32(buffer.data() + 2, static_cast<DWORD>(payload.size()));
        ASSERT_LE(payload.size(), spoolhost::kMaxLoadedPayload);
        std::copy(payload.begin(), payload.end(), buffer.begin() + 6);
        m_translator.GetCodeTable().handler(code)(m_translator, buffer.data(), 1,
                                                  static_cast<DWORD>(payload.size()));
    }
    // Begin (frame in page units), the bits in chunks of at most 500 bytes, play.
    void playMetafile(BYTE kind, const Bytes& bits, RECT frame, DWORD total = 0) {
        testing_support::ByteBuilder begin;
        begin.u8(kind).i32(frame.left).i32(frame.top).i32(frame.right).i32(frame.bottom);
        begin.u32(total != 0 ? total : static_cast<DWORD>(bits.size()));
        record(89, begin.data());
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
        return RECT{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                    std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    }
    // Black inside `inked` (one pixel in from its edges), white elsewhere (one pixel out).
    void expectOnly(RECT inked) const {
        const auto image = platform::gdi::surfaceImage(m_dc);
        int wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const bool inside =
                    x > inked.left && x < inked.right - 1 && y > inked.top && y < inked.bottom - 1;
                const bool outside =
                    x < inked.left - 1 || x > inked.right || y < inked.top - 1 || y > inked.bottom;
                const bool black = image.at(x, y) == 0;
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
    EXPECT_FALSE(m_translator.DrawingState().metafile.open);
}

TEST_F(MetafileCodes, APlaceableMetafileUsesItsOwnBoundingBox) {
    playMetafile(0, placeable(blackRectangle(0, 0, 50, 50), 50, 50), kFrame);
    expectOnly(deviceFrame(kFrame));
}

TEST_F(MetafileCodes, ViewportRecordsOfTheMetafileAreSkipped) {
    // A viewport origin of the metafile would move the drawing off the frame.
    playMetafile(0, blackRectangle(0, 0, 400, 400, {{0x020D, 100, 100}}), kFrame);
    expectOnly(deviceFrame(kFrame));
}

TEST_F(MetafileCodes, AnEnhancedMetafileIsPlayedInTheScaledFrame) {
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    SelectObject(recorder, GetStockObject(BLACK_BRUSH));
    SelectObject(recorder, GetStockObject(NULL_PEN));
    Rectangle(recorder, 0, 0, 101, 101);
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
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
    const Bytes bits = blackRectangle(0, 0, 400, 400);
    const Case cases[] = {
        {"chunks longer than announced", static_cast<DWORD>(bits.size() - 1)},
        {"a total beyond any job file", spoolhost::kMaxPayloadCopy + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    data.u32(50).fill(10);
    record(90, data.data());
    EXPECT_EQ(m_fx.services.errors, std::vector<DWORD>{spoolhost::kMessageShortRecord});
    EXPECT_FALSE(m_translator.DrawingState().metafile.open);
}

}  // namespace
