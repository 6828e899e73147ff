#pragma once
// What stands in for the drivers and the desktop: device profiles, printer and display DCs made
// from them, the screen that GetDC(NULL) answers, and the test hooks (call journal, pass-through
// capture, page images).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/replacing_file.h"
#include "platform/base/spill_buffer.h"
#include "platform/gdi/export.h"
#include "platform/gdi/types.h"

namespace platform::gdi {

// The capabilities a device driver would report through GetDeviceCaps. The surface of a DC
// made from a profile is horz_res × vert_res pixels of bits_per_pixel × planes.
struct DeviceProfile {
    int technology = DT_RASPRINTER;
    int planes = 1;
    int bits_per_pixel = 24;
    int logpixels_x = 300;
    int logpixels_y = 300;
    int horz_res = 2400;
    int vert_res = 3200;
    int physical_width = 2550;
    int physical_height = 3300;
    int physical_offset_x = 75;
    int physical_offset_y = 50;
    bool stretch_blt = true;
    int scaling_factor_x = 0;
    int scaling_factor_y = 0;
    int num_colours = -1;
    int size_palette = 0;
    int num_reserved = 0;
    // Escapes the driver supports, with the answer QUERYESCSUPPORT gives for each.
    std::vector<std::pair<int, int>> escapes;
    // A PostScript printer: a document is PostScript of the calls made on the DC, with the
    // pass-through bytes in call order, rather than page images.
    bool postscript = false;
};

// Ready profiles; sizes can be changed on the returned value before the DC is made.
PLATFORM_GDI_EXPORT DeviceProfile monochromePrinter600();  // 600 dpi, 1 bit, letter
PLATFORM_GDI_EXPORT DeviceProfile colourPrinter24();       // 300 dpi, 24 bits, letter
PLATFORM_GDI_EXPORT DeviceProfile postScriptPrinter24();   // as above, with EPS and pass-through
PLATFORM_GDI_EXPORT DeviceProfile paletteDisplay8();       // 8 bits, 256 entries, 20 reserved
PLATFORM_GDI_EXPORT DeviceProfile display24();             // 96 dpi, 24 bits, 1024 × 768
// A PostScript printer at 1200 dpi, letter, writing PostScript documents.
PLATFORM_GDI_EXPORT DeviceProfile postScriptPrinter1200();

// A device DC (printer or display by the profile's technology) on a fresh white surface.
PLATFORM_GDI_EXPORT HDC createDeviceDC(const DeviceProfile& profile);

// The screen behind GetDC(NULL) and CreateCompatibleDC(NULL); nullopt means "no screen".
PLATFORM_GDI_EXPORT void setScreen(std::optional<DeviceProfile> screen);

// Journal lines of the DCs of a window (GetDC(window) and GetDCEx), taken as each is released.
PLATFORM_GDI_EXPORT void setWindowJournal(HWND window, bool on);
PLATFORM_GDI_EXPORT std::vector<std::string> windowJournal(HWND window);

// Restores the default screen, platform version and object quota (tests call it between
// cases).
PLATFORM_GDI_EXPORT void resetSystem();

// How many pens, brushes, bitmaps, regions, palettes and fonts exist that are not stock
// objects: tests count what an operation leaves behind.
PLATFORM_GDI_EXPORT std::size_t liveObjectCount();
// The most such objects the process may hold, as GDI's per-process quota: a call that would make
// one more fails as when the quota is spent. nullopt (the default, and after resetSystem) is no
// limit.
PLATFORM_GDI_EXPORT void setObjectQuota(std::optional<std::size_t> quota);

// The journal of calls made on a DC: one line for every call that draws or changes the DC's
// state (queries are left out), such as "Rectangle(10,10,22,22)", "SelectObject(stock8)" (stock
// objects by number, others as #id) or "Polygon([10,20],[30,20],[20,40])".
PLATFORM_GDI_EXPORT void setJournal(HDC hdc, bool on);
PLATFORM_GDI_EXPORT std::vector<std::string> journal(HDC hdc);
PLATFORM_GDI_EXPORT void clearJournal(HDC hdc);

// Bytes received through the PASSTHROUGH escape while capture is on, concatenated in call order
// (counts stripped). Capture is off until a test asks for it: a job's pass-through may be far
// larger than memory should hold, and the document keeps what it needs of it on its own.
PLATFORM_GDI_EXPORT void setPassThroughCapture(HDC hdc, bool on);
PLATFORM_GDI_EXPORT std::string passThroughText(HDC hdc);
// When on, pass-through text is also read as the PostScript clip tokens newpath, moveto,
// lineto, closepath, clip, eoclip and initclip (device pixels), and changes the DC's clip.
PLATFORM_GDI_EXPORT void setPassThroughClip(HDC hdc, bool on);

// Every EndPage of a printer DC writes its surface to <folder>/<stem>-NNN.png (NNN from 001).
PLATFORM_GDI_EXPORT void setPageOutput(HDC hdc, const std::filesystem::path& folder,
                                       const std::string& stem);
PLATFORM_GDI_EXPORT std::vector<std::filesystem::path> writtenPages(HDC hdc);

// The DC's surface (its selected bitmap for a memory DC) as 0x00BBGGRR values, top row first.
struct SurfaceImage {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
PLATFORM_GDI_EXPORT SurfaceImage surfaceImage(HDC hdc);
// The raw pixel value (palette index, 555 word or BGR) at device coordinates.
PLATFORM_GDI_EXPORT std::optional<std::uint32_t> surfacePixel(HDC hdc, int x, int y);
PLATFORM_GDI_EXPORT bool writeSurfacePng(HDC hdc, const std::filesystem::path& file);

class Surface;

// A finished page's pixels, lent to the document sink for the length of its call: the device
// surface itself, never a copy. Its bits are a bottom-up DIB as `info` describes it (24 bits, or
// 1 bit with a two-colour table).
class PLATFORM_GDI_EXPORT PageImage {
public:
    explicit PageImage(const Surface* surface);
    int width() const;
    int height() const;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(m_info.data()); }
    const void* bits() const;
    // The page as an 8-bit RGB PNG file, or why it could not be written, with its path; with
    // Existing::Keep it never takes the place of anything at its name (ERROR_FILE_EXISTS).
    Expected<bool, PathError> writePng(const std::filesystem::path& file,
                                       Existing existing = Existing::Replace) const;

private:
    const Surface* m_surface;
    std::vector<std::uint8_t> m_info;  // the header and the colour table
};

// A page's drawing in vector form, as a printer DC keeps it beside its raster: device pixels,
// y down from the printable area's top-left corner, in the colours the pixels have. A page
// that used anything this form cannot carry (a raster operation other than copying, a clip, a
// pattern, a blit, a path, turned text...) is not `complete`, and its raster is the page.
struct PagePoint {
    double x;
    double y;
};
struct PageFigure {
    // The first point, then cubic Bézier segments of three points each when `curved`, else
    // straight lines to each further point.
    std::vector<PagePoint> points;
    bool curved = false;
    bool closed = true;
};
// Figures filled in one colour (even-odd, or non-zero winding).
struct PageFill {
    std::vector<PageFigure> figures;
    bool even_odd = true;
    COLORREF colour = 0;
};
// Figures stroked with a round-ended, round-joined line `width` pixels wide.
struct PageStroke {
    std::vector<PageFigure> figures;
    double width = 1;
    COLORREF colour = 0;
};
// Glyphs of one face, each at its baseline origin.
struct PageGlyphs {
    std::string font_file;
    int face_index = 0;
    double em_pixels = 0;  // the em square's height on the device
    COLORREF colour = 0;
    std::vector<std::uint32_t> glyphs;
    std::vector<PagePoint> origins;
};
struct PageDrawing {
    bool complete = true;
    std::vector<std::variant<PageFill, PageStroke, PageGlyphs>> items;
};

// A finished document's bytes as the DC gathered them: parts in memory and spill buffers that may
// lie on disk, since a document's pass-through may be any size. Never handed over whole.
class PLATFORM_GDI_EXPORT DocumentBytes {
public:
    DocumentBytes();
    DocumentBytes(DocumentBytes&&) noexcept;
    DocumentBytes& operator=(DocumentBytes&&) noexcept;
    ~DocumentBytes();

    void add(std::string text);
    void add(SpillBuffer spilled);
    bool empty() const;
    // Hands every byte to `take` in order, in pieces; false when a part could not be kept or read
    // back (a full disk), or `take` answered false.
    bool read(const std::function<bool(std::string_view)>& take) const;
    // Why a part could not be kept (SpillBuffer::failure); empty when every part was.
    std::string failure() const;
    // The whole document as one string, for the small ones a test checks.
    std::string text() const;

private:
    std::vector<std::variant<std::string, SpillBuffer>> m_parts;
};

// Where a printer DC's document goes: the spooler's job. GDI calls it on the calling thread,
// outside its own lock, in the order begin, then startPage and page for each page, then end or
// abort.
class PLATFORM_GDI_EXPORT DocumentSink {
public:
    virtual ~DocumentSink();
    // The job id (above 0), or 0 or less to refuse the document (StartDoc then fails).
    virtual int begin(const DOCINFOA& info) = 0;
    // False fails StartPage.
    virtual bool startPage() = 0;
    // A finished page: the device surface (the printable area), the page's drawing in vector
    // form (not complete on a PostScript printer, whose page is in its document) and the
    // profile it was drawn on. `passed_through`: bytes went through the pass-through escapes
    // since begin, so the document that end hands over is those bytes, not the pages.
    virtual bool page(const PageImage& image, const PageDrawing& drawing,
                      const DeviceProfile& profile, bool passed_through) = 0;
    // The document: on a PostScript printer the PostScript of the calls with the pass-through
    // bytes in order, on other printers the bytes sent through the pass-through escapes since
    // begin (empty when none were). False fails EndDoc.
    virtual bool end(const DocumentBytes& document) = 0;
    virtual void abort() = 0;
};
PLATFORM_GDI_EXPORT void setDocumentSink(HDC hdc, std::shared_ptr<DocumentSink> sink);
PLATFORM_GDI_EXPORT std::shared_ptr<DocumentSink> documentSink(HDC hdc);

// Gives a printer DC a new profile and a fresh surface of its size, keeping the DC's state (the
// ResetDC of drivers). Refused (false) between StartPage and EndPage.
PLATFORM_GDI_EXPORT bool resetDeviceDC(HDC hdc, const DeviceProfile& profile);

// The profile a DC was made from (the screen's for a memory DC made without a reference).
PLATFORM_GDI_EXPORT std::optional<DeviceProfile> deviceProfile(HDC hdc);
// The screen's profile, as GetDC(NULL) would use it.
PLATFORM_GDI_EXPORT DeviceProfile screenProfile();

}  // namespace platform::gdi
