#include "imaging/create.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "core/object.h"
#include "core/transform.h"
#include "drawkit/bitmap.h"
#include "drawkit/memory.h"
#include "imaging/block.h"
#include "imaging/convert.h"
#include "imaging/decompress.h"
#include "imaging/formats.h"
#include "imaging/placement.h"
#include "imaging/records.h"
#include "imaging/resample.h"
#include "imaging/result.h"
#include "imaging/rows.h"
#include "imaging/scale.h"

namespace {
constexpr DKULONG kNoKeyFlag = 0x80;  // context flag: transparent keys do not count
constexpr std::uint8_t kHookedDevice = 10;
}  // namespace

// State of a bitmap being placed band by band; lives in the context between the chunk calls.
struct DKBITMAPWORK {
    std::uint32_t width = 0;
    std::uint32_t total_rows = 0;
    std::uint32_t rows_placed = 0;
    std::uint8_t format = 0;
    DKULONG key = 0;
    std::uint64_t budget = 0xFFFFFFFFu;
    tagWTFMPOINT corners[4] = {};
    std::optional<drawkit::imaging::PlacementMap> map;
    std::optional<drawkit::imaging::DiffusionState> diffusion;
};

namespace drawkit {

void bitmapWorkFree(DKPS* ps) {
    delete ps->bitmap_work;
    ps->bitmap_work = nullptr;
}

}  // namespace drawkit

namespace drawkit::imaging {
namespace {

using Work = DKBITMAPWORK;

void pageCorners(DKPS* ps, const tagWDKRECT& page, tagWTFMPOINT corners[4]) {
    corners[0] = {page.xmax, page.ymin};
    corners[1] = {page.xmin, page.ymin};
    corners[2] = {page.xmin, page.ymax};
    corners[3] = {page.xmax, page.ymax};
    pointsToDevice(ps, corners, 4, 1);
}

DKULONG transparentKey(const DKPS* ps, const SourceBits& src) {
    if (ps->flags & kNoKeyFlag) return 0;
    // The list's count says how many entries it holds, not how many bytes: one entry gives the
    // key, and the caller gives the key's bytes with it.
    if (src.list && src.count > 0) {
        if (src.format == DKBMF_RGB24)
            return 0xFF000000u | src.list[0] | (src.list[1] << 8) | (DKULONG{src.list[2]} << 16);
        return 0xFF000000u | src.list[0];
    }
    if (src.format != DKBMF_RGB24 && ps->attrs->transparent_count > 0) {
        return 0xFF000000u | ps->attrs->transparent_index[0];
    }
    return 0;
}

// The colour enhancement mode that applies, and the target format it converts to.
void effectiveMode(const DKPS* ps, std::uint8_t source, PlacementCase placement, DKULONG key,
                   std::uint8_t& mode, std::uint8_t& target) {
    mode = (ps->flags & DKF_NOENHANCE) ? 0 : ps->bm_enhance;
    target = ps->pixel_format;
    if (mode == 0 && (source == DKBMF_RGB24 || source == DKBMF_GRAY8) && ps->attrs->dix_maps) {
        mode = DKENH_NEAREST;
        target = source;
    }
    if (mode == DKENH_DIFFUSE && (placement == PlacementCase::kAnyAngle ||
                                  (placement == PlacementCase::kMirrorTurn && key != 0))) {
        mode = DKENH_ORDERED;
    }
}

ConvertSettings settingsOf(DKPS* ps, std::uint8_t mode, std::uint8_t target) {
    ConvertSettings s;
    s.target_format = target;
    s.depth_class = ps->depth_class;
    s.mode = mode;
    s.palette = ps->attrs->effective_palette;
    s.combined_maps = ps->attrs->combined_maps;
    s.dix_maps = ps->attrs->dix_maps;
    s.ddx_maps = ps->ddx_maps;
    s.dither_bytes[0] = ps->bm_dither[0];
    s.dither_bytes[1] = ps->bm_dither[1];
    s.pad_rows = (ps->flags & DKF_ROWPAD4) != 0;
    s.bgr = (ps->flags & DKF_ROWBGR) != 0;
    s.bottom_up = (ps->flags & DKF_ROWBOTTOMUP) != 0;
    s.abort = [ps] { return ps->abort_proc && ps->abort_proc(ps->owner) != 0; };
    return s;
}

bool maskBit(const std::uint8_t* mask, std::size_t row_bytes, std::uint32_t x, std::uint32_t y) {
    return (mask[std::size_t{y} * row_bytes + x / 8] >> (7 - x % 8)) & 1;
}

// Rows of a band: the given rows hold source rows span_first .. span_first + span_rows - 1; the
// band places the device pixels whose source row lies in first_new .. last.
struct BandRows {
    const std::uint8_t* bits;
    std::size_t stride;
    std::uint32_t span_first;
    const std::uint8_t* mask;  // rows of the span, or null
    std::uint32_t first_new;
    std::uint32_t last;
};

// What a band produces: drawn at once, or kept as the caller's device bitmap.
struct BandOutput {
    tagWDKBITMAP** handle = nullptr;  // null: draw
    std::uint8_t** outmask = nullptr;
    // Set for a device that stretches the bitmap itself: the placement of the bitmap at its own
    // size, from the same first corner; the device bitmap then covers the box of work.map.
    const PlacementMap* own_size = nullptr;
};

int placeBand(DKPS* ps, Work& work, const BandRows& rows, const BandOutput& output) {
    const PlacementMap& map = output.own_size ? *output.own_size : *work.map;
    const std::uint32_t bw = map.boxWidth(), bh = map.boxHeight();
    // The part of the box that shows this band's rows. Axis-aligned placements show a source row
    // along a whole box row (a column when turned), so one axis is enough to find it.
    std::int64_t imin = bw, imax = -1, jmin = bh, jmax = -1;
    std::uint64_t hits = 0;
    auto inBand = [&](std::uint32_t i, std::uint32_t j) {
        std::uint32_t sx, sy;
        return map.source(i, j, sx, sy) && sy >= rows.first_new && sy <= rows.last;
    };
    if (map.placementCase() != PlacementCase::kAnyAngle) {
        const std::uint32_t across = map.turned() ? bw : bh;
        for (std::uint32_t k = 0; k < across; ++k) {
            if (!(map.turned() ? inBand(k, 0) : inBand(0, k))) continue;
            (map.turned() ? imin : jmin) = std::min<std::int64_t>(map.turned() ? imin : jmin, k);
            (map.turned() ? imax : jmax) = std::max<std::int64_t>(map.turned() ? imax : jmax, k);
        }
        if (map.turned())
            jmin = 0, jmax = bh - 1;
        else
            imin = 0, imax = bw - 1;
        if (imax >= imin && jmax >= jmin)
            hits = std::uint64_t(imax - imin + 1) * std::uint64_t(jmax - jmin + 1);
    } else {
        for (std::uint32_t j = 0; j < bh; ++j) {
            for (std::uint32_t i = 0; i < bw; ++i) {
                if (!inBand(i, j)) continue;
                imin = std::min<std::int64_t>(imin, i), imax = std::max<std::int64_t>(imax, i);
                jmin = std::min<std::int64_t>(jmin, j), jmax = std::max<std::int64_t>(jmax, j);
                ++hits;
            }
        }
    }
    if (hits == 0) return kOk;
    const auto w = static_cast<std::uint32_t>(imax - imin + 1);
    const auto h = static_cast<std::uint32_t>(jmax - jmin + 1);
    const bool flipped = (ps->flags & DKF_FLIPY) != 0;
    const std::uint8_t format = work.format;
    const tagWDKRECT& covered = work.map->box();
    const DKLONG x = output.own_size ? covered.xmin : static_cast<DKLONG>(map.box().xmin + imin);
    const DKLONG y = output.own_size
                         ? (flipped ? covered.ymax : covered.ymin)
                         : static_cast<DKLONG>(map.box().ymin + (flipped ? jmax : jmin));
    std::uint8_t mode = 0, target = format;
    effectiveMode(ps, format, map.placementCase(), work.key, mode, target);
    const ConvertSettings settings = settingsOf(ps, mode, target);
    // Diffusion carries its error from row to row. A mirrored or turned placement converts the
    // source rows before mapping them, so that the error runs along the source rows from one
    // band to the next; the mapped rows then take the layout the conversion would give them.
    const bool convert_first =
        mode == DKENH_DIFFUSE && map.placementCase() == PlacementCase::kMirrorTurn;
    const bool pad = convert_first && settings.pad_rows;
    const bool bottom_up = convert_first && settings.bottom_up;
    const std::uint8_t out_format = convert_first ? target : format;
    const std::size_t row_bytes = static_cast<std::size_t>(rowBytes(w, out_format));
    const std::size_t out_stride = pad ? (row_bytes + 3) & ~std::size_t{3} : row_bytes;
    const std::size_t mask_row = (std::size_t{w} + 7) / 8;
    const bool need_mask = hits != std::uint64_t{w} * h || rows.mask || work.key != 0;
    const std::size_t src_mask_row = (std::size_t{work.width} + 7) / 8;
    const std::uint32_t fresh = rows.last - rows.first_new + 1;

    const auto band_bytes = spanBytes(out_stride, h);
    const auto mask_bytes = spanBytes(mask_row, h);
    const auto source_bytes =
        spanBytes(static_cast<std::size_t>(rowBytes(work.width, target)), fresh);
    if (!band_bytes || !mask_bytes || !source_bytes) return DKERR_NOMEMORY;
    const std::uint64_t second = convert_first ? *source_bytes : *band_bytes;  // converted rows
    const std::uint64_t charge =
        *band_bytes + second + (need_mask ? *mask_bytes : 0) + 2 * sizeof(tagWDKBITMAP);
    if (charge > work.budget) return DKERR_NOMEMORY;

    // The pixels that the band maps: the given rows, or their converted copy.
    const std::uint8_t* pixels = rows.bits;
    std::size_t pixel_stride = rows.stride;
    std::uint32_t pixel_first = rows.span_first;
    Block converted_rows;
    DKULONG converted_flags = 0;
    if (convert_first) {
        ConvertSettings unpadded = settings;
        unpadded.pad_rows = false;
        unpadded.bottom_up = false;
        const std::uint8_t* first =
            rows.bits + std::size_t{rows.first_new - rows.span_first} * rows.stride;
        ConvertedBitmap converted;
        const int r = convertBitmap(unpadded,
                                    {format,
                                     work.width,
                                     fresh,
                                     static_cast<std::uint32_t>(rows.stride),
                                     x,
                                     y,
                                     {first, std::size_t{fresh} * rows.stride}},
                                    work.diffusion ? &*work.diffusion : nullptr, converted);
        if (r != kOk) return r;
        converted_flags =
            converted.flags | (pad ? DKBM_PADDED : 0) | (bottom_up ? DKBM_BOTTOMUP : 0);
        pixel_stride = converted.stride;
        pixel_first = rows.first_new;
        converted_rows = std::move(converted.bits);
        pixels = converted_rows.get();
    }

    Block band = allocateBlock(std::max<std::size_t>(*band_bytes, 1));
    Block mask = need_mask ? allocateBlock(std::max<std::size_t>(*mask_bytes, 1)) : Block{};
    if (!band || (need_mask && !mask)) return DKERR_NOMEMORY;
    const auto markShown = [&](std::uint32_t r, std::uint32_t c, std::uint32_t sx,
                               std::uint32_t sy) {
        if (need_mask && (!rows.mask || maskBit(rows.mask, src_mask_row, sx, sy - rows.span_first)))
            mask[std::size_t{r} * mask_row + c / 8] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
    };
    // A box row that shows one source row, in whole bytes a pixel: its pixels are copied as they
    // are, column by column, which is what reading and writing each one would give.
    const std::uint32_t* columns = map.columnSources();
    const std::size_t pixel_bytes = out_format == DKBMF_PAL1 || out_format == DKBMF_PAL4
                                        ? 0
                                        : (out_format == DKBMF_RGB24 ? 3 : 1);
    for (std::uint32_t r = 0; r < h; ++r) {
        const auto j = static_cast<std::uint32_t>(flipped ? jmax - r : jmin + r);
        std::uint8_t* out = band.get() + std::size_t{bottom_up ? h - 1 - r : r} * out_stride;
        if (columns && pixel_bytes != 0) {
            std::uint32_t sx, sy;
            if (!map.source(static_cast<std::uint32_t>(imin), j, sx, sy) || sy < rows.first_new ||
                sy > rows.last)
                continue;
            const std::uint8_t* in = pixels + std::size_t{sy - pixel_first} * pixel_stride;
            if (map.placementCase() == PlacementCase::kSameSize && !need_mask) {
                std::memcpy(out, in + pixel_bytes * imin, pixel_bytes * w);
                continue;
            }
            for (std::uint32_t c = 0; c < w; ++c) {
                sx = columns[imin + c];
                std::memcpy(out + pixel_bytes * c, in + pixel_bytes * sx, pixel_bytes);
                markShown(r, c, sx, sy);
            }
            continue;
        }
        for (std::uint32_t c = 0; c < w; ++c) {
            std::uint32_t sx, sy;
            if (!map.source(static_cast<std::uint32_t>(imin + c), j, sx, sy) ||
                sy < rows.first_new || sy > rows.last)
                continue;
            putPixel(
                out, c, out_format,
                pixelAt(pixels + std::size_t{sy - pixel_first} * pixel_stride, sx, out_format));
            markShown(r, c, sx, sy);
        }
    }
    if (work.key != 0) {  // never with convert_first: a key turns diffusion into ordered dither
        std::uint8_t* m = mask.get();
        if (const int r = maskFromKey(w, static_cast<std::int32_t>(row_bytes), h, format,
                                      {band.get(), *band_bytes}, work.key, mask, m);
            r != kOk) {
            return r;
        }
    }

    // Colour conversion, unless it ran first.
    tagWDKBITMAP record{};
    Block converted_bits;
    if (convert_first) {
        std::uint8_t* first = band.get() + (bottom_up ? out_stride * (h - 1) : 0);
        const auto stride = static_cast<DKLONG>(out_stride);
        initRecord(&record, x, y, w, h, static_cast<DKULONG>(bottom_up ? -stride : stride), 0,
                   target, work.key, first);
        record.flags = converted_flags;
    } else if (mode != 0) {
        ConvertedBitmap converted;
        const int r = convertBitmap(
            settings,
            {format, w, h, static_cast<std::uint32_t>(row_bytes), x, y, {band.get(), *band_bytes}},
            work.diffusion ? &*work.diffusion : nullptr, converted);
        if (r != kOk) return r;
        const bool rows_up = converted.flags & DKBM_BOTTOMUP;
        std::uint8_t* first =
            converted.bits.get() + (rows_up ? std::size_t{converted.stride} * (h - 1) : 0);
        initRecord(&record, x, y, w, h,
                   rows_up ? static_cast<DKULONG>(-static_cast<DKLONG>(converted.stride))
                           : converted.stride,
                   0, target, work.key, first);
        record.flags = converted.flags;
        converted_bits = std::move(converted.bits);
    } else {
        initRecord(&record, x, y, w, h, static_cast<DKULONG>(row_bytes), 0, format, work.key,
                   band.get());
    }
    if (output.own_size) {
        record.dest_width = work.map->boxWidth();
        record.dest_height = work.map->boxHeight();
    }
    if (!ps->dev.make_bitmap) return DKERR_DEPTH;
    tagWDKBITMAP* device = nullptr;
    if (const int r = ps->dev.make_bitmap(ps, &record, &device); r != kOk) return r;
    device->stamp = ps->colour_serial;
    if (output.handle) {
        auto* corners = static_cast<tagWTFMPOINT*>(dkWinMemAlloc(4 * sizeof(tagWTFMPOINT)));
        if (!corners) {
            bitmapFree(ps, device);
            return DKERR_NOMEMORY;
        }
        std::memcpy(corners, work.corners, sizeof work.corners);
        device->corners = corners;
        *output.handle = device;
        if (output.outmask && need_mask) *output.outmask = mask.release();
        return kOk;
    }
    int result = 0;
    if (ps->device_type != kHookedDevice ||
        !callHook<DKINFUNC_BITMAPPUT>(ps, result, static_cast<const void*>(device),
                                      static_cast<const unsigned char*>(mask.get()))) {
        result = bitmapPlace(ps, device, mask.get());
    }
    bitmapFree(ps, device);
    return result;
}

int openWork(DKPS* ps, const tagWTFMPOINT corners[4], const SourceBits& src,
             std::uint32_t total_rows, DKULONG budget, DKULONG key, Work*& out) {
    bitmapWorkFree(ps);
    if (!isKnownFormat(src.format) || src.width == 0 || total_rows == 0) return DKERR_BADARG;
    auto map = PlacementMap::make(corners, src.width, total_rows);
    if (!map) return TFMERR_SINGULAR;
    std::unique_ptr<Work> work(new (std::nothrow) Work);
    if (!work) return DKERR_NOMEMORY;
    work->width = src.width;
    work->total_rows = total_rows;
    work->format = src.format;
    work->key = key;
    work->budget = budget == 0 ? 0xFFFFFFFFu : budget;
    std::memcpy(work->corners, corners, sizeof work->corners);
    work->map = std::move(map);
    if (ps->bm_enhance == DKENH_DIFFUSE) {
        try {
            // Wide enough for device rows and, when they are converted before mapping, source rows.
            const std::uint32_t n =
                std::max({work->map->boxWidth(), work->map->boxHeight(), src.width});
            work->diffusion.emplace(n);
            const std::uint64_t charge = 4 * (std::uint64_t{n} + 2) * 3 + n + 2;
            if (charge > work->budget) return DKERR_NOMEMORY;
            work->budget -= charge;
        } catch (const std::bad_alloc&) {
            return DKERR_NOMEMORY;
        }
    }
    // The context owns the work state from here until bitmapWorkFree.
    ps->bitmap_work = work.release();
    out = ps->bitmap_work;
    return kOk;
}

// A device that stretches bitmaps itself takes a whole bitmap at once when the placement enlarges
// it, mirrored or not (quarter turns excepted), without mask or key. Gives the placement of the
// bitmap at its own size from the same first corner, or nothing when the band is placed as usual.
// A complex clip keeps the usual road: its mask is made at the device size.
std::optional<PlacementMap> ownSizePlacement(const DKPS* ps, const Work& work,
                                             const BandRows& rows) {
    if (!(ps->flags & DKF_DEVSTRETCH) || rows.mask || work.key != 0 || rows.first_new != 0 ||
        std::uint64_t{rows.last} + 1 != work.total_rows) {
        return std::nullopt;
    }
    if (ps->clip && ps->clip->has_tessellation && ps->clip->tessellation) return std::nullopt;
    const PlacementMap& map = *work.map;
    const std::uint64_t device_area = std::uint64_t{map.boxWidth()} * map.boxHeight();
    const std::uint64_t source_area = std::uint64_t{work.width} * work.total_rows;
    bool stretch = false;
    if (map.placementCase() == PlacementCase::kScaled) {
        stretch = device_area > source_area;
    } else if (map.placementCase() == PlacementCase::kMirrorTurn && !map.turned()) {
        std::uint8_t mode = 0, target = 0;
        effectiveMode(ps, work.format, PlacementCase::kMirrorTurn, 0, mode, target);
        const bool same_size = map.boxWidth() == work.width && map.boxHeight() == work.total_rows;
        stretch = !same_size && mode != DKENH_DIFFUSE && device_area >= source_area;
    }
    if (!stretch) return std::nullopt;
    // n pixels from `from` in the direction of `to`, inclusive.
    auto toward = [](DKLONG from, DKLONG to, std::uint32_t n) {
        const std::int64_t step = std::int64_t{n} - 1;
        return static_cast<DKLONG>(to >= from ? from + step : from - step);
    };
    const tagWTFMPOINT* c = work.corners;
    tagWTFMPOINT own[4];
    own[1] = c[1];
    own[0] = {toward(c[1].x, c[0].x, work.width), c[1].y};
    own[2] = {c[1].x, toward(c[1].y, c[2].y, work.total_rows)};
    own[3] = {own[0].x, own[2].y};
    return PlacementMap::make(own, work.width, work.total_rows);
}

// Checks the sizes of the given rows: bits and mask must cover `rows` rows.
int checkRows(const SourceBits& src, std::uint32_t rows) {
    const auto bytes = bitmapBytes(src.width, rows, src.format);
    if (!bytes || src.bits.size() < *bytes) return DKERR_BADARG;
    return kOk;
}

// Places the next `count` new rows from the given rows (which start at source row span_first),
// in bands of at most `band` new rows, halving a band that runs short of memory (never below
// `min_band`).
int placeRows(DKPS* ps, Work& work, const SourceBits& src, std::uint32_t span_first,
              std::uint32_t count, std::uint32_t band, std::uint32_t min_band) {
    const std::size_t stride = static_cast<std::size_t>(rowBytes(src.width, src.format));
    while (count > 0) {
        const std::uint32_t n = std::min(band, count);
        const BandRows rows{src.bits.data(), stride,           span_first,
                            src.mask,        work.rows_placed, work.rows_placed + n - 1};
        const auto own_size = ownSizePlacement(ps, work, rows);
        const int result =
            placeBand(ps, work, rows, {nullptr, nullptr, own_size ? &*own_size : nullptr});
        if (result == DKERR_NOMEMORY && band > min_band) {
            band = std::max(min_band, band / 2);
            continue;
        }
        if (result != kOk) return result;
        work.rows_placed += n;
        count -= n;
    }
    return kOk;
}

// With resampling asked for, an axis-aligned scaled placement filters the source to the device
// size first (indexed sources become 24-bit, their key the raw colour of its index); the mask is
// scaled by replication. `src` then describes the filtered bitmap.
int resampleToDevice(DKPS* ps, const tagWTFMPOINT corners[4], SourceBits& src, DKULONG& key,
                     Block& pixels, Block& mask) {
    const auto map = PlacementMap::make(corners, src.width, src.height);
    if (!map || map->placementCase() != PlacementCase::kScaled) return kOk;
    const std::uint32_t bw = map->boxWidth(), bh = map->boxHeight();
    const std::uint8_t target = src.format == DKBMF_GRAY8 ? DKBMF_GRAY8 : DKBMF_RGB24;
    const std::uint8_t* palette = ps->attrs->effective_palette;
    const ResampleSource from{
        src.width,  src.height, static_cast<std::uint32_t>(rowBytes(src.width, src.format)),
        src.format, palette,    static_cast<std::uint16_t>(palette ? 256 : 0),
        src.bits};
    const ResampleTarget to{bw, bh, static_cast<std::uint32_t>(rowBytes(bw, target)), target};
    const int result = key != 0 ? resampleWithKey(from, to, key, pixels)
                                : resampleBitmap(from, to, ResampleKind::kPlain, pixels);
    if (result != kOk) return result;
    if (key != 0 && src.format != DKBMF_RGB24 && src.format != DKBMF_GRAY8) {
        const std::uint8_t* e = palette ? palette + 4 * (key & 0xFF) : nullptr;
        key = e ? 0xFF000000u | e[0] | (e[1] << 8) | (DKULONG{e[2]} << 16) : 0;
    }
    if (src.mask) {
        const std::size_t from_bytes = (std::size_t{src.width} + 7) / 8 * src.height;
        const std::size_t to_bytes = (std::size_t{bw} + 7) / 8 * bh;
        mask = allocateBlock(std::max<std::size_t>(to_bytes, 1));
        if (!mask) return DKERR_NOMEMORY;
        scaleBitmap(DKBMF_PAL1, src.width, src.height, bw, bh, 0, 0, {src.mask, from_bytes},
                    {mask.get(), to_bytes});
    }
    src = SourceBits{bw,
                     bh,
                     target,
                     DKBMC_NONE,
                     {pixels.get(), static_cast<std::size_t>(rowBytes(bw, target)) * bh},
                     src.mask ? mask.get() : nullptr,
                     nullptr,
                     0};
    return kOk;
}

}  // namespace

int bitmapCreate(DKPS* ps, const tagWDKRECT& page, const SourceBits& src, tagWDKBITMAP** handle,
                 std::uint8_t** outmask) {
    if (!handle) return DKERR_BADARG;
    tagWTFMPOINT corners[4];
    pageCorners(ps, page, corners);
    const DKULONG key = transparentKey(ps, src);
    if (tagWDKBITMAP* old = *handle) {
        if ((old->flags & DKBM_DEVICE) && old->stamp == ps->colour_serial && old->corners) {
            const DKLONG dx = corners[1].x - old->corners[1].x,
                         dy = corners[1].y - old->corners[1].y;
            bool same = true;
            for (int k = 0; k < 4; ++k) {
                same = same && corners[k].x - old->corners[k].x == dx &&
                       corners[k].y - old->corners[k].y == dy;
            }
            if (same) {
                dkBitmapTranslate(dx, dy, old);
                return kOk;
            }
        }
        bitmapFree(ps, old);
        *handle = nullptr;
    }
    if (outmask) {
        dkWinMemFree(*outmask);
        *outmask = nullptr;
    }
    SourceBits plain = src;
    Block decompressed;
    if (src.compression != DKBMC_NONE) {
        std::size_t size = 0;
        if (const int r = decompressBitmapAlloc(src.width, src.height, src.format, src.compression,
                                                src.bits, decompressed, size);
            r != kOk) {
            return r;
        }
        plain.bits = {decompressed.get(), size};
        plain.compression = DKBMC_NONE;
    }
    if (const int r = checkRows(plain, plain.height); r != kOk) return r;
    Block resampled, scaled_mask;
    DKULONG use_key = key;
    if (ps->flags & DKF_RESAMPLE) {
        if (const int r = resampleToDevice(ps, corners, plain, use_key, resampled, scaled_mask);
            r != kOk)
            return r;
    }
    Work* work = nullptr;
    if (const int r = openWork(ps, corners, plain, plain.height, 0, use_key, work); r != kOk)
        return r;
    const std::size_t stride = static_cast<std::size_t>(rowBytes(plain.width, plain.format));
    const BandRows rows{plain.bits.data(), stride, 0, plain.mask, 0, plain.height - 1};
    const int result = placeBand(ps, *work, rows, {handle, outmask});
    bitmapWorkFree(ps);
    if (result != kOk && *handle) {
        bitmapFree(ps, *handle);
        *handle = nullptr;
    }
    return result;
}

int bitmapCreateUnXformed(DKPS* ps, DKLONG x, DKLONG y, const SourceBits& src,
                          tagWDKBITMAP** handle, std::uint8_t** outmask) {
    if (!handle || src.width == 0 || src.height == 0) return DKERR_BADARG;
    tagWTFMPOINT at{x, y};
    pointsToDevice(ps, &at, 1, 1);
    if (tagWDKBITMAP* old = *handle;
        old && (old->flags & DKBM_DEVICE) && old->stamp == ps->colour_serial) {
        dkBitmapTranslate(at.x - old->x, at.y - old->y, old);
        return kOk;
    }
    // One source pixel to one device pixel from the transformed point, in device coordinates.
    const DKLONG down = (ps->flags & DKF_FLIPY) ? -1 : 1;
    const tagWDKRECT device{at.x, at.y, static_cast<DKLONG>(at.x + std::int64_t{src.width} - 1),
                            static_cast<DKLONG>(at.y + down * (std::int64_t{src.height} - 1))};
    const DKULONG saved = ps->flags;
    ps->flags |= DKF_DEVICECOORDS;
    const int result = bitmapCreate(ps, device, src, handle, nullptr);
    ps->flags = saved;
    if (result == kOk && src.mask && outmask) {
        const std::size_t bytes = (std::size_t{src.width} + 7) / 8 * src.height;
        if (!*outmask)
            *outmask = static_cast<std::uint8_t*>(dkWinMemAlloc(static_cast<DKULONG>(bytes)));
        if (!*outmask) return DKERR_NOMEMORY;
        std::memcpy(*outmask, src.mask, bytes);
    }
    return result;
}

int bitmapCreateChunk(DKPS* ps, const tagWDKRECT& page, std::uint32_t total_rows, DKULONG budget,
                      const SourceBits& band) {
    if (band.height == 0 || band.height > total_rows) return DKERR_BADARG;
    if (const int r = checkRows(band, band.height); r != kOk) return r;
    tagWTFMPOINT corners[4];
    pageCorners(ps, page, corners);
    Work* work = nullptr;
    if (const int r =
            openWork(ps, corners, band, total_rows, budget, transparentKey(ps, band), work);
        r != kOk) {
        bitmapWorkFree(ps);
        return r;
    }
    // The first band halves on a shortage as long as it keeps more than 2 rows.
    const std::uint32_t min_band = std::min<std::uint32_t>(band.height, 3);
    const int result = placeRows(ps, *work, band, 0, band.height, band.height, min_band);
    if (result != kOk || work->rows_placed >= work->total_rows) bitmapWorkFree(ps);
    return result;
}

int bitmapContinueChunk(DKPS* ps, const SourceBits& band) {
    Work* work = ps->bitmap_work;
    if (!work) return DKERR_BADSTATE;
    if (band.width != work->width || band.format != work->format || band.height < 2 ||
        checkRows(band, band.height) != kOk) {
        bitmapWorkFree(ps);
        return DKERR_BADARG;
    }
    // The first given row repeats the last row placed.
    const std::uint32_t fresh = std::min(band.height - 1, work->total_rows - work->rows_placed);
    const int result = placeRows(ps, *work, band, work->rows_placed - 1, fresh, fresh, 1);
    if (result != kOk || work->rows_placed >= work->total_rows) bitmapWorkFree(ps);
    return result;
}

int placeIndexedRow(DKPS* ps, const std::uint8_t* indexes, DKULONG width, DKLONG x, DKLONG y,
                    const std::uint8_t* mask) {
    if (width == 0) return kOk;
    if (!ps->dev.make_bitmap || !ps->dev.put_bitmap) return DKERR_DEPTH;
    // The indexes mean nothing to the device: without an enhancement they take the nearest
    // device colours, and diffusion, which needs rows that follow each other, is ordered here.
    std::uint8_t mode = (ps->flags & DKF_NOENHANCE) ? DKENH_NONE : ps->bm_enhance;
    if (mode == DKENH_NONE) mode = DKENH_NEAREST;
    if (mode == DKENH_DIFFUSE) mode = DKENH_ORDERED;
    ConvertedBitmap converted;
    const int r =
        convertBitmap(settingsOf(ps, mode, ps->pixel_format),
                      {DKBMF_PAL8, width, 1, width, x, y, {indexes, width}}, nullptr, converted);
    if (r == DKERR_ABORTED) return r;
    if (r != kOk) return DKERR_DEPTH;
    tagWDKBITMAP record{};
    initRecord(&record, x, y, width, 1, converted.stride, 0, ps->pixel_format, 0,
               converted.bits.get());
    record.flags = converted.flags;
    tagWDKBITMAP* device = nullptr;
    if (ps->dev.make_bitmap(ps, &record, &device) != kOk || device == nullptr) {
        return DKERR_DEPTH;
    }
    const int result =
        ps->dev.put_bitmap(ps, device, mask, x, y, 0, 0, static_cast<DKLONG>(width), 1);
    bitmapFree(ps, device);
    return result;
}

}  // namespace drawkit::imaging
