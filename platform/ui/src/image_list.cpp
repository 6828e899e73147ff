// Image lists: pixels kept per image, drawn pixel by pixel where they are not transparent.
#include "platform/ui/image_list.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "icon_record.h"
#include "platform/gdi/gdi.h"

// Keeps equally sized images as separate pixel arrays and draws, exports or describes them by
// index. addImages cuts an incoming bitmap into cells and replaces masked pixels with a marker
// value, which drawing skips and ImageList_GetIcon turns into alpha 0. A combined strip bitmap is
// built when ImageList_GetImageInfo first needs it, and adding or removing images discards it.
// CImageList owns one such list and forwards to the plain functions, which answer a null list with
// a failure value or zero.
struct FlarionImageList {
    int cx = 0;
    int cy = 0;
    bool masked = false;
    // Per image, cx * cy pixels top row first; kTransparent marks a hole.
    std::vector<std::vector<std::uint32_t>> images;
    // Owned by the list: a handle obtained through IMAGEINFO becomes invalid at the next change,
    // so callers must ask again.
    HBITMAP strip = nullptr;  // made for IMAGEINFO, dropped on every change

    ~FlarionImageList() { dropStrip(); }
    // Resetting the handle makes the next ImageList_GetImageInfo rebuild the strip, and makes
    // repeated calls harmless.
    void dropStrip() {
        if (strip != nullptr) DeleteObject(strip);
        strip = nullptr;
    }
};

namespace {

// Cannot collide with a real colour, because pixelsOf clears the top byte; opaque black is stored
// as 0.
constexpr std::uint32_t kTransparent = 0xFF000000u;
constexpr int kMaxSide = 1024;
// With sides up to 1024 the strip is at most 1024 * 4096 = 4194304 pixels wide, which fits an int.
constexpr std::size_t kMaxImages = 4096;

// The bitmap's pixels as 0x00RRGGBB, top row first; empty when it cannot be read.
std::vector<std::uint32_t> pixelsOf(HBITMAP bitmap, int* width, int* height) {
    BITMAP info{};
    // A source may hold many images side by side, so its width may reach 16 * 1024 = 16384 while
    // its height is held to the limit of one image.
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 ||
        info.bmHeight <= 0 || info.bmWidth > 16 * kMaxSide || info.bmHeight > kMaxSide)
        return {};
    BITMAPINFO request{};
    request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Together with the negative height below, this asks GetDIBits for top-down 32-bit rows
    // whatever the bitmap's own format is.
    request.bmiHeader.biWidth = info.bmWidth;
    request.bmiHeader.biHeight = -info.bmHeight;
    request.bmiHeader.biPlanes = 1;
    request.bmiHeader.biBitCount = 32;
    request.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(info.bmWidth) * info.bmHeight);
    const HDC dc = CreateCompatibleDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data(),
                                &request, DIB_RGB_COLORS);
    DeleteDC(dc);
    // A partial read counts as failure; the output sizes are then left untouched.
    if (lines != info.bmHeight) return {};
    // The fourth byte carries no colour in this format. Clearing it keeps kTransparent distinct
    // and makes the colour and mask comparisons exact.
    for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
    *width = info.bmWidth;
    *height = info.bmHeight;
    return pixels;
}

// BGRQUAD order of the DIB pixels as a COLORREF.
COLORREF colourOf(std::uint32_t pixel) {
    // A COLORREF has red in the low byte, so the ends swap: 0x00123456 becomes 0x00563412.
    return RGB(static_cast<BYTE>(pixel >> 16), static_cast<BYTE>(pixel >> 8),
               static_cast<BYTE>(pixel));
}

// Returns the index of the first image added, or -1. The checks come before the first push_back,
// so a rejected bitmap leaves the list as it was. A mask bitmap or mask colour has effect only in
// a list created with ILC_MASK.
int addImages(HIMAGELIST list, HBITMAP image, HBITMAP mask, const COLORREF* mask_colour) {
    if (list == nullptr) return -1;
    int width = 0, height = 0;
    const auto pixels = pixelsOf(image, &width, &height);
    if (pixels.empty()) return -1;
    std::vector<std::uint32_t> holes;
    int mask_width = 0, mask_height = 0;
    if (list->masked && mask != nullptr) holes = pixelsOf(mask, &mask_width, &mask_height);
    // Leftover columns are dropped: a bitmap 50 wide in a list with cx 16 gives 3 images and
    // ignores the last 2 columns. This also keeps sx below width in the loop.
    const int count = width / list->cx;
    if (count == 0 || list->images.size() + static_cast<std::size_t>(count) > kMaxImages) return -1;
    const int first = static_cast<int>(list->images.size());
    for (int n = 0; n < count; ++n) {
        // Starts as opaque black, which is what remains in the lower rows when the bitmap is
        // shorter than cy; a taller one is cut off.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(list->cx) * list->cy, 0);
        for (int y = 0; y < std::min(list->cy, height); ++y) {
            for (int x = 0; x < list->cx; ++x) {
                const int sx = n * list->cx + x;
                std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + sx];
                bool hole = false;
                if (list->masked && mask_colour != nullptr) hole = colourOf(p) == *mask_colour;
                // A nonzero mask pixel makes a hole and a black one shows the image. Pixels beyond
                // the mask's edges stay visible.
                if (list->masked && !holes.empty() && sx < mask_width && y < mask_height)
                    hole = holes[static_cast<std::size_t>(y) * mask_width + sx] != 0;
                out[static_cast<std::size_t>(y) * list->cx + x] = hole ? kTransparent : p;
            }
        }
        list->images.push_back(std::move(out));
    }
    // The old strip lacks the new images and has the wrong width.
    list->dropStrip();
    return first;
}

}  // namespace

// Of the flags only ILC_MASK is used, and the initial and grow counts are ignored. Requiring
// positive sides also protects the division by cx in addImages. The caller frees the list with
// ImageList_Destroy.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return nullptr;
    auto list = std::make_unique<FlarionImageList>();
    list->cx = cx;
    list->cy = cy;
    list->masked = (flags & ILC_MASK) != 0;
    return list.release();
}

BOOL ImageList_Destroy(HIMAGELIST list) {
    if (list == nullptr) return FALSE;
    delete list;
    return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
    return addImages(list, image, mask, nullptr);
}

// Pixels exactly equal to the mask colour become holes; near matches stay visible.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
    return addImages(list, image, nullptr, &mask);
}

// Index -1 empties the list and succeeds even if it was empty. Otherwise later images move down:
// after removing 1, the former image 2 answers to 1.
BOOL ImageList_Remove(HIMAGELIST list, int index) {
    if (list == nullptr) return FALSE;
    if (index == -1) {
        list->images.clear();
    } else {
        if (index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
        list->images.erase(list->images.begin() + index);
    }
    list->dropStrip();
    return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
    return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
    if (list == nullptr || cx == nullptr || cy == nullptr) return FALSE;
    *cx = list->cx;
    *cy = list->cy;
    return TRUE;
}

// Makes an independent icon that outlives the list and that the caller frees with DestroyIcon.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
    if (list == nullptr || index < 0 || static_cast<std::size_t>(index) >= list->images.size())
        return nullptr;
    std::vector<std::uint32_t> pixels = list->images[static_cast<std::size_t>(index)];
    // Visible pixels get full alpha, so they already count as premultiplied: 0x00123456 becomes
    // 0xFF123456. Holes are tested first because opaque black turns into the same bits as
    // kTransparent.
    for (std::uint32_t& p : pixels) p = p == kTransparent ? 0u : (0xFF000000u | p);
    return platform::ui::iconFromPixels(list->cx, list->cy, std::move(pixels));
}

// Gives the shared strip and the cell of one image in it. The caller must not delete the bitmap,
// and no mask bitmap is supplied.
BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
    if (list == nullptr || info == nullptr || index < 0 ||
        index >= static_cast<int>(list->images.size()))
        return FALSE;
    if (list->strip == nullptr) {
        // At least one image exists here, since the index check has passed, so the width is never
        // zero.
        const int width = list->cx * static_cast<int>(list->images.size());
        BITMAPINFO request{};
        request.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        request.bmiHeader.biWidth = width;
        request.bmiHeader.biHeight = -list->cy;
        request.bmiHeader.biPlanes = 1;
        request.bmiHeader.biBitCount = 32;
        request.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        list->strip = CreateDIBSection(nullptr, &request, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (list->strip == nullptr || bits == nullptr) return FALSE;
        auto* out = static_cast<std::uint32_t*>(bits);
        // Transparent pixels show black in the strip, as a masked list's image bitmap does.
        for (std::size_t n = 0; n < list->images.size(); ++n)
            for (int y = 0; y < list->cy; ++y)
                for (int x = 0; x < list->cx; ++x) {
                    const std::uint32_t p =
                        list->images[n][static_cast<std::size_t>(y) * list->cx + x];
                    // Each strip row holds one row of every image. With three images 16 wide,
                    // pixel (3, 2) of image 1 lands at 2 * 48 + 16 + 3 = 115.
                    out[static_cast<std::size_t>(y) * width + n * list->cx + x] =
                        p == kTransparent ? 0 : p;
                }
    }
    *info = IMAGEINFO{list->strip, nullptr, 0, 0,
                      RECT{index * list->cx, 0, (index + 1) * list->cx, list->cy}};
    return TRUE;
}

// Draws unscaled with the top left corner at (x, y) and ignores the style. Holes leave the target
// untouched, and the result does not depend on whether single pixels could be set.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT) {
    if (list == nullptr || hdc == nullptr || index < 0 ||
        index >= static_cast<int>(list->images.size()))
        return FALSE;
    const auto& image = list->images[static_cast<std::size_t>(index)];
    for (int row = 0; row < list->cy; ++row)
        for (int column = 0; column < list->cx; ++column) {
            const std::uint32_t p = image[static_cast<std::size_t>(row) * list->cx + column];
            if (p != kTransparent) SetPixelV(hdc, x + column, y + row, colourOf(p));
        }
    return TRUE;
}

IMPLEMENT_DYNAMIC(CImageList, CObject)

CImageList::~CImageList() { DeleteImageList(); }

// Refuses while a list is held, so the old one is not lost; call DeleteImageList first to create
// another.
BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
    if (m_hImageList != nullptr) return FALSE;
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr ? TRUE : FALSE;
}

// Clearing the handle allows a new Create and makes the destructor's later call do nothing.
BOOL CImageList::DeleteImageList() {
    if (m_hImageList == nullptr) return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
}

int CImageList::Add(HBITMAP image, HBITMAP mask) {
    return ImageList_Add(m_hImageList, image, mask);
}
int CImageList::Add(HBITMAP image, COLORREF mask) {
    return ImageList_AddMasked(m_hImageList, image, mask);
}
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
BOOL CImageList::GetImageInfo(int index, IMAGEINFO* info) const {
    return ImageList_GetImageInfo(m_hImageList, index, info);
}
// Takes the device context before the index, the reverse of ImageList_Draw.
BOOL CImageList::Draw(HDC hdc, int index, POINT at, UINT style) {
    return ImageList_Draw(m_hImageList, index, hdc, at.x, at.y, style);
}
