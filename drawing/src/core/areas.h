#pragma once
// Steps that the core's own operations (context destruction, attribute reset, push and pop,
// primitive dispatch) hand to the other areas of the library. The raster area (gradients,
// dither, clipping, regions, text path, lines, software fills) and the imaging area (textures,
// bitmap fills, bitmaps) define them.
#include "drawkit/base.h"

namespace drawkit {

// ---- Raster area.
// Frees the gradient of a fill colour slot of the set and clears the pointer.
void gradientFree(DKPS* ps, DKATTRS* attrs, int slot);
// Makes a pushed set's own copies of its gradients (pointers still refer to the level below).
[[nodiscard]] int gradientCopy(DKPS* ps, DKATTRS* attrs);
// Sets the gradients of the current set again after the transfer maps changed.
[[nodiscard]] int gradientReapply(DKPS* ps);
// Gives every colour record of the set its dither brush buffer / frees them.
[[nodiscard]] int ditherBuffersCreate(DKPS* ps, DKATTRS* attrs);
void ditherBuffersFree(DKPS* ps, DKATTRS* attrs);
// Colour-to-device functions of the halftone colour kinds 3 and 255.
[[nodiscard]] int halftoneColourToDevice(DKPS* ps, DKCOLOUR* colour, unsigned short red,
                                         unsigned short green, unsigned short blue);
// Builds the 8 x 8 dither brush of a colour that the device palette lacks.
[[nodiscard]] int ditherBrushBuild(DKPS* ps, DKCOLOUR* colour, std::uint8_t red, std::uint8_t green,
                                   std::uint8_t blue);
// Pops one clip level (DKERR_STACKEMPTY at the base) and clears the clip of the base level.
[[nodiscard]] int clipPop(DKPS* ps);
void clipClear(DKPS* ps);
// Frees a region record and the text path record.
void regionFree(tagWDKREGION* region);
void textPathFree(DKPS* ps);
// Software defaults of the dispatch lists for states that no device entry covers.
DKSPANPROC softwareSpan(DKPS* ps, bool fill, DKULONG state);  // null: the plain solid span
DKRECTPROC softwareRect(DKPS* ps, bool fill, DKULONG state);
DKREGIONPROC softwarePolygon(DKPS* ps, bool fill, DKULONG state);
DKRECTPROC softwareLine(DKPS* ps, DKULONG state);
DKPOLYLINEPROC softwarePolyline(DKPS* ps, DKULONG state);
DKREGIONPROC softwareRegion(DKPS* ps);
DKCURVEPROC softwareCurve(DKPS* ps, unsigned short flags);
DKDEVRECTPROC softwareDeviceRect(DKPS* ps, unsigned short flags);
// Default clip function of the device table (software clip records).
[[nodiscard]] int softwareClip(DKPS* ps, const tagWDKREGION* region);

// ---- Imaging area.
// Removes the texture of a colour slot / the bitmap fill of a fill slot.
void textureSlotClear(DKPS* ps, DKCOLOURSLOT* slot);
void bitmapFillClear(DKPS* ps, DKBITMAPFILL* fill);
// Makes a pushed set's own copies of a slot's texture / a fill slot's bitmap-fill data.
[[nodiscard]] int textureSlotCopy(DKPS* ps, DKCOLOURSLOT* slot);
[[nodiscard]] int bitmapFillCopy(DKPS* ps, DKBITMAPFILL* fill);
// Places the reference point for a fill of the device box: a bitmap fill of the current fill
// slot is fitted to the box and set as the slot's texture, a texture is anchored by the slot's
// reference mode. Callers save and restore the reference point around the fill.
void fillAnchor(DKPS* ps, const tagWDKRECT& box);
// Releases the device texture caches of the store that belong to the object.
void textureCachesRelease(CDKBASE* object);
// Frees an open chunked bitmap (buffers and record) and clears the pointer.
void bitmapWorkFree(DKPS* ps);
// Default row-layout and make-device-bitmap functions of the device table.
[[nodiscard]] int defaultRowLayout(DKPS* ps, std::uint8_t format, DKULONG width, DKULONG* row_bytes,
                                   DKULONG* header_size);
[[nodiscard]] int defaultMakeBitmap(DKPS* ps, const tagWDKBITMAP* bitmap, tagWDKBITMAP** out);

}  // namespace drawkit
