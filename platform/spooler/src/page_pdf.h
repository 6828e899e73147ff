#pragma once
// A printer DC's page drawn into the PDF writer: its vector form where the page has a complete
// one (shapes as paths, text as the faces' glyphs, so the document is small, sharp and
// searchable), else its pixels over the printable area: one image, or bands of rows laid edge to
// edge where the page has more pixels than the writer takes in one picture.
#include "platform/gdi/device.h"
#include "platform/pdfwriter/pdf_writer.h"

namespace platform::spooler {

// The page, on a page of `size` the writer has begun; the printable area lies at the profile's
// offsets. S_OK, or the writer's failure.
HRESULT drawPage(pdfwriter::IPdfWriter& writer, const pdfwriter::PdfPageSize& size,
                 const gdi::PageImage& image, const gdi::PageDrawing& drawing,
                 const gdi::DeviceProfile& profile);

}  // namespace platform::spooler
