#pragma once
// The class library's exception base. Exceptions are thrown by pointer and the catcher ends
// them with Delete(), which deletes an object made on the heap (auto-delete) and leaves one that
// lives elsewhere alone.
#include "platform/classlib/object.h"

class PLATFORM_CLASSLIB_EXPORT CException : public CObject {
    DECLARE_DYNAMIC(CException)

public:
    explicit CException(BOOL auto_delete = TRUE) : m_bAutoDelete(auto_delete) {}

    // Writes a text for the user into `buffer` (at most `max` bytes with the terminator) and
    // answers TRUE; the base has no text: FALSE and an empty buffer.
    virtual BOOL GetErrorMessage(char* buffer, UINT max, UINT* help_context = nullptr) const;
    // Shows the error to the user; the base has nothing to show and answers 0.
    virtual int ReportError(UINT type = 0, UINT message_id = 0);
    void Delete();

protected:
    BOOL m_bAutoDelete;
};
