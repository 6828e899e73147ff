#pragma once
// The wide logical-font record, as the system's settings calls hand it out (the window
// module's non-client metrics) and as the drawing module's wide font calls take it.
#include "platform/base/types.h"

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[32];  // LF_FACESIZE characters with the terminator
};
static_assert(sizeof(LOGFONTW) == 92);
