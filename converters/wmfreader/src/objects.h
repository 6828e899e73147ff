#pragma once
// The table of live metafile objects. A new object takes the smallest free handle, else the
// next new one; a deleted object's handle becomes free.
#include "state.h"

namespace wmfreader {

// Null when no handle is left.
MetaObject* addObject(ImportState& s, MetaObject object);
MetaObject* findObject(ImportState& s, std::uint16_t handle);
void deleteObject(ImportState& s, std::uint16_t handle);
void freeObjects(ImportState& s);

}  // namespace wmfreader
