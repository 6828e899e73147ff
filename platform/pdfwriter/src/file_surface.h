#pragma once
// A cairo PDF surface whose document is written through PdfOutput to a replacing file: the one
// way the writer puts a cairo PDF into a file.
//
// cairo 1.16 crashes when it finishes a document whose stream reported a failed write (a full
// file system), so a failed write is never reported to cairo: the file remembers it, drops what
// follows and refuses its commit, and the document still ends as not written. PdfOutput likewise
// never reports what it could not read.
#include <cairo.h>

#include "pdf_output.h"

namespace platform::pdfwriter {

// Sizes in points. The output must outlive the surface; cairo's status tells whether it was made.
cairo_surface_t* createPdfFileSurface(PdfOutput& output, double width_pt, double height_pt);

}  // namespace platform::pdfwriter
