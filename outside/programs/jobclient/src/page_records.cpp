#include "jobclient/page_records.h"

#include <cstring>

#include "printing/queue_codes.h"

namespace jobclient {
namespace {

using printing::kCodeAnchoredFrame;
using printing::kCodeBitmapSet;
using printing::kCodeColorMode;
using printing::kCodeColorSetRgbt;
using printing::kCodeDocumentEnd;
using printing::kCodeFontSelect;
using printing::kCodeFrameEnd;
using printing::kCodeLineTo;
using printing::kCodeMoveTo;
using printing::kCodePageEnd;
using printing::kCodePageRestore;
using printing::kCodePageTransform;
using printing::kCodePolyline;
using printing::kCodeRectSqr;
using printing::kCodeSectionSetup;
using printing::kCodeTextureSetReference;

}  // namespace

void fontSelect(JobFileWriter& w, std::int32_t id) {
    w.record(kCodeFontSelect, PayloadBuilder().i32(id));
}

void formSetup(JobFileWriter& w, const std::string& name, std::int32_t length, std::int32_t width,
               std::int32_t paper_id) {
    constexpr std::size_t kNameBytes = 260;
    constexpr std::size_t kFormBytes = 344;
    constexpr std::int32_t kKindPrinterForm = 1;
    constexpr std::int32_t kPortrait = 1;
    PayloadBuilder form;
    for (std::size_t i = 0; i < kNameBytes; ++i)
        form.u8(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
    // Length, width, four margins, kind, orientation, a reserved word, paper id and source.
    form.i32(length).i32(width).i32(0).i32(0).i32(0).i32(0);
    form.i32(kKindPrinterForm).i32(kPortrait).i32(0).i32(paper_id).i32(0);
    while (form.data().size() < kFormBytes) form.u8(0);
    w.record(kCodeSectionSetup, form);
}

void colourMode(JobFileWriter& w, std::uint8_t flags) {
    w.record(kCodeColorMode, PayloadBuilder().u8(flags));
}

void frameBegin(JobFileWriter& w) { w.record(kCodeAnchoredFrame, PayloadBuilder().u8(0)); }

void frameEnd(JobFileWriter& w, std::uint16_t x, std::uint16_t y, std::uint16_t width,
              std::uint16_t height) {
    w.record(kCodeFrameEnd,
             PayloadBuilder().u16(x).u16(0).u16(y).u16(0).u16(width).u16(0).u16(height).u16(0));
}

void pageTransform(JobFileWriter& w) {
    PayloadBuilder p;
    for (int i = 0; i < 16; ++i) p.u8(0);
    p.u8(0).u8(0).i32(kDefaultExtent).i32(kDefaultExtent);
    w.record(kCodePageTransform, p);
}

void pageRestore(JobFileWriter& w) { w.record(kCodePageRestore, PayloadBuilder()); }

void colour(JobFileWriter& w, std::uint8_t slot, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue) {
    w.record(kCodeColorSetRgbt,
             PayloadBuilder().u8(slot).u8(1).u16(red).u16(green).u16(blue).u16(0));
}

void pictureFill(JobFileWriter& w, std::uint8_t slot, std::uint8_t reference, std::uint8_t kind,
                 float factor, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& rgb) {
    constexpr std::uint8_t kRgb24 = 8;
    w.record(kCodeTextureSetReference,
             PayloadBuilder().u8(slot).u8(reference).u16(0).u16(0).u16(0).u16(0));
    std::uint32_t factor_bits = 0;
    std::memcpy(&factor_bits, &factor, sizeof factor_bits);
    w.record(kCodeBitmapSet, PayloadBuilder()
                                 .u8(slot)
                                 .u8(kind)
                                 .u32(factor_bits)
                                 .u32(width)
                                 .u32(height)
                                 .u8(kRgb24)
                                 .u8(0)
                                 .u8(0)
                                 .u8(0)
                                 .u16(0)
                                 .u32(static_cast<std::uint32_t>(rgb.size()))
                                 .bytes(rgb));
}

void rectangle(JobFileWriter& w, std::uint16_t flags, PagePoint first, PagePoint second) {
    w.record(kCodeRectSqr,
             PayloadBuilder().u16(flags).i32(first.x).i32(first.y).i32(second.x).i32(second.y));
}

void polyline(JobFileWriter& w, std::uint16_t flags, const std::vector<PagePoint>& points) {
    PayloadBuilder p;
    p.u16(flags).u32(static_cast<std::uint32_t>(points.size()));
    for (const PagePoint& point : points) p.i32(point.x).i32(point.y);
    w.record(kCodePolyline, p);
}

void moveTo(JobFileWriter& w, PagePoint point) {
    w.record(kCodeMoveTo, PayloadBuilder().i32(point.x).i32(point.y));
}

void lineTo(JobFileWriter& w, PagePoint point) {
    w.record(kCodeLineTo, PayloadBuilder().i32(point.x).i32(point.y));
}

void endPage(JobFileWriter& w) { w.record(kCodePageEnd, PayloadBuilder()); }

void endDocument(JobFileWriter& w) { w.record(kCodeDocumentEnd, PayloadBuilder()); }

}  // namespace jobclient
