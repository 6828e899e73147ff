/*
 * Sizes the table once: later calls fail before the resize, leaving existing entries untouched.
 */
#include "xref_table.h"

namespace pdfprobe {

PDFDocStatus CPDFXRefTable::allocate(std::int64_t count) {
    if (m_allocated || count <= 0) return PDF_STATUS_STRUCTURE;
    m_entries.resize(static_cast<std::size_t>(count));
    m_allocated = true;
    return PDF_STATUS_OK;
}

}  // namespace pdfprobe
