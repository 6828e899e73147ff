// The process-wide texture store: entries, identity by name or by picture, ids, use flags and
// the tone operations that derive new entries.
#include <cstring>
#include <memory>
#include <new>

#include "core/object.h"
#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "drawkit/texture.h"
#include "imaging/lzw.h"
#include "imaging/result.h"
#include "imaging/texture_analysis.h"
#include "imaging/texture_slots.h"

using namespace drawkit::imaging;

namespace {

// The index field is a signed 16-bit number, so 65534 is held as -2 and 65535 as -1. The first
// means the palette has not been searched yet, the second that a search found nothing.
constexpr std::int16_t kTranIdxUnknown = static_cast<std::int16_t>(65534);
constexpr std::int16_t kTranIdxNone = static_cast<std::int16_t>(65535);

// The result only borrows the entry's buffers, so it must not be used after the entry is deleted
// or its data replaced.
Picture pictureOf(const CTexture& t) {
    return Picture{t.width,   t.height,       t.format, t.compression, {t.data, t.data_size},
                   t.palette, t.palette_count};
}

// The copy includes the terminating zero, so an empty name still takes one byte. Returns null when
// the allocation fails; the caller then owns nothing.
char* copyName(const char* name) {
    const std::size_t length = std::strlen(name);
    auto* copy = static_cast<char*>(dkWinMemAlloc(static_cast<DKULONG>(length + 1)));
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

// Runs a tone operation on an entry and adds its result as a new entry.
template <class Op>
int deriveEntry(CTexture& entry, unsigned short* new_id, Op op) {
    // Everything the operation fills in starts empty, so the failure branch can hand both pointers
    // to the free call even if the operation never set them.
    unsigned char format = 0, compression = 0;
    unsigned char* bits = nullptr;
    unsigned char* palette = nullptr;
    DKULONG size = 0;
    unsigned short count = 0;
    const int result = op(entry, &format, &compression, &bits, &size, &palette, &count);
    // A failed operation reports the source entry's own id together with the result 0, so the id
    // alone does not tell a caller that a new entry was made.
    if (result != kOk || !bits) {
        dkWinMemFree(bits);
        dkWinMemFree(palette);
        if (new_id) *new_id = entry.id;
        return 0;
    }
    unsigned short id = 0;
    // AddTexture takes over both buffers whether it succeeds or not, so nothing is freed here. The
    // null dominant colour makes it work one out, and the null name makes it compare by picture
    // content, so a result that equals a stored picture yields that entry's id instead of a second
    // copy.
    const int added =
        CDKBASE::AddTexture(entry.width, entry.height, format, compression, bits, size, palette,
                            count, nullptr, nullptr, entry.texture_flag, -1, &id);
    if (new_id) *new_id = id;
    return added;
}

}  // namespace

// The starting values are the "not known yet" marks: CRC 0, file id -1 and the unsearched
// transparent index. Id 0 belongs to no listed entry; AddTexture sets the real one just before
// linking.
CTexture::CTexture()
    : next(nullptr),
      previous(nullptr),
      palette(nullptr),
      data(nullptr),
      device_texture(nullptr),
      device_object(nullptr),
      name(nullptr),
      dominant_colour(0),
      width(0),
      height(0),
      data_size(0),
      file_id(-1),
      crc(0),
      id(0),
      palette_count(0),
      transparent_index(kTranIdxUnknown),
      format(0),
      compression(0),
      texture_flag(1),
      use_flag(0) {}

CTexture::~CTexture() {
    // The device texture goes first, while the entry's other fields are still intact. The entry
    // owns the three blocks freed after it.
    releaseDeviceTexture(*this);
    dkWinMemFree(name);
    dkWinMemFree(palette);
    dkWinMemFree(data);
}

void CTexture::SetUseFlag(int flag) { use_flag = flag ? 1 : 0; }
int CTexture::QueryUseFlag() { return use_flag; }
int CTexture::IsTexture() { return texture_flag == 1; }
int CTexture::IsPicture() { return texture_flag == 0; }

short CTexture::QueryTranIdx() {
    // The search runs once and its outcome is kept, including "none". A palette changed after the
    // first call would not be looked at again.
    if (transparent_index == kTranIdxUnknown) {
        transparent_index = kTranIdxNone;
        for (unsigned i = 0; palette && i < palette_count; ++i) {
            const unsigned char* e = palette + 4 * i;
            // Palette entries are 4 bytes wide and only the first three are compared. The first
            // entry holding 254, 253, 252 wins: if entries 5 and 9 both match, the answer is 5.
            if (e[0] == 254 && e[1] == 253 && e[2] == 252) {
                transparent_index = static_cast<std::int16_t>(i);
                break;
            }
        }
    }
    return transparent_index;
}

int CTexture::CacheDeviceData(CDKBASE* object) { return cacheDeviceTexture(*this, object); }

int CTexture::MakeGray(unsigned short* new_id) {
    // The generic pack carries the six output pointers of deriveEntry in its order: format,
    // compression, bits, size, palette, count. The bitmap call must accept them in that same
    // order.
    return deriveEntry(*this, new_id, [](CTexture& t, auto... out) {
        return dkBitmapConvertGray(t.width, t.height, t.format, t.compression, t.data, t.data_size,
                                   t.palette, t.palette_count, out...);
    });
}

int CTexture::MakeBlackAndWhite(unsigned int threshold, unsigned short* new_id) {
    return deriveEntry(*this, new_id, [threshold](CTexture& t, auto... out) {
        // Only the low byte of the threshold is passed on, so 255 arrives unchanged while 300
        // would arrive as 44.
        return dkBitmapThreshold(static_cast<unsigned char>(threshold), t.width, t.height, t.format,
                                 t.compression, t.data, t.data_size, t.palette, t.palette_count,
                                 out...);
    });
}

int CTexture::Invert(unsigned short* new_id) {
    return deriveEntry(*this, new_id, [](CTexture& t, auto... out) {
        return dkBitmapInvert(t.width, t.height, t.format, t.compression, t.data, t.data_size,
                              t.palette, t.palette_count, out...);
    });
}

int CTexture::Contrast(unsigned short* new_id, int amount) {
    return deriveEntry(*this, new_id, [amount](CTexture& t, auto... out) {
        return dkBitmapContrast(t.width, t.height, t.format, t.compression, t.data, t.data_size,
                                t.palette, t.palette_count, out..., amount);
    });
}

int CTexture::Brightness(unsigned short* new_id, int amount) {
    return deriveEntry(*this, new_id, [amount](CTexture& t, auto... out) {
        return dkBitmapBrightness(t.width, t.height, t.format, t.compression, t.data, t.data_size,
                                  t.palette, t.palette_count, out..., amount);
    });
}

CTextureList::CTextureList()
    : head(nullptr),
      page_texture(nullptr),
      page_object(nullptr),
      page_id(0),
      page_kind(0),
      page_rect{} {}

CTextureList::~CTextureList() {
    // The page cache is released before the entries, while the store is still whole.
    releasePageCache(*this);
    while (head) {
        // The head moves on before the delete, because the next pointer lies inside the entry
        // being destroyed.
        CTexture* entry = head;
        head = entry->next;
        delete entry;
    }
}

// The newest id + 1, past 65535 back to 1, skipping ids that entries still hold: 0 (the failure
// value) and a live id are never handed out.
unsigned short CTextureList::nextFreeId() {
    // New entries are linked at the front, so the head has the newest id among those present. With
    // ids 1, 2 and 3 the next is 4, but if 3 is deleted first, the head is 2 and 3 is handed out
    // again.
    unsigned id = head ? head->id + 1u : 1u;
    for (unsigned tries = 0; tries < 65535; ++tries, ++id) {
        // After 65535 the search goes on at 1. The 65535 tries cover each possible id once, so
        // reaching the end means that all are taken.
        if (id > 65535) id = 1;
        if (!QueryTexture(static_cast<unsigned short>(id))) return static_cast<unsigned short>(id);
    }
    return 0;
}

CTexture* CTextureList::QueryTexture(unsigned short id) {
    for (CTexture* t = head; t; t = t->next) {
        if (t->id == id) return t;
    }
    return nullptr;
}

int CTextureList::MakeGray(unsigned short id, unsigned short* new_id) {
    CTexture* t = QueryTexture(id);
    // The comma expression stores 0 through the pointer and yields 0, so both arms return 0. An
    // unknown source id thus reports new id 0, unlike a failed tone operation, which reports the
    // source's id.
    if (!t) return new_id ? (*new_id = 0, 0) : 0;
    return t->MakeGray(new_id);
}
int CTextureList::MakeBlackAndWhite(unsigned short id, unsigned int threshold,
                                    unsigned short* new_id) {
    CTexture* t = QueryTexture(id);
    if (!t) return new_id ? (*new_id = 0, 0) : 0;
    return t->MakeBlackAndWhite(threshold, new_id);
}
int CTextureList::Invert(unsigned short id, unsigned short* new_id) {
    CTexture* t = QueryTexture(id);
    if (!t) return new_id ? (*new_id = 0, 0) : 0;
    return t->Invert(new_id);
}
int CTextureList::Contrast(unsigned short id, unsigned short* new_id, int amount) {
    CTexture* t = QueryTexture(id);
    if (!t) return new_id ? (*new_id = 0, 0) : 0;
    return t->Contrast(new_id, amount);
}
int CTextureList::Brightness(unsigned short id, unsigned short* new_id, int amount) {
    CTexture* t = QueryTexture(id);
    if (!t) return new_id ? (*new_id = 0, 0) : 0;
    return t->Brightness(new_id, amount);
}

void CTextureList::SetUseFlag(unsigned short id) {
    if (CTexture* t = QueryTexture(id)) t->SetUseFlag(1);
}
int CTextureList::QueryUseFlag(unsigned short id) {
    CTexture* t = QueryTexture(id);
    return t ? t->QueryUseFlag() : 0;
}
int CTextureList::AreTextures() { return head != nullptr; }
int CTextureList::IsTexture(unsigned short id) {
    CTexture* t = QueryTexture(id);
    return t ? t->IsTexture() : 0;
}
int CTextureList::IsPicture(unsigned short id) {
    CTexture* t = QueryTexture(id);
    return t ? t->IsPicture() : 0;
}

int CTextureList::QueryDominantColor(unsigned short id, DKULONG* colour) {
    CTexture* t = QueryTexture(id);
    if (!t || !colour) return 0;
    *colour = t->dominant_colour;
    return 1;
}

unsigned short CTextureList::GetTextureIDFromFileID(DKLONG file_id) {
    // The walk starts at the newest entry, so that one wins if several carry the same file id. 0
    // means not found.
    for (CTexture* t = head; t; t = t->next) {
        if (t->file_id == file_id) return t->id;
    }
    return 0;
}

unsigned short CTextureList::GetTextureIDFromFilename(char* name) {
    if (!name) return 0;
    for (CTexture* t = head; t; t = t->next) {
        // The match is exact, including case. Entries without a name are skipped before the
        // comparison.
        if (t->name && std::strcmp(t->name, name) == 0) return t->id;
    }
    return 0;
}

void CTextureList::ResetUseFlags() {
    // First step of a sweep: clear the flags, set them again with SetUseFlag for the ids still
    // needed, then call DeleteUnusedTextures.
    for (CTexture* t = head; t; t = t->next) t->use_flag = 0;
}

void CTextureList::DeleteTextureAndData(unsigned short id) {
    CTexture* t = QueryTexture(id);
    if (!t) return;
    // A cached page picture of this entry must not outlive it: its id may be handed out again.
    if (page_id == id) releasePageCache(*this);
    // An entry without a predecessor is the head, so the head itself has to move. Both neighbours
    // are joined before the delete, and pointers to the entry held elsewhere become invalid.
    if (t->previous)
        t->previous->next = t->next;
    else
        head = t->next;
    if (t->next) t->next->previous = t->previous;
    delete t;
}

void CTextureList::DeleteUnusedTextures() {
    for (CTexture* t = head; t;) {
        // The successor is read first because the current entry may be gone after the next line.
        // Only the current entry is removed, so the saved pointer stays valid.
        CTexture* next = t->next;
        if (t->use_flag == 0) DeleteTextureAndData(t->id);
        t = next;
    }
}

int CTextureList::CacheDeviceData(CDKBASE* object, unsigned short id) {
    CTexture* t = QueryTexture(id);
    return t ? t->CacheDeviceData(object) : 0;
}

int CTextureList::GetCRC(unsigned short id, unsigned short* crc) {
    CTexture* t = QueryTexture(id);
    if (!t || !crc) return 0;
    // 0 stands for "not computed", so the CRC is worked out on first request and then kept. A
    // picture whose CRC really is 0 is simply computed again each time.
    if (t->crc == 0) {
        const auto value = pictureCrc(pictureOf(*t));
        if (!value) return 0;
        t->crc = *value;
    }
    *crc = t->crc;
    return 1;
}

int CTextureList::AddTexture(DKULONG width, DKULONG height, unsigned char format,
                             unsigned char compression, unsigned char* data, DKULONG data_size,
                             unsigned char* palette, unsigned short palette_count,
                             DKULONG* dominant, char* name, int is_texture, DKLONG file_id,
                             unsigned short* id) {
    // The call owns both buffers from the start, so a failure frees them too and the caller must
    // not touch them afterwards.
    auto fail = [&] {
        dkWinMemFree(data);
        dkWinMemFree(palette);
        if (id) *id = 0;
        return 0;
    };
    // A null name and an empty one are treated alike; both rule out matching by name.
    const char* given_name = name ? name : "";
    const std::uint8_t flag = is_texture ? 1 : 0;
    const Picture picture{width,   height,       format, compression, {data, data ? data_size : 0},
                          palette, palette_count};
    // Computed at most once per call, and only when a candidate has to be compared by content.
    std::optional<std::uint16_t> crc;
    for (CTexture* t = head; t; t = t->next) {
        if (t->width != width || t->height != height || t->format != format ||
            t->palette_count != palette_count || t->texture_flag != flag) {
            continue;
        }
        // Names decide only if both are non-empty and neither side has a file id. Equal names then
        // suffice without comparing pixels, and different names keep entries apart even for
        // identical pictures.
        if (given_name[0] && t->name && t->name[0] && file_id == -1 && t->file_id == -1) {
            if (std::strcmp(given_name, t->name) != 0) continue;
        } else {
            if (!crc) {
                crc = pictureCrc(picture);
                if (!crc) return fail();
            }
            if (t->crc == 0) t->crc = pictureCrc(pictureOf(*t)).value_or(0);
            // A CRC match is checked against the bytes: different pictures can share a CRC.
            if (t->crc != *crc || !samePicture(picture, pictureOf(*t))) continue;
            if (file_id == -1) {
                if (char* copy = copyName(given_name)) {
                    dkWinMemFree(t->name);
                    t->name = copy;
                }
            }
            // The file id moves to the matched entry: if another entry held 7 and this picture
            // arrives with 7, the other drops to -1.
            for (CTexture* other = head; other; other = other->next) {
                if (other != t && other->file_id == file_id) other->file_id = -1;
            }
            t->file_id = file_id;
        }
        dkWinMemFree(data);
        dkWinMemFree(palette);
        if (id) *id = t->id;
        return 1;
    }
    // Null data can still find an existing entry in the loop above, but it cannot create a new
    // one.
    if (!data) return fail();
    const unsigned short new_id = nextFreeId();
    std::unique_ptr<CTexture> entry(new (std::nothrow) CTexture);
    char* stored_name = copyName(given_name);
    // The new entry does not hold the buffers yet, so its destructor cannot free them a second
    // time after fail().
    if (!entry || !stored_name || new_id == 0) {
        dkWinMemFree(stored_name);
        return fail();
    }
    if (dominant) {
        entry->dominant_colour = *dominant;
    } else {
        // Declared outside the check so that it lives until the dominant colour has been taken. A
        // picture whose pixels cannot be obtained is refused.
        Block owned;
        if (!picturePixels(picture, owned)) {
            dkWinMemFree(stored_name);
            return fail();
        }
        entry->dominant_colour = dominantColour(picture);
    }
    entry->data = data;
    entry->data_size = data_size;
    entry->compression = compression;
    // The size argument is about three quarters of the input: 1000 bytes give 250 + 500 = 750. Two
    // bytes give 1, while a single byte would give 0. Any result but kOk leaves the uncompressed
    // data in the entry.
    if (compression == DKBMC_NONE && data_size >= 2) {
        Block packed;
        std::size_t packed_size = 0;
        if (lzwCompressAlloc({data, data_size}, data_size / 4 + data_size / 2, 0, packed,
                             packed_size) == kOk) {
            // The local picture still points at this buffer, so it must not be used from here on.
            dkWinMemFree(data);
            entry->data = packed.release();
            entry->data_size = static_cast<DKULONG>(packed_size);
            entry->compression = DKBMC_LZW1;
        }
    }
    entry->palette = palette;
    entry->palette_count = palette_count;
    entry->name = stored_name;
    entry->width = width;
    entry->height = height;
    entry->format = format;
    entry->texture_flag = flag;
    // A new entry counts as used, so DeleteUnusedTextures spares it until the flags are reset.
    entry->use_flag = 1;
    entry->file_id = file_id;
    // Stays 0 when no candidate needed a content comparison; GetCRC or a later add fills it in.
    entry->crc = crc.value_or(0);
    entry->id = new_id;
    // The list owns its entries from here.
    entry->next = head;
    if (head) head->previous = entry.get();
    head = entry.release();
    if (id) *id = new_id;
    return 1;
}

void* CTextureList::CachePageData(CDKBASE* object, CTexture* texture, unsigned char kind,
                                  tagWDKRECT* rect) {
    return cachePagePicture(*this, object, texture, kind, rect);
}

// ---- Static members of CDKBASE on the process store.

CTextureList* CDKBASE::GetTextureList() {
    // Created on first use, destroyed at process exit.
    static CTextureList store;
    return &store;
}

int CDKBASE::AddTexture(DKULONG width, DKULONG height, unsigned char format,
                        unsigned char compression, unsigned char* data, DKULONG size,
                        unsigned char* palette, unsigned short count, DKULONG* dominant, char* name,
                        int is_texture, DKLONG file_id, unsigned short* id) {
    return GetTextureList()->AddTexture(width, height, format, compression, data, size, palette,
                                        count, dominant, name, is_texture, file_id, id);
}
// The store keeps ownership; the pointer is valid only until the entry is deleted.
CTexture* CDKBASE::QueryTexture(unsigned short id) { return GetTextureList()->QueryTexture(id); }
int CDKBASE::QueryTextureDominantColor(unsigned short id, DKULONG* colour) {
    return GetTextureList()->QueryDominantColor(id, colour);
}
void CDKBASE::ResetTextureUseFlags() { GetTextureList()->ResetUseFlags(); }
unsigned short CDKBASE::GetTextureIDFromFileID(DKLONG file_id) {
    return GetTextureList()->GetTextureIDFromFileID(file_id);
}
unsigned short CDKBASE::GetTextureIDFromFilename(char* name) {
    return GetTextureList()->GetTextureIDFromFilename(name);
}
int CDKBASE::IsTexture(unsigned short id) { return GetTextureList()->IsTexture(id); }
int CDKBASE::IsPicture(unsigned short id) { return GetTextureList()->IsPicture(id); }
int CDKBASE::TextureMakeGray(unsigned short id, unsigned short* new_id) {
    return GetTextureList()->MakeGray(id, new_id);
}
int CDKBASE::TextureMakeBlackAndWhite(unsigned short id, unsigned int threshold,
                                      unsigned short* new_id) {
    return GetTextureList()->MakeBlackAndWhite(id, threshold, new_id);
}
int CDKBASE::TextureInvert(unsigned short id, unsigned short* new_id) {
    return GetTextureList()->Invert(id, new_id);
}
int CDKBASE::TextureContrast(unsigned short id, unsigned short* new_id, int amount) {
    return GetTextureList()->Contrast(id, new_id, amount);
}
int CDKBASE::TextureBrightness(unsigned short id, unsigned short* new_id, int amount) {
    return GetTextureList()->Brightness(id, new_id, amount);
}
