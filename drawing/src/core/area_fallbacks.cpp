// Behaviour of a library built without the raster or imaging area. Each definition is weak: the
// area's own definition replaces it when the area is linked in. Without the area nothing of it
// can exist (no gradient, texture, region ... is ever made), so releasing steps have nothing to
// do and making steps answer DKERR_DEPTH ("not supported by this device or in this state").
#include "core/areas.h"

#define DRAWKIT_AREA_FALLBACK __attribute__((weak))

namespace drawkit {

DRAWKIT_AREA_FALLBACK void gradientFree(DKPS*, DKATTRS*, int) {}
DRAWKIT_AREA_FALLBACK int gradientCopy(DKPS*, DKATTRS*) { return 0; }
DRAWKIT_AREA_FALLBACK int gradientReapply(DKPS*) { return 0; }
DRAWKIT_AREA_FALLBACK int ditherBuffersCreate(DKPS*, DKATTRS*) { return DKERR_DEPTH; }
DRAWKIT_AREA_FALLBACK void ditherBuffersFree(DKPS*, DKATTRS*) {}
DRAWKIT_AREA_FALLBACK int halftoneColorToDevice(DKPS*, DKCOLOR*, unsigned short, unsigned short,
                                                unsigned short) {
    return DKERR_DEPTH;
}
DRAWKIT_AREA_FALLBACK int ditherBrushBuild(DKPS*, DKCOLOR*, std::uint8_t, std::uint8_t,
                                           std::uint8_t) {
    return DKERR_DEPTH;
}
DRAWKIT_AREA_FALLBACK int clipPop(DKPS*) { return DKERR_STACKEMPTY; }
DRAWKIT_AREA_FALLBACK void clipClear(DKPS*) {}
DRAWKIT_AREA_FALLBACK void regionFree(tagWDKREGION*) {}
DRAWKIT_AREA_FALLBACK void textPathFree(DKPS*) {}
DRAWKIT_AREA_FALLBACK DKSPANPROC softwareSpan(DKPS*, bool, DKULONG) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKRECTPROC softwareRect(DKPS*, bool, DKULONG) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKREGIONPROC softwarePolygon(DKPS*, bool, DKULONG) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKRECTPROC softwareLine(DKPS*, DKULONG) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKPOLYLINEPROC softwarePolyline(DKPS*, DKULONG) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKREGIONPROC softwareRegion(DKPS*) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKCURVEPROC softwareCurve(DKPS*, unsigned short) { return nullptr; }
DRAWKIT_AREA_FALLBACK DKDEVRECTPROC softwareDeviceRect(DKPS*, unsigned short) { return nullptr; }
DRAWKIT_AREA_FALLBACK int softwareClip(DKPS*, const tagWDKREGION*) { return 0; }

DRAWKIT_AREA_FALLBACK void textureSlotClear(DKPS*, DKCOLORSLOT*) {}
DRAWKIT_AREA_FALLBACK void bitmapFillClear(DKPS*, DKBITMAPFILL*) {}
DRAWKIT_AREA_FALLBACK int textureSlotCopy(DKPS*, DKCOLORSLOT*) { return 0; }
DRAWKIT_AREA_FALLBACK int bitmapFillCopy(DKPS*, DKBITMAPFILL*) { return 0; }
DRAWKIT_AREA_FALLBACK void textureCachesRelease(CDKBASE*) {}
DRAWKIT_AREA_FALLBACK void bitmapWorkFree(DKPS*) {}
DRAWKIT_AREA_FALLBACK int defaultRowLayout(DKPS*, std::uint8_t, DKULONG, DKULONG*, DKULONG*) {
    return DKERR_DEPTH;
}
DRAWKIT_AREA_FALLBACK int defaultMakeBitmap(DKPS*, const tagWDKBITMAP*, tagWDKBITMAP**) {
    return DKERR_DEPTH;
}

}  // namespace drawkit
