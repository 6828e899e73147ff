#pragma once
// The root of the document objects: each carries the status of its last failure.
#include "pdfprobe/pdfprobe.h"

namespace pdfprobe {

class CPDFObject {
public:
    PDFDocStatus status() const { return m_status; }
    void setStatus(PDFDocStatus status) { m_status = status; }

protected:
    // Records a failure and returns false, for `return fail(...)`.
    bool fail(PDFDocStatus status) {
        m_status = status;
        return false;
    }
    // Takes over another object's failure.
    bool failWith(const CPDFObject& other) { return fail(other.status()); }

private:
    PDFDocStatus m_status = PDF_STATUS_OK;
};

}  // namespace pdfprobe
