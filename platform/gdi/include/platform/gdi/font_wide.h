#pragma once
// The wide form of font creation, for callers that hold LOGFONTW records (the system's
// non-client metrics).
#include "platform/base/font_record.h"
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

// As CreateFontIndirectA; the face name goes through Windows-1252 as the narrow record holds it
// (characters outside it become '?'). Null for a null record.
PLATFORM_GDI_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* font);
