// Windows put together into one picture.
#include "platform/ui/render.h"

#include <algorithm>
#include <string_view>

#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/controls.h"

namespace platform::ui {

namespace {

bool groupBox(HWND window) {
    char name[16] = {};
    GetClassNameA(window, name, static_cast<int>(sizeof name));
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE));
    return std::string_view(name) == "Button" && (style & BS_TYPEMASK) == BS_GROUPBOX;
}

// Copies `window`'s surface and then its visible children's (bottom of the z-order first) onto
// `target`, where (0, 0) is `root`'s client origin; `clip` is the parent's visible part.
void compose(HDC target, HWND root, HWND window, RECT clip) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    MapWindowPoints(window, root, &origin, 1);
    const RECT placed{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    const RECT visible{std::max(clip.left, placed.left), std::max(clip.top, placed.top),
                       std::min(clip.right, placed.right), std::min(clip.bottom, placed.bottom)};
    if (visible.right <= visible.left || visible.bottom <= visible.top) return;
    const HDC source = GetDC(window);
    if (source != nullptr) {
        BitBlt(target, visible.left, visible.top, visible.right - visible.left,
               visible.bottom - visible.top, source, visible.left - placed.left,
               visible.top - placed.top, SRCCOPY);
        ReleaseDC(window, source);
    }
    // Group boxes frame the controls inside them whatever their z-order: they go first.
    for (const bool frames : {true, false})
        for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child != nullptr;
             child = GetWindow(child, GW_HWNDPREV))
            if (IsWindowVisible(child) && groupBox(child) == frames)
                compose(target, root, child, visible);
}

bool ownedBy(HWND popup, HWND owner) {
    int depth = 0;
    for (HWND at = GetWindow(popup, GW_OWNER); at != nullptr && depth < 64;
         at = GetWindow(at, GW_OWNER), ++depth)
        if (at == owner) return true;
    return false;
}

// The visible popups `root` owns (a dropped list, a calendar, a nested dialog), bottom of the
// z-order first, each where it lies over `root`.
void composeOwned(HDC target, HWND root, RECT clip) {
    const HWND first = GetWindow(GetDesktopWindow(), GW_CHILD);
    for (HWND popup = first ? GetWindow(first, GW_HWNDLAST) : nullptr; popup != nullptr;
         popup = GetWindow(popup, GW_HWNDPREV)) {
        if (popup == root || !IsWindowVisible(popup) || !ownedBy(popup, root)) continue;
        RedrawWindow(popup, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        compose(target, root, popup, clip);
    }
}

}  // namespace

namespace {

// Runs `use` on a memory DC holding the window's picture; false when it cannot be made.
template <typename Use>
bool withPicture(HWND window, Use use) {
    RECT client{};
    if (!IsWindow(window) || !GetClientRect(window, &client)) return false;
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const int width = std::max<LONG>(client.right, 1), height = std::max<LONG>(client.bottom, 1);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC target = CreateCompatibleDC(nullptr);
    const HBITMAP picture = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (target == nullptr || picture == nullptr) {
        if (picture != nullptr) DeleteObject(picture);
        if (target != nullptr) DeleteDC(target);
        return false;
    }
    const HGDIOBJ old = SelectObject(target, picture);
    compose(target, window, window, RECT{0, 0, width, height});
    composeOwned(target, window, RECT{0, 0, width, height});
    const bool used = use(target);
    SelectObject(target, old);
    DeleteObject(picture);
    DeleteDC(target);
    return used;
}

}  // namespace

bool renderWindowPng(HWND window, const std::filesystem::path& file) {
    return withPicture(window, [&](HDC picture) { return gdi::writeSurfacePng(picture, file); });
}

std::optional<gdi::SurfaceImage> renderWindowImage(HWND window) {
    std::optional<gdi::SurfaceImage> image;
    withPicture(window, [&](HDC picture) {
        image = gdi::surfaceImage(picture);
        return true;
    });
    return image;
}

}  // namespace platform::ui
