/*
 * Shows the wait cursor for as long as the object lives.
 */
#include "platform/ui/wait_cursor.h"

CWaitCursor::CWaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}

CWaitCursor::~CWaitCursor() { SetCursor(m_previous); }
