#pragma once
// The GDI object table and device contexts. Every call takes the one process-wide lock, looks
// its handles up in the table (a stale or foreign handle fails the call, as in GDI) and works on
// these structures. Handles are ids, never addresses, and ids are not reused.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/spill_buffer.h"
#include "platform/gdi/device.h"
#include "platform/gdi/text.h"
#include "raster.h"
#include "region.h"
#include "surface.h"

namespace platform::gdi {

class MetaRecorder;
class PostScriptDocument;
struct FontObject;

enum class Kind { Pen, Brush, Bitmap, Region, Palette, Font };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    std::uint64_t id = 0;
    int stock = -1;    // stock object number, or -1
    int selected = 0;  // how many DCs have it selected now
};

struct Pen : Object {
    Pen() : Object(Kind::Pen) {}
    UINT style = PS_SOLID;  // the dash style, and from ExtCreatePen the end cap, join and type
    int width = 1;
    COLORREF colour = 0;
    std::vector<DWORD> user_style;  // PS_USERSTYLE: dash, gap, dash ... lengths
};

struct Brush : Object {
    Brush() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF colour = 0;
    int hatch = 0;  // BS_HATCHED: the HS_ style
    // BS_PATTERN from a monochrome bitmap: bits, 0 painted in the text colour, 1 in the
    // background colour of the DC at the time of drawing.
    int pattern_width = 0;
    int pattern_height = 0;
    std::vector<std::uint8_t> mono;
    // BS_PATTERN from a colour bitmap, or a DIB pattern: a colour a pixel, top row first
    // (PALETTEINDEX values for DIB_PAL_COLORS patterns).
    std::vector<COLORREF> colours;
    // The packed DIB as given, kept for metafile records.
    std::vector<std::uint8_t> packed_dib;
    UINT dib_usage = DIB_RGB_COLORS;
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    bool dib_section = false;
};

struct RegionObject : Object {
    RegionObject() : Object(Kind::Region) {}
    RegionData data;
};

struct Palette : Object {
    Palette() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct Figure {
    std::vector<PointF> points;
    bool closed = false;
};

struct DcState {
    std::shared_ptr<Pen> pen;
    std::shared_ptr<Brush> brush;
    std::shared_ptr<Bitmap> bitmap;  // memory DCs only
    std::shared_ptr<Palette> palette;
    std::shared_ptr<FontObject> font;
    UINT text_align = TA_TOP | TA_LEFT | TA_NOUPDATECP;
    int char_extra = 0;   // logical units
    int break_extra = 0;  // SetTextJustification, device pixels
    int break_count = 0;
    COLORREF text = RGB(0, 0, 0);
    COLORREF background = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fill_mode = ALTERNATE;
    int stretch_mode = 1;
    int map_mode = MM_TEXT;
    POINT window_org{0, 0};
    SIZE window_ext{1, 1};
    POINT viewport_org{0, 0};
    SIZE viewport_ext{1, 1};
    POINT position{0, 0};
    POINT brush_org{0, 0};
    std::optional<RegionData> clip;
};

enum class DcKind { Memory, Device, Metafile };

struct Dc {
    std::uint64_t id = 0;
    DcKind kind = DcKind::Device;
    DeviceProfile profile;
    bool is_screen = false;
    HWND window = nullptr;  // the window a DC from GetDC(window) draws on
    // Device DCs only. An information context's is made when a call first needs it: most only
    // answer questions, and a printer's page is tens of megabytes.
    mutable std::shared_ptr<Surface> device_surface;
    mutable bool surface_on_demand = false;
    DcState state;
    std::vector<DcState> saved;
    // Path in device coordinates.
    enum class PathStatus { None, Open, Closed } path_status = PathStatus::None;
    std::vector<Figure> path;
    // Palette devices: the system palette lives in the surface's colour table; the realised
    // palette maps logical indexes to system indexes.
    std::vector<std::uint32_t> realised;
    bool palette_in_background = false;  // as the palette was last selected
    UINT system_palette_use = SYSPAL_STATIC;
    // Test hooks.
    bool journal_on = false;
    std::vector<std::string> journal;
    bool pass_through_capture = false;
    std::string pass_through;  // while capture is on
    bool pass_through_clip = false;
    // The clip reader's token cut at the end of the last escape, and whether it grew past any
    // token the reader knows, when the rest of it is skipped.
    std::string ps_token;
    bool ps_token_skipped = false;
    std::vector<double> ps_numbers;
    std::vector<PointF> ps_figure;
    std::vector<std::vector<PointF>> ps_path;
    // Documents and page images.
    bool in_document = false;
    int page_number = 0;
    std::filesystem::path page_folder;
    std::string page_stem;
    std::vector<std::filesystem::path> pages;
    bool in_page = false;
    std::shared_ptr<DocumentSink> sink;
    // The pass-through bytes of the document in progress on a printer that is not a PostScript
    // one (whose document keeps them itself), for its sink.
    SpillBuffer pass_through_document;
    // The page in vector form, from StartPage (printers with a document sink).
    std::optional<PageDrawing> page_drawing;
    // Metafile recording.
    std::unique_ptr<MetaRecorder> recorder;
    // The PostScript printer's document, from StartDoc to EndDoc.
    std::unique_ptr<PostScriptDocument> postscript;

    Dc();
    ~Dc();
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    Surface* surface() const;
    // Gives a device DC a fresh white page of its profile's size (none when it cannot be made).
    void makeDevicePage() const;
    // Colour to the surface's pixel value, by the DC's palette and the device's colours.
    std::uint32_t physical(COLORREF colour) const;
    COLORREF physicalToColour(std::uint32_t value) const;

    // Logical to device pixels; results are kept within ±2^27, as GDI's own coordinate range.
    POINT toDevice(std::int64_t x, std::int64_t y) const;
    PointF toDeviceF(double x, double y) const;
    POINT toLogical(std::int64_t x, std::int64_t y) const;
    int deviceWidth(std::int64_t logical) const;  // scale of a length along x
};

// What a window shows: a surface of its client area with the screen's colours, kept from one
// GetDC to the next, and the journal of the DCs released on it.
struct WindowSurface {
    std::shared_ptr<Surface> surface;
    std::shared_ptr<Surface> whole;  // GetWindowDC's, of the whole window with its frame
    bool journal_on = false;
    std::vector<std::string> journal;
};

class Registry {
public:
    std::recursive_mutex mutex;
    std::unordered_map<std::uint64_t, std::shared_ptr<Object>> objects;
    std::unordered_map<std::uint64_t, std::unique_ptr<Dc>> dcs;
    std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> metafiles;
    std::unordered_map<std::uint64_t, std::vector<std::uint8_t>> windows_metafiles;
    std::vector<std::shared_ptr<Object>> stock;  // by stock number, null where none
    std::optional<DeviceProfile> screen;
    std::optional<std::size_t> object_quota;  // the most live objects; more are refused
    std::uint64_t screen_dc = 0;
    std::unordered_map<std::uintptr_t, WindowSurface> windows;  // by window handle
    std::uint64_t next_id = 1;

    std::uint64_t newId() { return next_id++; }
};

Registry& registry();
using Lock = std::lock_guard<std::recursive_mutex>;

// Handle <-> id.
template <typename H>
H handleOf(std::uint64_t id) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(id << 4));
}
template <typename H>
std::uint64_t idOf(H handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle)) >> 4;
}

// Adds an object to the table; 0 (a null handle) when the quota is reached.
std::uint64_t addObject(std::shared_ptr<Object> object);
// The objects in the table that are not stock objects.
std::size_t liveObjects();
std::shared_ptr<Object> findObject(HGDIOBJ handle);
template <typename T>
std::shared_ptr<T> findAs(HGDIOBJ handle, Kind kind) {
    auto object = findObject(handle);
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}
Dc* findDc(HDC hdc);
// Releases what the DC and its saved states select, and forgets the DC.
void removeDc(Dc& dc);
// A device DC on a fresh white surface of the profile's size; null when it cannot be made.
std::unique_ptr<Dc> makeDeviceDc(const DeviceProfile& profile);
HDC addDc(std::unique_ptr<Dc> dc);
std::shared_ptr<Object> stockObject(int index);

// The 20 static colours of palette devices: indexes 0..9 and 246..255 of the system palette.
const std::vector<PALETTEENTRY>& staticColours();

// Journal lines: Name(arg,arg,...).
std::string journalArg(std::int64_t v);
std::string journalArg(HGDIOBJ h);
std::string journalArg(HDC h);
// A list of points, journaled as [x,y],[x,y],...
struct PointList {
    const POINT* points;
    std::size_t count;
};
std::string journalArg(const PointList& list);
template <typename... Args>
void note(Dc& dc, const char* name, const Args&... args) {
    if (!dc.journal_on) return;
    std::string line = name;
    line += '(';
    bool first = true;
    ((line += (first ? "" : ","), line += journalArg(args), first = false), ...);
    line += ')';
    dc.journal.push_back(std::move(line));
}

}  // namespace platform::gdi
