#pragma once
// Test helpers for the Windows devices: stand-in printer DCs and device objects whose context
// and device block the tests can reach.
#include <algorithm>
#include <string>
#include <vector>

#include "drawkit/windows.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "windows/windev.h"

namespace win_test {

namespace gdi = platform::gdi;

template <class Device>
class Reach : public Device {
public:
    using Device::Device;
    DKPS* ps() { return this->m_ps; }
    drawkit::win::DKWINDEV* dev() { return drawkit::win::devOf(this->m_ps); }
};
using TestPrinter = Reach<CDKWINPRINTER>;
using TestMetafile = Reach<CDKWINMETAFILE>;

// A small printer profile of the given depth (24 bits, 300 dpi by default).
inline gdi::DeviceProfile smallPrinter(int bits = 24, int width = 160, int height = 120) {
    gdi::DeviceProfile p = gdi::colourPrinter24();
    p.bits_per_pixel = bits;
    p.horz_res = width;
    p.vert_res = height;
    p.physical_width = width;
    p.physical_height = height;
    p.physical_offset_x = p.physical_offset_y = 0;
    return p;
}

// Owns a stand-in DC and restores the default screen and platform at the end.
class Dc {
public:
    explicit Dc(const gdi::DeviceProfile& profile) : m_hdc(gdi::createDeviceDC(profile)) {}
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;
    ~Dc() {
        if (m_hdc) DeleteDC(m_hdc);
        gdi::resetSystem();
    }
    HDC get() const { return m_hdc; }
    std::vector<std::string> journal() const { return gdi::journal(m_hdc); }
    void record(bool on) {
        gdi::clearJournal(m_hdc);
        gdi::setJournal(m_hdc, on);
    }
    // Journal lines that start with the call's name.
    std::vector<std::string> calls(const std::string& name) const {
        std::vector<std::string> out;
        for (const std::string& line : journal()) {
            if (line.rfind(name + "(", 0) == 0) out.push_back(line);
        }
        return out;
    }

private:
    HDC m_hdc;
};

// Whether a clip region is selected in the DC.
inline bool hasClip(HDC hdc) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool clipped = GetClipRgn(hdc, region) == 1;
    DeleteObject(region);
    return clipped;
}

inline COLORREF pixelAt(HDC hdc, int x, int y) { return GetPixel(hdc, x, y) & 0xFFFFFF; }

}  // namespace win_test
