#pragma once
// What the PDF writer's tests share: a writer, an output opened as the PDF publisher opens one,
// and pages rendered by pdftoppm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/pdfwriter/pdf_writer.h"
#include "testing/png_file.h"
#include "testing/tool_run.h"

namespace pdfwriter_test {

using namespace platform::pdfwriter;

using platform::com::bstrOf;
using testing_support::ToolRun;

inline ToolRun run(const std::string& command) { return testing_support::runTool(command); }

using testing_support::shellQuoted;

struct WriterRelease {
    void operator()(IPdfWriter* w) const { w->Release(); }
};
using Writer = std::unique_ptr<IPdfWriter, WriterRelease>;

inline Writer makeWriter() {
    IPdfWriter* w = nullptr;
    EXPECT_EQ(createPdfWriter(&w), S_OK);
    return Writer(w);
}

// Opens an output as the PDF publisher does: start, creator, target through the settings.
inline void open(IPdfWriter& w, const std::filesystem::path& target,
                 const std::u16string& creator) {
    ASSERT_EQ(w.start(), S_OK);
    ASSERT_EQ(w.setCreator(bstrOf(creator).get()), S_OK);
    IPdfWriterSettings* settings = nullptr;
    ASSERT_EQ(w.settings(&settings), S_OK);
    EXPECT_EQ(settings->setText9(bstrOf(u"not to be seen").get()), S_OK);
    EXPECT_EQ(settings->setOutputTarget(bstrOf(target.u16string()).get()), S_OK);
    BSTR back = nullptr;
    ASSERT_EQ(settings->getOutputTarget(&back), S_OK);
    EXPECT_EQ(w.setOutputTarget(back), S_OK);
    SysFreeString(back);
    settings->Release();
}

// A page's pixels as pdftoppm renders them.
struct Picture : testing_support::RgbImage {
    COLORREF at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
    }
};

// A binary PPM file's pixels; empty when there is none.
inline Picture readPpm(const std::filesystem::path& file) {
    std::optional<testing_support::RgbImage> image = testing_support::readRgbPpm(file);
    return image ? Picture{std::move(*image)} : Picture{};
}

inline Picture render(const std::filesystem::path& pdf, int dpi, const std::filesystem::path& stem,
                      int page = 1) {
    const std::string number = std::to_string(page);
    ToolRun r = run("pdftoppm -r " + std::to_string(dpi) + " -f " + number + " -l " + number +
                    " -singlefile " + shellQuoted(pdf) + " " + shellQuoted(stem));
    return r.status == 0 ? readPpm(stem.string() + ".ppm") : Picture{};
}

// The same as ghostscript renders it.
inline Picture renderWithGhostscript(const std::filesystem::path& pdf, int dpi,
                                     const std::filesystem::path& stem, int page = 1) {
    const std::string number = std::to_string(page);
    const std::string ppm = stem.string() + ".ppm";
    ToolRun r = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r" + std::to_string(dpi) +
                    " -dFirstPage=" + number + " -dLastPage=" + number +
                    " -sOutputFile=" + shellQuoted(ppm) + " " + shellQuoted(pdf));
    return r.status == 0 ? readPpm(ppm) : Picture{};
}

// The rows of `pdfimages -list` that name a picture, each split into its columns: page num
// type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio.
inline std::vector<std::vector<std::string>> listedImages(const std::filesystem::path& pdf) {
    const ToolRun list = run("pdfimages -list " + shellQuoted(pdf));
    EXPECT_EQ(list.status, 0) << list.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(list.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() >= 14 && f[2] == "image") rows.push_back(std::move(f));
    }
    return rows;
}

// The object of each picture pdfimages lists, in its order.
inline std::vector<std::string> listedObjects(const std::filesystem::path& pdf) {
    std::vector<std::string> objects;
    for (const auto& f : listedImages(pdf)) objects.push_back(f[10]);
    return objects;
}

inline bool near(COLORREF a, COLORREF b, int tolerance = 8) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline void rectangle(IPdfWriter& w, INT x1, INT y1, INT x2, INT y2) {
    EXPECT_EQ(w.newPath(), S_OK);
    EXPECT_EQ(w.moveTo(x1, y1), S_OK);
    EXPECT_EQ(w.lineTo(x2, y1), S_OK);
    EXPECT_EQ(w.lineTo(x2, y2), S_OK);
    EXPECT_EQ(w.lineTo(x1, y2), S_OK);
    EXPECT_EQ(w.closePath(), S_OK);
}

// A bitmap of 2 × 2 pixels, bottom row first as the header's positive height says.
}  // namespace pdfwriter_test
