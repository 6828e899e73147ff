/*
 * Answers system error numbers with fixed English texts from a table, in the shape of the Win32
 * FormatMessageA call. systemErrorText wraps that call for C++ callers: it supplies the buffer,
 * falls back to the bare number when the call returns 0, and strips the line break at the end.
 */
#include "platform/base/format_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

struct Text {
    DWORD id;
    const char* text;
};

// The system's own wording for the errors the platform layer reports.
constexpr Text kTexts[] = {
    {0, "The operation completed successfully.\r\n"},
    {1, "Incorrect function.\r\n"},
    {2, "The system cannot find the file specified.\r\n"},
    {3, "The system cannot find the path specified.\r\n"},
    {5, "Access is denied.\r\n"},
    {6, "The handle is invalid.\r\n"},
    {8, "Not enough memory resources are available to process this command.\r\n"},
    {13, "The data is invalid.\r\n"},
    {14, "Not enough memory resources are available to complete this operation.\r\n"},
    {19, "The media is write protected.\r\n"},
    {50, "The request is not supported.\r\n"},
    {63, "Your file waiting to be printed was deleted.\r\n"},
    {80, "The file exists.\r\n"},
    {87, "The parameter is incorrect.\r\n"},
    {112, "There is not enough space on the disk.\r\n"},
    {120, "This function is not supported on this system.\r\n"},
    {122, "The data area passed to a system call is too small.\r\n"},
    {123, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {124, "The system call level is not correct.\r\n"},
    {183, "Cannot create a file when that file already exists.\r\n"},
    {234, "More data is available.\r\n"},
    {258, "The wait operation timed out.\r\n"},
    {259, "No more data is available.\r\n"},
    {1168, "Element not found.\r\n"},
    {1223, "The operation was canceled by the user.\r\n"},
    {1400, "Invalid window handle.\r\n"},
    {1460, "This operation returned because the timeout period expired.\r\n"},
    {1722, "The RPC server is unavailable.\r\n"},
    {1797, "The printer driver is unknown.\r\n"},
    {1801, "The printer name is invalid.\r\n"},
    {1803, "The printer command is invalid.\r\n"},
    {1902, "The specified form name is invalid.\r\n"},
    {1906, "The state of the printer is invalid.\r\n"},
};

}  // namespace

// Returns the number of characters written, without the terminator; 0 means failure, with the
// reason left in SetLastError. Source, language and arguments have no effect on the text.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD message_id, DWORD language_id,
                     char* buffer, DWORD size, va_list* arguments) {
    (void)source;
    (void)language_id;
    (void)arguments;
    // The caller must bring the buffer: with the allocate flag, buffer would really be the address
    // of a pointer, and the copy below would write text over it.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) ||
        (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto it = std::find_if(std::begin(kTexts), std::end(kTexts),
                                 [&](const Text& t) { return t.id == message_id; });
    if (it == std::end(kTexts)) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::size_t length = std::strlen(it->text);
    // The equal case fails too, because the terminator needs a place: "Access is denied." with its
    // CR LF has 19 characters and needs a size of 20.
    if (!buffer || size <= length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, it->text, length + 1);
    return static_cast<DWORD>(length);
}

namespace platform {

std::string systemErrorText(DWORD error) {
    // This must stay larger than the longest text in the table; a longer one would fail as an
    // insufficient buffer and come out as a number only.
    char text[256] = {};
    // An id that is not in the table, such as 4, becomes "Error 4." The failed lookup also
    // overwrites the thread's last error, so a caller that still needs that value must save it
    // before this call.
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error, 0, text, sizeof text, nullptr) ==
        0)
        std::snprintf(text, sizeof text, "Error %u.", error);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

}  // namespace platform
