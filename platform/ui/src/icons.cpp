// Icons and bitmaps from the bundles' picture files, and icons drawn with their alpha.
#include "platform/ui/icons.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "icon_record.h"
#include "platform/base/errors.h"
#include "platform/base/last_error.h"
#include "platform/gdi/bitmap_copy.h"
#include "platform/gdi/blend.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/user_drawing.h"
#include "platform/pictures/picture.h"
#include "platform/resources/resources.h"
#include "platform/ui/controls.h"
#include "platform/window/system_metrics.h"

// Turns numbered bundle entries into icon and bitmap handles, and draws, measures and destroys the
// icons. An icon handle is a pointer to this record; iconFromPixels creates it and enters it in a
// locked, process-wide set, where calls that take an icon handle look it up before touching its
// memory. LoadIconA reads the entry's file, decodes it as PNG and passes premultiplied pixels to
// iconFromPixels; a null instance can also get a built-in warning sign. LoadBitmapA shares the
// file lookup but fills a GDI section that is not tracked here. DrawIconEx copies the pixels into
// a temporary section for GDI.
struct FlarionIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // top-down, premultiplied 0xAARRGGBB
};

namespace {

// 16 MiB, tested against the file size before any byte is read into memory.
constexpr std::uintmax_t kMaxPictureBytes = 16u << 20;
// Tested on the PNG header before the pixel buffers are allocated, so the four-byte BGRA buffer
// stays within 1024 * 1024 * 4 bytes, or 4 MiB.
constexpr png_uint_32 kMaxIconSide = 1024;

// One mutex guards both sets. A system icon is in both: live lets it be drawn and measured, shared
// keeps DestroyIcon from freeing it.
struct Icons {
    std::mutex lock;
    std::set<const FlarionIcon*> live;
    // The system icons, made on first use and never destroyed.
    std::set<const FlarionIcon*> shared;
};

// Allocated once and never deleted, so the registry still works for calls made while other static
// objects are being destroyed.
Icons& icons() {
    static auto* const instance = new Icons;
    return *instance;
}

// Searches by pointer value and never dereferences the handle, so null and already destroyed
// handles simply give false. The lock is released on return.
bool isLive(HICON icon) {
    auto& all = icons();
    std::lock_guard guard(all.lock);
    return all.live.count(static_cast<const FlarionIcon*>(icon)) != 0;
}

// The picture file of a bundle entry, when it is a readable file of reasonable size.
std::optional<std::vector<std::uint8_t>> entryFile(HINSTANCE instance, const char* name,
                                                   bool icon) {
    // The name is taken as an integer resource id carried in the pointer, cut to 32 bits; it is
    // not read as text.
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
    const auto data = platform::bundleData(static_cast<HMODULE>(instance));
    if (data == nullptr) return std::nullopt;
    const auto& entries = icon ? data->icons : data->bitmaps;
    const auto found = entries.find(id);
    if (found == entries.end()) return std::nullopt;
    const std::filesystem::path file =
        platform::bundleFolder(static_cast<HMODULE>(instance)) / found->second;
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    // A missing file, an oversized one and an unknown id all end as nullopt, which the callers
    // report as ERROR_RESOURCE_NAME_NOT_FOUND.
    if (error || size > kMaxPictureBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Returns a registered icon that the caller owns, or null when the bytes are no readable PNG or a
// side is outside 1 to 1024. Sets no last error; LoadIconA does that.
FlarionIcon* decodeIcon(const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    // The header has been read by now, but libpng still holds its read state, so leaving early has
    // to free the image.
    if (image.width == 0 || image.height == 0 || image.width > kMaxIconSide ||
        image.height > kMaxIconSide) {
        png_image_free(&image);
        return nullptr;
    }
    // Makes libpng convert whatever the file holds to four bytes a pixel in the order blue, green,
    // red, alpha, which the indexes p[0] to p[3] below rely on.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> bgra(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr)) {
        png_image_free(&image);
        return nullptr;
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t* p = &bgra[i * 4];
        const std::uint32_t a = p[3];
        // Adding 127 rounds to nearest instead of down. Colour 200 at alpha 128 gives (25600 +
        // 127) / 255 = 100; at alpha 0 every colour becomes 0, so a fully transparent pixel is all
        // zero.
        const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        pixels[i] =
            (a << 24) | (premultiply(p[2]) << 16) | (premultiply(p[1]) << 8) | premultiply(p[0]);
    }
    return static_cast<FlarionIcon*>(platform::ui::iconFromPixels(
        static_cast<int>(image.width), static_cast<int>(image.height), std::move(pixels)));
}

// The warning sign, 32 x 32: a yellow triangle with a dark edge and an exclamation mark, its
// edges covered by the share of each pixel that the shape holds (4 x 4 samples a pixel).
std::vector<std::uint32_t> warningPixels() {
    constexpr int kSide = 32;
    // The half width grows from 0 at the apex to 15 at the base; at y = 16 it is 14 * 15 / 28 =
    // 7.5, so the row spans 8.5 to 23.5. A negative grow shrinks the shape on all sides.
    const auto inside_triangle = [](double x, double y, double grow) {
        // Apex at (16, 2), base from (1, 30) to (31, 30).
        const double half = (y - 2.0) * 15.0 / 28.0 + grow;
        return y >= 2.0 - grow && y <= 30.0 + grow && x >= 16.0 - half && x <= 16.0 + half;
    };
    const auto inside_mark = [](double x, double y) {
        const bool bar = x >= 14.5 && x <= 17.5 && y >= 10.0 && y <= 22.0;
        const bool dot = (x - 16.0) * (x - 16.0) + (y - 25.5) * (y - 25.5) <= 2.6;
        return bar || dot;
    };
    std::vector<std::uint32_t> pixels(kSide * kSide);
    for (int py = 0; py < kSide; ++py) {
        for (int px = 0; px < kSide; ++px) {
            double a = 0, r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875
                    // within the pixel.
                    const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
                    if (!inside_triangle(x, y, 0.0)) continue;
                    a += 1;
                    // Inside the full triangle but outside the one shrunk by 1.5 is the dark
                    // border.
                    const bool edge = !inside_triangle(x, y, -1.5);
                    const bool dark = edge || inside_mark(x, y);
                    r += dark ? 0x40 : 0xFF;
                    g += dark ? 0x30 : 0xD0;
                    b += dark ? 0x00 : 0x20;
                }
            }
            // Premultiplied: the colour sums are already weighed by the covered samples.
            const auto channel = [](double v) { return static_cast<std::uint32_t>(v / 16 + 0.5); };
            // Dividing by all 16 samples, not just the covered ones, gives coverage as alpha. With
            // 8 yellow samples alpha is 8 * 255 / 16 = 127.5, rounded to 128, and red is 128 as
            // well, so no colour exceeds its alpha.
            pixels[static_cast<std::size_t>(py) * kSide + px] =
                (channel(a * 255) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
        }
    }
    return pixels;
}

// The system icon `id`, or null for an id that is none.
HICON systemIcon(std::uintptr_t id) {
    if (id != reinterpret_cast<std::uintptr_t>(IDI_EXCLAMATION)) return nullptr;
    // The static initialiser runs once even with concurrent first calls, so callers share one
    // handle.
    static HICON const warning = [] {
        HICON made = platform::ui::iconFromPixels(32, 32, warningPixels());
        // Taken only after iconFromPixels has returned: that function locks the same non-recursive
        // mutex and would deadlock if called under this guard.
        std::lock_guard guard(icons().lock);
        icons().shared.insert(static_cast<const FlarionIcon*>(made));
        return made;
    }();
    return warning;
}

// The negative height makes the section top-down, matching the row order of the icon records. At
// 32 bits a row needs no padding, so pixels can be copied by plain index.
HBITMAP dibSection(int width, int height, WORD bits, void** pixels) {
    BITMAPINFO info{};
    info.bmiHeader =
        BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, pixels, nullptr, 0);
}

}  // namespace

// A bundle entry is tried first, so it wins over a system icon with the same id. The caller frees
// a loaded icon with DestroyIcon; a system icon may be passed there too and survives.
HICON LoadIconA(HINSTANCE instance, const char* name) {
    const auto bytes = entryFile(instance, name, true);
    if (!bytes) {
        if (instance == nullptr) {
            if (HICON shared = systemIcon(reinterpret_cast<std::uintptr_t>(name))) return shared;
        }
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    FlarionIcon* icon = decodeIcon(*bytes);
    if (icon == nullptr) SetLastError(ERROR_INVALID_DATA);
    return icon;
}

// The caller owns the returned bitmap and frees it with DeleteObject. An absent or unreadable file
// and undecodable content set different last errors.
HBITMAP LoadBitmapA(HINSTANCE instance, const char* name) {
    const auto bytes = entryFile(instance, name, false);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto picture = platform::pictures::decodePicture(*bytes);
    if (!picture) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The decoder's rows are bottom-up: a bottom-up section takes them as they are.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                      static_cast<LONG>(picture->width),
                                      static_cast<LONG>(picture->height),
                                      1,
                                      24,
                                      BI_RGB,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0};
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) return nullptr;
    // One copy is enough only while the decoder pads its rows as a 24-bit section does, to a
    // multiple of four bytes: 5 pixels are 15 bytes stored as 16.
    std::memcpy(bits, picture->bits.data(), picture->bits.size());
    return bitmap;
}

// The requested size and load flags are ignored: pictures come back in their own size.
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int, int, UINT) {
    if (type == IMAGE_ICON) return LoadIconA(instance, name);
    if (type == IMAGE_BITMAP) return LoadBitmapA(instance, name);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

// Lookup, removal and deletion happen under one lock, so of two calls with the same handle only
// one deletes it and the other fails.
BOOL DestroyIcon(HICON icon) {
    auto& all = icons();
    std::lock_guard guard(all.lock);
    // Must precede the erase, because system icons are in the live set too. Success is reported
    // although nothing is freed.
    if (all.shared.count(static_cast<const FlarionIcon*>(icon)) != 0) return TRUE;  // it stays
    if (all.live.erase(static_cast<const FlarionIcon*>(icon)) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    delete static_cast<FlarionIcon*>(icon);
    return TRUE;
}

// Copies bitmaps at their existing size only; a zero side means keep it, and any other size or
// image type is rejected rather than scaled.
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT) {
    BITMAP bitmap{};
    if (type != IMAGE_BITMAP || image == nullptr ||
        GetObjectA(static_cast<HGDIOBJ>(image), sizeof(BITMAP), &bitmap) == 0 ||
        (cx != 0 && cx != bitmap.bmWidth) || (cy != 0 && cy != bitmap.bmHeight)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::gdi::copyBitmap(static_cast<HBITMAP>(image));
}

// Draws the image, the mask or both, as the DI_NORMAL bits choose; at least one must be set. A
// zero cx or cy is replaced by the system icon size under DI_DEFAULTSIZE, otherwise by the icon's
// own side.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH background,
                UINT flags) {
    if (hdc == nullptr || !isLive(icon) || !(flags & DI_NORMAL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* record = static_cast<const FlarionIcon*>(icon);
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : record->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : record->height;
    // Filled before the icon is drawn, so that translucent edges blend with the brush's colour.
    if (background != nullptr) {
        const RECT area{x, y, x + cx, y + cy};
        FillRect(hdc, &area, background);
    }
    void* bits = nullptr;
    const HBITMAP picture = dibSection(record->width, record->height, 32, &bits);
    if (picture == nullptr || bits == nullptr) return FALSE;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const bool mask_only = (flags & DI_NORMAL) == DI_MASK;
    for (std::size_t i = 0; i < record->pixels.size(); ++i) {
        // The mask: black where the icon shows, white where it is transparent.
        pixels[i] =
            mask_only ? ((record->pixels[i] >> 24) == 0 ? 0x00FFFFFFu : 0u) : record->pixels[i];
    }
    const HDC source = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(source, picture);
    BOOL done = FALSE;
    // Both bits set: AC_SRC_ALPHA expects premultiplied colours, which is how the records store
    // them.
    if ((flags & DI_NORMAL) == DI_NORMAL) {
        done = AlphaBlend(hdc, x, y, cx, cy, source, 0, 0, record->width, record->height,
                          BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    } else {
        // For the mask alone, SRCAND clears the target to black where the icon shows and leaves it
        // where the mask is white. The image alone is copied without regard to alpha.
        done = StretchBlt(hdc, x, y, cx, cy, source, 0, 0, record->width, record->height,
                          mask_only ? SRCAND : SRCCOPY);
    }
    // The section must be out of the device context before DeleteObject can free it.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(picture);
    return done;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
    return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}

namespace platform::ui {

SIZE iconSize(HICON icon) {
    if (!isLive(icon)) return SIZE{0, 0};
    const auto* record = static_cast<const FlarionIcon*>(icon);
    return SIZE{record->width, record->height};
}

HICON iconFromPixels(int width, int height, std::vector<std::uint32_t> pixels) {
    // The sides are widened before multiplying, so a large product cannot overflow int. This check
    // also lets the drawing code index width * height pixels without testing again.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return nullptr;
    auto icon = std::make_unique<FlarionIcon>();
    icon->width = width;
    icon->height = height;
    icon->pixels = std::move(pixels);
    auto& all = icons();
    std::lock_guard guard(all.lock);
    // Registered while the unique_ptr still owns the record, so a throwing insert frees it;
    // release then hands ownership to the caller.
    all.live.insert(icon.get());
    return icon.release();
}

}  // namespace platform::ui
