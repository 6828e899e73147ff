/*
 * Numbers and byte sizes that tie the code to the metafile format, so a changed value means files
 * that other programs misread. A record opens with a 32-bit type, one of the EMR_ values, and a
 * 32-bit size that lets a reader step over types it does not handle. The header struct maps the
 * first 88 bytes of a metafile as they lie on disk. The parameter sizes count from byte 8 of a
 * record, so a length check has to add the 8 bytes of type and size to them.
 */
#pragma once
// Enhanced metafile record types and the fixed parts of the records written and read here,
// little-endian, byte-exact.
#include <cstdint>

#include "platform/gdi/types.h"

namespace platform::gdi {

// The header has to be the first record, so a metafile starts with this value.
inline constexpr DWORD EMR_HEADER = 1;
inline constexpr DWORD EMR_POLYBEZIER = 2;
inline constexpr DWORD EMR_POLYGON = 3;
inline constexpr DWORD EMR_POLYLINE = 4;
inline constexpr DWORD EMR_POLYBEZIERTO = 5;
inline constexpr DWORD EMR_POLYLINETO = 6;
inline constexpr DWORD EMR_POLYPOLYLINE = 7;
inline constexpr DWORD EMR_POLYPOLYGON = 8;
inline constexpr DWORD EMR_SETWINDOWEXTEX = 9;
inline constexpr DWORD EMR_SETWINDOWORGEX = 10;
inline constexpr DWORD EMR_SETVIEWPORTEXTEX = 11;
inline constexpr DWORD EMR_SETVIEWPORTORGEX = 12;
inline constexpr DWORD EMR_SETBRUSHORGEX = 13;
// Closes the metafile; a player stops here.
inline constexpr DWORD EMR_EOF = 14;
inline constexpr DWORD EMR_SETPIXELV = 15;
inline constexpr DWORD EMR_SETMAPPERFLAGS = 16;
inline constexpr DWORD EMR_SETMAPMODE = 17;
inline constexpr DWORD EMR_SETBKMODE = 18;
inline constexpr DWORD EMR_SETPOLYFILLMODE = 19;
inline constexpr DWORD EMR_SETROP2 = 20;
inline constexpr DWORD EMR_SETSTRETCHBLTMODE = 21;
inline constexpr DWORD EMR_SETTEXTALIGN = 22;
inline constexpr DWORD EMR_SETCOLORADJUSTMENT = 23;
inline constexpr DWORD EMR_SETTEXTCOLOR = 24;
inline constexpr DWORD EMR_SETBKCOLOR = 25;
inline constexpr DWORD EMR_OFFSETCLIPRGN = 26;
inline constexpr DWORD EMR_MOVETOEX = 27;
inline constexpr DWORD EMR_SETMETARGN = 28;
inline constexpr DWORD EMR_EXCLUDECLIPRECT = 29;
inline constexpr DWORD EMR_INTERSECTCLIPRECT = 30;
inline constexpr DWORD EMR_SCALEVIEWPORTEXTEX = 31;
inline constexpr DWORD EMR_SCALEWINDOWEXTEX = 32;
inline constexpr DWORD EMR_SAVEDC = 33;
inline constexpr DWORD EMR_RESTOREDC = 34;
inline constexpr DWORD EMR_SETWORLDTRANSFORM = 35;
inline constexpr DWORD EMR_MODIFYWORLDTRANSFORM = 36;
// Takes an index into the metafile's object table, or a stock object marked by kStockObjectFlag.
inline constexpr DWORD EMR_SELECTOBJECT = 37;
inline constexpr DWORD EMR_CREATEPEN = 38;
inline constexpr DWORD EMR_CREATEBRUSHINDIRECT = 39;
inline constexpr DWORD EMR_DELETEOBJECT = 40;
inline constexpr DWORD EMR_ANGLEARC = 41;
inline constexpr DWORD EMR_ELLIPSE = 42;
inline constexpr DWORD EMR_RECTANGLE = 43;
inline constexpr DWORD EMR_ROUNDRECT = 44;
inline constexpr DWORD EMR_ARC = 45;
inline constexpr DWORD EMR_CHORD = 46;
inline constexpr DWORD EMR_PIE = 47;
inline constexpr DWORD EMR_SELECTPALETTE = 48;
inline constexpr DWORD EMR_CREATEPALETTE = 49;
inline constexpr DWORD EMR_SETPALETTEENTRIES = 50;
inline constexpr DWORD EMR_RESIZEPALETTE = 51;
inline constexpr DWORD EMR_REALIZEPALETTE = 52;
inline constexpr DWORD EMR_EXTFLOODFILL = 53;
inline constexpr DWORD EMR_LINETO = 54;
inline constexpr DWORD EMR_ARCTO = 55;
inline constexpr DWORD EMR_POLYDRAW = 56;
inline constexpr DWORD EMR_SETARCDIRECTION = 57;
inline constexpr DWORD EMR_SETMITERLIMIT = 58;
inline constexpr DWORD EMR_BEGINPATH = 59;
inline constexpr DWORD EMR_ENDPATH = 60;
inline constexpr DWORD EMR_CLOSEFIGURE = 61;
inline constexpr DWORD EMR_FILLPATH = 62;
inline constexpr DWORD EMR_STROKEANDFILLPATH = 63;
inline constexpr DWORD EMR_STROKEPATH = 64;
inline constexpr DWORD EMR_FLATTENPATH = 65;
inline constexpr DWORD EMR_WIDENPATH = 66;
inline constexpr DWORD EMR_SELECTCLIPPATH = 67;
inline constexpr DWORD EMR_ABORTPATH = 68;
// The numbering has holes: 69, 107 and 117 have no name here, so a table indexed by type needs
// entries for them too.
inline constexpr DWORD EMR_GDICOMMENT = 70;
inline constexpr DWORD EMR_FILLRGN = 71;
inline constexpr DWORD EMR_FRAMERGN = 72;
inline constexpr DWORD EMR_INVERTRGN = 73;
inline constexpr DWORD EMR_PAINTRGN = 74;
inline constexpr DWORD EMR_EXTSELECTCLIPRGN = 75;
inline constexpr DWORD EMR_BITBLT = 76;
inline constexpr DWORD EMR_STRETCHBLT = 77;
inline constexpr DWORD EMR_MASKBLT = 78;
inline constexpr DWORD EMR_PLGBLT = 79;
inline constexpr DWORD EMR_SETDIBITSTODEVICE = 80;
inline constexpr DWORD EMR_STRETCHDIBITS = 81;
inline constexpr DWORD EMR_EXTCREATEFONTINDIRECTW = 82;
inline constexpr DWORD EMR_EXTTEXTOUTA = 83;
inline constexpr DWORD EMR_EXTTEXTOUTW = 84;
// The records of 16-bit points: the 32-bit ones' layouts with POINTS (two int16) for POINTL.
inline constexpr DWORD EMR_POLYBEZIER16 = 85;
inline constexpr DWORD EMR_POLYGON16 = 86;
inline constexpr DWORD EMR_POLYLINE16 = 87;
inline constexpr DWORD EMR_POLYBEZIERTO16 = 88;
inline constexpr DWORD EMR_POLYLINETO16 = 89;
inline constexpr DWORD EMR_POLYPOLYLINE16 = 90;
inline constexpr DWORD EMR_POLYPOLYGON16 = 91;
// Breaks the pattern of the seven above, which lie 83 past their 32-bit forms (EMR_POLYGON 3,
// EMR_POLYGON16 86): EMR_POLYDRAW is 56, so the 16-bit type cannot be had by adding 83 throughout.
inline constexpr DWORD EMR_POLYDRAW16 = 92;
inline constexpr DWORD EMR_CREATEMONOBRUSH = 93;
inline constexpr DWORD EMR_CREATEDIBPATTERNBRUSHPT = 94;
inline constexpr DWORD EMR_EXTCREATEPEN = 95;
inline constexpr DWORD EMR_POLYTEXTOUTA = 96;
inline constexpr DWORD EMR_POLYTEXTOUTW = 97;
inline constexpr DWORD EMR_SETICMMODE = 98;
inline constexpr DWORD EMR_CREATECOLORSPACE = 99;
inline constexpr DWORD EMR_SETCOLORSPACE = 100;
inline constexpr DWORD EMR_DELETECOLORSPACE = 101;
inline constexpr DWORD EMR_GLSRECORD = 102;
inline constexpr DWORD EMR_GLSBOUNDEDRECORD = 103;
inline constexpr DWORD EMR_PIXELFORMAT = 104;
inline constexpr DWORD EMR_DRAWESCAPE = 105;
inline constexpr DWORD EMR_EXTESCAPE = 106;
inline constexpr DWORD EMR_SMALLTEXTOUT = 108;
inline constexpr DWORD EMR_FORCEUFIMAPPING = 109;
inline constexpr DWORD EMR_NAMEDESCAPE = 110;
inline constexpr DWORD EMR_COLORCORRECTPALETTE = 111;
inline constexpr DWORD EMR_SETICMPROFILEA = 112;
inline constexpr DWORD EMR_SETICMPROFILEW = 113;
inline constexpr DWORD EMR_ALPHABLEND = 114;
inline constexpr DWORD EMR_SETLAYOUT = 115;
inline constexpr DWORD EMR_TRANSPARENTBLT = 116;
inline constexpr DWORD EMR_GRADIENTFILL = 118;
inline constexpr DWORD EMR_SETLINKEDUFIS = 119;
inline constexpr DWORD EMR_SETTEXTJUSTIFICATION = 120;
inline constexpr DWORD EMR_COLORMATCHTOTARGETW = 121;
inline constexpr DWORD EMR_CREATECOLORSPACEW = 122;

// How EMR_MODIFYWORLDTRANSFORM combines its transform with the one in force.
inline constexpr std::uint32_t MWT_IDENTITY = 1;
// The record's transform acts first and the one in force after it: record.then(current) in terms
// of Xform.
inline constexpr std::uint32_t MWT_LEFTMULTIPLY = 2;
// The other order, current.then(record). The two differ as soon as a scale meets a translation.
inline constexpr std::uint32_t MWT_RIGHTMULTIPLY = 3;
// Replaces the transform in force rather than combining with it.
inline constexpr std::uint32_t MWT_SET = 4;

// Stored low byte first, so the file holds 20 45 4D 46, which reads as a space and "EMF".
inline constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// Top bit of an object index: when set, the remaining bits number a stock object, so 0x80000007 is
// stock object 7 and not entry 7 of the metafile's own table.
inline constexpr std::uint32_t kStockObjectFlag = 0x80000000u;

// Fixed part of the header record.
struct EmfHeader {
    std::uint32_t iType;
    std::uint32_t nSize;
    RECTL rclBounds;
    RECTL rclFrame;
    // Lies at byte 40, after two 4-byte fields and two 16-byte rectangles; a reader can tell an
    // enhanced metafile by it.
    std::uint32_t dSignature;
    std::uint32_t nVersion;
    std::uint32_t nBytes;
    std::uint32_t nRecords;
    // Only 16 bits wide; sReserved fills the other half of the word so that nDescription stays
    // 4-byte aligned.
    std::uint16_t nHandles;
    std::uint16_t sReserved;
    std::uint32_t nDescription;
    std::uint32_t offDescription;
    std::uint32_t nPalEntries;
    SIZEL szlDevice;
    SIZEL szlMillimeters;
};
// 8 for type and size, 32 for the rectangles, 16 for the next four fields, 4 for the two halves,
// 12 for description and palette, 16 for the two sizes. Padding or a widened field would stop the
// build here instead of shifting what is read.
static_assert(sizeof(EmfHeader) == 88);

// Parameter sizes (after the 8-byte type and size) of the records with fixed parts.
inline constexpr std::size_t kBitBltParams = 92;  // bounds .. cbBitsSrc
// 16 bytes of bounds, 24 of destination origin and source box, 16 of offsets and lengths, 8 of
// usage and raster operation, 8 of destination size.
inline constexpr std::size_t kStretchDibitsParams = 72;
// Six 32-bit fields: object index, colour usage, then offset and length of the bitmap header and
// of the bits.
inline constexpr std::size_t kDibPatternBrushParams = 24;
// Not a record's parameters but the header of the region data inside one; 16-byte rectangles
// follow it, so three of them make 32 + 48 = 80 bytes.
inline constexpr std::size_t kRgnDataHeader = 32;
// EMR_EXTTEXTOUTW: bounds, graphics mode, x and y scale, then the text record (reference point,
// character count, string offset, options, rectangle, offset of the advances).
inline constexpr std::size_t kExtTextOutParams = 68;

}  // namespace platform::gdi
