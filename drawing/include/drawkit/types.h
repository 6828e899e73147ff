#pragma once
// Basic types of the drawing library: its 32-bit integer aliases, point and rectangle records,
// result codes and the opaque handles of the host window system.
#include <cstdint>

#include "drawkit/export.h"

// The library's interface was defined on a platform whose `long` has 32 bits; saturation, 16.16
// fixed point and the result codes depend on that width, so these aliases are used wherever the
// interface says long.
using DKLONG = std::int32_t;
using DKULONG = std::uint32_t;

// Handles and records of the host window system come from the GDI layer, so that the device
// classes and their callers name one HDC, HWND, HBITMAP and BITMAPINFO.
#include "platform/gdi/types.h"

// Result codes: 0 is success. The codes are sequential values, not bits: an operation of several
// steps answers the code of one of them (an abort if it was stopped, else its first failure).
inline constexpr int DKERR_FAILED = 0x02010001;
inline constexpr int DKERR_NOMEMORY = 0x02010002;
inline constexpr int DKERR_DEVICE = 0x02010003;
inline constexpr int DKERR_DEPTH = 0x02010005;
inline constexpr int DKERR_NOTINIT = 0x02010006;
inline constexpr int DKERR_BADARG = 0x02010007;
inline constexpr int DKERR_BADSTATE = 0x02010008;
inline constexpr int DKERR_TOOLARGE = 0x02010009;
inline constexpr int DKERR_SINGULAR = 0x0201000A;
inline constexpr int DKERR_STACKEMPTY = 0x0201000B;
inline constexpr int DKERR_MORE = 0x0201000C;
inline constexpr int DKERR_ABORTED = 0x0201000D;
inline constexpr int DKERR_BADDATA = 0x0201000E;
inline constexpr int TFMERR_OVERFLOW = 0x00060002;
inline constexpr int TFMERR_DIVZERO = 0x00060003;
inline constexpr int TFMERR_SINGULAR = 0x02260003;

// Validity word of an initialised drawing object: "DKOK" read as a little-endian 32-bit word.
inline constexpr DKULONG DKOK = 0x4B4F4B44u;

// Primitive flags word of the drawing calls.
inline constexpr unsigned short DKPRIM_INPLACE = 0x0001;
inline constexpr unsigned short DKPRIM_FILL = 0x2000;
inline constexpr unsigned short DKPRIM_CLOSED = 0x4000;
inline constexpr unsigned short DKPRIM_OUTLINE = 0x8000;

struct tagWTFMPOINT {
    DKLONG x;
    DKLONG y;
};
static_assert(sizeof(tagWTFMPOINT) == 8);

struct tagWTFMFPOINT {
    float x;
    float y;
};
static_assert(sizeof(tagWTFMFPOINT) == 8);

struct tagWTFMDPOINT {
    double x;
    double y;
};
static_assert(sizeof(tagWTFMDPOINT) == 16);

// Both maxima are inclusive: a rectangle from 0 to 9 is 10 units wide.
struct tagWDKRECT {
    DKLONG xmin;
    DKLONG ymin;
    DKLONG xmax;
    DKLONG ymax;
};
static_assert(sizeof(tagWDKRECT) == 16);

// One inked band of the bounds device, scaled to 0..65535.
struct tagWDKRECTBOUND {
    std::uint16_t across_min;
    std::uint16_t across_max;
    std::uint16_t band_start;
    std::uint16_t band_end;
};
static_assert(sizeof(tagWDKRECTBOUND) == 8);

// Fixed-point form of a matrix: flags, a, b, 0, c, d, 0, 1.0, tx, tx fraction, ty, ty fraction.
struct tagWTFMFIXEDMATRIX {
    DKULONG flags;
    DKLONG a;
    DKLONG b;
    DKLONG zero1;
    DKLONG c;
    DKLONG d;
    DKLONG zero2;
    DKLONG one;
    DKLONG tx;
    DKULONG tx_fraction;
    DKLONG ty;
    DKULONG ty_fraction;
};
static_assert(sizeof(tagWTFMFIXEDMATRIX) == 48);

// Matrix flags.
inline constexpr DKULONG TFM_IDENTITY = 0x1;
inline constexpr DKULONG TFM_NOTRANSLATE = 0x2;
inline constexpr DKULONG TFM_VALID = 0x4;
inline constexpr DKULONG TFM_FIXED3232 = 0x8;

// Application abort callback: gets the owning drawing object, non-zero asks to stop.
using DKABORTPROC = int (*)(void*);
// Row source of the chunked RLE1 decoder: (user data, buffer, in/out byte count).
using DKROWSOURCEPROC = void (*)(void*, unsigned char*, DKULONG*);
