/*
 * Holds the registry of GDI objects and device contexts, and converts colours and coordinates
 * between a DC's terms and its surface's. Handles stand for ids that are looked up in the
 * registry's maps; the registry builds itself on first use, with the stock objects already in it.
 * A DC gets stock objects for whatever it lacks as it is added. Colour conversion goes through
 * Dc::surface, which may first have to make a device page, and the integer mappings share one
 * rounding rule and one coordinate range.
 */
#include "state.h"

#include <algorithm>
#include <cmath>

#include "font_object.h"

namespace platform::gdi {

namespace {

// The slot of the 1×1 bitmap that a memory DC starts with. It is also the last slot of the stock
// table, so no stock index may exceed it.
constexpr int kDefaultBitmap = 21;

std::shared_ptr<Brush> stockBrush(COLORREF colour, UINT style) {
    auto brush = std::make_shared<Brush>();
    brush->colour = colour;
    brush->style = style;
    return brush;
}

std::shared_ptr<Pen> stockPen(COLORREF colour, UINT style) {
    auto pen = std::make_shared<Pen>();
    pen->colour = colour;
    pen->style = style;
    return pen;
}

// Gets the registry as a parameter because it runs while registry() is still initialising its
// static; calling registry() from here would enter that initialisation again.
void makeStock(Registry& r) {
    r.stock.resize(kDefaultBitmap + 1);
    r.stock[WHITE_BRUSH] = stockBrush(RGB(255, 255, 255), BS_SOLID);
    r.stock[LTGRAY_BRUSH] = stockBrush(RGB(192, 192, 192), BS_SOLID);
    r.stock[GRAY_BRUSH] = stockBrush(RGB(128, 128, 128), BS_SOLID);
    r.stock[DKGRAY_BRUSH] = stockBrush(RGB(64, 64, 64), BS_SOLID);
    r.stock[BLACK_BRUSH] = stockBrush(RGB(0, 0, 0), BS_SOLID);
    r.stock[NULL_BRUSH] = stockBrush(0, BS_NULL);
    r.stock[WHITE_PEN] = stockPen(RGB(255, 255, 255), PS_SOLID);
    r.stock[BLACK_PEN] = stockPen(RGB(0, 0, 0), PS_SOLID);
    r.stock[NULL_PEN] = stockPen(0, PS_NULL);
    r.stock[OEM_FIXED_FONT] = makeStockFont("Courier New", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    r.stock[ANSI_FIXED_FONT] = makeStockFont("Courier New", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    r.stock[ANSI_VAR_FONT] = makeStockFont("Arial", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    r.stock[SYSTEM_FONT] = makeStockFont("Arial", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    r.stock[DEVICE_DEFAULT_FONT] = makeStockFont("Arial", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
    r.stock[SYSTEM_FIXED_FONT] =
        makeStockFont("Courier New", 16, FW_NORMAL, FIXED_PITCH | FF_MODERN);
    r.stock[DEFAULT_GUI_FONT] = makeStockFont("Arial", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS);
    auto palette = std::make_shared<Palette>();
    for (const PALETTEENTRY& e : staticColours())
        palette->entries.push_back(PALETTEENTRY{e.peRed, e.peGreen, e.peBlue, 0});
    r.stock[DEFAULT_PALETTE] = palette;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->surface = Surface::create(1, 1, 1);
    r.stock[kDefaultBitmap] = bitmap;
    // Slots nothing was put in, such as 9, stay null and are skipped. The others get their index
    // as the stock number, which marks them as stock objects, and an id so that handles find them
    // like any other object.
    for (std::size_t i = 0; i < r.stock.size(); ++i) {
        if (!r.stock[i]) continue;
        r.stock[i]->stock = static_cast<int>(i);
        r.stock[i]->id = r.newId();
        r.objects[r.stock[i]->id] = r.stock[i];
    }
}

constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 27;

// num / den rounded half away from zero, kept within the coordinate range.
int scaleRound(std::int64_t value, std::int64_t num, std::int64_t den) {
    // A zero extent maps everything to 0, leaving only the origin the caller adds.
    if (den == 0) return 0;
    // The product is formed in double, where large factors lose precision instead of overflowing.
    // 3 × 1 / 2 gives 1.5 and so 2, and -3 × 1 / 2 gives -2.
    const double q =
        static_cast<double>(value) * static_cast<double>(num) / static_cast<double>(den);
    const double r = q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5);
    // The clamp comes before the cast, because converting a double outside int's range is
    // undefined.
    return static_cast<int>(std::clamp(r, -static_cast<double>(kCoordinateLimit),
                                       static_cast<double>(kCoordinateLimit)));
}

// Takes 64 bits so that a scaled value plus an origin is summed in full before it is cut to ±2^27.
int clampCoordinate(std::int64_t v) {
    return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

}  // namespace

// Built on the first call and never freed, so it can still be used while other statics are
// destroyed at exit.
Registry& registry() {
    static Registry* instance = [] {
        auto* r = new Registry;
        makeStock(*r);
        r->screen = display24();
        return r;
    }();
    return *instance;
}

// Stock objects share the map and have a stock number of 0 or more, so they are left out. Each
// call walks the whole map.
std::size_t liveObjects() {
    std::size_t live = 0;
    for (const auto& [id, object] : registry().objects) live += object->stock < 0 ? 1 : 0;
    return live;
}

// Returns 0 once the quota is reached, without giving the object an id or keeping it: with a quota
// of 100 and 100 live objects, the next is refused.
std::uint64_t addObject(std::shared_ptr<Object> object) {
    Registry& r = registry();
    if (r.object_quota && liveObjects() >= *r.object_quota) return 0;
    object->id = r.newId();
    r.objects[object->id] = object;
    return object->id;
}

std::shared_ptr<Object> findObject(HGDIOBJ handle) {
    if (!handle) return nullptr;
    Registry& r = registry();
    auto it = r.objects.find(idOf(handle));
    return it == r.objects.end() ? nullptr : it->second;
}

// The registry owns the DC, so the pointer is good only while its entry stays in the map.
Dc* findDc(HDC hdc) {
    if (!hdc) return nullptr;
    Registry& r = registry();
    auto it = r.dcs.find(idOf(hdc));
    return it == r.dcs.end() ? nullptr : it->second.get();
}

// Defaults are filled in before the selection counts go up, so stock objects are counted as
// selected too. The casts rely on makeStock having put an object of the matching type in each
// slot.
HDC addDc(std::unique_ptr<Dc> dc) {
    Registry& r = registry();
    dc->id = r.newId();
    auto select = [](auto& p) {
        if (p) ++p->selected;
    };
    if (!dc->state.pen) dc->state.pen = std::static_pointer_cast<Pen>(r.stock[BLACK_PEN]);
    if (!dc->state.brush) dc->state.brush = std::static_pointer_cast<Brush>(r.stock[WHITE_BRUSH]);
    if (!dc->state.palette)
        dc->state.palette = std::static_pointer_cast<Palette>(r.stock[DEFAULT_PALETTE]);
    if (!dc->state.font)
        dc->state.font = std::static_pointer_cast<FontObject>(r.stock[SYSTEM_FONT]);
    // Other kinds of DC may keep a null bitmap, which `select` passes over.
    if (dc->kind == DcKind::Memory && !dc->state.bitmap)
        dc->state.bitmap = std::static_pointer_cast<Bitmap>(r.stock[kDefaultBitmap]);
    select(dc->state.pen);
    select(dc->state.brush);
    select(dc->state.palette);
    select(dc->state.bitmap);
    select(dc->state.font);
    // Saved first, because `dc` is empty after the move.
    const std::uint64_t id = dc->id;
    r.dcs[id] = std::move(dc);
    return handleOf<HDC>(id);
}

std::shared_ptr<Object> stockObject(int index) {
    Registry& r = registry();
    if (index < 0 || index >= static_cast<int>(r.stock.size())) return nullptr;
    return r.stock[index];
}

// The order matters: Dc::physical takes the first ten as the low end of a device palette and the
// last ten as its high end, and makeStock copies the list into the default palette.
const std::vector<PALETTEENTRY>& staticColours() {
    static const std::vector<PALETTEENTRY> colours = {
        {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
        {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
        {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
        {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
        {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
    };
    return colours;
}

Surface* Dc::surface() const {
    if (kind == DcKind::Memory) return state.bitmap ? state.bitmap->surface.get() : nullptr;
    if (surface_on_demand) {
        // Cleared before the page is made, so a call to surface() from within makeDevicePage would
        // not start it again.
        surface_on_demand = false;
        makeDevicePage();
    }
    return device_surface.get();
}

// The top byte of a COLORREF selects its form: 1 is an index into the DC's palette, 2 an RGB value
// to be matched against that palette, and the rest are taken as plain RGB. Forms 1 and 2 also
// count as plain when the palette is missing or empty.
std::uint32_t Dc::physical(COLORREF colour) const {
    const Surface* s = surface();
    if (!s) return 0;
    const bool palette_device =
        kind == DcKind::Device && profile.size_palette > 0 && s->bitsPerPixel() == 8;
    const std::uint32_t form = colour >> 24;
    COLORREF rgb = colour & 0x00FFFFFFu;
    if ((form == 1 || form == 2) && state.palette && !state.palette->entries.empty()) {
        const auto& entries = state.palette->entries;
        std::uint32_t index = 0;
        if (form == 1) {
            index = colour & 0xFFFFu;
            // An index past the end takes entry 0, so PALETTEINDEX(300) on a palette of 256 gives
            // its first colour.
            if (index >= entries.size()) index = 0;
        } else {
            std::vector<RGBQUAD> table;
            for (const auto& e : entries) table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
            index = nearestIndex(table, rgb);
        }
        // `realised` gives the device index for each palette entry. An entry it does not reach is
        // matched by its colour instead.
        if (palette_device && index < realised.size()) return realised[index];
        rgb = RGB(entries[index].peRed, entries[index].peGreen, entries[index].peBlue);
        return s->nearest(rgb);
    }
    if (palette_device) {
        // Plain colours on a palette device come out in the nearest static colour.
        std::vector<RGBQUAD> table;
        for (const auto& e : staticColours())
            table.push_back(RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0});
        const std::uint32_t i = nearestIndex(table, rgb);
        // The static colours sit at both ends of the 256 device entries: 0 to 9 stay, and 10 to 19
        // become 246 to 255. Pure red, number 13, comes out as 249.
        return i < 10 ? i : i + 236;
    }
    return s->nearest(rgb);
}

COLORREF Dc::physicalToColour(std::uint32_t value) const {
    const Surface* s = surface();
    return s ? s->colourOf(value) : 0;
}

// Offsets from the window origin are scaled by viewport over window extent and added to the
// viewport origin. With window origin 100, extents 1000 to 500 and viewport origin 20, x = 300
// gives 200 × 500 / 1000 + 20 = 120.
POINT Dc::toDevice(std::int64_t x, std::int64_t y) const {
    const DcState& st = state;
    return POINT{
        clampCoordinate(scaleRound(x - st.window_org.x, st.viewport_ext.cx, st.window_ext.cx) +
                        std::int64_t{st.viewport_org.x}),
        clampCoordinate(scaleRound(y - st.window_org.y, st.viewport_ext.cy, st.window_ext.cy) +
                        std::int64_t{st.viewport_org.y})};
}

// The same mapping without rounding: with origins at 0 and extents 2 to 1, x = 1 gives 0.5 where
// toDevice gives 1.
PointF Dc::toDeviceF(double x, double y) const {
    const DcState& st = state;
    const double limit = static_cast<double>(kCoordinateLimit);
    return PointF{std::clamp((x - st.window_org.x) * st.viewport_ext.cx / st.window_ext.cx +
                                 st.viewport_org.x,
                             -limit, limit),
                  std::clamp((y - st.window_org.y) * st.viewport_ext.cy / st.window_ext.cy +
                                 st.viewport_org.y,
                             -limit, limit)};
}

// Swaps the roles of window and viewport. Rounding keeps it from being an exact inverse: with
// origins at 0 and extents 1000 to 500, logical 301 becomes device 151, which comes back as 302.
POINT Dc::toLogical(std::int64_t x, std::int64_t y) const {
    const DcState& st = state;
    return POINT{
        clampCoordinate(scaleRound(x - st.viewport_org.x, st.window_ext.cx, st.viewport_ext.cx) +
                        std::int64_t{st.window_org.x}),
        clampCoordinate(scaleRound(y - st.viewport_org.y, st.window_ext.cy, st.viewport_ext.cy) +
                        std::int64_t{st.window_org.y})};
}

// A length, so the origins play no part, and the sign is dropped because an extent may be negative
// to flip the axis. It uses the horizontal scale only and may round to 0.
int Dc::deviceWidth(std::int64_t logical) const {
    const int w = scaleRound(logical, state.viewport_ext.cx, state.window_ext.cx);
    return w < 0 ? -w : w;
}

std::string journalArg(std::int64_t v) { return std::to_string(v); }

// Writes (1,2) and (3,4) as "[1,2],[3,4]", with no bracket around the whole; an empty list gives
// an empty string.
std::string journalArg(const PointList& list) {
    std::string out;
    for (std::size_t i = 0; i < list.count; ++i) {
        if (i) out += ',';
        out += '[';
        out += std::to_string(list.points[i].x);
        out += ',';
        out += std::to_string(list.points[i].y);
        out += ']';
    }
    return out;
}

std::string journalArg(HDC h) {
    std::string out = h ? "dc#" : "null";
    if (h) out += std::to_string(idOf(h));
    return out;
}

// Stock objects are written by their index, as "stock4" for BLACK_BRUSH, which does not depend on
// the ids handed out. Other handles, even ones no longer found, are written as "#" and their id.
std::string journalArg(HGDIOBJ h) {
    if (!h) return "null";
    auto object = findObject(h);
    std::string out = object && object->stock >= 0 ? "stock" : "#";
    out += std::to_string(object && object->stock >= 0 ? static_cast<std::uint64_t>(object->stock)
                                                       : idOf(h));
    return out;
}

}  // namespace platform::gdi
