// The corpus of metafiles written by another program (see corpus/README.md): each imports,
// converts to a sound SRV2 file, and renders close to libwmf's own rendering.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "cvthost/conversion.h"
#include "cvthost/render.h"
#include "cvthost/srv2_reader.h"
#include "metafile_builder.h"
#include "platform/gdi/wmf_records.h"
#include "testing/temp_dir.h"
#include "vecwriter/vecwriter.h"
#include "wmfreader/wmfreader.h"

namespace wmf = platform::gdi::wmf;

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<fs::path> corpus() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(WMFREADER_CORPUS_DIR))
        if (entry.path().extension() == ".wmf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Image {
    int width = 0, height = 0;
    Bytes rgb;
};

// Reads a PNG as RGB over white.
std::optional<Image> readPng(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Image out{static_cast<int>(image.width), static_cast<int>(image.height),
              Bytes(PNG_IMAGE_SIZE(image))};
    png_color white{0xFF, 0xFF, 0xFF};
    if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr)) return std::nullopt;
    return out;
}

// The share of pixels whose colours differ clearly (by more than 96 in a component), after
// each image is shrunk to 1/4 on each side by averaging, so that edge smoothing and one-pixel
// placement differences between the renderers do not count.
double mismatch(const Image& a, const Image& b) {
    constexpr int kCell = 4;
    const int w = a.width / kCell, h = a.height / kCell;
    std::size_t differing = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                int sa = 0, sb = 0;
                for (int dy = 0; dy < kCell; ++dy)
                    for (int dx = 0; dx < kCell; ++dx) {
                        const std::size_t at =
                            (static_cast<std::size_t>(y * kCell + dy) * a.width + x * kCell + dx) *
                                3 +
                            c;
                        sa += a.rgb[at];
                        sb += b.rgb[at];
                    }
                worst = std::max(worst, std::abs(sa - sb) / (kCell * kCell));
            }
            differing += worst > 96;
        }
    }
    return w * h == 0 ? 1.0 : static_cast<double>(differing) / (w * h);
}

// The image reduced to cells of `cell` pixels: '#' dark, '+' grey, '.' white, one text line a row.
std::string grid(const Image& image, int cell) {
    std::string out;
    for (int y = 0; y + cell <= image.height; y += cell) {
        for (int x = 0; x + cell <= image.width; x += cell) {
            int sum = 0;
            for (int dy = 0; dy < cell; ++dy)
                for (int dx = 0; dx < cell; ++dx)
                    sum += image.rgb[(static_cast<std::size_t>(y + dy) * image.width + x + dx) * 3];
            const int mean = sum / (cell * cell);
            out += mean < 64 ? '#' : mean < 230 ? '+' : '.';
        }
        out += '\n';
    }
    return out;
}

bool haveWmf2gd() { return std::system("command -v wmf2gd >/dev/null 2>&1") == 0; }

std::optional<Image> renderWithWmf2gd(const fs::path& metafile, const fs::path& png) {
    const std::string command =
        "wmf2gd -o '" + png.string() + "' '" + metafile.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    return readPng(png);
}

// The records drawn by the host's render, as RGB.
std::optional<Image> render(const std::vector<cvthost::StoredRecord>& records,
                            const cvthost::RenderSize& size) {
    const auto drawn = cvthost::renderImage(records, size);
    if (!drawn) return std::nullopt;
    Image out{drawn->width, drawn->height, Bytes(drawn->pixels.size() * 3)};
    for (std::size_t i = 0; i < drawn->pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            out.rgb[3 * i + c] = static_cast<std::uint8_t>(drawn->pixels[i] >> (16 - 8 * c));
    return out;
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(WmfCorpus, EveryFileImportsAndConvertsToASoundFile) {
    const auto files = corpus();
    ASSERT_GE(files.size(), 5u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Bytes input = readFile(file);
        const auto imported = cvthost::runImport(&WcvtDrvrInitFr, input, {});
        EXPECT_EQ(imported.code, kWcvtOk);
        EXPECT_GT(imported.records.size(), 3u);
        const auto converted = cvthost::runConvert(&WcvtDrvrInitFr, &WcvtDrvrInitTo, input, {}, 0);
        ASSERT_EQ(converted.code, kWcvtOk);
        for (const auto& problem : cvthost::checkSrv2(converted.output)) ADD_FAILURE() << problem;
    }
}

// libwmf frames the drawn content and stretches it over an image of the picture's own
// proportions; the render of the records is asked for the same.
TEST(WmfCorpus, RendersLikeLibwmf) {
    if (!haveWmf2gd()) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
    testing_support::TempDir dir;
    for (const auto& file : corpus()) {
        SCOPED_TRACE(file.filename().string());
        const fs::path reference = dir.path() / "reference.png";
        const auto expected = renderWithWmf2gd(file, reference);
        ASSERT_TRUE(expected.has_value());
        const auto imported = cvthost::runImport(&WcvtDrvrInitFr, readFile(file), {});
        ASSERT_EQ(imported.code, kWcvtOk);
        cvthost::RenderSize size;
        size.width = expected->width;
        size.height = expected->height;
        size.fit_drawing = true;
        const auto got = render(imported.records, size);
        ASSERT_TRUE(got.has_value());
        const double share = mismatch(*got, *expected);
        std::printf("%s: %.3f of the image differs from libwmf\n", file.filename().c_str(), share);
        EXPECT_LE(share, 0.05);
    }
    cvthost::releaseRenderCaches();
}

// The first window records fix the picture's frame whatever the signs of the extent: the window
// origin is the page's top left corner, and a negative extent only says which way the metafile's
// coordinates run. The same page, written with each sign, renders the same in the picture's own
// frame (grey background over the whole window, two black rectangles).
TEST(WmfCorpus, WindowExtentsOfEitherSignKeepTheDrawingInTheFrame) {
    struct Case {
        const char* name;
        int sign_x, sign_y, origin_x, origin_y;
    };
    const Case cases[] = {
        {"positive extents", 1, 1, 0, 0},
        {"negative y extent", 1, -1, 0, 0},
        {"negative x extent", -1, 1, 0, 0},
        {"both negative", -1, -1, 0, 0},
        {"both negative, moved origin", -1, -1, 200, -300},
    };
    const std::string page =
        "++++++++++\n"
        "+##+++++++\n"
        "+##+++++++\n"
        "++++++++++\n"
        "++++++++++\n"
        "++++++###+\n"
        "++++++###+\n"
        "++++++###+\n"
        "++++++++++\n"
        "++++++++++\n";
    testing_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        using wmfreader_test::Metafile;
        // Page coordinates (0..1000, y down) to the metafile's own.
        const auto x = [&](int v) { return c.origin_x + c.sign_x * v; };
        const auto y = [&](int v) { return c.origin_y + c.sign_y * v; };
        const auto rectangle = [&](Metafile& m, int left, int top, int right, int bottom) {
            m.record(wmf::META_RECTANGLE, {y(bottom), x(right), y(top), x(left)});
        };
        Metafile m;
        m.record(wmf::META_SETWINDOWORG, {c.origin_y, c.origin_x})
            .record(wmf::META_SETWINDOWEXT, {1000 * c.sign_y, 1000 * c.sign_x});
        m.record(wmf::META_CREATEPENINDIRECT, {5, 0, 0, 0, 0});           // null pen
        m.record(wmf::META_CREATEBRUSHINDIRECT, {0, 0xC0C0, 0x00C0, 0});  // grey brush
        m.record(wmf::META_CREATEBRUSHINDIRECT, {0, 0, 0, 0});            // black brush
        m.record(wmf::META_SELECTOBJECT, {0}).record(wmf::META_SELECTOBJECT, {1});
        rectangle(m, 0, 0, 1000, 1000);
        m.record(wmf::META_SELECTOBJECT, {2});
        rectangle(m, 100, 100, 300, 300);
        rectangle(m, 600, 500, 900, 800);
        const Bytes input = m.bytes();

        const auto imported = cvthost::runImport(&WcvtDrvrInitFr, input, {});
        ASSERT_EQ(imported.code, kWcvtOk);
        cvthost::RenderSize own_frame;
        own_frame.width = own_frame.height = 100;
        const auto ours = render(imported.records, own_frame);
        ASSERT_TRUE(ours.has_value());
        EXPECT_EQ(grid(*ours, 10), page);

        if (!haveWmf2gd()) continue;
        writeFile(dir.path() / "page.wmf", input);
        const auto expected =
            renderWithWmf2gd(dir.path() / "page.wmf", dir.path() / "reference.png");
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(grid(*expected, expected->width / 10), page);
    }
    cvthost::releaseRenderCaches();
}
