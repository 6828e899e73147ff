// The corpus of metafiles written by another program (see corpus/README.md): each imports,
// converts to a sound SRV2 file, and renders close to libwmf's own rendering.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cvthost/conversion.h"
#include "cvthost/render.h"
#include "cvthost/srv2_reader.h"
#include "testing/temp_dir.h"
#include "vecwriter/vecwriter.h"
#include "wmfreader/wmfreader.h"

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
    Image out{static_cast<int>(image.width), static_cast<int>(image.height), Bytes(PNG_IMAGE_SIZE(image))};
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
                        const std::size_t at = (static_cast<std::size_t>(y * kCell + dy) * a.width + x * kCell + dx) * 3 + c;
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
    if (std::system("command -v wmf2gd >/dev/null 2>&1") != 0) GTEST_SKIP() << "wmf2gd (libwmf-bin) is not installed";
    testing_support::TempDir dir;
    for (const auto& file : corpus()) {
        SCOPED_TRACE(file.filename().string());
        const fs::path reference = dir.path() / "reference.png", ours = dir.path() / "ours.png";
        const std::string command = "wmf2gd -o '" + reference.string() + "' '" + file.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const auto expected = readPng(reference);
        ASSERT_TRUE(expected.has_value());
        const auto imported = cvthost::runImport(&WcvtDrvrInitFr, readFile(file), {});
        ASSERT_EQ(imported.code, kWcvtOk);
        cvthost::RenderSize size;
        size.width = expected->width;
        size.height = expected->height;
        size.fit_drawing = true;
        ASSERT_TRUE(cvthost::renderRecords(imported.records, size, ours.string()).has_value());
        const auto got = readPng(ours);
        ASSERT_TRUE(got.has_value());
        const double share = mismatch(*got, *expected);
        std::printf("%s: %.3f of the image differs from libwmf\n", file.filename().c_str(), share);
        EXPECT_LE(share, 0.05);
    }
    cvthost::releaseRenderCaches();
}
