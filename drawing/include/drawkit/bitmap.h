/*
 * Processes bitmaps with free functions that need no drawing object or context, taking pixels,
 * sizes and palettes as plain arguments. Functions with a double-pointer result hand back a block,
 * while those with a single output pointer write into memory the caller has already sized. A
 * typical path unpacks or decompresses the data, changes its size or tones, reduces its colours,
 * and packs or compresses it again; both ends must agree on format and row width.
 */
#pragma once
// Bitmap functions: cropping, packing, compression, resampling, tone and quantisation. Bitmaps
// and palettes they return belong to the caller, who frees them with dkWinMemFree.
#include "drawkit/records.h"

DRAWKIT_EXPORT int dkBitmapFillTexture(DKLONG, DKLONG, DKLONG, DKLONG, unsigned char, unsigned char,
                                       float, DKULONG, DKULONG, unsigned char, const unsigned char*,
                                       DKULONG*, DKULONG*, unsigned char**, unsigned char**,
                                       DKLONG*, DKLONG*);
// The record is not const and nothing is returned, so the change is made in the record itself.
DRAWKIT_EXPORT void dkBitmapTranslate(DKLONG, DKLONG, tagWDKBITMAP*);
// Rows occupy whole bytes and may be padded: ten 1-bit pixels need 2 bytes, or 4 when rows are
// padded to four. Multiplying width by depth is therefore not enough to find the next row.
DRAWKIT_EXPORT DKULONG dkBitmapQueryByteWidth(DKLONG, DKULONG, unsigned char);
DRAWKIT_EXPORT int dkBitmapCrop(DKULONG, DKULONG, const unsigned char*, unsigned char, DKULONG,
                                DKULONG, DKULONG, DKULONG, unsigned char**);
// Reduces three bytes per pixel to one bit, so 16 pixels shrink from 48 bytes to 2 before any row
// padding.
DRAWKIT_EXPORT int dkBitmapDitherRgb8ToIndex1(DKULONG, DKULONG, DKULONG, const unsigned char*,
                                              unsigned char**);
DRAWKIT_EXPORT void dkBitmapQueryMaskRun(const unsigned char*, DKULONG, DKULONG*, DKULONG*);
DRAWKIT_EXPORT int dkBitmapResample(DKULONG, DKULONG, DKULONG, unsigned char, const unsigned char*,
                                    unsigned short, const unsigned char*, DKULONG, DKULONG, DKULONG,
                                    unsigned char, unsigned char**);
// Has one more DKULONG than dkBitmapResample, placed just before the last byte argument.
DRAWKIT_EXPORT int dkBitmapResampleWithTransparency(DKULONG, DKULONG, DKULONG, unsigned char,
                                                    const unsigned char*, unsigned short,
                                                    const unsigned char*, DKULONG, DKULONG, DKULONG,
                                                    DKULONG, unsigned char, unsigned char**);
// The parameter types match those of dkBitmapResample exactly, so the compiler will not notice if
// one is called in place of the other.
DRAWKIT_EXPORT int dkBitmapResamplePattern(DKULONG, DKULONG, DKULONG, unsigned char,
                                           const unsigned char*, unsigned short,
                                           const unsigned char*, DKULONG, DKULONG, DKULONG,
                                           unsigned char, unsigned char**);
// Writes into the caller's buffer and reports no status, so the destination must be large enough
// before the call.
DRAWKIT_EXPORT void dkBitmapScale(unsigned char, DKULONG, DKULONG, DKULONG, DKULONG, DKULONG,
                                  DKULONG, const unsigned char*, unsigned char*);
// Reordering a palette changes what pixel indexes mean: if entry 5 moves to place 2, pixels
// holding 5 must become 2 to keep their colour.
DRAWKIT_EXPORT int dkBitmapPaletteSort(int, unsigned short, unsigned char*, unsigned char*);
DRAWKIT_EXPORT int dkBitmapThreshold(const unsigned char*, DKULONG, unsigned char, unsigned char,
                                     DKULONG, unsigned char*);
// The first overload works on plain bytes into a given buffer; this one takes a whole bitmap with
// its palette and hands back new pixels and a new palette.
DRAWKIT_EXPORT int dkBitmapThreshold(unsigned char, DKULONG, DKULONG, unsigned char, unsigned char,
                                     unsigned char*, DKULONG, unsigned char*, unsigned short,
                                     unsigned char*, unsigned char*, unsigned char**, DKULONG*,
                                     unsigned char**, unsigned short*);
// Shares its parameter list with dkBitmapInvert, while dkBitmapBrightness and dkBitmapContrast add
// a final int after the outputs. A change to this list should be made in all four.
DRAWKIT_EXPORT int dkBitmapConvertGray(DKULONG, DKULONG, unsigned char, unsigned char,
                                       unsigned char*, DKULONG, unsigned char*, unsigned short,
                                       unsigned char*, unsigned char*, unsigned char**, DKULONG*,
                                       unsigned char**, unsigned short*);
DRAWKIT_EXPORT int dkBitmapInvert(DKULONG, DKULONG, unsigned char, unsigned char, unsigned char*,
                                  DKULONG, unsigned char*, unsigned short, unsigned char*,
                                  unsigned char*, unsigned char**, DKULONG*, unsigned char**,
                                  unsigned short*);
DRAWKIT_EXPORT int dkBitmapBrightness(DKULONG, DKULONG, unsigned char, unsigned char,
                                      unsigned char*, DKULONG, unsigned char*, unsigned short,
                                      unsigned char*, unsigned char*, unsigned char**, DKULONG*,
                                      unsigned char**, unsigned short*, int);
DRAWKIT_EXPORT int dkBitmapContrast(DKULONG, DKULONG, unsigned char, unsigned char, unsigned char*,
                                    DKULONG, unsigned char*, unsigned short, unsigned char*,
                                    unsigned char*, unsigned char**, DKULONG*, unsigned char**,
                                    unsigned short*, int);
DRAWKIT_EXPORT int dkBitmapCompressLZW1(DKULONG, const unsigned char*, DKULONG, DKULONG*,
                                        unsigned char**);
// There is no separate input pointer, so the data must come in through the double pointer, which
// may refer to a different block afterwards.
DRAWKIT_EXPORT int dkBitmapCompressLZW1(DKULONG, unsigned char**, DKULONG*);
// Packing and dkBitmapUnPack take the same parameter types, and neither is told the destination
// size. Five 4-bit pixels pack into 3 bytes, the last one half used.
DRAWKIT_EXPORT void dkBitmapPack(const unsigned char*, DKULONG, DKULONG, unsigned short,
                                 unsigned char*);
DRAWKIT_EXPORT void dkBitmapUnPack(const unsigned char*, DKULONG, DKULONG, unsigned short,
                                   unsigned char*);
// Each source byte holds eight pixels and becomes four bytes, so the destination needs about four
// times the space: 16 pixels grow from 2 bytes to 8.
DRAWKIT_EXPORT void dkBitmapUnPack1to4(const unsigned char*, DKULONG, DKULONG, unsigned char*);
DRAWKIT_EXPORT int dkStreamDecompress(DKULONG, const unsigned char*, unsigned char, DKULONG,
                                      unsigned char**);
// Rows can come from a callback, with the void pointer as its context, so the whole bitmap need
// not be in memory at once.
DRAWKIT_EXPORT int dkBitmapDecompressRLE1Chunk(DKULONG, DKULONG, unsigned char**, unsigned char,
                                               int, DKROWSOURCEPROC, void*, DKULONG*,
                                               unsigned char**);
DRAWKIT_EXPORT int dkBitmapDecompress(DKULONG, DKULONG, const unsigned char*, unsigned char,
                                      unsigned char, DKULONG*, unsigned char**);
// Run lengths gain nothing on alternating pixels, where every run is 1 long, so the output can
// exceed the input; use the returned size.
DRAWKIT_EXPORT int dkBitmapCompressRLE1(DKULONG, DKULONG, unsigned char, unsigned char*, DKULONG,
                                        DKULONG*, unsigned char**);
DRAWKIT_EXPORT int dkBitmapQuantize(int, int, DKULONG, DKULONG, DKULONG, unsigned char*,
                                    unsigned char*, unsigned char, unsigned char, int, int, int,
                                    DKLONG, unsigned char**, unsigned char**, unsigned short*);
// Produces a palette and its entry count but no pixels, unlike dkBitmapQuantize. The count is 16
// bits wide because 256 does not fit in a byte.
DRAWKIT_EXPORT int dkBitmapQuantizeCreatePalette(DKULONG, DKULONG, DKULONG, unsigned char*,
                                                 unsigned char*, unsigned char, unsigned char, int,
                                                 int, int, unsigned char**, unsigned short*, int*);
