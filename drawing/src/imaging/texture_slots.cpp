/*
 * Manages the textures and picture fills of the colour slots, along with the device textures
 * cached in the picture store. textureCreate turns source pixels into a device record, and
 * setSlotTexture puts a record into a slot while keeping the fill and line state bits in step. A
 * picture fill is only stored by BitmapSet; fillAnchor later fits it to each figure's box and
 * installs the outcome as the slot's texture. Records flagged DKBM_TEXTUREOWNED belong to the
 * slot, others to whoever made them, and pushed attribute sets may share both kinds of data with
 * the set below.
 */
#include "imaging/texture_slots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/areas.h"
#include "core/attributes.h"
#include "core/object.h"
#include "core/transform.h"
#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/create.h"
#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/records.h"
#include "imaging/result.h"
#include "raster/rounding.h"

using drawkit::Guard;
using namespace drawkit::imaging;

namespace {

constexpr std::uint8_t kBoundsDevice = 2;
constexpr DKULONG kCreateFlags = 0x80004000u;

// The context of a drawing object, for the store's steps that act on an object's device.
struct ContextOf : CDKBASE {
    // The member pointer is named through the derived class, which gives access to m_ps, yet it
    // applies to any CDKBASE, so no cast is needed. A null object gives a null context.
    static DKPS* of(CDKBASE* object) { return object ? object->*(&ContextOf::m_ps) : nullptr; }
};

// The mask is a block of its own hanging on the record, so it is freed and unlinked before
// bitmapFree takes the record.
void freeTextureRecord(DKPS* ps, tagWDKBITMAP* record) {
    if (!record) return;
    dkWinMemFree(record->mask);
    record->mask = nullptr;
    bitmapFree(ps, record);
}

DKCOLOURSLOT& colourSlotOf(DKPS* ps, unsigned char slot) {
    return ps->attrs->colours[drawkit::colourSlot(ps, slot)];
}

// Sets (or with a null record clears) the texture of a colour slot.
void setSlotTexture(DKPS* ps, unsigned char slot_number, unsigned char tiling,
                    tagWDKBITMAP* record) {
    // Order matters here: the old texture is released first, then the slot's other kinds of fill
    // are removed, and only then is the new record linked and the state updated.
    const unsigned char index = drawkit::colourSlot(ps, slot_number);
    DKCOLOURSLOT& slot = ps->attrs->colours[index];
    const bool had = slot.texture != nullptr;
    if (slot.texture && (slot.texture->flags & DKBM_TEXTUREOWNED)) {
        // After a push, both attribute sets can point to the same record. It is freed only when
        // the set below does not use it in the same slot, or a later pop would bring back a
        // dangling pointer.
        const DKATTRS* below = ps->attrs->link;
        if (!below || below->colours[index].texture != slot.texture)
            freeTextureRecord(ps, slot.texture);
    }
    slot.texture = nullptr;
    // One slot can serve both filling and lines, so the two cases are tested separately and each
    // marks its own dirty bits.
    const bool fill = ps->fill_slot == &slot;
    const bool line = ps->line_slot == &slot;
    if (!record) {
        if (had && fill)
            ps->state &= ~(DKS_FILLTEXTURE | DKS_FILLTEXTUREMASK), ps->fill_dirty |= 0x10;
        if (had && line)
            ps->state &= ~(DKS_LINETEXTURE | DKS_LINETEXTUREMASK), ps->line_dirty |= 0x10;
        return;
    }
    // A slot shows one kind of paint at a time, so a new texture displaces a gradient, a pattern
    // or a picture fill. DKF_MAKEFILLTEXTURE exempts the picture fill: realiseBitmapFill sets it
    // because its texture is made from that very fill.
    if (slot.fore.gradient) {
        drawkit::gradientFree(ps, ps->attrs, index);
    } else if (slot.pattern) {
        drawkit::patternFree(&slot);
    } else if (index < 2 && !(ps->flags & DKF_MAKEFILLTEXTURE) && ps->bitmap_fill &&
               ps->bitmap_fill->data) {
        drawkit::bitmapFillClear(ps, ps->bitmap_fill);
    }
    record->tile_mode = tiling > 2 ? 0 : tiling;
    slot.texture = record;
    slot.fore.transparent = 0;
    if (fill) {
        ps->state |= DKS_FILLTEXTURE | (record->mask ? DKS_FILLTEXTUREMASK : 0);
        ps->fill_dirty |= 0x10;
    }
    if (line) {
        ps->state |= DKS_LINETEXTURE | (record->mask ? DKS_LINETEXTUREMASK : 0);
        ps->line_dirty |= 0x10;
    }
}

// The device texture of a picture: scaled to the device by the page matrix, or kept at its size
// with the device stretching it on a printer.
int textureCreate(DKPS* ps, unsigned short id, DKULONG width, DKULONG height, unsigned char format,
                  unsigned char compression, const unsigned char* data, const unsigned char* mask,
                  std::size_t size, tagWDKBITMAP** record) {
    // This device type gets no record, yet the call succeeds, so callers have to test the record
    // as well as the result.
    if (ps->device_type == kBoundsDevice) {
        *record = nullptr;
        return kOk;
    }
    if (width == 0 || height == 0 || !data) {
        // *record is read as well as written: it must hold null or a record that may be freed
        // here.
        freeTextureRecord(ps, *record);
        *record = nullptr;
        return kOk;
    }
    double sx = 1, sy = 1;
    bool stretch_on_device = false;
    if (!(ps->flags & DKF_TEXTUREASIS)) {
        const CTFMMATRIX& m = ps->tfm->page;
        // Absolute values keep a mirrored page from giving a negative scale. The resolution then
        // multiplies in: a page scale of 0.5 at 192 dpi gives 1, so a 100-pixel picture stays 100
        // pixels wide.
        sx = std::fabs(m.a) + std::fabs(m.b);
        sy = std::fabs(m.c) + std::fabs(m.d);
        if (ps->dpi_x != 96) sx *= ps->dpi_x / 96.0;
        if (ps->dpi_y != 96) sy *= ps->dpi_y / 96.0;
        // Leaving the enlargement to the printer is chosen only when both axes grow and there is
        // neither a mask nor a transparent colour; otherwise the picture is resampled here.
        stretch_on_device = (ps->flags & DKF_PRINTER) && sx > 1.000001 && sy > 1.000001 && !mask &&
                            ps->attrs->transparent_count == 0;
    }
    DKULONG tw = width, th = height;
    if (!stretch_on_device && !(ps->flags & DKF_TEXTUREASIS)) {
        // At least one pixel is kept: 3 pixels at scale 0.25 truncate to 0 and become 1. Without
        // this, the unsigned tw - 1 below would wrap.
        tw = static_cast<DKULONG>(std::max(1.0, std::trunc(width * sx)));
        th = static_cast<DKULONG>(std::max(1.0, std::trunc(height * sy)));
    }
    const DKULONG saved_flags = ps->flags;
    const std::uint8_t saved_mode = ps->bm_enhance;
    // The context is changed just for the bitmapCreate call and restored before the result is
    // examined, so a failure leaves no trace in the flags or the enhancement mode.
    ps->flags |= kCreateFlags | DKF_DEVICECOORDS;
    if (ps->bm_enhance == DKENH_ORDERED) ps->bm_enhance = DKENH_DIFFUSE;
    tagWDKBITMAP* made = nullptr;
    std::uint8_t* made_mask = nullptr;
    const SourceBits src{width, height, format, compression, {data, size}, mask, nullptr, 0};
    const int result =
        bitmapCreate(ps, {0, 0, static_cast<DKLONG>(tw - 1), static_cast<DKLONG>(th - 1)}, src,
                     &made, &made_mask);
    ps->flags = saved_flags;
    ps->bm_enhance = saved_mode;
    if (result != kOk) {
        dkWinMemFree(made_mask);
        return result;
    }
    // The previous record goes only once its replacement exists; on the error return above it is
    // still in *record.
    freeTextureRecord(ps, *record);
    made->texture_id = id;
    // A mask that bitmapCreate produced is attached only if the caller supplied one, and is
    // otherwise freed at once. The caller's own mask is never taken over.
    made->mask = mask ? made_mask : nullptr;
    if (!mask) dkWinMemFree(made_mask);
    if (stretch_on_device) {
        // The scale is kept as a 16.16 fixed-point factor for the device to apply: 3.125 is stored
        // as 204800.
        made->dest_width = static_cast<DKULONG>(std::lround(sx * 65536));
        made->dest_height = static_cast<DKULONG>(std::lround(sy * 65536));
    } else {
        made->flags |= DKBM_RESAMPLED;
    }
    *record = made;
    return kOk;
}

std::size_t callerSize(DKULONG width, DKULONG height, unsigned char format,
                       unsigned char compression) {
    // A caller of the unsized calls vouches for its data: compressed data is read up to its end
    // code, uncompressed data for the rows it must hold.
    if (compression != DKBMC_NONE) return 0x7FFFFFFF;
    return bitmapBytes(width, height, format).value_or(0);
}

}  // namespace

namespace drawkit::imaging {

// Drops an entry's device texture. The record is freed through the context of the object it was
// made for, so that object must still be alive.
void releaseDeviceTexture(CTexture& entry) {
    if (!entry.device_texture) return;
    if (DKPS* ps = ContextOf::of(entry.device_object)) {
        // The object's fill slot must not keep pointing at the record.
        for (DKCOLOURSLOT& slot : ps->attrs->colours) {
            if (slot.texture == entry.device_texture) slot.texture = nullptr;
        }
        freeTextureRecord(ps, entry.device_texture);
    }
    entry.device_texture = nullptr;
    entry.device_object = nullptr;
}

// Answers 1 when the entry holds a texture for this object, building it if needed. An entry has
// room for one device texture, so asking for another object discards the former one, and a failed
// build leaves the entry with none.
int cacheDeviceTexture(CTexture& entry, CDKBASE* object) {
    if (!object) return 0;
    if (entry.device_object == object && entry.device_texture) return 1;
    releaseDeviceTexture(entry);
    DKPS* ps = ContextOf::of(object);
    if (!ps) return 0;
    tagWDKBITMAP* record = nullptr;
    if (textureCreate(ps, entry.id, entry.width, entry.height, entry.format, entry.compression,
                      entry.data, nullptr, entry.data_size, &record) != kOk ||
        !record) {
        return 0;
    }
    entry.device_texture = record;
    entry.device_object = object;
    return 1;
}

void releasePageCache(CTextureList& store) {
    if (store.page_texture) freeTextureRecord(ContextOf::of(store.page_object), store.page_texture);
    store.page_texture = nullptr;
    store.page_object = nullptr;
    store.page_id = 0;
    store.page_kind = 0;
    store.page_rect = {};
}

// A cache of a single picture, keyed by entry id, object, kind and device box. The record stays
// the store's property: it lives until a call with another key or a release, so the caller must
// not free it.
void* cachePagePicture(CTextureList& store, CDKBASE* object, CTexture* entry, unsigned char kind,
                       tagWDKRECT* rect) {
    DKPS* ps = ContextOf::of(object);
    if (!ps || !entry || !rect || kind < 3) return nullptr;
    tagWTFMPOINT corners[2] = {{rect->xmin, rect->ymin}, {rect->xmax, rect->ymax}};
    drawkit::pointsToDevice(ps, corners, 2, 1);
    // The page transform may mirror an axis, so the corners are sorted again: a top at 700 and a
    // bottom at 100 become 100 and 700. Comparing device boxes also makes a changed zoom or scroll
    // miss the cache.
    const tagWDKRECT box{std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                         std::max(corners[0].x, corners[1].x),
                         std::max(corners[0].y, corners[1].y)};
    if (store.page_texture && store.page_id == entry->id && store.page_object == object &&
        store.page_kind == kind && std::memcmp(&store.page_rect, &box, sizeof box) == 0) {
        return store.page_texture;
    }
    // The old picture goes before the new one is built, so every failure below leaves an empty
    // cache rather than a stale one.
    releasePageCache(store);
    Block pixels;
    std::size_t size = 0;
    const std::uint8_t* bits = entry->data;
    if (entry->compression != DKBMC_NONE) {
        if (decompressBitmapAlloc(entry->width, entry->height, entry->format, entry->compression,
                                  {entry->data, entry->data_size}, pixels, size) != kOk) {
            return nullptr;
        }
        bits = pixels.get();
    }
    DKULONG w = 0, h = 0;
    unsigned char* fitted = nullptr;
    unsigned char* mask = nullptr;
    DKLONG rx = 0, ry = 0;
    if (dkBitmapFillTexture(box.xmin, box.ymin, box.xmax, box.ymax, 0, kind, 0.0f, entry->width,
                            entry->height, entry->format, bits, &w, &h, &fitted, &mask, &rx,
                            &ry) != kOk) {
        return nullptr;
    }
    const DKULONG saved = ps->flags;
    // The fitted picture already has its device size; without this flag textureCreate would apply
    // the page scale a second time.
    ps->flags |= DKF_TEXTUREASIS;
    tagWDKBITMAP* record = nullptr;
    const int result = textureCreate(ps, entry->id, w, h, entry->format, DKBMC_NONE, fitted, mask,
                                     bitmapBytes(w, h, entry->format).value_or(0), &record);
    ps->flags = saved;
    // The fitting may hand back the source pixels themselves, which belong to the entry or to
    // `pixels`, so only a separate buffer is freed. Both frees wait until textureCreate has read
    // the data.
    if (fitted != bits) dkWinMemFree(fitted);
    dkWinMemFree(mask);
    if (result != kOk || !record) return nullptr;
    store.page_texture = record;
    store.page_object = object;
    store.page_id = entry->id;
    store.page_kind = kind;
    store.page_rect = box;
    return record;
}

}  // namespace drawkit::imaging

namespace drawkit {

void textureSlotClear(DKPS* ps, DKCOLOURSLOT* slot) {
    if (!slot || !slot->texture) return;
    // A record without the ownership flag is merely unlinked, as its maker still has to free it.
    if (slot->texture->flags & DKBM_TEXTUREOWNED) freeTextureRecord(ps, slot->texture);
    slot->texture = nullptr;
}

// Empties a picture fill. The data is compared with both fills of the set below, and when either
// one uses it only this pointer is dropped. The picture-fill flags describe the current fill, so
// clearing another one leaves them alone.
void bitmapFillClear(DKPS* ps, DKBITMAPFILL* fill) {
    if (!fill || !fill->data) return;
    const DKATTRS* below = ps->attrs->link;
    bool shared = false;
    for (int i = 0; below && i < 2; ++i)
        shared = shared || below->bitmap_fills[i].data == fill->data;
    if (!shared) {
        dkWinMemFree(fill->data->pixels);
        dkWinMemFree(fill->data);
    }
    fill->data = nullptr;
    if (fill == ps->bitmap_fill) ps->flags &= ~(DKF_BITMAPFILL | DKF_BITMAPFILL48);
}

// A pushed set shares the records of the set below until it changes them; the slot functions
// leave shared records alone, so nothing needs copying.
int textureSlotCopy(DKPS*, DKCOLOURSLOT*) { return 0; }
int bitmapFillCopy(DKPS*, DKBITMAPFILL*) { return 0; }

// Has to run while the object's context still exists, because the cached records are freed through
// it. The whole store is walked, as any number of entries may hold a texture made for this object.
void textureCachesRelease(CDKBASE* object) {
    CTextureList* store = CDKBASE::GetTextureList();
    if (store->page_object == object) imaging::releasePageCache(*store);
    for (CTexture* t = store->head; t; t = t->next) {
        if (t->device_object == object) imaging::releaseDeviceTexture(*t);
    }
}

namespace {

// Places a tile on one axis of a box. For a box from 100 to 199 and a tile of 20, the first cell
// gives 100, the middle one 100 + 50 - 10 = 140 and the last one 200, where a tile begins just
// past the edge and the one before it ends flush at 199. Mode 10 uses fractions of 65536: 32768
// for both box and tile gives 140 again.
std::int64_t boxAxis(std::uint8_t mode, std::int64_t lo, std::int64_t hi, std::int64_t tile,
                     std::uint16_t box_fraction, std::uint16_t tile_fraction, bool x) {
    const std::int64_t size = hi - lo + 1;
    if (mode == 10) {
        return lo + static_cast<std::int64_t>(box_fraction / 65536.0 * static_cast<double>(size) -
                                              tile_fraction / 65536.0 * static_cast<double>(tile));
    }
    // Columns of the 3 x 3 grid for x, rows for y.
    const int cell = x ? (mode - 1) % 3 : (mode - 1) / 3;
    if (cell == 0) return lo;
    if (cell == 1) return lo + size / 2 - tile / 2;
    return hi + 1;
}

// Texture anchoring: the reference point placed on the box by the slot's reference mode.
void anchorTexture(DKPS* ps, const tagWDKRECT& box) {
    const DKBITMAPFILL& fill = *ps->bitmap_fill;
    const tagWDKBITMAP* texture = ps->fill_slot->texture;
    // Without a texture the reference falls back to the box's minimum corner. Mode 0 leaves the
    // reference point as it was set.
    const std::uint8_t mode = texture ? fill.reference_mode : 1;
    if (mode == 0 || mode > 10) return;
    const std::int64_t w = texture ? texture->width : 0;
    const std::int64_t h = texture ? texture->height : 0;
    // The fractions are used in pairs: c places the point in the box and a in the tile for x,
    // while d and b do the same for y.
    ps->attrs->ref_x = saturate32(boxAxis(mode, box.xmin, box.xmax, w, fill.c, fill.a, true));
    ps->attrs->ref_y = saturate32(boxAxis(mode, box.ymin, box.ymax, h, fill.d, fill.b, false));
}

// A picture fill realised for one figure: the picture fitted to the box becomes the slot's own
// texture (not scaled again, the bitmap fill kept), placed at the reference point the fitting
// gives. When that fails the figure is filled with the fallback colour.
void realiseBitmapFill(DKPS* ps, const tagWDKRECT& box) {
    const DKBITMAPFILL& fill = *ps->bitmap_fill;
    const DKBITMAPFILLDATA* data = fill.data;
    if (!data) return;
    DKULONG width = 0, height = 0;
    unsigned char* bits = nullptr;
    unsigned char* mask = nullptr;
    DKLONG ref_x = 0, ref_y = 0;
    int result =
        dkBitmapFillTexture(box.xmin, box.ymin, box.xmax, box.ymax, fill.reference_mode,
                            data->fill_kind, data->factor, data->width, data->height, data->format,
                            data->pixels, &width, &height, &bits, &mask, &ref_x, &ref_y);
    if (result == kOk) {
        const auto bytes = bitmapBytes(width, height, data->format);
        const DKULONG saved_flags = ps->flags;
        // DKF_TEXTUREASIS stops a second scaling, and DKF_MAKEFILLTEXTURE must still be set when
        // setSlotTexture runs, or it would clear the very fill being realised.
        ps->flags |= DKF_TEXTUREASIS | DKF_MAKEFILLTEXTURE;
        tagWDKBITMAP* record = nullptr;
        result = bytes ? textureCreate(ps, data->id, width, height, data->format, DKBMC_NONE, bits,
                                       mask, *bytes, &record)
                       : DKERR_BADARG;
        // Success without a record, as on a device that gets no textures, changes nothing and does
        // not bring in the fallback colour either.
        if (result == kOk && record) {
            // Marked as owned before it is installed, so that the next figure's texture or a
            // change of fill frees it.
            record->flags |= DKBM_TEXTUREOWNED;
            setSlotTexture(ps, ps->attrs->fill_slot, 0, record);
            ps->attrs->ref_x = ref_x;
            ps->attrs->ref_y = ref_y;
        }
        ps->flags = saved_flags;
    }
    // The fitted bits may be the fill's own pixels, which have to survive for the next figure.
    if (bits != data->pixels) dkWinMemFree(bits);
    dkWinMemFree(mask);
    if (result != kOk) {
        const bool wide = ps->attrs->colour16 != 0;
        auto component = [&](int shift) {
            // The fallback holds four 8-bit components. With 16-bit colours each is multiplied by
            // 257 to span the full range: 128 becomes 32896 and 255 becomes 65535.
            const unsigned short v = static_cast<unsigned short>((data->fallback >> shift) & 0xFF);
            return static_cast<unsigned short>(wide ? v * 257 : v);
        };
        (void)drawkit::colorSetRgbt(ps, ps->attrs->fill_slot, 1, component(0), component(8),
                                    component(16), component(24), 0);
    }
}

}  // namespace

void fillAnchor(DKPS* ps, const tagWDKRECT& box) {
    if (!ps->bitmap_fill || !ps->fill_slot) return;
    // The picture fill is tested first because realising it also sets DKS_FILLTEXTURE; its flag
    // stays on, so each new box is fitted afresh. Kinds 4 and 8 carry DKF_BITMAPFILL48 instead and
    // are not realised here.
    if (ps->flags & DKF_BITMAPFILL) {
        realiseBitmapFill(ps, box);
    } else if (ps->state & DKS_FILLTEXTURE) {
        anchorTexture(ps, box);
    }
}

}  // namespace drawkit

// ---- CDKBASE members of the texture and bitmap-fill slots.

int CDKBASE::TextureCreate(unsigned short id, DKULONG width, DKULONG height, unsigned char format,
                           unsigned char compression, const unsigned char* data,
                           const unsigned char* mask, void** record) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    if (!record) return DKERR_BADARG;
    // *record must be null or an earlier record on entry, since a successful call frees what it
    // finds there.
    return textureCreate(m_ps, id, width, height, format, compression, data, mask,
                         callerSize(width, height, format, compression),
                         reinterpret_cast<tagWDKBITMAP**>(record));
}

int CDKBASE::TextureCreateAndSet(unsigned char tiling, unsigned short id, DKULONG width,
                                 DKULONG height, unsigned char format, unsigned char compression,
                                 const unsigned char* data, const unsigned char* mask,
                                 unsigned char slot) {
    return TextureCreateAndSet(tiling, id, width, height, format, compression, data, mask, slot,
                               callerSize(width, height, format, compression));
}

int CDKBASE::TextureCreateAndSet(unsigned char tiling, unsigned short id, DKULONG width,
                                 DKULONG height, unsigned char format, unsigned char compression,
                                 const unsigned char* data, const unsigned char* mask,
                                 unsigned char slot, std::size_t data_size) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    // A hook that takes the call decides the result alone, and the slot is then left untouched
    // here.
    if (drawkit::callHook<DKINFUNC_TEXTURECREATEANDSET>(
            m_ps, result, drawkit::colourSlot(m_ps, slot), tiling, id, width, height, format,
            compression, data, mask)) {
        return result;
    }
    tagWDKBITMAP* record = nullptr;
    result =
        textureCreate(m_ps, id, width, height, format, compression, data, mask, data_size, &record);
    // An empty picture arrives here with a good result and simply clears the texture. A real
    // failure also removes a gradient or pattern, so the slot falls back to its plain colour.
    if (result != kOk || !record) {
        setSlotTexture(m_ps, slot, 0, nullptr);
        DKCOLOURSLOT& s = colourSlotOf(m_ps, slot);
        if (result != kOk) {
            if (s.fore.gradient)
                drawkit::gradientFree(m_ps, m_ps->attrs, drawkit::colourSlot(m_ps, slot));
            if (s.pattern) drawkit::patternFree(&s);
        }
        return result;
    }
    record->flags |= DKBM_TEXTUREOWNED;
    setSlotTexture(m_ps, slot, tiling, record);
    return kOk;
}

void CDKBASE::TextureSet(unsigned char tiling, void* record, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    auto* r = static_cast<tagWDKBITMAP*>(record);
    // The caller keeps ownership of the record and must hold it until the slot lets go. The flag
    // is cleared before the slot is changed, so setting the record that is already there does not
    // free it.
    if (r) r->flags &= ~DKBM_TEXTUREOWNED;
    setSlotTexture(m_ps, slot, tiling, r);
}

void CDKBASE::TextureQuery(unsigned short* id, unsigned char* tiling, unsigned char slot) {
    Guard guard(m_lock);
    // An object that is not valid reads like an empty slot, and null output pointers are skipped.
    const tagWDKBITMAP* t = m_valid == DKOK ? colourSlotOf(m_ps, slot).texture : nullptr;
    if (id) *id = t ? t->texture_id : 0;
    if (tiling) *tiling = t ? t->tile_mode : 0;
}

int CDKBASE::TextureQueryIs(unsigned char slot) {
    Guard guard(m_lock);
    return m_valid == DKOK && colourSlotOf(m_ps, slot).texture != nullptr;
}

unsigned char CDKBASE::TextureQueryReference(unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return 0;
    // The reference mode is stored with the picture fills, so the slot number is mapped by
    // fillSlot rather than by colourSlot.
    return m_ps->attrs->bitmap_fills[drawkit::fillSlot(m_ps, slot)].reference_mode;
}

void CDKBASE::TextureSetReference(unsigned char mode, unsigned short a, unsigned short b,
                                  unsigned short c, unsigned short d, unsigned char slot) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return;
    if (drawkit::callHookVoid<DKINFUNC_TEXTURESETREFERENCE>(m_ps, drawkit::fillSlot(m_ps, slot),
                                                            mode, a, b, c, d))
        return;
    DKBITMAPFILL& fill = m_ps->attrs->bitmap_fills[drawkit::fillSlot(m_ps, slot)];
    // An unknown mode becomes 1, the minimum corner. The four fractions are replaced for mode 10
    // only, so other modes keep the earlier values.
    fill.reference_mode = mode <= 10 ? mode : 1;
    if (mode == 10) fill.a = a, fill.b = b, fill.c = c, fill.d = d;
}

int CDKBASE::BitmapSet(unsigned char kind, unsigned short id, float factor, DKULONG width,
                       DKULONG height, unsigned char format, unsigned char compression,
                       const unsigned char* data, DKULONG fallback, unsigned char slot) {
    return BitmapSet(kind, id, factor, width, height, format, compression, data, fallback, slot,
                     callerSize(width, height, format, compression));
}

int CDKBASE::BitmapSet(unsigned char kind, unsigned short id, float factor, DKULONG width,
                       DKULONG height, unsigned char format, unsigned char compression,
                       const unsigned char* data, DKULONG fallback, unsigned char slot,
                       std::size_t data_size) {
    Guard guard(m_lock);
    if (m_valid != DKOK) return DKERR_NOTINIT;
    int result = 0;
    if (drawkit::callHook<DKINFUNC_BITMAPSET>(m_ps, result, drawkit::fillSlot(m_ps, slot), kind, id,
                                              factor, width, height, format, compression, data,
                                              fallback)) {
        return result;
    }
    DKPS* ps = m_ps;
    const unsigned char index = drawkit::fillSlot(ps, slot);
    DKBITMAPFILL& fill = ps->attrs->bitmap_fills[index];
    const bool current = &fill == ps->bitmap_fill;
    // The slot's texture goes before the input is checked, so even a failed call leaves the slot
    // without it.
    setSlotTexture(ps, index, 0, nullptr);
    auto clearFlags = [&] {
        // The flags speak for the current fill, so setting the other slot must not disturb them.
        if (current) ps->flags &= ~(DKF_BITMAPFILL | DKF_BITMAPFILL48);
    };
    // An empty picture is the way to remove a fill and counts as success. The flags are cleared
    // separately because bitmapFillClear returns early when there was no data.
    if (width == 0 || height == 0 || !data) {
        drawkit::bitmapFillClear(ps, &fill);
        fill.data = nullptr;
        clearFlags();
        return kOk;
    }
    DKCOLOURSLOT& colour = ps->attrs->colours[index];
    if (colour.fore.gradient)
        drawkit::gradientFree(ps, ps->attrs, index);
    else if (colour.pattern)
        drawkit::patternFree(&colour);
    // Only kinds 9 and 10 use the factor, with negative values raised to 0. Unknown kinds are
    // stored as 3, which is also what BitmapQuery then reports.
    switch (kind) {
        case 3:
        case 5:
        case 6:
        case 7:
        case 11:
        case 4:
        case 8:
            factor = 0;
            break;
        case 9:
        case 10:
            factor = factor <= 0 ? 0 : factor;
            break;
        default:
            kind = 3, factor = 0;
            break;
    }
    Block pixels;
    std::size_t size = 0;
    // The fill keeps its own unpacked copy, so the caller may release its data after the call.
    // Uncompressed data shorter than the picture needs is refused.
    if (compression != DKBMC_NONE) {
        result = decompressBitmapAlloc(width, height, format, compression, {data, data_size},
                                       pixels, size);
    } else if (const auto bytes = bitmapBytes(width, height, format);
               bytes && *bytes <= data_size) {
        pixels = allocateBlock(std::max<std::size_t>(*bytes, 1));
        if (pixels) std::memcpy(pixels.get(), data, *bytes);
        result = pixels ? kOk : DKERR_NOMEMORY;
    } else {
        result = DKERR_BADARG;
    }
    DKBITMAPFILLDATA* record =
        result == kOk ? static_cast<DKBITMAPFILLDATA*>(dkWinMemAlloc(sizeof(DKBITMAPFILLDATA)))
                      : nullptr;
    if (result == kOk && !record) result = DKERR_NOMEMORY;
    // The old fill is released only after the new pixels have been copied, since `data` might
    // point into it. It is gone on failure too, and the flags follow.
    drawkit::bitmapFillClear(ps, &fill);
    if (result != kOk) {
        clearFlags();
        return result;
    }
    *record = DKBITMAPFILLDATA{pixels.release(), fallback, factor, width, height, id, format, kind};
    // The record now owns the pixel block released into it; bitmapFillClear frees the two
    // together.
    fill.data = record;
    colour.fore.transparent = 0;
    // The kind decides which of the two flags is raised, and through it whether fillAnchor
    // realises the fill.
    if (current) ps->flags |= (kind == 4 || kind == 8) ? DKF_BITMAPFILL48 : DKF_BITMAPFILL;
    return kOk;
}

void CDKBASE::BitmapQuery(unsigned short* id, unsigned char* kind, float* factor, DKULONG* fallback,
                          unsigned char slot) {
    Guard guard(m_lock);
    // Reports the values as BitmapSet stored them, after its corrections to kind and factor;
    // without a fill they all read 0.
    const DKBITMAPFILLDATA* d =
        m_valid == DKOK ? m_ps->attrs->bitmap_fills[drawkit::fillSlot(m_ps, slot)].data : nullptr;
    if (id) *id = d ? d->id : 0;
    if (kind) *kind = d ? d->fill_kind : 0;
    if (factor) *factor = d ? d->factor : 0.0f;
    if (fallback) *fallback = d ? d->fallback : 0;
}

int CDKBASE::BitmapQueryIs(unsigned char slot) {
    Guard guard(m_lock);
    return m_valid == DKOK &&
           m_ps->attrs->bitmap_fills[drawkit::fillSlot(m_ps, slot)].data != nullptr;
}
