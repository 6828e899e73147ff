/*
 * Names the numbers needed to walk a 16-bit metafile: skip the header, then read each record's
 * head, choose by its function number and advance by its size until META_EOF. The function numbers
 * are identifiers to be compared whole, and they are not listed in strict numeric order.
 */
#pragma once
// Function numbers of Windows-metafile records and the metafile header's fields, for the
// metafile player and the metafile importer. A function number's low byte tells the function,
// its high byte the size of its parameters in words.
#include <cstddef>
#include <cstdint>

namespace platform::gdi::wmf {

inline constexpr std::size_t kHeaderBytes = 18;
// The same length as kHeaderBytes in 16-bit words, the unit in which the header states its own
// size.
inline constexpr std::uint16_t kHeaderWords = 9;
// Parameters begin this far into a record and take size * 2 - 6 bytes. A size below 3 words cannot
// cover the head, and a size of 0 would leave a reader standing still.
inline constexpr std::size_t kRecordHeadBytes = 6;  // size (32 bits) and function (16 bits)

inline constexpr std::uint16_t META_EOF = 0x0000;
inline constexpr std::uint16_t META_SAVEDC = 0x001E;
inline constexpr std::uint16_t META_REALIZEPALETTE = 0x0035;
inline constexpr std::uint16_t META_SETPALENTRIES = 0x0037;
// The high byte is 0 although a palette follows, so for records with variable data the length must
// come from the record's size field.
inline constexpr std::uint16_t META_CREATEPALETTE = 0x00F7;
inline constexpr std::uint16_t META_SETBKMODE = 0x0102;
inline constexpr std::uint16_t META_SETMAPMODE = 0x0103;
inline constexpr std::uint16_t META_SETROP2 = 0x0104;
inline constexpr std::uint16_t META_SETPOLYFILLMODE = 0x0106;
inline constexpr std::uint16_t META_SETSTRETCHBLTMODE = 0x0107;
inline constexpr std::uint16_t META_SETTEXTCHAREXTRA = 0x0108;
inline constexpr std::uint16_t META_RESTOREDC = 0x0127;
inline constexpr std::uint16_t META_RESIZEPALETTE = 0x0139;
// Its parameter is an index into the table of objects created so far, not a handle.
inline constexpr std::uint16_t META_SELECTOBJECT = 0x012D;
inline constexpr std::uint16_t META_SETTEXTALIGN = 0x012E;
inline constexpr std::uint16_t META_DIBCREATEPATTERNBRUSH = 0x0142;
inline constexpr std::uint16_t META_DELETEOBJECT = 0x01F0;
inline constexpr std::uint16_t META_CREATEPATTERNBRUSH = 0x01F9;
inline constexpr std::uint16_t META_SETBKCOLOR = 0x0201;
inline constexpr std::uint16_t META_SETTEXTCOLOR = 0x0209;
inline constexpr std::uint16_t META_SETTEXTJUSTIFICATION = 0x020A;
// Parameters are stored in the reverse of the call's order, here y before x.
inline constexpr std::uint16_t META_SETWINDOWORG = 0x020B;
inline constexpr std::uint16_t META_SETWINDOWEXT = 0x020C;
inline constexpr std::uint16_t META_SETVIEWPORTORG = 0x020D;
inline constexpr std::uint16_t META_SETVIEWPORTEXT = 0x020E;
inline constexpr std::uint16_t META_OFFSETWINDOWORG = 0x020F;
inline constexpr std::uint16_t META_OFFSETVIEWPORTORG = 0x0211;
inline constexpr std::uint16_t META_LINETO = 0x0213;
inline constexpr std::uint16_t META_MOVETO = 0x0214;
inline constexpr std::uint16_t META_SELECTPALETTE = 0x0234;
inline constexpr std::uint16_t META_CREATEPENINDIRECT = 0x02FA;
inline constexpr std::uint16_t META_CREATEFONTINDIRECT = 0x02FB;
inline constexpr std::uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
inline constexpr std::uint16_t META_POLYGON = 0x0324;
// A point count comes first, then x and y for each point: 10 points make 3 + 1 + 20 = 24 words.
inline constexpr std::uint16_t META_POLYLINE = 0x0325;
inline constexpr std::uint16_t META_EXCLUDECLIPRECT = 0x0415;
inline constexpr std::uint16_t META_INTERSECTCLIPRECT = 0x0416;
inline constexpr std::uint16_t META_ANIMATEPALETTE = 0x0436;
inline constexpr std::uint16_t META_ELLIPSE = 0x0418;
inline constexpr std::uint16_t META_RECTANGLE = 0x041B;
inline constexpr std::uint16_t META_SETPIXEL = 0x041F;
inline constexpr std::uint16_t META_TEXTOUT = 0x0521;
inline constexpr std::uint16_t META_POLYPOLYGON = 0x0538;
// The data's length is given in bytes, while records are whole words, so an odd length is followed
// by a padding byte.
inline constexpr std::uint16_t META_ESCAPE = 0x0626;
inline constexpr std::uint16_t META_ROUNDRECT = 0x061C;
inline constexpr std::uint16_t META_PATBLT = 0x061D;
inline constexpr std::uint16_t META_CREATEREGION = 0x06FF;
inline constexpr std::uint16_t META_ARC = 0x0817;
inline constexpr std::uint16_t META_PIE = 0x081A;
inline constexpr std::uint16_t META_CHORD = 0x0830;
inline constexpr std::uint16_t META_DIBBITBLT = 0x0940;
inline constexpr std::uint16_t META_EXTTEXTOUT = 0x0A32;
inline constexpr std::uint16_t META_DIBSTRETCHBLT = 0x0B41;
// A bitmap with its header follows the fixed parameters and usually makes up most of the record.
inline constexpr std::uint16_t META_STRETCHDIB = 0x0F43;

}  // namespace platform::gdi::wmf
