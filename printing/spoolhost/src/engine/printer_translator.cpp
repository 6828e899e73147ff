/*
 * Builds the code table for printer output and creates the graphics interface it draws through.
 * The table is the base one with two handlers replaced: bitmap chunks and the clip rectangle.
 * BeginDocument puts a new interface into the shared drawing state, where the handlers reach it
 * through the translator, so it has to succeed before records are replayed.
 */
#include "engine/printer_translator.h"

#include <algorithm>
#include <memory>
#include <new>

#include "device/graphics_interface.h"
#include "engine/drawing_codes.h"
#include "engine/payload_fields.h"
#include "platform/gdi/gdi.h"
#include "printing/queue_codes.h"
#include "printing/queue_records.h"

namespace spoolhost {

using namespace printing;

namespace {

void printerBitmapChunk(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    bitmapCreateChunkCode(t, rec, loaded, length, true);
}

// The clip rectangle of code 49 as a GDI clip region on the printer DC.
void printerClipRectangle(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    // The cast gives null for no interface as well as for one of another kind; the record is then
    // passed over without a report.
    auto* gi = dynamic_cast<CGraphicsInterface*>(t.GetGraphicsInterface());
    const CSpoolHostSettings* job = t.JobSettings();
    if (gi == nullptr || job == nullptr) return;
    // The rectangle's 18 bytes always fit the record buffer.
    const PayloadFields p(loaded != 0 ? std::span<const BYTE>(rec + kRecordHeadSize,
                                                              std::min(length, kMaxLoadedPayload))
                                      : std::span<const BYTE>());
    // A payload that was not loaded gives an empty span, so it is reported here too and the
    // earlier clip stays.
    if (!p.holds(0, 18)) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    LONG offset_x = job->pageOffsetHorizontal;
    LONG offset_y = job->pageOffsetVertical;
    // Negating the offsets turns the subtraction below into an addition: x 1000 with offset 50
    // gives 950, or 1050 for this application.
    if (t.Services().ApplicationCode() == applicationCode("KV9")) {
        offset_x = -offset_x;
        offset_y = -offset_y;
    }
    tagWTFMPOINT corners[2] = {{p.i32(2) - offset_x, p.i32(6) - offset_y},
                               {p.i32(10) - offset_x, p.i32(14) - offset_y}};
    // Stored before the transform, with the corners in record order.
    t.DrawingState().viewportRectangle = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    gi->setViewportClipActive(1);
    gi->PointsTransform(corners, 2, 1);
    // The transform can swap corners, so they are sorted again.
    POINT box[2] = {{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y)},
                    {std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)}};
    HDC hdc = gi->DCQuery();
    if (hdc == nullptr) return;
    const DWORD layout = t.EngineSettings().LayoutKind();
    // Clip regions are in device units, hence the conversion for these layouts.
    if (layout >= kLayoutFitToPaper && layout <= kLayoutPoster) LPtoDP(hdc, box, 2);
    // The region's right and bottom edges are exclusive, so they grow by 1. Left and top move out
    // by 1 only when both are nonzero: (100,200)-(300,400) gives 99,199,301,401, while left 0
    // keeps 0,200.
    const LONG d = box[0].x != 0 && box[0].y != 0 ? 1 : 0;
    HRGN region = CreateRectRgn(box[0].x - d, box[0].y - d, box[1].x + 1, box[1].y + 1);
    if (region == nullptr) return;
    SelectClipRgn(hdc, region);
    // SelectClipRgn works on a copy, so the handle is still ours to delete.
    DeleteObject(region);
}

}  // namespace

IMPLEMENT_DYNAMIC(CPrinterQueueCodeTranslator, CQueueCodeTranslator)

QueueCodeTable CPrinterQueueCodeTranslator::PrinterTable() {
    QueueCodeTable table = BaseTable();
    table.records[kCodeBitmapCreateChunk] = &printerBitmapChunk;
    table.records[kCodeViewPortSet] = &printerClipRectangle;
    return table;
}

CPrinterQueueCodeTranslator::CPrinterQueueCodeTranslator(EngineState& engine)
    : CQueueCodeTranslator(engine, OutputKind::Printer, PrinterTable()) {}

int CPrinterQueueCodeTranslator::BeginDocument() { return makeInterface(); }

int CPrinterQueueCodeTranslator::CreateGraphicsInterface(int reset) {
    // Zero keeps the current interface and counts as success.
    return reset != 0 ? makeInterface() : 1;
}

int CPrinterQueueCodeTranslator::makeInterface() {
    TranslatorDrawingState& state = DrawingState();
    // The old interface goes before the new one is built, so a failure leaves none.
    state.drawing.reset();
    std::unique_ptr<CPrinterGraphicsInterface> made;
    try {
        made = std::make_unique<CPrinterGraphicsInterface>(Engine());
    } catch (const std::bad_alloc&) {
        ReportError(kMessageNoGraphicsInterface);
        return 0;
    }
    made->Initialize(nullptr, 0, 0);
    state.drawing = std::move(made);
    return 1;
}

}  // namespace spoolhost
