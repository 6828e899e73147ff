/*
 * Each function builds one record's payload and hands it to the writer at once under its numeric
 * code. Nothing is remembered between calls, so the order of the records in the job is the order
 * in which the caller makes them.
 */
#include "jobclient/page_records.h"

namespace jobclient {
namespace {

// These numbers are written into the job file, so changing one changes the output.
enum PageCode : std::uint8_t {
    kCodeColourRgbt = 14,
    kCodeLineTo = 21,
    kCodeMoveTo = 23,
    kCodePolyline = 35,
    kCodeRectangle = 36,
    kCodeFrame = 62,
    kCodeColourMode = 67,
    kCodePageTransform = 65,
    kCodeEndDocument = 69,
    kCodePageRestore = 70,
    kCodeEndPage = 71,
    kCodeFrameEnd = 141,
    kCodeFont = 146,
};

}  // namespace

void fontSelect(JobFileWriter& w, std::int32_t id) {
    w.record(kCodeFont, PayloadBuilder().i32(id));
}

void colourMode(JobFileWriter& w, std::uint8_t flags) {
    w.record(kCodeColourMode, PayloadBuilder().u8(flags));
}

void frameBegin(JobFileWriter& w) { w.record(kCodeFrame, PayloadBuilder().u8(0)); }

// Each 16-bit value is followed by a 16-bit zero, giving eight values in all: x, 0, y, 0, width,
// 0, height, 0.
void frameEnd(JobFileWriter& w, std::uint16_t x, std::uint16_t y, std::uint16_t width,
              std::uint16_t height) {
    w.record(kCodeFrameEnd,
             PayloadBuilder().u16(x).u16(0).u16(y).u16(0).u16(width).u16(0).u16(height).u16(0));
}

void pageTransform(JobFileWriter& w) {
    PayloadBuilder p;
    // Sixteen zero bytes and two more come before the pair of extents.
    for (int i = 0; i < 16; ++i) p.u8(0);
    p.u8(0).u8(0).i32(kDefaultExtent).i32(kDefaultExtent);
    w.record(kCodePageTransform, p);
}

void pageRestore(JobFileWriter& w) { w.record(kCodePageRestore, PayloadBuilder()); }

// The channels are widened, not scaled: a red of 255 is written as 255, not 65535.
void colour(JobFileWriter& w, std::uint8_t slot, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue) {
    w.record(kCodeColourRgbt, PayloadBuilder().u8(slot).u8(1).u16(red).u16(green).u16(blue).u16(0));
}

void rectangle(JobFileWriter& w, std::uint16_t flags, PagePoint first, PagePoint second) {
    w.record(kCodeRectangle,
             PayloadBuilder().u16(flags).i32(first.x).i32(first.y).i32(second.x).i32(second.y));
}

// The count goes ahead of the coordinates. Three points give the flags, 3, then six numbers as x,
// y pairs; an empty list still writes a record, with count 0.
void polyline(JobFileWriter& w, std::uint16_t flags, const std::vector<PagePoint>& points) {
    PayloadBuilder p;
    p.u16(flags).u32(static_cast<std::uint32_t>(points.size()));
    for (const PagePoint& point : points) p.i32(point.x).i32(point.y);
    w.record(kCodePolyline, p);
}

void moveTo(JobFileWriter& w, PagePoint point) {
    w.record(kCodeMoveTo, PayloadBuilder().i32(point.x).i32(point.y));
}

// Only the end point is in the record, so the start has to come from the records before it.
void lineTo(JobFileWriter& w, PagePoint point) {
    w.record(kCodeLineTo, PayloadBuilder().i32(point.x).i32(point.y));
}

// The payload is empty; the code alone carries the meaning, as it does for pageRestore and
// endDocument.
void endPage(JobFileWriter& w) { w.record(kCodeEndPage, PayloadBuilder()); }

void endDocument(JobFileWriter& w) { w.record(kCodeEndDocument, PayloadBuilder()); }

}  // namespace jobclient
