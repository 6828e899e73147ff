#pragma once
// The class library's wait cursor: the hourglass from construction to destruction, then the
// cursor that was shown before.
#include "platform/ui/export.h"
#include "platform/window/cursor.h"

class PLATFORM_UI_EXPORT CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    HCURSOR m_previous;
};
