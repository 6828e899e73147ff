/*
 * Maps each hook id to one function pointer type at compile time, so that an untyped stored hook
 * can be cast back before it is called. HookOf is specialised per id and HookType reads the
 * result; ids with the same parameter list inherit it from one specialisation. Every type returns
 * int and takes the DKPS context first. A signature must change here and in the hooks installed
 * for that id together, because calling a function through a mismatched pointer type is undefined
 * behaviour.
 */
#pragma once
// The function type of each in-function hook: the context, then the operation's parameters.
// Hooks are stored untyped; every call goes through the type of its id, and a caller that installs
// hooks types each by its id the same way, so that a call and the hook it reaches always agree on
// the parameter list.
#include "drawkit/context.h"
#include "drawkit/geometry.h"
#include "drawkit/matrix.h"

namespace drawkit {

// Left undefined on purpose of the lookup: an id without a specialisation stops the build instead
// of falling back to some default signature.
template <int Id>
struct HookOf;

// For example, HookType<DKINFUNC_LINETO> is int (*)(DKPS*, DKLONG, DKLONG). Id must be a
// compile-time constant, so an id known only at run time can't select a type.
template <int Id>
using HookType = typename HookOf<Id>::type;

// Drawing.
template <>
struct HookOf<DKINFUNC_MOVETO> {
    using type = int (*)(DKPS*, DKLONG x, DKLONG y);
};
// Also the base for the polyline, curve and B-spline ids, so a change here alters all four. points
// is not const: a hook can write to the array it is given.
template <>
struct HookOf<DKINFUNC_POINTS> {
    using type = int (*)(DKPS*, unsigned short flags, tagWTFMPOINT* points, DKULONG count);
};
template <>
struct HookOf<DKINFUNC_LINETO> {
    using type = int (*)(DKPS*, DKLONG x, DKLONG y);
};
// Inheriting from a struct is public by default, which is what makes the base's type member
// visible through HookOf for this id.
template <>
struct HookOf<DKINFUNC_POLYLINE> : HookOf<DKINFUNC_POINTS> {};
template <>
struct HookOf<DKINFUNC_CURVE> : HookOf<DKINFUNC_POINTS> {};
template <>
struct HookOf<DKINFUNC_BSPLINE> : HookOf<DKINFUNC_POINTS> {};
template <>
struct HookOf<DKINFUNC_LINERECT> {
    using type = int (*)(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int orientation);
};
// flags comes before the corners here, while DKINFUNC_LINERECT has no flags and ends with an
// orientation. The integer types convert silently, so a misplaced argument may still compile.
template <>
struct HookOf<DKINFUNC_RECTSQR> {
    using type = int (*)(DKPS*, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2);
};
template <>
struct HookOf<DKINFUNC_RECTRND> {
    using type = int (*)(DKPS*, unsigned short flags, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2,
                         DKULONG rx, DKULONG ry);
};
// After the context, these nine parameters have the same types and order as the first nine of
// dkArcToCurve.
template <>
struct HookOf<DKINFUNC_ARC> {
    using type = int (*)(DKPS*, unsigned short flags, DKLONG cx, DKLONG cy, DKULONG rx, DKULONG ry,
                         float start, float end, float rotation, unsigned short kind);
};

// Regions and clipping.
template <>
struct HookOf<DKINFUNC_RGNOPEN> {
    using type = int (*)(DKPS*);
};
// Needs its own type because of flags; the other region and clip ids here take the context alone.
template <>
struct HookOf<DKINFUNC_RGNDRAW> {
    using type = int (*)(DKPS*, unsigned short flags);
};
// The context-only type of DKINFUNC_RGNOPEN is reused by the clip, push, pop and text path close
// ids too. If one of them gains a parameter, give it its own type rather than editing the base.
template <>
struct HookOf<DKINFUNC_RGNSETCLIP> : HookOf<DKINFUNC_RGNOPEN> {};
template <>
struct HookOf<DKINFUNC_CLIPPUSH> : HookOf<DKINFUNC_RGNOPEN> {};
template <>
struct HookOf<DKINFUNC_CLIPPOP> : HookOf<DKINFUNC_RGNOPEN> {};

// Bitmaps.
template <>
struct HookOf<DKINFUNC_BITMAPCREATE> {
    using type = int (*)(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG width,
                         DKULONG height, unsigned char format, unsigned char compression,
                         const unsigned char* bits, void** record, const unsigned char* palette,
                         unsigned short count, const unsigned char* mask, unsigned char** out_mask);
};
// width, rows and height are adjacent and of one type, so swapping them compiles without
// complaint. Unlike DKINFUNC_BITMAPCREATE, there is no compression, record or output mask.
template <>
struct HookOf<DKINFUNC_BITMAPCREATECHUNK> {
    using type = int (*)(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG width,
                         DKULONG rows, DKULONG height, unsigned char format, DKULONG budget,
                         const unsigned char* bits, const unsigned char* palette,
                         unsigned short count, const unsigned char* mask);
};
// The rectangle, full height, budget and palette are not repeated, so a hook can't get them from
// the arguments of this call.
template <>
struct HookOf<DKINFUNC_BITMAPCONTINUECHUNK> {
    using type = int (*)(DKPS*, DKULONG width, DKULONG rows, unsigned char format,
                         const unsigned char* bits, const unsigned char* mask);
};
// Both bitmap and out are untyped, so the compiler checks the parameter list but not what the
// pointers refer to.
template <>
struct HookOf<DKINFUNC_BITMAP_TO_DEVICE> {
    using type = int (*)(DKPS*, const void* bitmap, void** out);
};
template <>
struct HookOf<DKINFUNC_BITMAPPUT> {
    using type = int (*)(DKPS*, const void* bitmap, const unsigned char* mask);
};

// Attribute sets and transforms.
template <>
struct HookOf<DKINFUNC_ATTRSSETCUR> {
    using type = int (*)(DKPS*, unsigned char fill_slot, unsigned char line_slot);
};
template <>
struct HookOf<DKINFUNC_ATTRSPUSH> : HookOf<DKINFUNC_RGNOPEN> {};
template <>
struct HookOf<DKINFUNC_ATTRSPOP> : HookOf<DKINFUNC_RGNOPEN> {};
template <>
struct HookOf<DKINFUNC_EXTENTSETDEVICE> {
    using type = int (*)(DKPS*, unsigned char kind, const tagWDKRECT* rect);
};
template <>
struct HookOf<DKINFUNC_TFMPUSH> : HookOf<DKINFUNC_RGNOPEN> {};
template <>
struct HookOf<DKINFUNC_TFMPOP> : HookOf<DKINFUNC_RGNOPEN> {};
// Offsets are double while scale and rotation use float, matching tx and ty against the other
// coefficients of CTFMMATRIX.
template <>
struct HookOf<DKINFUNC_TFMTRANSLATE> {
    using type = int (*)(DKPS*, unsigned char which, unsigned char mode, double x, double y);
};
template <>
struct HookOf<DKINFUNC_TFMSCALE> {
    using type = int (*)(DKPS*, unsigned char which, unsigned char mode, float x, float y);
};
// Cosine comes first, but CTFMMATRIX::RotatePre and RotatePost take sine first, so swap them when
// forwarding. A 90 degree turn arrives as (0, 1); passed on unswapped it would mean sine 0, cosine
// 1, which is no rotation.
template <>
struct HookOf<DKINFUNC_TFMROTATE> {
    using type = int (*)(DKPS*, unsigned char which, unsigned char mode, float cosine, float sine);
};
// The two axis vectors are passed by non-const pointer, so a hook can modify them.
template <>
struct HookOf<DKINFUNC_TFMSKEW> {
    using type = int (*)(DKPS*, unsigned char which, unsigned char mode, tagWTFMFPOINT* x_axis,
                         tagWTFMFPOINT* y_axis);
};
template <>
struct HookOf<DKINFUNC_TFMSET> {
    using type = int (*)(DKPS*, unsigned char which, unsigned char mode, const CTFMMATRIX* matrix);
};
template <>
struct HookOf<DKINFUNC_VIEW_PORT_SET> {
    using type = int (*)(DKPS*, unsigned char index, int enable, const tagWDKRECT* rect);
};
template <>
struct HookOf<DKINFUNC_TFMSETPAGE> {
    using type = int (*)(DKPS*, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, int stretch);
};

// Colours and fills; slots arrive normalised and, where the operation has one, first.
template <>
struct HookOf<DKINFUNC_COLORSET16FLAG> {
    using type = int (*)(DKPS*, int flag);
};
// index is 8 bits wide while the four values before it are 16. A larger value passed as index is
// reduced modulo 256, so 300 would arrive as 44.
template <>
struct HookOf<DKINFUNC_COLORSETRGBT> {
    using type = int (*)(DKPS*, unsigned char slot, int foreground, unsigned short r,
                         unsigned short g, unsigned short b, unsigned short t, unsigned char index);
};
template <>
struct HookOf<DKINFUNC_COLORSETTRAN> {
    using type = int (*)(DKPS*, unsigned char slot, int foreground, unsigned short t);
};
// One count is passed although there are two arrays; second has no length of its own.
template <>
struct HookOf<DKINFUNC_COLORSETGRADIENT> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char kind,
                         const unsigned short* colours, unsigned short count,
                         const unsigned short* second, float angle, unsigned short first_value,
                         unsigned short second_value, unsigned char option,
                         const tagWDKRECT* reference);
};
// count is wider than first so that it can hold 256, which an unsigned char would turn into 0.
template <>
struct HookOf<DKINFUNC_COLORSETPALETTE> {
    using type = int (*)(DKPS*, unsigned char first, const unsigned char* entries,
                         unsigned short count);
};
// No length accompanies the three tables, so a hook can't learn their size from its arguments.
template <>
struct HookOf<DKINFUNC_COLORSETDIX> {
    using type = int (*)(DKPS*, const unsigned char* r, const unsigned char* g,
                         const unsigned char* b, unsigned char option);
};
template <>
struct HookOf<DKINFUNC_MIXSET> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char mix);
};
// Same type as DKINFUNC_MIXSET, so the compiler can't notice a hook installed under the wrong one
// of these ids.
template <>
struct HookOf<DKINFUNC_FILLRULESET> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char method);
};
template <>
struct HookOf<DKINFUNC_PATTERNSET> {
    using type = int (*)(DKPS*, unsigned char slot, const unsigned char* bits, DKULONG width,
                         DKULONG height, unsigned char option1, unsigned char option2);
};
template <>
struct HookOf<DKINFUNC_REFPOINTSET> {
    using type = int (*)(DKPS*, DKLONG x, DKLONG y);
};
template <>
struct HookOf<DKINFUNC_TEXTURECREATEANDSET> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char tiling, unsigned short id,
                         DKULONG width, DKULONG height, unsigned char format,
                         unsigned char compression, const unsigned char* data,
                         const unsigned char* mask);
};
template <>
struct HookOf<DKINFUNC_TEXTURESETREFERENCE> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char mode, unsigned short a,
                         unsigned short b, unsigned short c, unsigned short d);
};
template <>
struct HookOf<DKINFUNC_BITMAPSET> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char kind, unsigned short id,
                         float factor, DKULONG width, DKULONG height, unsigned char format,
                         unsigned char compression, const unsigned char* data, DKULONG fallback);
};

// Lines and pens.
template <>
struct HookOf<DKINFUNC_LINESETSTYLE> {
    using type = int (*)(DKPS*, unsigned char slot, const unsigned short* dashes,
                         unsigned short count, unsigned char option1, unsigned char option2);
};
template <>
struct HookOf<DKINFUNC_LINESETENDS> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char start, unsigned char end);
};
// Takes no slot, unlike the neighbouring line and pen hooks.
template <>
struct HookOf<DKINFUNC_LINESETARROWSCALE> {
    using type = int (*)(DKPS*, float scale);
};
template <>
struct HookOf<DKINFUNC_LINESETJOIN> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char join);
};
template <>
struct HookOf<DKINFUNC_PENSETSIZE> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned short width, unsigned short height);
};
// points is const here, unlike in DKINFUNC_POINTS, so a hook that must transform the shape needs
// its own copy.
template <>
struct HookOf<DKINFUNC_PENSETSHAPE> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char kind, const tagWTFMPOINT* points,
                         DKULONG count);
};
template <>
struct HookOf<DKINFUNC_PENSETANGLE> {
    using type = int (*)(DKPS*, unsigned char slot, float angle);
};
template <>
struct HookOf<DKINFUNC_PENSETHOTSPOT> {
    using type = int (*)(DKPS*, unsigned char slot, unsigned char spot);
};

// Text paths.
template <>
struct HookOf<DKINFUNC_TEXTPATHOPEN> {
    using type = int (*)(DKPS*, CTFMMATRIX* matrix);
};
// Closing gets only the context, so the matrix pointer given to the open hook is not passed again.
template <>
struct HookOf<DKINFUNC_TEXTPATHCLOSE> : HookOf<DKINFUNC_RGNOPEN> {};

}  // namespace drawkit
