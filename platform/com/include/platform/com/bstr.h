#pragma once
// Length-prefixed wide strings as COM interfaces pass them: the pointer is to the first of the
// UTF-16 characters, a 32-bit byte count sits just before it and a zero character after it, so
// a BSTR also reads as a zero-terminated string. A null BSTR is the empty string.
#include "platform/base/types.h"
#include "platform/com/export.h"

using BSTR = WCHAR*;

// A copy of the zero-terminated `text`; null for null text or when memory runs out.
PLATFORM_COM_EXPORT BSTR SysAllocString(const WCHAR* text);
// `length` characters from `text` (left zero when text is null); null when memory runs out.
PLATFORM_COM_EXPORT BSTR SysAllocStringLen(const WCHAR* text, UINT length);
PLATFORM_COM_EXPORT void SysFreeString(BSTR text);
// Characters, not counting the terminator; 0 for null.
PLATFORM_COM_EXPORT UINT SysStringLen(BSTR text);
