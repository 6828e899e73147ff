// Code 91 in PDF output: the collected metafile rendered into a bitmap on a memory context at
// the display's resolution, and placed on the page as an image over the metafile's frame.
#include <algorithm>
#include <cstdlib>

#include "device/metafile_codes.h"
#include "pdf/pdf_translator.h"
#include "platform/gdi/gdi.h"

namespace spoolhost {
namespace {

constexpr LONGLONG kUnitsPerInch = 1200;
constexpr double kPointsPerInch = 72.0;
// Larger bitmaps are refused: a job's frame must not make the server allocate without bound.
constexpr ULONGLONG kLargestMetafileImage = 64ull * 1024 * 1024;

}  // namespace

void pdfMetafile(CQueueCodeTranslator& t, const BYTE*, int loaded, DWORD length) {
    if (loaded == 0 && t.Source() != nullptr) t.Source()->SkipPayloadBytes(length);
    MetafileBlock block = std::move(t.DrawingState().metafile);
    t.DrawingState().metafile = MetafileBlock{};
    auto& pdf = static_cast<CPDFQueueCodeTranslator&>(t);
    auto* device = dynamic_cast<CGraphicsInterface*>(t.GetGraphicsInterface());
    platform::pdfwriter::IPdfWriter* writer = pdf.Publisher().Writer();
    if (!block.open || device == nullptr || writer == nullptr) return;
    const platform::gdi::UniqueDc memory{CreateCompatibleDC(nullptr)};
    if (!memory) {
        t.ReportError(kMessageMetafileStep, true, "CreateCompatibleDC");
        return;
    }
    const LONG left = std::min(block.x1, block.x2), right = std::max(block.x1, block.x2);
    const LONG top = std::min(block.y1, block.y2), bottom = std::max(block.y1, block.y2);
    const LONGLONG width =
        (LONGLONG{right} - left) * GetDeviceCaps(memory.get(), LOGPIXELSX) / kUnitsPerInch;
    const LONGLONG height =
        (LONGLONG{bottom} - top) * GetDeviceCaps(memory.get(), LOGPIXELSY) / kUnitsPerInch;
    if (width <= 0 || height <= 0) return;
    // A bitmap past the limit is one the system could not make.
    if (static_cast<ULONGLONG>(width) * static_cast<ULONGLONG>(height) > kLargestMetafileImage) {
        t.ReportError(kMessageMetafileStep, true, "CreateDIBSection");
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const platform::gdi::UniqueObject<HBITMAP> bitmap{
        CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0)};
    if (bitmap.get() == nullptr || bits == nullptr) {
        t.ReportError(kMessageMetafileStep, true, "CreateDIBSection");
        return;
    }
    const HGDIOBJ old = SelectObject(memory.get(), bitmap.get());
    // Text of a metafile without a font of its own is in the font of the context it is played
    // on: on a printer, the printer's. The memory context takes the printer context's font, so
    // that the picture's letters come out as on the printers.
    const HDC printer = device->DCQuery();
    const HGDIOBJ font = printer != nullptr ? GetCurrentObject(printer, OBJ_FONT) : nullptr;
    const HGDIOBJ old_font = font != nullptr ? SelectObject(memory.get(), font) : nullptr;
    PatBlt(memory.get(), 0, 0, static_cast<int>(width), static_cast<int>(height), WHITENESS);
    playMetafileAt(t, memory.get(), block,
                   RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)});
    if (old_font != nullptr) SelectObject(memory.get(), old_font);
    SelectObject(memory.get(), old);

    // The image's first row is its bottom one: it goes along the frame's lower edge.
    writer->saveState();
    device->PushSavedTransform();
    device->TfmPush();
    device->TfmTranslate(1, 0, left, bottom);
    device->TfmScale(1, 0, static_cast<float>((right - left) * kPointsPerInch / kUnitsPerInch),
                     static_cast<float>(-(bottom - top) * kPointsPerInch / kUnitsPerInch));
    device->TfmRotateAngle(1, 0, static_cast<float>(t.DrawingState().boxRotation));
    // Under a transform without area the picture has none either.
    if (pdf.Publisher().Transform(device->context()) == 0) writer->drawImage(0, &info, bits);
    device->TfmPop();
    device->PopSavedTransform();
    writer->restoreState();
}

}  // namespace spoolhost
