// The four exported functions and the records they fill.
#include <exception>

#include "document.h"
#include "pdfprobe/pdfprobe.h"
#include "platform/base/text.h"

// The numbers start at zero, which for the dates is also the value of a date that could not be
// read.
PDFDocInfoW::PDFDocInfoW()
    : creation_date(0),
      modification_date(0),
      page_count(0),
      page_width(0),
      page_height(0),
      version_major(0),
      version_minor(0),
      status(PDF_STATUS_OK) {}
PDFDocInfoW::~PDFDocInfoW() = default;

// These starting values matter to callers: when the wide call ends with a status other than OK,
// GetPDFDocInfoA writes the status and leaves the other fields alone.
PDFDocInfoA::PDFDocInfoA()
    : creation_date(0),
      modification_date(0),
      page_count(0),
      page_width(0),
      page_height(0),
      version_major(0),
      version_minor(0),
      status(PDF_STATUS_OK) {}
PDFDocInfoA::~PDFDocInfoA() = default;

namespace {

// The narrow functions' path, turned into the wide request.
struct WideRequest {
    // Owns the converted text that request.path points into, so this object must outlive the call
    // that uses the request. A copy's request would still point into the first object's string, so
    // hand out a pointer to the request rather than copying the struct.
    std::u16string path;
    PDFDocRequestW request;
    explicit WideRequest(const PDFDocRequestA& narrow)
        : path(platform::cp1252ToUtf16(narrow.path)) {
        request.path = path.c_str();
        request.flags = narrow.flags;
        // The password is not converted: pointer and length are borrowed from the caller, and the
        // same bytes reach the check from either kind of function.
        request.password = narrow.password;
        request.password_length = narrow.password_length;
    }
};

}  // namespace

// No exception leaves an export: memory exhaustion anywhere is status 3.
extern "C" {

PDFPROBE_EXPORT std::int32_t GetPDFDocInfoW(const PDFDocRequestW* request, PDFDocInfoW* info) {
    // Without a record there is nowhere to put a status, and a null request leaves the record
    // untouched; 0 is the only sign of either.
    if (!request || !info) return 0;
    if (!request->path) {
        info->status = PDF_STATUS_BAD_ARGUMENT;
        return 0;
    }
    try {
        pdfprobe::CPDFDocument document;
        document.PDFOpenDocument(*request);
        std::int32_t result = 0;
        if (document.status() == PDF_STATUS_OK) result = document.PDFFillDocInfo(*info);
        // Taken after the fill because the fill can change the document's status. If opening
        // failed, the fill is skipped and that earlier status is reported with result 0.
        info->status = document.status();
        return result;
    } catch (const std::exception&) {
        info->status = PDF_STATUS_OUT_OF_MEMORY;
        return 0;
    }
}

PDFPROBE_EXPORT std::int32_t GetPDFDocInfoA(const PDFDocRequestA* request, PDFDocInfoA* info) {
    if (!request || !info) return 0;
    if (!request->path) {
        info->status = PDF_STATUS_BAD_ARGUMENT;
        return 0;
    }
    try {
        const WideRequest wide(*request);
        PDFDocInfoW answer;
        // The wide function does the whole job on a local record, and its failures arrive as
        // answer.status.
        const std::int32_t result = GetPDFDocInfoW(&wide.request, &answer);
        info->status = answer.status;
        // Text and numbers are copied only for status OK, so a failed call does not overwrite them
        // with empty values.
        if (answer.status != PDF_STATUS_OK) return result;
        info->Title = platform::utf16ToCp1252(answer.Title);
        info->Subject = platform::utf16ToCp1252(answer.Subject);
        info->Author = platform::utf16ToCp1252(answer.Author);
        info->Keywords = platform::utf16ToCp1252(answer.Keywords);
        info->Creator = platform::utf16ToCp1252(answer.Creator);
        info->Producer = platform::utf16ToCp1252(answer.Producer);
        info->creation_date = answer.creation_date;
        info->modification_date = answer.modification_date;
        info->page_count = answer.page_count;
        info->page_width = answer.page_width;
        info->page_height = answer.page_height;
        info->version_major = answer.version_major;
        info->version_minor = answer.version_minor;
        return result;
    } catch (const std::exception&) {
        return 0;
    }
}

PDFPROBE_EXPORT PDFDocStatus PDFIsPasswordValidW(const PDFDocRequestW* request) {
    if (!request || !request->path) return PDF_STATUS_BAD_ARGUMENT;
    try {
        pdfprobe::CPDFDocument document;
        document.PDFOpenDocument(*request);
        // A file that cannot be opened keeps its own status, so callers can tell it from a refused
        // password.
        if (document.status() != PDF_STATUS_OK) return document.status();
        // Any failure of the check answers 11, a trailer that cannot be read included: callers
        // take 11 as "this password does not open the document".
        return document.PDFCheckDocPassword() ? PDF_STATUS_OK : PDF_STATUS_WRONG_PASSWORD;
    } catch (const std::exception&) {
        return PDF_STATUS_OUT_OF_MEMORY;
    }
}

PDFPROBE_EXPORT PDFDocStatus PDFIsPasswordValidA(const PDFDocRequestA* request) {
    if (!request || !request->path) return PDF_STATUS_BAD_ARGUMENT;
    try {
        const WideRequest wide(*request);
        // The answer is a bare status, so nothing needs converting back; wide stays alive until
        // the call has returned.
        return PDFIsPasswordValidW(&wide.request);
    } catch (const std::exception&) {
        return PDF_STATUS_BAD_ARGUMENT;
    }
}

}  // extern "C"
