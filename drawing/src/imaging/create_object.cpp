// The CDKBASE members that create and place bitmaps: hooks, then the sized internal entry points
// with the sizes that the arguments imply.
#include "core/object.h"
#include "imaging/create.h"
#include "imaging/formats.h"
#include "imaging/result.h"

using drawkit::Guard;
using namespace drawkit::imaging;

namespace {

// Compressed data carries no size here: the decoders stop at their end codes.
constexpr std::size_t kUnknownCompressedSize = 0x7FFFFFFF;

// Fills a SourceBits from raw caller arguments. Uncompressed data gets exactly the byte count that
// width, rows and format imply: 10 × 4 pixels of RGB24 are 30 × 4 = 120 bytes. An unknown format,
// or a product past one block, leaves the size at 0 and so an empty span.
SourceBits callerBits(DKULONG width, DKULONG rows, unsigned char format, unsigned char compression,
                      const unsigned char* bits, const unsigned char* mask,
                      const unsigned char* list, unsigned short count) {
    std::size_t size = 0;
    if (compression != DKBMC_NONE) {
        size = kUnknownCompressedSize;
    } else if (const auto bytes = bitmapBytes(width, rows, format)) {
        size = *bytes;
    }
    // Null bits get length 0, so the span never pairs a null pointer with a claimed size.
    return SourceBits{width, rows, format, compression, {bits, bits ? size : 0}, mask, list, count};
}

}  // namespace

int CDKBASE::BitmapCreate(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG width, DKULONG height,
                          unsigned char format, unsigned char compression,
                          const unsigned char* bits, void** handle, const unsigned char* list,
                          unsigned short count, const unsigned char* mask,
                          unsigned char** outmask) {
    // The lock is taken before m_valid is read and held until return, so the hook and the
    // placement both run under it.
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    // The hook comes before the null checks and sees the arguments exactly as the caller gave
    // them, null pointers included. When it takes the call, its result is the answer and nothing
    // below runs.
    if (drawkit::callHook<DKINFUNC_BITMAPCREATE>(m_ps, result, x1, y1, x2, y2, width, height,
                                                 format, compression, bits, handle, list, count,
                                                 mask, outmask)) {
        return result;
    }
    if (!bits || !handle) return DKERR_BADARG;
    return bitmapCreate(m_ps, {x1, y1, x2, y2},
                        callerBits(width, height, format, compression, bits, mask, list, count),
                        reinterpret_cast<tagWDKBITMAP**>(handle), outmask);
}

// Unlike the other three members, this one calls no hook. It takes no compression argument either,
// so the size always comes from the dimensions.
int CDKBASE::BitmapCreateUnXformed(DKLONG x, DKLONG y, DKULONG width, DKULONG height,
                                   unsigned char format, const unsigned char* bits, void** handle,
                                   const unsigned char* list, unsigned short count,
                                   const unsigned char* mask, unsigned char** outmask) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (!bits || !handle) return DKERR_BADARG;
    return bitmapCreateUnXformed(
        m_ps, x, y, callerBits(width, height, format, DKBMC_NONE, bits, mask, list, count),
        reinterpret_cast<tagWDKBITMAP**>(handle), outmask);
}

int CDKBASE::BitmapCreateChunk(DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2, DKULONG width,
                               DKULONG rows, DKULONG height, unsigned char format, DKULONG budget,
                               const unsigned char* bits, const unsigned char* list,
                               unsigned short count, const unsigned char* mask) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    if (drawkit::callHook<DKINFUNC_BITMAPCREATECHUNK>(m_ps, result, x1, y1, x2, y2, width, rows,
                                                      height, format, budget, bits, list, count,
                                                      mask)) {
        return result;
    }
    // Only bits is required here; the mask and the list may be null.
    if (!bits) return DKERR_BADARG;
    // `height` is the whole picture's row count and `rows` this band's. The span covers the band
    // alone: 20 rows of 100 pixels in an 8-bit format are 2000 bytes, even when the picture has
    // 200 rows.
    return bitmapCreateChunk(m_ps, {x1, y1, x2, y2}, height, budget,
                             callerBits(width, rows, format, DKBMC_NONE, bits, mask, list, count));
}

int CDKBASE::BitmapContinueChunk(DKULONG width, DKULONG rows, unsigned char format,
                                 const unsigned char* bits, const unsigned char* mask) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    if (drawkit::callHook<DKINFUNC_BITMAPCONTINUECHUNK>(m_ps, result, width, rows, format, bits,
                                                        mask)) {
        return result;
    }
    if (!bits) return DKERR_BADARG;
    // A later band brings no page rectangle, total height or transparent list, so
    // bitmapContinueChunk has only the context to take them from. The null list with count 0 means
    // no list.
    return bitmapContinueChunk(m_ps,
                               callerBits(width, rows, format, DKBMC_NONE, bits, mask, nullptr, 0));
}
