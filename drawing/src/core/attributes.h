#pragma once
// Internal attribute operations shared with the other areas.
#include "drawkit/context.h"

namespace drawkit {

extern const std::uint8_t kDefaultPalette[256 * 4];

// Realises the attribute group (DKGROUP_FILL, _OUTLINE or _BOTH) on the device before drawing.
void attrsRealise(DKPS* ps, unsigned short group, int force);
// Recomputes the attribute state mask for the current fill and line slots.
void stateUpdate(DKPS* ps);
// Points the context's current-slot pointers into the current set.
void attrsSelectCurrent(DKPS* ps);
void attrsReset(DKPS* ps);
void attrsSetDefault(DKPS* ps);
int attrsPush(DKPS* ps);
int attrsPop(DKPS* ps);
// Sets a colour through the hook-aware internal operation.
int colorSetRgbt(DKPS* ps, unsigned char slot, int foreground, unsigned short r, unsigned short g,
                 unsigned short b, unsigned short t, unsigned char index);
int patternSet(DKPS* ps, unsigned char slot, const std::uint8_t* bits, DKULONG width,
               DKULONG height, std::uint8_t option1, std::uint8_t option2);
void patternFree(DKCOLORSLOT* slot);
int penSetSize(DKPS* ps, unsigned char slot, unsigned short width, unsigned short height);
// Rebuilds the combined transfer maps and the effective palette of the current set.
int mapsRebuild(DKPS* ps, DKATTRS* attrs);
// Chooses the colour functions for the context's colour kind and depth class.
int colorFunctionsChoose(DKPS* ps);

}  // namespace drawkit
