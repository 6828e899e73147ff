// The printable area of the wrapper's paper, from an information context of its printer.
#include <string>

#include "engine/devmode.h"
#include "engine/engine_errors.h"
#include "platform/gdi/gdi.h"
#include "printing/print_spooler.h"

namespace pressroom {
namespace {

// Resolution is in dots per inch and the other fields are in dots. The physical size is the whole
// sheet; horzres by vertres is the printable part, which starts at the offset from the sheet's top
// left corner.
struct Metrics {
    INT dpi_x = 0, dpi_y = 0;
    INT offset_x = 0, offset_y = 0;
    INT horzres = 0, vertres = 0;
    INT physical_width = 0, physical_height = 0;
};

// Reads the device's metrics through the spooler object; false when no context can be made.
bool readMetrics(IPrintSpooler& spooler, IDevModePrinter& printer, const DEVMODEA* devmode,
                 Metrics& m) {
    const std::string driver = printer.GetDriverName();
    const std::string name = printer.GetName();
    HDC ic = nullptr;
    if (FAILED(spooler.CreateIC(driver.c_str(), name.c_str(), nullptr, devmode, &ic)) ||
        ic == nullptr)
        return false;
    auto caps = [&](int index) {
        int value = 0;
        spooler.GetDeviceCaps(ic, index, &value);
        return value;
    };
    m.dpi_x = caps(LOGPIXELSX);
    m.dpi_y = caps(LOGPIXELSY);
    // A device that reports no resolution is taken as 300 dpi both ways.
    if (m.dpi_x == 0 || m.dpi_y == 0) m.dpi_x = m.dpi_y = 300;
    m.offset_x = caps(PHYSICALOFFSETX);
    m.offset_y = caps(PHYSICALOFFSETY);
    m.horzres = caps(HORZRES);
    m.vertres = caps(VERTRES);
    m.physical_width = caps(PHYSICALWIDTH);
    m.physical_height = caps(PHYSICALHEIGHT);
    // The context was made here, so it is released here; m holds plain copies that outlive it.
    BOOL deleted = FALSE;
    spooler.DeleteDC(ic, &deleted);
    return true;
}

}  // namespace

// Answers in 1/1200 inch from the sheet's corner, fractions cut off. At 600 dpi, offset 100 and
// horzres 4900 give left 200 and right (4900 + 100) * 1200 / 600 = 10000. Without a printer or
// spooler the area stays empty; a failed context throws.
void CDevMode::GetPrintableArea(RECT& area) {
    area = RECT{};
    if (m_printer == nullptr || m_spooler == nullptr) return;
    Metrics m;
    const auto* devmode = m_buffer.empty() ? nullptr : reinterpret_cast<DEVMODEA*>(m_buffer.data());
    if (!readMetrics(*m_spooler, *m_printer, devmode, m))
        throw DriverError("no information context for the printer");
    area.left = m.offset_x * 1200 / m.dpi_x;
    area.top = m.offset_y * 1200 / m.dpi_y;
    area.right = (m.horzres + m.offset_x) * 1200 / m.dpi_x;
    area.bottom = (m.vertres + m.offset_y) * 1200 / m.dpi_y;
}

// Unlike GetPrintableArea, a failed context leaves the area empty instead of throwing.
void CDevMode::GetPrintableAreaInPage(RECT& area, INT pageWidth, INT pageHeight) {
    area = RECT{};
    if (m_printer == nullptr || m_spooler == nullptr) return;
    Metrics m;
    const auto* devmode = m_buffer.empty() ? nullptr : reinterpret_cast<DEVMODEA*>(m_buffer.data());
    if (!readMetrics(*m_spooler, *m_printer, devmode, m)) return;
    area.left = m.offset_x * 1200 / m.dpi_x;
    area.top = m.offset_y * 1200 / m.dpi_y;
    // The far edges are measured back from the caller's page. With physical width 5100, offset 100
    // and horzres 4900 at 600 dpi, the far margin is 100 dots or 200 units, so a pageWidth of
    // 10200 gives 10000.
    area.right = pageWidth - (m.physical_width - m.offset_x - m.horzres) * 1200 / m.dpi_x;
    area.bottom = pageHeight - (m.physical_height - m.offset_y - m.vertres) * 1200 / m.dpi_y;
}

}  // namespace pressroom
