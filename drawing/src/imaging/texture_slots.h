#pragma once
// Device textures: the per-object cache of a store entry, the page cache of fitted pictures, and
// the texture and bitmap-fill slots of the attribute sets.
#include "drawkit/texture.h"

namespace drawkit::imaging {

// Releases the entry's device texture from the object that holds it.
void releaseDeviceTexture(CTexture& entry);
// Makes the entry's device texture for `object` (1), or answers 0.
int cacheDeviceTexture(CTexture& entry, CDKBASE* object);
void releasePageCache(CTextureList& store);
void* cachePagePicture(CTextureList& store, CDKBASE* object, CTexture* entry, unsigned char kind,
                       tagWDKRECT* rect);

}  // namespace drawkit::imaging
