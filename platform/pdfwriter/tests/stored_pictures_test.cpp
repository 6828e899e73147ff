// Pictures the writer stores itself, checked against cairo storing the same pixels: the pages
// render alike in pdftoppm and ghostscript, pdfimages lists the same pictures, and qpdf finds the
// file sound.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cstdint>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "writer_test_support.h"

using namespace pdfwriter_test;

namespace {

constexpr int kPageUnits = 2400;  // two inches
constexpr double kUnitPoints = 72.0 / 1200.0;

// A bitmap as a job hands it over: a header, its colour table and its rows.
struct Dib {
    std::string name;
    std::vector<std::uint8_t> info;  // header and colour table
    std::vector<std::uint8_t> bits;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first: what it shows

    const BITMAPINFO* header() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A bitmap of `bpp` bits a pixel; `colour(x, y)` gives pixel (x, y) from the top, or for
// paletted ones its index into `palette`.
template <typename Colour>
Dib makeDib(std::string name, int width, int height, int bpp, bool top_down,
            const std::vector<std::uint32_t>& palette, Colour colour) {
    Dib d;
    d.name = std::move(name);
    d.width = width;
    d.height = height;
    d.info.assign(40 + 4 * palette.size(), 0);
    put32(d.info, 0, 40);
    put32(d.info, 4, static_cast<std::uint32_t>(width));
    put32(d.info, 8, static_cast<std::uint32_t>(top_down ? -height : height));
    d.info[12] = 1;
    d.info[14] = static_cast<std::uint8_t>(bpp);
    put32(d.info, 32, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) put32(d.info, 40 + 4 * i, palette[i]);
    const std::size_t stride = (static_cast<std::size_t>(width) * bpp + 31) / 32 * 4;
    d.bits.assign(stride * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row =
            &d.bits[stride * static_cast<std::size_t>(top_down ? y : height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            if (bpp == 24) {
                row[3 * x] = static_cast<std::uint8_t>(c);
                row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
                d.pixels.push_back(c);
            } else {
                const int bit = x * bpp;
                row[bit / 8] |= static_cast<std::uint8_t>(c << (8 - bpp - bit % 8));
                d.pixels.push_back(palette[c]);
            }
        }
    }
    return d;
}

std::vector<Dib> pictures() {
    std::vector<Dib> out;
    const auto ramp = [](int x, int y) {
        return static_cast<std::uint32_t>((x * 7 % 256) << 16 | (y * 11 % 256) << 8 |
                                          (x + y) % 256);
    };
    out.push_back(makeDib("colour ramp, bottom row first", 37, 23, 24, false, {}, ramp));
    out.push_back(makeDib("colour ramp, top row first", 16, 9, 24, true, {}, ramp));
    std::vector<std::uint32_t> greys;
    for (std::uint32_t i = 0; i < 256; ++i) greys.push_back(i * 0x010101);
    out.push_back(makeDib("grey", 20, 10, 8, false, greys,
                          [](int x, int y) { return static_cast<std::uint32_t>(x * 12 + y); }));
    out.push_back(makeDib("black and white", 19, 7, 1, false, {0, 0xFFFFFF}, [](int x, int y) {
        return static_cast<std::uint32_t>((x + y) % 3 == 0);
    }));
    out.push_back(makeDib(
        "sixteen colours", 9, 5, 4, false, {0xFF0000, 0x00FF00, 0x0000FF, 0x808000, 0x123456},
        [](int x, int y) { return static_cast<std::uint32_t>((x + 2 * y) % 5); }));
    out.push_back(makeDib("one pixel", 1, 1, 24, false, {},
                          [](int, int) { return std::uint32_t{0x3366CC}; }));
    // Mid-grey and white single pixels are stored with the same bytes but not alike.
    for (const std::uint32_t c : {0x808080u, 0xFFFFFFu})
        out.push_back(makeDib("one pixel of " + std::to_string(c), 1, 1, 24, false, {},
                              [c](int, int) { return c; }));
    out.push_back(makeDib("very wide", 4000, 2, 24, false, {}, ramp));
    std::mt19937 random(43);
    out.push_back(
        makeDib("noise, larger than what is held back", 320, 300, 24, false, {},
                [&](int, int) { return static_cast<std::uint32_t>(random() & 0xFFFFFF); }));
    return out;
}

// Where picture k lies on the first page: a band of its own, the pixels' square as the writer's
// one-point square is stretched by the matrix.
PdfMatrix placeOf(std::size_t k, std::size_t count) {
    const float band = static_cast<float>(kPageUnits) / static_cast<float>(count);
    return PdfMatrix{100.0f, 0.0f,
                     0.0f,   band * 72.0f / 1200.0f * 0.9f,
                     300.0,  static_cast<double>(band) * static_cast<double>(k)};
}
// Bands of page 2 filled with a picture repeated: the picture, a copy's place, the band.
struct Repeat {
    std::size_t picture;
    PdfMatrix cell;
    RECT band;
};
constexpr Repeat kRepeats[] = {
    {0, {9, 0, 0, 9, 600, 300}, {600, 300, 2100, 900}},
    {5, {3, 0, 0, 3, 600, 1000}, {600, 1000, 2100, 1200}},  // the one pixel
};

// The same pages drawn by cairo on its own PDF surface from the pictures' pixels, with the
// writer's transformations: what the writer wrote before it stored pictures itself.
void drawReference(const std::vector<Dib>& dibs, const std::filesystem::path& file) {
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(file.c_str(), kPageUnits * kUnitPoints, kPageUnits * kUnitPoints);
    cairo_t* cr = cairo_create(pdf);
    std::vector<cairo_surface_t*> images;
    for (const Dib& d : dibs) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, d.width, d.height);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < d.height; ++y)
            for (int x = 0; x < d.width; ++x)
                reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
                    d.pixels[static_cast<std::size_t>(y) * d.width + x];
        cairo_surface_mark_dirty(s);
        images.push_back(s);
    }
    const auto pageSpace = [&] {
        cairo_identity_matrix(cr);
        cairo_scale(cr, kUnitPoints, -kUnitPoints);
        cairo_translate(cr, 0, -kPageUnits);
    };
    const auto pixelSpace = [](const PdfMatrix& m, int width, int height) {
        cairo_matrix_t pixels, step;
        cairo_matrix_init_scale(&pixels, 1.0 / width, -1.0 / height);
        cairo_matrix_init_translate(&step, 0, 1);
        cairo_matrix_multiply(&pixels, &pixels, &step);
        cairo_matrix_init_scale(&step, 1200.0 / 72.0, 1200.0 / 72.0);
        cairo_matrix_multiply(&pixels, &pixels, &step);
        cairo_matrix_init(&step, m.a, m.b, m.c, m.d, m.tx, m.ty);
        cairo_matrix_multiply(&pixels, &pixels, &step);
        return pixels;
    };
    pageSpace();
    for (std::size_t k = 0; k < dibs.size(); ++k) {
        cairo_save(cr);
        const cairo_matrix_t m = pixelSpace(placeOf(k, dibs.size()), dibs[k].width, dibs[k].height);
        cairo_transform(cr, &m);
        cairo_set_source_surface(cr, images[k], 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_show_page(cr);
    // Page 2: the first picture and the one pixel repeated over bands, and the first picture
    // drawn once more as on page 1.
    pageSpace();
    for (const Repeat& r : kRepeats) {
        cairo_rectangle(cr, r.band.left, r.band.top, r.band.right - r.band.left,
                        r.band.bottom - r.band.top);
        cairo_matrix_t m = pixelSpace(r.cell, dibs[r.picture].width, dibs[r.picture].height);
        cairo_matrix_invert(&m);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(images[r.picture]);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
    const cairo_matrix_t m = pixelSpace(placeOf(0, dibs.size()), dibs[0].width, dibs[0].height);
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, images[0], 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    for (cairo_surface_t* s : images) cairo_surface_destroy(s);
    cairo_surface_finish(pdf);
    cairo_surface_destroy(pdf);
}

void drawWithWriter(IPdfWriter& w, const std::vector<Dib>& dibs,
                    const std::filesystem::path& file) {
    open(w, file, u"t");
    const PdfPageSize size{kPageUnits, kPageUnits};
    ASSERT_EQ(w.setPageSize(&size), S_OK);
    ASSERT_EQ(w.beginDocument(), S_OK);
    ASSERT_EQ(w.beginPage(), S_OK);
    for (std::size_t k = 0; k < dibs.size(); ++k) {
        SCOPED_TRACE(dibs[k].name);
        ASSERT_EQ(w.saveState(), S_OK);
        const PdfMatrix m = placeOf(k, dibs.size());
        ASSERT_EQ(w.concatMatrix(&m), S_OK);
        ASSERT_EQ(w.drawImage(0, dibs[k].header(), dibs[k].bits.data()), S_OK);
        ASSERT_EQ(w.restoreState(), S_OK);
    }
    ASSERT_EQ(w.endPage(), S_OK);
    ASSERT_EQ(w.beginPage(), S_OK);
    for (const Repeat& r : kRepeats) {
        rectangle(w, r.band.left, r.band.top, r.band.right, r.band.bottom);
        ASSERT_EQ(w.fillImage(0, &r.cell, dibs[r.picture].header(), dibs[r.picture].bits.data()),
                  S_OK);
        ASSERT_EQ(w.newPath(), S_OK);
    }
    const PdfMatrix m = placeOf(0, dibs.size());
    ASSERT_EQ(w.concatMatrix(&m), S_OK);
    ASSERT_EQ(w.drawImage(0, dibs[0].header(), dibs[0].bits.data()), S_OK);
    ASSERT_EQ(w.endPage(), S_OK);
    ASSERT_EQ(w.endDocument(), S_OK);
}

// pdfimages' list without the columns that name where and how big each stored picture is.
std::vector<std::string> pictureList(const std::filesystem::path& file) {
    std::vector<std::string> rows;
    for (const auto& f : listedImages(file))
        rows.push_back(f[0] + " " + f[1] + " " + f[3] + "x" + f[4] + " " + f[5] + " " + f[6] + " " +
                       f[7] + " " + f[8] + " " + f[9] + " " + f[12] + " " + f[13]);
    return rows;
}

TEST(StoredPictures, ShowAndListAsCairosOwnAtEveryResolution) {
    testing_support::TempDir dir;
    const std::vector<Dib> dibs = pictures();
    const auto ours = dir.path() / "ours.pdf";
    const auto cairos = dir.path() / "cairo.pdf";
    Writer w = makeWriter();
    drawWithWriter(*w, dibs, ours);
    drawReference(dibs, cairos);

    const ToolRun check = run("qpdf --check " + shellQuoted(ours));
    EXPECT_EQ(check.status, 0) << check.output;
    const std::vector<std::string> listed = pictureList(ours);
    EXPECT_EQ(listed, pictureList(cairos));
    // Page 1's pictures and page 2's drawn one (pdfimages leaves out those in patterns).
    EXPECT_EQ(listed.size(), dibs.size() + 1);

    using Renderer =
        Picture (*)(const std::filesystem::path&, int, const std::filesystem::path&, int);
    for (const auto& [tool, renderer] : {std::pair<const char*, Renderer>{"pdftoppm", render},
                                         {"ghostscript", renderWithGhostscript}})
        for (const int dpi : {300, 1200}) {
            for (const int page : {1, 2}) {
                SCOPED_TRACE(std::string(tool) + ", " + std::to_string(dpi) + " dpi, page " +
                             std::to_string(page));
                const std::string at =
                    std::string(tool) + "-" + std::to_string(dpi) + "-" + std::to_string(page);
                const Picture a = renderer(ours, dpi, dir.path() / ("ours-" + at), page);
                const Picture b = renderer(cairos, dpi, dir.path() / ("cairo-" + at), page);
                ASSERT_EQ(a.width, kPageUnits * dpi / 1200);
                ASSERT_EQ(a.height, b.height);
                ASSERT_EQ(a.width, b.width);
                std::size_t differing = 0;
                std::string first;
                for (int y = 0; y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x)
                        if (!near(a.at(x, y), b.at(x, y), 1) && differing++ == 0)
                            first = std::to_string(x) + ", " + std::to_string(y);
                EXPECT_EQ(differing, 0u) << "first at (" << first << ")";
                // The band of the one pixel repeated shows its colour.
                if (page == 2) {
                    EXPECT_TRUE(near(a.at(1000 * dpi / 1200, (kPageUnits - 1100) * dpi / 1200),
                                     RGB(0x33, 0x66, 0xCC)));
                }
            }
        }
}

// More pictures than the writer keeps for reuse: a picture let go while its page is still open
// is written with that page, and drawn again later it is stored again.
TEST(StoredPictures, PicturesLetGoStillReachTheirPage) {
    testing_support::TempDir dir;
    // Five pictures of one colour each, 1500 × 1500: four fit in what is kept.
    const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
    std::vector<Dib> dibs;
    for (const std::uint32_t c : colours)
        dibs.push_back(makeDib("plain", 1500, 1500, 24, false, {}, [c](int, int) { return c; }));
    const auto file = dir.path() / "many.pdf";
    Writer w = makeWriter();
    open(*w, file, u"t");
    const PdfPageSize size{kPageUnits, kPageUnits};
    ASSERT_EQ(w->setPageSize(&size), S_OK);
    ASSERT_EQ(w->beginDocument(), S_OK);
    const auto draw = [&](std::size_t k) {
        ASSERT_EQ(w->saveState(), S_OK);
        const PdfMatrix m = placeOf(k, dibs.size());
        ASSERT_EQ(w->concatMatrix(&m), S_OK);
        ASSERT_EQ(w->drawImage(0, dibs[k].header(), dibs[k].bits.data()), S_OK);
        ASSERT_EQ(w->restoreState(), S_OK);
    };
    ASSERT_EQ(w->beginPage(), S_OK);
    for (std::size_t k = 0; k < dibs.size(); ++k) draw(k);  // the fifth lets the first go
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->beginPage(), S_OK);
    draw(0);
    draw(4);
    ASSERT_EQ(w->endPage(), S_OK);
    ASSERT_EQ(w->endDocument(), S_OK);

    const ToolRun check = run("qpdf --check " + shellQuoted(file));
    EXPECT_EQ(check.status, 0) << check.output;
    // Objects of the placements in order: the first picture is stored again for page 2, the
    // fifth is still kept.
    const std::vector<std::string> objects = listedObjects(file);
    ASSERT_EQ(objects.size(), 7u);
    EXPECT_NE(objects[5], objects[0]);
    EXPECT_EQ(objects[6], objects[4]);
    for (const int page : {1, 2}) {
        SCOPED_TRACE(page);
        const Picture p = render(file, 30, dir.path() / ("many-" + std::to_string(page)), page);
        ASSERT_EQ(p.width, 60);
        for (std::size_t k = 0; k < dibs.size(); ++k) {
            if (page == 2 && k != 0 && k != 4) continue;
            // The middle of the picture's band, from the page's top.
            const int y = 59 - static_cast<int>((2 * k + 1) * 60 / (2 * dibs.size()));
            const std::uint32_t c = colours[k];
            EXPECT_TRUE(near(p.at(10, y), RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF))) << k;
        }
    }
}

// Pages go to the file as they end, their pictures with them: a document of many pictures is
// never held whole.
TEST(StoredPictures, PagesGoToTheFileAsTheyEnd) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "streamed.pdf";
    Writer w = makeWriter();
    open(*w, file, u"t");
    ASSERT_EQ(w->beginDocument(), S_OK);
    std::mt19937 random(7);
    const auto written = [&] {
        std::uintmax_t bytes = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            bytes += e.file_size();
        return bytes;
    };
    for (int page = 0; page < 3; ++page) {
        // Noise does not deflate: about 1 MB a page.
        const Dib noise = makeDib("noise", 600, 600, 24, false, {}, [&](int, int) {
            return static_cast<std::uint32_t>(random() & 0xFFFFFF);
        });
        ASSERT_EQ(w->beginPage(), S_OK);
        const PdfMatrix m{72, 0, 0, 72, 600, 600};
        ASSERT_EQ(w->concatMatrix(&m), S_OK);
        ASSERT_EQ(w->drawImage(0, noise.header(), noise.bits.data()), S_OK);
        ASSERT_EQ(w->endPage(), S_OK);
        EXPECT_GT(written(), (page + 1) * 1'000'000u) << page;
    }
    ASSERT_EQ(w->endDocument(), S_OK);
    const ToolRun check = run("qpdf --check " + shellQuoted(file));
    EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
