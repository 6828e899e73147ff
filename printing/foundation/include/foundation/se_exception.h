#pragma once
// CSeException: a structured exception (an access violation, a division by zero ...) carried as
// an ordinary thrown exception of the class library, thrown by pointer and ended with Delete().
//
// Hardware faults on Linux arrive as signals, which cannot be turned into thrown exceptions
// safely; they are logged and end the process (see TzInitThreadExceptionHandling). What stays is
// the translation itself, for exceptions that code raises in software.
#include "platform/base/seh.h"
#include "platform/classlib/exception.h"

namespace foundation {

class CSeException : public CException {
    DECLARE_DYNCREATE(CSeException)

public:
    // A dynamically created object carries no exception record: code 0, no pointers.
    CSeException() = default;
    // Takes the code from the exception record and keeps the pointers, which are valid only
    // while the exception is being handled.
    explicit CSeException(EXCEPTION_POINTERS* pointers);

    // No text for the user: FALSE, and the buffer is left as it was.
    BOOL GetErrorMessage(char* buffer, UINT max, UINT* help_context = nullptr) const override;
    // Shows nothing.
    int ReportError(UINT type = 0, UINT message_id = 0) override;

    DWORD code() const { return m_code; }
    EXCEPTION_POINTERS* pointers() const { return m_pointers; }

private:
    DWORD m_code = 0;
    EXCEPTION_POINTERS* m_pointers = nullptr;
};

// The per-thread translator: returns for a breakpoint (0x80000003), so that it goes on to its
// ordinary handling; for every other code throws a new CSeException by pointer, or returns when
// none can be allocated.
void TzSeTranslator(unsigned code, EXCEPTION_POINTERS* pointers);

}  // namespace foundation
