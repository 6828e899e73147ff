#pragma once
// The two software devices: a 24-bit memory raster and a bounds collector.
#include "drawkit/base.h"

// Draws into a 24-bit buffer: rows of width * 3 bytes (red, green, blue), first row first.
class DRAWKIT_EXPORT CDKMEMRGB : public CDKBASE {
public:
    // bits, when given, must come from dkWinMemAlloc: the object takes it over. background is
    // three bytes; without it an allocated buffer starts white and a given one keeps its pixels.
    CDKMEMRGB(DKULONG width, DKULONG height, unsigned short dpi_x, unsigned short dpi_y,
              unsigned char* background, unsigned char* bits, int dual);
    unsigned char QueryType() override;

    int Initialize();
    int ReSize(DKULONG width, DKULONG height, unsigned char* colour);
    DKULONG QueryByteWidth();
    int QueryExtent(tagWDKRECT* rect, const unsigned char* background);
    int FillSolidColor(DKLONG x, DKLONG y, DKULONG width, DKULONG height, DKULONG colour,
                       unsigned char mix);

protected:
    unsigned char* m_bits;
};

// Records, per device row (or column), the extreme pixels that drawing touched.
class DRAWKIT_EXPORT CDKBOUND : public CDKBASE {
public:
    CDKBOUND(DKULONG width, DKULONG height, unsigned short dpi_x, unsigned short dpi_y, int columns,
             int dual);
    unsigned char QueryType() override;

    int Initialize();
    // A new array (free it with dkWinMemFree) of the inked bands, scaled to 0..65535.
    int QueryBounds(tagWDKRECTBOUND** rects, DKULONG* count);
};
