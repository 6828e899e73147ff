// DCs of the screen and of windows. A window's DC draws on a surface of its client area that
// lasts from one GetDC to the next, its window DC on another of the whole window; on a palette
// screen both share the screen's system palette.
#include <algorithm>

#include "platform/base/last_error.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "state.h"

using namespace platform::gdi;

namespace {

std::uintptr_t keyOf(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

Dc* screenDc(Registry& r) {
    if (!r.screen) return nullptr;
    if (!r.screen_dc) {
        auto dc = makeDeviceDc(*r.screen);
        if (!dc) return nullptr;
        dc->is_screen = true;
        r.screen_dc = idOf(addDc(std::move(dc)));
    }
    return r.dcs.at(r.screen_dc).get();
}

// Surfaces of windows that have gone are dropped, so a later window cannot inherit one.
void dropGoneWindows(Registry& r) {
    const DWORD error = GetLastError();
    std::erase_if(r.windows, [](const auto& entry) {
        RECT client;
        return !GetClientRect(reinterpret_cast<HWND>(entry.first), &client);
    });
    SetLastError(error);
}

// A DC on the window's client area, or with `whole` on the whole window.
HDC windowDc(Registry& r, HWND window, bool whole) {
    RECT area{};
    if (whole ? !GetWindowRect(window, &area) : !GetClientRect(window, &area)) return nullptr;
    Dc* screen = screenDc(r);
    if (!screen) return nullptr;
    dropGoneWindows(r);
    WindowSurface& shown = r.windows[keyOf(window)];
    std::shared_ptr<Surface>& kept = whole ? shown.whole : shown.surface;
    const int width = std::max<LONG>(area.right - area.left, 1),
              height = std::max<LONG>(area.bottom - area.top, 1);
    if (!kept || kept->width() != width || kept->height() != height) {
        auto surface = Surface::create(width, height, screen->device_surface->bitsPerPixel());
        if (!surface) return nullptr;
        surface->shareColourTable(*screen->device_surface);
        surface->fill(screen->physical(RGB(255, 255, 255)));
        kept = std::move(surface);
    }
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Device;
    dc->profile = screen->profile;
    dc->device_surface = kept;
    dc->window = window;
    dc->journal_on = shown.journal_on;
    return addDc(std::move(dc));
}

}  // namespace

namespace platform::gdi {

void setWindowJournal(HWND window, bool on) {
    Lock lock(registry().mutex);
    registry().windows[keyOf(window)].journal_on = on;
}

std::vector<std::string> windowJournal(HWND window) {
    Lock lock(registry().mutex);
    const auto found = registry().windows.find(keyOf(window));
    return found == registry().windows.end() ? std::vector<std::string>{} : found->second.journal;
}

}  // namespace platform::gdi

HDC GetDC(HWND window) {
    Lock lock(registry().mutex);
    Registry& r = registry();
    if (window) return windowDc(r, window, false);
    Dc* screen = screenDc(r);
    return screen ? handleOf<HDC>(screen->id) : nullptr;
}

HDC GetWindowDC(HWND window) {
    Lock lock(registry().mutex);
    Registry& r = registry();
    if (window) return windowDc(r, window, true);
    Dc* screen = screenDc(r);
    return screen ? handleOf<HDC>(screen->id) : nullptr;
}

HDC GetDCEx(HWND window, HRGN, DWORD) { return GetDC(window); }

HWND WindowFromDC(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->window : nullptr;
}

int ReleaseDC(HWND window, HDC hdc) {
    Lock lock(registry().mutex);
    Registry& r = registry();
    Dc* dc = findDc(hdc);
    if (!dc) return 0;
    if (dc->is_screen) return 1;
    if (!dc->window || dc->window != window) return 0;
    if (const auto shown = r.windows.find(keyOf(window)); shown != r.windows.end()) {
        auto& lines = shown->second.journal;
        lines.insert(lines.end(), dc->journal.begin(), dc->journal.end());
    }
    removeDc(*dc);
    return 1;
}
