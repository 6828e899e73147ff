#pragma once
// Internal attribute operations shared with the other areas.
#include "drawkit/context.h"

namespace drawkit {

// The built-in palette: 256 entries of red, green, blue, flag.
const std::uint8_t* defaultPalette();

// Dirty bits of the fill and line groups.
inline constexpr std::uint16_t kDirtyFore = 0x01;
inline constexpr std::uint16_t kDirtyBack = 0x02;
inline constexpr std::uint16_t kDirtyMix = 0x04;
inline constexpr std::uint16_t kDirtyRule = 0x08;
inline constexpr std::uint16_t kDirtyPattern = 0x10;
inline constexpr std::uint16_t kDirtyTexture = 0x20;
inline constexpr std::uint16_t kDirtyGradient = 0x40;
inline constexpr std::uint16_t kDirtyStyle = 0x40;
inline constexpr std::uint16_t kDirtyEnds = 0x80;
inline constexpr std::uint16_t kDirtyJoin = 0x100;
inline constexpr std::uint16_t kDirtyPenSize = 0x200;
inline constexpr std::uint16_t kDirtyPenShape = 0x400;
inline constexpr std::uint16_t kDirtyPenAngle = 0x800;
// Marks a change of a colour slot (or the line record of a line slot) dirty when the slot is
// the current fill or line slot, and refreshes the attribute state mask.
void markDirty(DKPS* ps, unsigned char slot, std::uint16_t bits);

// Realises the attribute group (DKGROUP_FILL, _OUTLINE or _BOTH) on the device before drawing.
void attrsRealise(DKPS* ps, unsigned short group, int force);
// Recomputes the attribute state mask for the current fill and line slots.
void stateUpdate(DKPS* ps);
// Points the context's current-slot pointers into the current set.
void attrsSelectCurrent(DKPS* ps);
void attrsReset(DKPS* ps);
void attrsSetDefault(DKPS* ps);
[[nodiscard]] int attrsPush(DKPS* ps);
[[nodiscard]] int attrsPop(DKPS* ps);
// Sets a colour through the hook-aware internal operation.
[[nodiscard]] int colorSetRgbt(DKPS* ps, unsigned char slot, int foreground, unsigned short r,
                               unsigned short g, unsigned short b, unsigned short t,
                               unsigned char index);
[[nodiscard]] int patternSet(DKPS* ps, unsigned char slot, const std::uint8_t* bits, DKULONG width,
                             DKULONG height, std::uint8_t option1, std::uint8_t option2);
void patternFree(DKCOLOURSLOT* slot);
[[nodiscard]] int lineSetStyle(DKPS* ps, unsigned char slot, const std::uint16_t* dashes,
                               std::uint16_t count, std::uint8_t option1, std::uint8_t option2);
// Device dash lengths of a line slot from its given lengths and pen.
void dashLengthsUpdate(DKPS* ps, unsigned char slot);
[[nodiscard]] int penSetShape(DKPS* ps, unsigned char slot, std::uint8_t kind,
                              const tagWTFMPOINT* points, DKULONG count);
// Frees everything a set owns (patterns, styles, pens, maps, palette; gradients, textures and
// bitmap fills through their areas).
void attrsFreeOwned(DKPS* ps, DKATTRS* attrs);
void lineFreeOwned(DKLINE& line);
// Removes the gradient of a fill slot (through its hook).
void gradientRemove(DKPS* ps, unsigned char slot);
[[nodiscard]] int colorSetPalette(DKPS* ps, unsigned char first, const std::uint8_t* entries,
                                  std::uint16_t count);
[[nodiscard]] int colorSetDix(DKPS* ps, const std::uint8_t* r, const std::uint8_t* g,
                              const std::uint8_t* b, std::uint8_t option);
// Converts the colour records of the current set again (after maps or the reference point changed).
[[nodiscard]] int coloursReapply(DKPS* ps);
[[nodiscard]] int refPointSet(DKPS* ps, DKLONG x, DKLONG y);
unsigned char srv2PatternSet(DKPS* ps, unsigned char number, unsigned char slot);
[[nodiscard]] int penSetSize(DKPS* ps, unsigned char slot, unsigned short width,
                             unsigned short height);
// Rebuilds the combined transfer maps and the effective palette of the current set.
[[nodiscard]] int mapsRebuild(DKPS* ps, DKATTRS* attrs);
// Chooses the colour functions for the context's colour kind and depth class.
[[nodiscard]] int colourFunctionsChoose(DKPS* ps);

}  // namespace drawkit
