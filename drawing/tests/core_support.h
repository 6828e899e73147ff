#pragma once
// Test helpers: a memory raster whose pixels and context the tests can reach, and PNG output of a
// raster for looking at failures.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "drawkit/devices.h"
#include "drawkit/matrix.h"
#include "testing/png_file.h"

namespace drawkit_test {

class TestRaster : public CDKMEMRGB {
public:
    TestRaster(DKULONG width, DKULONG height, unsigned short dpi = 96, int dual = 0,
               unsigned char* background = nullptr)
        : CDKMEMRGB(width, height, dpi, dpi, background, nullptr, dual),
          m_width(width),
          m_height(height) {}

    using CDKBASE::_InFuncsSet;
    using CDKBASE::_PSSetType;
    DKPS* ps() { return m_ps; }
    unsigned char* bits() { return static_cast<unsigned char*>(m_ps->device_handle); }
    DKULONG width() const { return m_width; }
    DKULONG height() const { return m_height; }
    const unsigned char* pixel(DKULONG x, DKULONG y) {
        return bits() + (std::size_t(y) * m_width + x) * 3;
    }
    std::vector<std::uint8_t> pixels() {
        return std::vector<std::uint8_t>(bits(), bits() + std::size_t(m_width) * m_height * 3);
    }
    // Writes the raster as PNG into the test output folder, for looking at a failure.
    bool savePng(const std::string& name) {
        auto dir = std::filesystem::temp_directory_path() / "drawkit-test-output";
        std::filesystem::create_directories(dir);
        return testing_support::writeRgbPng(dir / (name + ".png"), static_cast<int>(m_width),
                                            static_cast<int>(m_height), pixels());
    }

    DKULONG m_width;
    DKULONG m_height;
};

class TestBound : public CDKBOUND {
public:
    TestBound(DKULONG width, DKULONG height, int columns = 0)
        : CDKBOUND(width, height, 96, 96, columns, 0) {}
    DKPS* ps() { return m_ps; }
};

// The plain device colour of the current fill slot of a raster.
inline void setFill(CDKBASE& object, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                    unsigned char mix = 0) {
    object.ColorSetRgbt(r, g, b, 0, 1, 0, 0);
    object.MixSet(mix, 0);
}

// A matrix as its initialiser, exact to the last bit, for a failing random case.
inline std::string matrixAsCode(const CTFMMATRIX& m) {
    std::ostringstream out;
    out.precision(std::numeric_limits<float>::max_digits10);
    out << "CTFMMATRIX{" << m.flags << ", " << m.a << "f, " << m.b << "f, " << m.c << "f, " << m.d
        << "f, ";
    out.precision(std::numeric_limits<double>::max_digits10);
    out << m.tx << ", " << m.ty << '}';
    return out.str();
}

}  // namespace drawkit_test
