#pragma once
// The byte-exact records that pressroom shares with its clients and keeps in the registry: the
// 344-byte paper form record and the 388-byte page definition that carries one. Lengths are in
// 1/1200 inch, every value a signed 32-bit little-endian integer. They travel through a
// bounds-checked codec, never as raw memory.
#include <cstddef>

#include "platform/base/types.h"

namespace pressroom {

// Longest form name kept, in bytes; the name field's byte 25 is always 0.
inline constexpr std::size_t kFormNameMax = 25;
inline constexpr std::size_t kFormNameField = 260;
inline constexpr INT kFormKindEnvelope = 5;
inline constexpr INT kFormKindCustom = 13;
inline constexpr INT kUserDefinedPaperId = 256;
// Page arrangement codes that travel with a page definition (the document's duplex choice).
inline constexpr INT kArrangementSingle = 45;
inline constexpr INT kArrangementSideBySide = 46;      // facing pages, long-edge binding
inline constexpr INT kArrangementAboveEachOther = 47;  // facing pages, short-edge binding

struct tagFORM {
    char name[kFormNameField];
    INT height;
    INT width;
    INT customValue1;  // meaningful for kind 13 only
    INT customValue2;
    INT horizontalAdjustment;
    INT verticalAdjustment;
    INT kind;              // 1 ordinary, 5 envelope, 13 custom
    INT orientation;       // 1 portrait, 2 landscape
    INT rotatedShape;      // 1 when the paper is defined wider than tall
    INT paperId;           // the Windows paper size number; 256 for a user-defined size
    INT paperSource;       // the printer's bin; 0 for its default source
    INT printableArea[4];  // left, top, right, bottom on the current printer, 0s when unknown
    INT extraValues[4];
    INT layoutValue8;
    INT printerOwn;  // 1 for a printer driver's own form
};
static_assert(sizeof(tagFORM) == 344);
static_assert(offsetof(tagFORM, height) == 260 && offsetof(tagFORM, kind) == 284);
static_assert(offsetof(tagFORM, paperId) == 296 && offsetof(tagFORM, printableArea) == 304);
static_assert(offsetof(tagFORM, extraValues) == 320 && offsetof(tagFORM, printerOwn) == 340);
using FormRecord = tagFORM;

struct PageDefinitionRecord {
    INT carriedValue;
    INT margins[4];  // left, top, right, bottom
    INT columns;
    INT rows;
    INT binding[4];  // at most one entry non-zero: its place is the binding edge, its value the
                     // width
    tagFORM form;
};
static_assert(sizeof(PageDefinitionRecord) == 388);
static_assert(offsetof(PageDefinitionRecord, binding) == 28 &&
              offsetof(PageDefinitionRecord, form) == 44);

inline constexpr std::size_t kFormRecordSize = 344;
inline constexpr std::size_t kPageDefinitionSize = 388;

}  // namespace pressroom
