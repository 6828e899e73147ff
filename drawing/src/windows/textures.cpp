// Textures. On printers and metafiles the target is filled by tiling the texture's DIB into a
// buffer, at the texture's own resolution when the printer is to stretch it, and the buffer is
// stretched onto the target with StretchDIBits. On displays the texture is a GDI bitmap that
// is blitted as tiles.
#include <algorithm>
#include <cstring>

#include "drawkit/memory.h"
#include "raster/lines.h"
#include "raster/primitives.h"
#include "raster/region.h"
#include "windows/windev.h"

namespace drawkit::win {
namespace {

unsigned pixelAt(const std::uint8_t* row, std::int64_t x, int bits) {
    switch (bits) {
        case 1:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        case 8:
            return row[x];
        default:
            return unsigned(row[x * 3]) | unsigned(row[x * 3 + 1]) << 8 |
                   unsigned(row[x * 3 + 2]) << 16;
    }
}

void setPixel(std::uint8_t* row, std::int64_t x, int bits, unsigned v) {
    switch (bits) {
        case 1: {
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            row[x / 8] = static_cast<std::uint8_t>(v ? row[x / 8] | bit : row[x / 8] & ~bit);
            break;
        }
        case 4: {
            const int shift = x % 2 ? 0 : 4;
            row[x / 2] =
                static_cast<std::uint8_t>((row[x / 2] & ~(0xF << shift)) | (v & 0xF) << shift);
            break;
        }
        case 8:
            row[x] = static_cast<std::uint8_t>(v);
            break;
        default:
            row[x * 3] = static_cast<std::uint8_t>(v);
            row[x * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(v >> 16);
    }
}

// 16.16 scale to a whole number of device pixels per texture pixel, at least 1.
std::int64_t scaleOf(DKULONG fixed) { return std::max<std::int64_t>(1, (fixed + 0x8000) >> 16); }

}  // namespace

int textureStretchRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    const tagWDKBITMAP* texture = ps->active_slot ? ps->active_slot->texture : nullptr;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (!texture || !(texture->flags & DKBM_DEVICE) || (texture->flags & DKBM_GDIHANDLE) ||
        !descriptorOf(texture)->dib || texture->mask) {
        return softwareRectFill(ps, x1, y1, x2, y2, ps->active_slot != ps->line_slot);
    }
    const DKWINDIB* d = descriptorOf(texture);
    const std::int64_t w = texture->width, h = texture->height;
    const std::int64_t target_w = std::int64_t(x2) - x1 + 1, target_h = std::int64_t(y2) - y1 + 1;
    const bool own_resolution = (ps->flags & DKF_PRINTER) && !(texture->flags & DKBM_RESAMPLED) &&
                                texture->dest_width && texture->dest_height;
    const std::int64_t sx = own_resolution ? scaleOf(texture->dest_width) : 1;
    const std::int64_t sy = own_resolution ? scaleOf(texture->dest_height) : 1;
    const std::int64_t buffer_w = target_w < sx ? 1 : target_w / sx;
    const std::int64_t buffer_h = target_h < sy ? 1 : target_h / sy;
    const int bits = d->bits_per_pixel;
    const std::int64_t row_bytes = (buffer_w * bits + 31) / 32 * 4;
    const std::int64_t total = d->header_size + row_bytes * buffer_h;
    if (total > 0x7FFFFFFF) return own_resolution ? DKERR_DEVICE : DKERR_NOMEMORY;
    const std::int64_t ref_x = ps->attrs ? ps->attrs->ref_x : 0,
                       ref_y = ps->attrs ? ps->attrs->ref_y : 0;
    const std::int64_t phase_x = floorDiv(std::int64_t(x1) - ref_x, sx);
    const std::int64_t phase_y = floorDiv(std::int64_t(y1) - ref_y, sy);
    const auto* source = reinterpret_cast<const std::uint8_t*>(d->dib) + d->header_size;
    // A texture that covers the buffer once, from its first pixel on, is the buffer already
    // (a picture fitted to its figure): its own rows go to the device.
    if (phase_x == 0 && phase_y == 0 && d->dib->bmiHeader.biWidth == buffer_w &&
        d->dib->bmiHeader.biHeight == buffer_h && std::int64_t(d->row_bytes) == row_bytes) {
        const int lines =
            StretchDIBits(hdcOf(ps), x1, y1, static_cast<int>(target_w), static_cast<int>(target_h),
                          0, 0, static_cast<int>(buffer_w), static_cast<int>(buffer_h), source,
                          d->dib, d->usage, SRCCOPY);
        return lines > 0 ? 0 : DKERR_DEVICE;
    }
    auto* info = static_cast<std::uint8_t*>(dkWinMemAlloc(static_cast<DKULONG>(total)));
    if (!info) {
        if (own_resolution) return DKERR_DEVICE;
        return softwareRectFill(ps, x1, y1, x2, y2, ps->active_slot != ps->line_slot);
    }
    std::memcpy(info, d->dib, d->header_size);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info);
    header->biWidth = static_cast<LONG>(buffer_w);
    header->biHeight = static_cast<LONG>(buffer_h);
    header->biSizeImage = static_cast<DWORD>(row_bytes * buffer_h);
    std::uint8_t* buffer = info + d->header_size;
    for (std::int64_t j = 0; j < buffer_h; ++j) {
        std::uint8_t* out = buffer + (buffer_h - 1 - j) * row_bytes;
        const std::int64_t v0 = phase_y + j;
        if ((bits == 8 || bits == 24) && texture->tile_mode != 2) {
            // Whole bytes a pixel and one texture row for the buffer row: the row is the
            // texture row's pixels from the phase on, copied a run at a time up to each seam.
            const std::int64_t shift = texture->tile_mode == 1 && (floorDiv(v0, h) & 1) ? w / 2 : 0;
            const std::uint8_t* row =
                source + (h - 1 - floorMod(v0, h)) * std::int64_t(d->row_bytes);
            const std::int64_t bytes = bits / 8;
            std::int64_t tx = floorMod(phase_x + shift, w);
            for (std::int64_t i = 0; i < buffer_w;) {
                const std::int64_t n = std::min(w - tx, buffer_w - i);
                std::memcpy(out + i * bytes, row + tx * bytes, static_cast<std::size_t>(n * bytes));
                i += n;
                tx = 0;
            }
            continue;
        }
        for (std::int64_t i = 0; i < buffer_w; ++i) {
            std::int64_t u = phase_x + i, v = v0;
            if (texture->tile_mode == 1 && (floorDiv(v, h) & 1)) u += w / 2;
            if (texture->tile_mode == 2 && (floorDiv(u, w) & 1)) v += h / 2;
            const std::int64_t tx = floorMod(u, w), ty = floorMod(v, h);
            const std::uint8_t* row = source + (h - 1 - ty) * std::int64_t(d->row_bytes);
            setPixel(out, i, bits, pixelAt(row, tx, bits));
        }
    }
    const int lines =
        StretchDIBits(hdcOf(ps), x1, y1, static_cast<int>(target_w), static_cast<int>(target_h), 0,
                      0, static_cast<int>(buffer_w), static_cast<int>(buffer_h), buffer,
                      reinterpret_cast<BITMAPINFO*>(info), d->usage, SRCCOPY);
    dkWinMemFree(info);
    return lines > 0 ? 0 : DKERR_DEVICE;
}

int textureStretchPolygon(DKPS* ps, const tagWDKREGION* region) {
    if (!region || region->polygon_count == 0) return 0;
    DKLONG x1 = 0x7FFFFFFF, y1 = 0x7FFFFFFF, x2 = -0x7FFFFFFF, y2 = -0x7FFFFFFF;
    if (region->bounds_valid) {
        x1 = region->bounds.xmin;
        y1 = region->bounds.ymin;
        x2 = region->bounds.xmax;
        y2 = region->bounds.ymax;
    } else {
        for (DKULONG p = 0; p < region->polygon_count; ++p) {
            for (DKULONG i = 0; i < region->counts[p]; ++i) {
                const tagWTFMPOINT& q = region->points[region->starts[p] + i];
                x1 = std::min(x1, q.x);
                y1 = std::min(y1, q.y);
                x2 = std::max(x2, q.x);
                y2 = std::max(y2, q.y);
            }
        }
    }
    const auto saved = clipSave(ps);
    int result = DKERR_NOMEMORY;
    // A clip that cannot be narrowed is reported, and the software fill, which paints only the
    // polygon, takes over: the bounding box is never painted unclipped.
    const bool clipped = clipToPolygon(ps, region) == 0;
    if (clipped) result = textureStretchRect(ps, x1, y1, x2, y2);
    // The fill answers for its drawing; the restored clip is the caller's own again.
    (void)clipRestore(ps, saved.get());
    if (clipped && result != DKERR_NOMEMORY) return result;
    return softwareRegionFill(ps, region);
}

namespace {

// Sets up the tile parameters, the memory DC and the colours for blitting the current slot's
// texture as tiles, and puts everything back at the end.
class TextureTiles {
public:
    explicit TextureTiles(DKPS* ps) : m_ps(ps), m_dev(devOf(ps)) {
        const tagWDKBITMAP* texture = ps->active_slot ? ps->active_slot->texture : nullptr;
        if (!texture || !(texture->flags & DKBM_GDIHANDLE) || !m_dev->memory_dc) return;
        const DKLONG w = static_cast<DKLONG>(texture->width),
                     h = static_cast<DKLONG>(texture->height);
        DKLONG ox = ps->attrs ? ps->attrs->ref_x : 0, oy = ps->attrs ? ps->attrs->ref_y : 0;
        if (texture->tile_mode == 0 && (ox != 0 || oy != 0)) {
            ox = static_cast<DKLONG>(floorMod(ox, w));
            oy = static_cast<DKLONG>(floorMod(oy, h));
        }
        m_dev->tile_origin_x = ox;
        m_dev->tile_origin_y = oy;
        m_dev->tile_rop = m_dev->bitmap_rop;
        m_dev->tile_period_x = m_dev->tile_blit_width = w;
        m_dev->tile_period_y = h;
        m_dev->tile_offset_mode = texture->tile_mode;
        m_mono = descriptorOf(texture)->mono_mark == kMonochromeMark;
        HDC hdc = hdcOf(ps);
        if (m_mono) {
            m_text = SetTextColor(hdc, RGB(0, 0, 0));
            m_back = SetBkColor(hdc, RGB(255, 255, 255));
        }
        m_bitmap = SelectObject(m_dev->memory_dc, reinterpret_cast<HBITMAP>(texture->bits));
        m_ready = true;
    }
    TextureTiles(const TextureTiles&) = delete;
    TextureTiles& operator=(const TextureTiles&) = delete;
    ~TextureTiles() {
        if (!m_ready) return;
        if (m_bitmap) SelectObject(m_dev->memory_dc, m_bitmap);
        if (m_mono) {
            SetTextColor(hdcOf(m_ps), m_text);
            SetBkColor(hdcOf(m_ps), m_back);
        }
        m_dev->tile_origin_x = m_dev->tile_origin_y = 0;
    }
    // False when the texture is not a GDI bitmap: the library's software texture fill runs.
    bool ready() const { return m_ready; }

private:
    DKPS* m_ps;
    DKWINDEV* m_dev;
    HGDIOBJ m_bitmap = nullptr;
    COLORREF m_text = 0;
    COLORREF m_back = 0;
    bool m_mono = false;
    bool m_ready = false;
};

}  // namespace

int textureTileRect(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    TextureTiles tiles(ps);
    if (!tiles.ready())
        return softwareRectFill(ps, x1, y1, x2, y2, ps->active_slot != ps->line_slot);
    return tileRect(ps, x1, y1, x2, y2);
}

int textureTilePolygon(DKPS* ps, const tagWDKREGION* region) {
    TextureTiles tiles(ps);
    if (!tiles.ready()) return softwareRegionFill(ps, region);
    DKDISPATCHLIST<DKRECTPROC, 4>& rects = ps->dev.rects;
    const DKRECTPROC saved = rects.count >= 3 ? rects.entries[2].fn : nullptr;
    if (saved) rects.entries[2].fn = tileRect;
    const int result = softwareRegionFill(ps, region);
    if (saved) rects.entries[2].fn = saved;
    return result;
}

int textureTileLine(DKPS* ps, DKLONG x1, DKLONG y1, DKLONG x2, DKLONG y2) {
    TextureTiles tiles(ps);
    return (ps->state & DKS_DASHED) ? dashedHairline(ps, x1, y1, x2, y2)
                                    : hairline(ps, x1, y1, x2, y2);
}

}  // namespace drawkit::win
