// Devices made from profiles, the screen, the platform version and the test hooks.
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/base/os_version.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/information_dc.h"
#include "png_file.h"
#include "postscript.h"
#include "state.h"

namespace platform::gdi {

// A sheet of 8.5 × 11 inches at 600 dpi is 5100 × 6600 dots. The printable area and equal margins
// on both sides add up to it: 150 + 4800 + 150 = 5100 and 104 + 6392 + 104 = 6600.
DeviceProfile monochromePrinter600() {
    DeviceProfile p;
    p.bits_per_pixel = 1;
    p.logpixels_x = p.logpixels_y = 600;
    p.horz_res = 4800;
    p.vert_res = 6392;
    p.physical_width = 5100;
    p.physical_height = 6600;
    p.physical_offset_x = 150;
    p.physical_offset_y = 104;
    p.num_colours = 2;
    return p;
}

DeviceProfile colourPrinter24() { return DeviceProfile{}; }

DeviceProfile postScriptPrinter24() {
    DeviceProfile p;
    p.escapes = {{PASSTHROUGH, 1}, {EPSPRINTING, 1}, {POSTSCRIPT_PASSTHROUGH, 1}, {FLUSHOUTPUT, 1}};
    return p;
}

DeviceProfile postScriptPrinter1200() {
    DeviceProfile p = postScriptPrinter24();
    p.logpixels_x = p.logpixels_y = 1200;
    p.physical_width = 10200;
    p.physical_height = 13200;
    p.physical_offset_x = p.physical_offset_y = 200;
    p.horz_res = 9800;
    p.vert_res = 12800;
    // Selects the one-bit raster and makes StartDocA open a PostScriptDocument;
    // postScriptPrinter24 lists the same escapes but leaves this flag at its default.
    p.postscript = true;
    return p;
}

DeviceProfile paletteDisplay8() {
    DeviceProfile p;
    p.technology = DT_RASDISPLAY;
    p.bits_per_pixel = 8;
    p.logpixels_x = p.logpixels_y = 96;
    p.horz_res = 800;
    p.vert_res = 600;
    p.physical_width = p.physical_height = p.physical_offset_x = p.physical_offset_y = 0;
    p.num_colours = 20;
    // A palette size above 0 makes newDeviceSurface load the static colours in place of the grey
    // ramp of an 8-bit surface.
    p.size_palette = 256;
    p.num_reserved = 20;
    return p;
}

DeviceProfile display24() {
    DeviceProfile p;
    p.technology = DT_RASDISPLAY;
    p.bits_per_pixel = 32;
    p.logpixels_x = p.logpixels_y = 96;
    p.horz_res = 1024;
    p.vert_res = 768;
    p.physical_width = p.physical_height = p.physical_offset_x = p.physical_offset_y = 0;
    p.num_colours = -1;
    return p;
}

namespace {

// The PostScript printer writes the caller's colours, not pixels: its raster only has to take
// the drawing calls, and one bit a pixel keeps a page at 1200 dpi small.
int surfaceBits(const DeviceProfile& profile) {
    // At 9800 × 12800 dots, one bit a pixel takes 1228 × 12800 bytes, about 16 MB, where 24 bits
    // would take about 376 MB.
    return profile.postscript ? 1 : profile.bits_per_pixel * profile.planes;
}

// White is every bit set at 1 and 24 bits (a printer's page): made so at once, a page of
// hundreds of megabytes at 1200 dpi is written once rather than zeroed and then whitened.
bool onesAreWhite(int bits) { return bits == 1 || bits == 24; }

// A surface of the profile's size and depth, white when its white is every bit set.
std::shared_ptr<Surface> newDeviceSurface(const DeviceProfile& profile) {
    const int bits = surfaceBits(profile);
    auto surface =
        Surface::create(profile.horz_res, profile.vert_res, bits, onesAreWhite(bits) ? 0xFF : 0);
    if (!surface) return nullptr;
    if (profile.size_palette > 0 && surface->bitsPerPixel() == 8) {
        auto& table = surface->colourTable();
        std::fill(table.begin(), table.end(), RGBQUAD{0, 0, 0, 0});
        const auto& statics = staticColours();
        for (int i = 0; i < 10; ++i) {
            table[i] = RGBQUAD{statics[i].peBlue, statics[i].peGreen, statics[i].peRed, 0};
            // The second ten static colours go to the top end: number 10 lands in slot 246 and
            // number 19 in slot 255. Slots 10 to 245 stay black here.
            table[246 + i] =
                RGBQUAD{statics[10 + i].peBlue, statics[10 + i].peGreen, statics[10 + i].peRed, 0};
        }
    }
    return surface;
}

}  // namespace

void Dc::makeDevicePage() const {
    device_surface = newDeviceSurface(profile);
    if (!device_surface) return;
    // Runs once the surface is in place, since on a palette device the pixel value of white is an
    // index that depends on the colour table.
    if (!onesAreWhite(surfaceBits(profile))) device_surface->fill(physical(RGB(255, 255, 255)));
    // Preparing the page does not count as drawing: StartPage takes a touched surface to hold
    // marks that the vector page lacks.
    device_surface->clearTouched();
}

std::unique_ptr<Dc> makeDeviceDc(const DeviceProfile& profile) {
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Device;
    dc->profile = profile;
    dc->makeDevicePage();
    if (!dc->device_surface) return nullptr;
    return dc;
}

namespace {

void whiten(Dc& dc) {
    Surface* s = dc.surface();
    // There may be no surface, as while EndPage on another thread has lent it to the sink.
    if (!s) return;
    s->fill(dc.physical(RGB(255, 255, 255)));
    s->clearTouched();
}

SurfaceImage imageOf(const Surface& s) {
    SurfaceImage image;
    image.width = s.width();
    image.height = s.height();
    // Rows are packed without the padding of the DIB layout, top row first, so pixel (x, y) is at
    // y × width + x.
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < s.height(); ++y)
        s.rowColours(y, image.pixels.data() + static_cast<std::size_t>(y) * image.width);
    return image;
}

}  // namespace

DocumentSink::~DocumentSink() = default;

void setDocumentSink(HDC hdc, std::shared_ptr<DocumentSink> sink) {
    Lock lock(registry().mutex);
    // The document calls copy this pointer under the lock before using it, so a sink replaced here
    // lives on until a call that is using it returns.
    if (Dc* dc = findDc(hdc)) dc->sink = std::move(sink);
}

std::shared_ptr<DocumentSink> documentSink(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->sink : nullptr;
}

bool resetDeviceDC(HDC hdc, const DeviceProfile& profile) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    // Refused within a page, whose drawing would be lost with the old surface. Between the pages
    // of a document it is allowed, and StartPage then hands the new profile to the PostScript
    // document.
    if (!dc || dc->kind != DcKind::Device || dc->is_screen || dc->window || dc->in_page)
        return false;
    if (dc->surface_on_demand) {  // an information context that has not needed its page yet
        dc->profile = profile;
        return true;
    }
    // The new page is made before the DC is changed, so on failure the DC keeps its old profile
    // and surface. The selected objects and the mapping in dc->state stay as they are in either
    // case.
    auto fresh = makeDeviceDc(profile);
    if (!fresh) return false;
    dc->profile = profile;
    dc->device_surface = std::move(fresh->device_surface);
    dc->surface_on_demand = false;
    return true;
}

std::optional<DeviceProfile> deviceProfile(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return std::nullopt;
    return dc->profile;
}

DeviceProfile screenProfile() {
    Lock lock(registry().mutex);
    return registry().screen.value_or(display24());
}

HDC createDeviceDC(const DeviceProfile& profile) {
    Lock lock(registry().mutex);
    auto dc = makeDeviceDc(profile);
    return dc ? addDc(std::move(dc)) : nullptr;
}

HDC createInformationDC(const DeviceProfile& profile) {
    Lock lock(registry().mutex);
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Device;
    dc->profile = profile;
    // No page is allocated here, so unlike createDeviceDC this call does not fail because a
    // surface of the profile's size cannot be made.
    dc->surface_on_demand = true;
    return addDc(std::move(dc));
}

void setScreen(std::optional<DeviceProfile> screen) {
    Lock lock(registry().mutex);
    Registry& r = registry();
    r.screen = std::move(screen);
    // With no screen DC yet the id is 0, which is below the first id newId hands out, so the erase
    // does nothing. The window surfaces go too, since they have the old screen's colours.
    r.dcs.erase(r.screen_dc);
    r.screen_dc = 0;
    r.windows.clear();
}

void resetSystem() {
    setScreen(display24());
    setObjectQuota(std::nullopt);
    platform::setPlatformVersion(platform::PlatformVersion{});
}

std::size_t liveObjectCount() {
    Lock lock(registry().mutex);
    return liveObjects();
}

void setObjectQuota(std::optional<std::size_t> quota) {
    Lock lock(registry().mutex);
    registry().object_quota = quota;
}

void setJournal(HDC hdc, bool on) {
    Lock lock(registry().mutex);
    if (Dc* dc = findDc(hdc)) dc->journal_on = on;
}

std::vector<std::string> journal(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->journal : std::vector<std::string>{};
}

void clearJournal(HDC hdc) {
    Lock lock(registry().mutex);
    if (Dc* dc = findDc(hdc)) dc->journal.clear();
}

void setPassThroughCapture(HDC hdc, bool on) {
    Lock lock(registry().mutex);
    if (Dc* dc = findDc(hdc)) dc->pass_through_capture = on;
}

std::string passThroughText(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->pass_through : std::string{};
}

void setPassThroughClip(HDC hdc, bool on) {
    Lock lock(registry().mutex);
    if (Dc* dc = findDc(hdc)) dc->pass_through_clip = on;
}

void setPageOutput(HDC hdc, const std::filesystem::path& folder, const std::string& stem) {
    Lock lock(registry().mutex);
    if (Dc* dc = findDc(hdc)) {
        // An empty folder turns the page files off. With folder "out" and stem "job", EndPage
        // writes the first page to out/job-001.png.
        dc->page_folder = folder;
        dc->page_stem = stem;
    }
}

std::vector<std::filesystem::path> writtenPages(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    return dc ? dc->pages : std::vector<std::filesystem::path>{};
}

SurfaceImage surfaceImage(HDC hdc) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    const Surface* s = dc ? dc->surface() : nullptr;
    return s ? imageOf(*s) : SurfaceImage{};
}

std::optional<std::uint32_t> surfacePixel(HDC hdc, int x, int y) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    const Surface* s = dc ? dc->surface() : nullptr;
    // Surface::get does no bounds checking, so the test is made here. The result is the raw pixel
    // value: on a palette device an index, not a colour.
    if (!s || x < 0 || y < 0 || x >= s->width() || y >= s->height()) return std::nullopt;
    return s->get(x, y);
}

bool writeSurfacePng(HDC hdc, const std::filesystem::path& file) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    const Surface* s = dc ? dc->surface() : nullptr;
    return s && writeSurfaceRows(*s, file);
}

}  // namespace platform::gdi

using namespace platform::gdi;

// The document calls: the DC's own page images, and the document sink when one is set. The sink
// is called with GDI's lock released, so that a slow spooler holds up no other DC.
int StartDocA(HDC hdc, const DOCINFOA* info) {
    std::unique_lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !info || dc->kind != DcKind::Device || dc->profile.technology != DT_RASPRINTER ||
        dc->in_document)
        return 0;
    note(*dc, "StartDocA");
    // Set before the lock is released, so another StartDocA on this DC is refused while the sink
    // is still beginning the job.
    dc->in_document = true;
    dc->in_page = false;
    dc->page_number = 0;
    dc->pass_through_document = platform::SpillBuffer();
    if (dc->profile.postscript)
        dc->postscript = std::make_unique<PostScriptDocument>(
            dc->profile, info->lpszDocName ? info->lpszDocName : "");
    const std::uint64_t id = dc->id;
    const auto sink = dc->sink;
    // Without a sink the job number is made from the DC's id, masked to 31 bits to keep it from
    // turning negative.
    if (!sink) return static_cast<int>(id & 0x7FFFFFFF);
    lock.unlock();
    const int job = sink->begin(*info);
    if (job > 0) return job;
    lock.lock();
    // The DC may have been deleted while the lock was free, so dc must not be used again: the
    // handle is looked up afresh and the id compared before the document is undone.
    if (Dc* again = findDc(hdc); again && again->id == id) {
        again->in_document = false;
        again->postscript.reset();
    }
    return job < 0 ? job : 0;
}

int StartPage(HDC hdc) {
    std::unique_lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->in_document) return 0;
    note(*dc, "StartPage");
    dc->in_page = true;
    if (dc->postscript) dc->postscript->startPage(dc->profile);
    // Drawing since the last page that no capture took (between pages, or before the
    // document) is on this page's pixels only.
    dc->page_drawing.reset();
    // A vector page is kept only for a sink, on a DC with a surface and no PostScript document. It
    // starts as incomplete when the surface already carries marks.
    if (dc->sink && !dc->postscript && dc->device_surface)
        dc->page_drawing.emplace().complete = !dc->device_surface->touched();
    const auto sink = dc->sink;
    lock.unlock();
    return !sink || sink->startPage() ? 1 : 0;
}

int EndPage(HDC hdc) {
    std::unique_lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->in_document) return 0;
    note(*dc, "EndPage");
    ++dc->page_number;
    dc->in_page = false;
    const auto sink = dc->sink;
    const DeviceProfile profile = dc->profile;
    const std::uint64_t id = dc->id;
    // The PostScript printer's page is in its document; its raster is not the page.
    const bool raster_page = sink && !dc->postscript;
    // What end will hand over: the pass-through bytes, when there are any (or were meant to be).
    const bool passed_through =
        !dc->pass_through_document.empty() || dc->pass_through_document.failed();
    // The file is written while the DC still holds the page, because further down the surface is
    // whitened or moved out. A failed write ends the call with -1 before the sink sees the page.
    if (!dc->page_folder.empty() && dc->surface()) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.png", dc->page_number);
        const auto file = dc->page_folder / (dc->page_stem + name);
        if (!writeSurfaceRows(*dc->surface(), file)) return -1;
        dc->pages.push_back(file);
    }
    if (dc->postscript) dc->postscript->endPage();
    // The sink reads the page's own surface outside the lock, taken out of the DC meanwhile (a
    // call on the DC from another thread then finds no surface); it comes back white.
    std::shared_ptr<Surface> page;
    PageDrawing drawing;
    drawing.complete = false;
    if (raster_page) {
        page = std::move(dc->device_surface);
        if (dc->page_drawing) drawing = std::move(*dc->page_drawing);
        // A write after the last capture is on the pixels alone.
        if (!page || page->touched()) drawing.complete = false;
    } else {
        whiten(*dc);
    }
    dc->page_drawing.reset();
    lock.unlock();
    // A raster page with no surface fails without calling the sink. For a PostScript document the
    // sink is called with a null image, since the page itself travels in the bytes that EndDoc
    // hands over.
    const bool ok = !sink || ((page || !raster_page) &&
                              sink->page(PageImage(page.get()), drawing, profile, passed_through));
    lock.lock();
    // The surface goes back only to the same DC, and only if it has none: resetDeviceDC may have
    // given it a new page of another size meanwhile, and that one is kept.
    if (Dc* again = findDc(hdc); again && again->id == id && page && !again->device_surface) {
        again->device_surface = std::move(page);
        whiten(*again);
    }
    return ok ? 1 : -1;
}

int EndDoc(HDC hdc) {
    std::unique_lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->in_document) return 0;
    note(*dc, "EndDoc");
    dc->in_document = false;
    dc->page_drawing.reset();
    dc->in_page = false;
    const auto sink = dc->sink;
    DocumentBytes document;
    if (dc->postscript) {
        // The bytes are taken out of the DC under the lock, so the sink can read them after its
        // release without touching the DC.
        document = dc->postscript->finish();
        dc->postscript.reset();
    } else {
        document.add(std::exchange(dc->pass_through_document, platform::SpillBuffer()));
    }
    // Without a sink the collected bytes are dropped and the document still counts as ended.
    if (!sink) return 1;
    lock.unlock();
    return sink->end(document) ? 1 : -1;
}

int AbortDoc(HDC hdc) {
    std::unique_lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc || !dc->in_document) return 0;
    note(*dc, "AbortDoc");
    dc->in_document = false;
    dc->page_drawing.reset();
    dc->postscript.reset();
    dc->pass_through_document = platform::SpillBuffer();
    dc->in_page = false;
    // Wipes the unfinished page so that its marks do not show up in the next document. whiten also
    // clears the touched mark, so unless something is drawn in between, the next StartPage can
    // begin a complete vector page.
    whiten(*dc);
    const auto sink = dc->sink;
    lock.unlock();
    if (sink) sink->abort();
    return 1;
}
