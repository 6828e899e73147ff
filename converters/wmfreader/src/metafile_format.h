#pragma once
// The metafile's record function numbers: the low byte tells the function, the high byte the
// size of its parameters in words.
#include <cstdint>

namespace wmfreader {

enum MetaFunction : std::uint16_t {
    kMetaEnd = 0x0000,
    kMetaCreatePalette = 0x00F7,
    kMetaSetMapMode = 0x0103,
    kMetaSetPolyFillMode = 0x0106,
    kMetaSelectObject = 0x012D,
    kMetaSetTextAlign = 0x012E,
    kMetaDibCreatePatternBrush = 0x0142,
    kMetaDeleteObject = 0x01F0,
    kMetaCreatePatternBrush = 0x01F9,  // of a device-dependent bitmap
    kMetaSetBackgroundColour = 0x0201,
    kMetaSetTextColour = 0x0209,
    kMetaSetWindowOrigin = 0x020B,
    kMetaSetWindowExtent = 0x020C,
    kMetaOffsetWindowOrigin = 0x020F,
    kMetaLineTo = 0x0213,
    kMetaMoveTo = 0x0214,
    kMetaSelectPalette = 0x0234,
    kMetaCreatePen = 0x02FA,
    kMetaCreateFont = 0x02FB,
    kMetaCreateBrush = 0x02FC,
    kMetaPolygon = 0x0324,
    kMetaPolyline = 0x0325,
    kMetaEllipse = 0x0418,
    kMetaRectangle = 0x041B,
    kMetaSetPixel = 0x041F,
    kMetaTextOut = 0x0521,
    kMetaPolyPolygon = 0x0538,
    kMetaRoundRectangle = 0x061C,
    kMetaPatternBlit = 0x061D,
    kMetaCreateRegion = 0x06FF,
    kMetaArc = 0x0817,
    kMetaPie = 0x081A,
    kMetaChord = 0x0830,
    kMetaDibBlit = 0x0940,
    kMetaExtTextOut = 0x0A32,
    kMetaDibStretchBlit = 0x0B41,
    kMetaStretchDib = 0x0F43,
};

}  // namespace wmfreader
