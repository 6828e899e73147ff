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

RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

bool empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Copies the part `visible` of a surface placed at `placed` onto `target`.
void copyPart(HDC target, HDC source, const RECT& placed, const RECT& visible) {
    if (source == nullptr || empty(visible)) return;
    BitBlt(target, visible.left, visible.top, visible.right - visible.left,
           visible.bottom - visible.top, source, visible.left - placed.left,
           visible.top - placed.top, SRCCOPY);
}

// Copies `window`'s frame (when it has one) and client surface and then its visible children's
// (bottom of the z-order first) onto `target`, where (0, 0) is `root`'s top-left corner at
// `root_origin` on the screen; `clip` is the parent's visible part.
void compose(HDC target, POINT root_origin, HWND window, RECT clip) {
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT whole{outer.left - root_origin.x, outer.top - root_origin.y,
                     outer.right - root_origin.x, outer.bottom - root_origin.y};
    const RECT placed{origin.x - root_origin.x, origin.y - root_origin.y,
                      origin.x - root_origin.x + client.right,
                      origin.y - root_origin.y + client.bottom};
    if (whole.left != placed.left || whole.top != placed.top || whole.right != placed.right ||
        whole.bottom != placed.bottom) {
        const HDC frame = GetWindowDC(window);
        copyPart(target, frame, whole, intersect(clip, whole));
        if (frame != nullptr) ReleaseDC(window, frame);
    }
    const RECT visible = intersect(clip, placed);
    if (empty(visible)) return;
    const HDC source = GetDC(window);
    copyPart(target, source, placed, visible);
    if (source != nullptr) ReleaseDC(window, source);
    // Group boxes frame the controls inside them whatever their z-order: they go first.
    for (const bool frames : {true, false})
        for (HWND child = GetWindow(GetWindow(window, GW_CHILD), GW_HWNDLAST); child != nullptr;
             child = GetWindow(child, GW_HWNDPREV))
            if (IsWindowVisible(child) && groupBox(child) == frames)
                compose(target, root_origin, child, visible);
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
void composeOwned(HDC target, HWND root, POINT root_origin, RECT clip) {
    const HWND first = GetWindow(GetDesktopWindow(), GW_CHILD);
    for (HWND popup = first ? GetWindow(first, GW_HWNDLAST) : nullptr; popup != nullptr;
         popup = GetWindow(popup, GW_HWNDPREV)) {
        if (popup == root || !IsWindowVisible(popup) || !ownedBy(popup, root)) continue;
        RedrawWindow(popup, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        compose(target, root_origin, popup, clip);
    }
}

}  // namespace

namespace {

// Runs `use` on a memory DC holding the window's picture; false when it cannot be made.
template <typename Use>
bool withPicture(HWND window, Use use) {
    RECT outer{};
    if (!IsWindow(window) || !GetWindowRect(window, &outer)) return false;
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const int width = std::max<LONG>(outer.right - outer.left, 1),
              height = std::max<LONG>(outer.bottom - outer.top, 1);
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
    const POINT origin{outer.left, outer.top};
    compose(target, origin, window, RECT{0, 0, width, height});
    composeOwned(target, window, origin, RECT{0, 0, width, height});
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
