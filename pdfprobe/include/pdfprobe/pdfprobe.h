#pragma once
// pdfprobe: document information and password checks for one PDF file per call.
//
// Each call opens the file, answers and closes it again; nothing survives between calls and no
// state is shared, so calls on separate records may run at the same time on different threads.
// Every failure is reported as a PDFDocStatus; no exception leaves these functions.
#include <cstdint>
#include <string>

#include "pdfprobe/export.h"

using PDFDocStatus = std::uint32_t;

inline constexpr PDFDocStatus PDF_STATUS_OK = 0;
inline constexpr PDFDocStatus PDF_STATUS_BAD_ARGUMENT = 2;  // request or path missing
inline constexpr PDFDocStatus PDF_STATUS_OUT_OF_MEMORY = 3;
inline constexpr PDFDocStatus PDF_STATUS_CANNOT_OPEN = 4;  // the file cannot be opened for reading
inline constexpr PDFDocStatus PDF_STATUS_BAD_SIZE = 5;     // size unreadable, or below 128 bytes
inline constexpr PDFDocStatus PDF_STATUS_READ_FAILED =
    6;                                                    // whole-file read failed or came up short
inline constexpr PDFDocStatus PDF_STATUS_MAP_FAILED = 7;  // the read-only mapping failed
inline constexpr PDFDocStatus PDF_STATUS_SYNTAX = 8;      // malformed header, table, object, value
inline constexpr PDFDocStatus PDF_STATUS_NOT_PDF = 9;     // first line without "%PDF-"
inline constexpr PDFDocStatus PDF_STATUS_UNSUPPORTED_ENCRYPTION = 10;
inline constexpr PDFDocStatus PDF_STATUS_WRONG_PASSWORD = 11;  // password checks only
inline constexpr PDFDocStatus PDF_STATUS_POSTSCRIPT = 18;      // first line "%!PS-Adobe-"
inline constexpr PDFDocStatus PDF_STATUS_STRUCTURE = 19;       // structure missing or inconsistent

// Request flag: read the whole file into memory instead of mapping it. A mapped file that another
// process truncates while it is read raises SIGBUS, so the whole-file read is the robust choice.
// Files above 1 GiB are not read whole: they give PDF_STATUS_OUT_OF_MEMORY.
inline constexpr std::uint32_t PDF_READ_WHOLE_FILE = 0x1;

// The request: path, flags, and the password bytes (used as they are, no character conversion;
// may be null when the length is 0).
struct PDFDocRequestW {
    const char16_t* path = nullptr;  // NUL-terminated UTF-16
    std::uint32_t flags = 0;
    const std::uint8_t* password = nullptr;
    std::uint32_t password_length = 0;
};
using PDFDocRequest = PDFDocRequestW;

struct PDFDocRequestA {
    const char* path = nullptr;  // NUL-terminated Windows-1252 ("ANSI") text
    std::uint32_t flags = 0;
    const std::uint8_t* password = nullptr;
    std::uint32_t password_length = 0;
};

// The answer. Dates are seconds since 1970-01-01 00:00 UTC of local midnight of the day the
// document names (0 when missing or unreadable); the page size is in 1/72 inch, truncated toward
// zero. Fields a call does not reach keep the values the caller put there.
struct PDFPROBE_EXPORT PDFDocInfoW {
    PDFDocInfoW();
    ~PDFDocInfoW();
    PDFDocInfoW(const PDFDocInfoW&) = default;
    PDFDocInfoW& operator=(const PDFDocInfoW&) = default;

    std::u16string Title, Subject, Author, Keywords, Creator, Producer;
    std::int64_t creation_date;
    std::int64_t modification_date;
    std::int32_t page_count;
    std::int32_t page_width;
    std::int32_t page_height;
    std::int32_t version_major;
    std::int32_t version_minor;
    PDFDocStatus status;
};

// The same answer with Windows-1252 text (characters outside it become '?').
struct PDFPROBE_EXPORT PDFDocInfoA {
    PDFDocInfoA();
    ~PDFDocInfoA();
    PDFDocInfoA(const PDFDocInfoA&) = default;
    PDFDocInfoA& operator=(const PDFDocInfoA&) = default;

    std::string Title, Subject, Author, Keywords, Creator, Producer;
    std::int64_t creation_date;
    std::int64_t modification_date;
    std::int32_t page_count;
    std::int32_t page_width;
    std::int32_t page_height;
    std::int32_t version_major;
    std::int32_t version_minor;
    PDFDocStatus status;
};

extern "C" {

// 1 when the document information was read (the status may still tell that the page size walk
// failed), else 0. A null request or record returns 0 and writes nothing.
PDFPROBE_EXPORT std::int32_t GetPDFDocInfoW(const PDFDocRequestW* request, PDFDocInfoW* info);
PDFPROBE_EXPORT std::int32_t GetPDFDocInfoA(const PDFDocRequestA* request, PDFDocInfoA* info);

// 0 when the password opens the document (any password for an unencrypted one), 11 when it does
// not, else the status that kept the document from being read.
PDFPROBE_EXPORT PDFDocStatus PDFIsPasswordValidW(const PDFDocRequestW* request);
PDFPROBE_EXPORT PDFDocStatus PDFIsPasswordValidA(const PDFDocRequestA* request);

}  // extern "C"
