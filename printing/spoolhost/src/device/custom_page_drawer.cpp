/*
 * Draws a footer line or four corner marks with GDI calls on a printer's device context. Each
 * drawing saves the context's mapping, builds a guard that restores it, then has begin switch to
 * device pixels and measure the printable area, from which the positions are worked out. The saved
 * mapping lives in a single set of members, so saves cannot be nested: a second SaveState
 * overwrites the first.
 */
#include "device/custom_page_drawer.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "device/print_device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "printing/print_interface.h"
#include "printing/print_spooler.h"

namespace spoolhost {
namespace {

constexpr int kFooterPoints = 6;
constexpr BYTE kOutputPrecision = 7;

// Puts the drawer's saved mapping back however the drawing ends.
class RestoreOnExit {
public:
    // Build the guard after SaveState, because its destructor writes back whatever the members
    // hold at that time.
    explicit RestoreOnExit(CCustomPageDrawer& drawer) : m_drawer(drawer) {}
    ~RestoreOnExit() { m_drawer.RestoreState(); }
    RestoreOnExit(const RestoreOnExit&) = delete;
    RestoreOnExit& operator=(const RestoreOnExit&) = delete;

private:
    CCustomPageDrawer& m_drawer;
};

}  // namespace

IMPLEMENT_DYNAMIC(CCustomPageDrawer, CPrintSettingsProvider)

CCustomPageDrawer::CCustomPageDrawer(EngineState& engine, HDC dc)
    : CPrintSettingsProvider(engine), m_dc(dc) {}

// Covers mapping and text alignment. Colour, font, pen and brush are not included; the drawing
// methods put those back themselves.
void CCustomPageDrawer::SaveState() {
    if (m_dc == nullptr) return;
    m_map_mode = GetMapMode(m_dc);
    GetViewportOrgEx(m_dc, &m_viewport_origin);
    m_text_align = GetTextAlign(m_dc);
    GetWindowOrgEx(m_dc, &m_window_origin);
}

void CCustomPageDrawer::RestoreState() {
    if (m_dc == nullptr) return;
    SetMapMode(m_dc, m_map_mode);
    SetViewportOrgEx(m_dc, m_viewport_origin.x, m_viewport_origin.y, nullptr);
    SetTextAlign(m_dc, m_text_align);
    SetWindowOrgEx(m_dc, m_window_origin.x, m_window_origin.y, nullptr);
}

CCustomPageDrawer::Printable CCustomPageDrawer::begin() {
    SetMapMode(m_dc, MM_TEXT);
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    Printable area{};
    if (Engine().spooler != nullptr) {
        Engine().spooler->GetDeviceCaps(m_dc, LOGPIXELSX, &area.dpi_x);
        Engine().spooler->GetDeviceCaps(m_dc, LOGPIXELSY, &area.dpi_y);
    } else {
        area.dpi_x = GetDeviceCaps(m_dc, LOGPIXELSX);
        area.dpi_y = GetDeviceCaps(m_dc, LOGPIXELSY);
    }
    SetWindowOrgEx(m_dc, 0, 0, nullptr);
    // The printable area of the page's paper as the document print object knows the printer;
    // without one, the drawable size of the context made for that paper.
    area.width = GetDeviceCaps(m_dc, HORZRES);
    area.height = GetDeviceCaps(m_dc, VERTRES);
    pressroom::IDocPrint* doc = Engine().docPrint;
    const CSpoolHostSettings* job = JobSettings();
    if (doc != nullptr && job != nullptr) {
        // The name is a fixed-size array that may be full and have no terminator, so its length is
        // bounded by the array.
        const std::string printer(job->printerName.data(),
                                  strnlen(job->printerName.data(), job->printerName.size()));
        // The printer is selected before the query below, which passes a form but no printer.
        doc->SelectPrinter(printer.c_str());
        const pressroom::tagFORM form = formOf(EngineSettings().CurrentPageDefinition());
        INT rect[4] = {};
        // A failed call or an empty or inverted rectangle leaves the size taken from the context
        // in place.
        if (doc->GetFormPrintableArea(rect, &form) == S_OK && rect[2] > rect[0] &&
            rect[3] > rect[1]) {
            // The rectangle is scaled as 1200 units to the inch: 10200 units at 600 dpi give 10200
            // * 600 / 1200 = 5100 pixels. The product is formed in 64 bits so that large values
            // cannot overflow.
            area.width = static_cast<LONG>(LONGLONG{rect[2] - rect[0]} * area.dpi_x / 1200);
            area.height = static_cast<LONG>(LONGLONG{rect[3] - rect[1]} * area.dpi_y / 1200);
        }
    }
    return area;
}

int CCustomPageDrawer::DrawFooterText() {
    SaveState();
    RestoreOnExit restore(*this);
    // SaveState and RestoreState both ignore a null context, so the guard can be built before this
    // test. begin has no such test and relies on this one.
    if (m_dc == nullptr) return 0;
    const Printable area = begin();
    SetTextAlign(m_dc, TA_BOTTOM);
    const COLORREF old_colour = SetTextColor(m_dc, RGB(0, 0, 0));
    LOGFONTA logfont{};
    std::strcpy(logfont.lfFaceName, "Arial");
    logfont.lfOutPrecision = kOutputPrecision;
    // A negative height asks for the character height without internal leading. At 600 dpi this is
    // -(600 * 6 / 72) = -50.
    logfont.lfHeight = -(area.dpi_y * kFooterPoints / 72);
    HFONT font = CreateFontIndirectA(&logfont);
    HGDIOBJ old_font = font != nullptr ? SelectObject(m_dc, font) : nullptr;
    const PrintSettingsBlock& block = EngineSettings().PrintSettings();
    const char* text =
        reinterpret_cast<const char*>(block.bytes.data()) + PrintSettingsBlock::kFooterText;
    const int length = static_cast<int>(strnlen(text, PrintSettingsBlock::kFooterTextSize));
    // With TA_BOTTOM, y is the lower edge of the text. At 600 dpi and a height of 6600 the text
    // starts at x 75 with its bottom at 6525, an eighth of an inch inside the area.
    const int result = TextOutA(m_dc, area.dpi_x / 8, area.height - area.dpi_y / 8, text, length);
    // The font is selected out first, because GDI does not delete an object while a context holds
    // it.
    if (old_font != nullptr) SelectObject(m_dc, old_font);
    if (font != nullptr) DeleteObject(font);
    SetTextColor(m_dc, old_colour);
    return result;
}

int CCustomPageDrawer::DrawCornerMarks() {
    SaveState();
    RestoreOnExit restore(*this);
    if (m_dc == nullptr) return 0;
    const Printable area = begin();
    HGDIOBJ old_brush = SelectObject(m_dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ old_pen = SelectObject(m_dc, GetStockObject(BLACK_PEN));
    const LONG dx = area.dpi_x / 16;
    const LONG dy = area.dpi_y / 16;
    const LONG a = area.dpi_x / 4;
    const LONG b = area.dpi_y / 4;
    int result = 0;
    for (int i = 0; i <= 1; ++i) {
        for (int j = 0; j <= 1; ++j) {
            // The absolute value serves both edges: at 600 dpi and a width of 5100, dx is 37, so x
            // is 37 for i = 0 and 5063 for i = 1. The 150-pixel arms then run to 187 and 4913.
            const LONG x = std::abs(i * area.width - dx);
            const LONG y = std::abs(j * area.height - dy);
            // The arms point into the page.
            MoveToEx(m_dc, x, y, nullptr);
            LineTo(m_dc, x + (i == 0 ? a : -a), y);
            MoveToEx(m_dc, x, y, nullptr);
            result = LineTo(m_dc, x, y + (j == 0 ? b : -b));
        }
    }
    SelectObject(m_dc, old_brush);
    SelectObject(m_dc, old_pen);
    return result;
}

}  // namespace spoolhost
