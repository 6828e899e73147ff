#pragma once
// The task allocator: memory that one module allocates and another frees (out-parameters that
// cross an interface), and GUIDs as text.
#include <cstddef>

#include "platform/com/export.h"
#include "platform/com/unknown.h"

using OLECHAR = char16_t;

PLATFORM_COM_EXPORT void* CoTaskMemAlloc(std::size_t size);
PLATFORM_COM_EXPORT void* CoTaskMemRealloc(void* block, std::size_t size);
PLATFORM_COM_EXPORT void CoTaskMemFree(void* block);
// The allocator's DidAlloc: 1 when `block` is a live block of the task allocator, 0 when it is
// not, -1 for null.
PLATFORM_COM_EXPORT int CoTaskMemDidAlloc(const void* block);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case and a terminator: 39 characters.
// Answers the characters written with the terminator, or 0 when `capacity` is below 39.
PLATFORM_COM_EXPORT int StringFromGUID2(REFIID guid, OLECHAR* text, int capacity);
// Reads the braced form above (either case); anything else is CO_E_CLASSSTRING.
PLATFORM_COM_EXPORT HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid);
PLATFORM_COM_EXPORT HRESULT IIDFromString(const OLECHAR* text, IID* iid);

inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
