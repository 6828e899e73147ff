/*
 * Hands each chunk of a cairo PDF to a PdfOutput, which travels through cairo as the stream's
 * closure.
 */
#include "file_surface.h"

#include <cairo-pdf.h>
#include <string_view>

namespace platform::pdfwriter {

namespace {

cairo_status_t writeOut(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<PdfOutput*>(closure)->write(
        std::string_view(reinterpret_cast<const char*>(data), length));
    // A failure PdfOutput itself has noticed shows in its finish(), not here.
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* createPdfFileSurface(PdfOutput& output, double width_pt, double height_pt) {
    return cairo_pdf_surface_create_for_stream(writeOut, &output, width_pt, height_pt);
}

}  // namespace platform::pdfwriter
