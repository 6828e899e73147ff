// Job files to PNG pages: the "shapes" sample as jobtool writes it, run through the job engine
// onto a raster printer of a private printer file, each page compared with cairo's drawing of
// the same shapes (no antialiasing) and with the same records replayed on drawkit's memory
// raster, each within a band of one pixel; and the "text" sample, whose lines must leave their
// ink where they stand. The pages stay in the test's output folder for a look.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drawkit/devices.h"
#include "engine/extractor.h"
#include "engine/page_layout.h"
#include "engine/print_spooler_object.h"
#include "engine/translator.h"
#include "jobclient/sample_jobs.h"
#include "platform/gdi/device.h"
#include "sample_job.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"
#include "text_sample_page.h"

namespace {

constexpr int kDpi = 100;
constexpr int kSliverPixels = 100;  // of 935,000 on a letter page

const char* kPrinters = R"({
  "default": "Raster",
  "printers": [
    {"name": "Raster", "driver": "Test Raster", "port": "spool:raster", "max_copies": 1,
     "resolutions": [[100, 100]],
     "papers": [{"id": 1, "name": "Letter", "size": [2159, 2794]}],
     "output": {"folder": "OUT", "formats": ["png"]}}
  ]
})";

// cairo's drawing of one page of the sample, as RGB rows.
testing_support::RgbImage reference(const std::vector<jobclient::SampleShape>& shapes, int width,
                                    int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double scale = static_cast<double>(kDpi) / 1200;
    const auto at = [scale](const jobclient::PagePoint& p) {
        return std::pair<double, double>{p.x * scale, p.y * scale};
    };
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (const jobclient::SampleShape& shape : shapes) {
        cairo_set_source_rgb(cr, shape.red / 255.0, shape.green / 255.0, shape.blue / 255.0);
        switch (shape.kind) {
            case jobclient::SampleShape::Rectangle: {
                // Both corners are device pixels of the rectangle, as GDI fills them.
                const auto [x1, y1] = at(shape.points[0]);
                const auto [x2, y2] = at(shape.points[1]);
                const double left = std::floor(std::min(x1, x2) + 0.5);
                const double top = std::floor(std::min(y1, y2) + 0.5);
                const double right = std::floor(std::max(x1, x2) + 0.5) + 1;
                const double bottom = std::floor(std::max(y1, y2) + 0.5) + 1;
                cairo_rectangle(cr, left, top, right - left, bottom - top);
                cairo_fill(cr);
                break;
            }
            case jobclient::SampleShape::Polygon: {
                for (const auto& p : shape.points) {
                    const auto [x, y] = at(p);
                    cairo_line_to(cr, x, y);
                }
                cairo_close_path(cr);
                cairo_fill(cr);
                break;
            }
            case jobclient::SampleShape::Line: {
                const auto [x1, y1] = at(shape.points[0]);
                const auto [x2, y2] = at(shape.points[1]);
                cairo_set_line_width(cr, 1);
                // Through the centres of the end pixels.
                cairo_move_to(cr, std::floor(x1 + 0.5) + 0.5, std::floor(y1 + 0.5) + 0.5);
                cairo_line_to(cr, std::floor(x2 + 0.5) + 0.5, std::floor(y2 + 0.5) + 0.5);
                cairo_stroke(cr);
                break;
            }
        }
    }
    cairo_surface_flush(surface);
    testing_support::RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, data + static_cast<std::size_t>(y) * stride + x * 4, 4);
            const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
            image.rgb[i] = static_cast<std::uint8_t>(pixel >> 16);
            image.rgb[i + 1] = static_cast<std::uint8_t>(pixel >> 8);
            image.rgb[i + 2] = static_cast<std::uint8_t>(pixel);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return image;
}

bool sameColour(const testing_support::RgbImage& a, std::size_t i,
                const testing_support::RgbImage& b, std::size_t j) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int{a.rgb[i + c]} - int{b.rgb[j + c]}) > 2) return false;
    return true;
}

// Pixels of `page` whose colour appears nowhere within one pixel in `want`.
int pixelsOutsideTheBand(const testing_support::RgbImage& page,
                         const testing_support::RgbImage& want) {
    int outside = 0;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * page.width + x) * 3;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy) {
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int wx = x + dx;
                    const int wy = y + dy;
                    if (wx < 0 || wy < 0 || wx >= want.width || wy >= want.height) continue;
                    found = sameColour(page, i, want,
                                       (static_cast<std::size_t>(wy) * want.width + wx) * 3);
                }
            }
            if (!found) ++outside;
        }
    }
    return outside;
}

// drawkit's memory raster with its rows (width * 3 bytes each) in reach.
class ReadableRaster : public CDKMEMRGB {
public:
    ReadableRaster(int width, int height)
        : CDKMEMRGB(static_cast<DKULONG>(width), static_cast<DKULONG>(height), kDpi, kDpi, nullptr,
                    nullptr, 1) {}
    const unsigned char* bits() const { return m_bits; }
};

// The pages of `job` replayed record by record through the page layout and the drawing codes
// onto drawkit's own memory raster of `width` x `height` pixels at the test's resolution.
std::vector<testing_support::RgbImage> replayOnMemoryRaster(const std::filesystem::path& job,
                                                            int width, int height) {
    using namespace spoolhost;
    std::vector<testing_support::RgbImage> pages;
    spoolhost_test::RecordingServices services;
    EngineState engine(services);
    CSpoolHostSettings settings;
    engine.jobSettings = &settings;
    CQueueCodeExtractor extractor(engine);
    CQueueCodeFile& file = extractor.File();
    if (file.Open(job.c_str(), false) == nullptr) return pages;
    QueueCodeRecord record;
    file.ReadNextRecord(record);
    if (extractor.ParsePreamble(record) != 1) return pages;

    CQueueCodeTranslator translator(engine, OutputKind::Printer, CQueueCodeTranslator::BaseTable());
    settings.pageResolutionX = settings.pageResolutionY = kDpi;
    settings.pageWidth = width;
    settings.pageHeight = height;
    CPageLayout layout(engine, translator, file, record);
    for (WORD page = 0; layout.ReadPage(page) == 1; ++page) {
        auto raster = std::make_unique<ReadableRaster>(width, height);
        // The job's page orientation and units, as the printer's set-up gives them.
        raster->PageSetOrientation(settings.orientationCode == 1 ? 0 : 1);
        raster->PageSetUnits(settings.unitsCode == 2 ? 1 : 0);
        if (raster->Initialize() != 1) break;
        const ReadableRaster* drawn = raster.get();
        translator.DrawingState().drawing = std::move(raster);
        layout.DrawPageHeader();
        layout.DrawLayers();
        layout.DrawPendingItems();
        layout.ClearDrawnMarks();
        layout.FreeLayers();
        testing_support::RgbImage image;
        image.width = width;
        image.height = height;
        image.rgb.assign(drawn->bits(),
                         drawn->bits() + static_cast<std::size_t>(width) * height * 3);
        pages.push_back(std::move(image));
        translator.DrawingState().drawing.reset();
    }
    return pages;
}

// The printers of the test, the raster printer writing its pages to `out`, emptied first.
std::string printersWritingTo(const std::filesystem::path& out) {
    std::filesystem::remove_all(out);
    std::string printers = kPrinters;
    printers.replace(printers.find("OUT"), 3, out.string());
    return printers;
}

TEST(PngPages, TheShapesSampleMatchesCairo) {
    const std::filesystem::path out = SPOOLHOST_PNG_OUTPUT;
    spoolhost_test::PrinterFile file(printersWritingTo(out));

    const auto job = file.folder() / "shapes.job";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "shapes", "Raster"));
    {
        spoolhost_test::RecordingServices services;
        EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    }

    const auto pages = spoolhost_test::PrinterFile::pngPages(out);
    ASSERT_EQ(pages.size(), jobclient::kSampleShapesPages);
    for (unsigned page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(pages[page].string());
        const auto printed = testing_support::readRgbPng(pages[page]);
        ASSERT_TRUE(printed);
        const auto want = reference(jobclient::sampleShapes(page, jobclient::kSampleShapesPerPage),
                                    printed->width, printed->height);
        testing_support::writeRgbPng(out / ("reference-" + std::to_string(page + 1) + ".png"),
                                     want.width, want.height, want.rgb);
        // Slivers of polygons thinner than a pixel are filled by different pixel rules: a few
        // dozen such pixels on a page, never a shape out of place.
        EXPECT_LE(pixelsOutsideTheBand(*printed, want), kSliverPixels);
        EXPECT_LE(pixelsOutsideTheBand(want, *printed), kSliverPixels);
    }

    // The same records replayed on drawkit's memory raster give the printed pixels, up to the
    // edges that GDI's fill rules and drawkit's place a pixel apart (about 1% of a page).
    const auto printed = testing_support::readRgbPng(pages[0]);
    ASSERT_TRUE(printed);
    // The printed job's file is gone: the same sample once more.
    const auto replay_job = file.folder() / "shapes-replay.job";
    ASSERT_TRUE(spoolhost_test::writeSample(replay_job, "shapes", "Raster"));
    const auto replayed = replayOnMemoryRaster(replay_job, printed->width, printed->height);
    ASSERT_EQ(replayed.size(), pages.size());
    for (unsigned page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(pages[page].string());
        const auto on_printer = testing_support::readRgbPng(pages[page]);
        ASSERT_TRUE(on_printer);
        testing_support::writeRgbPng(out / ("memory-" + std::to_string(page + 1) + ".png"),
                                     replayed[page].width, replayed[page].height,
                                     replayed[page].rgb);
        EXPECT_LE(pixelsOutsideTheBand(*on_printer, replayed[page]), kSliverPixels);
        EXPECT_LE(pixelsOutsideTheBand(replayed[page], *on_printer), kSliverPixels);
    }
}

// The text sample prints on one page with its lines where the sample set them.
TEST(PngPages, TheTextSamplePrintsItsLines) {
    const std::filesystem::path out = std::filesystem::path(SPOOLHOST_PNG_OUTPUT) / "text";
    spoolhost_test::PrinterFile file(printersWritingTo(out));
    const auto job = file.folder() / "text.job";
    ASSERT_TRUE(spoolhost_test::writeSample(job, "text", "Raster"));
    spoolhost_test::RecordingServices services;
    EXPECT_EQ(spoolhost_test::runJob(file, services, job), 1);
    EXPECT_TRUE(services.errors.empty());

    const auto pages = spoolhost_test::PrinterFile::pngPages(out);
    ASSERT_EQ(pages.size(), 1u);
    const auto page = testing_support::readRgbPng(pages[0]);
    ASSERT_TRUE(page);
    jobclient::JobFileWriter unused;
    spoolhost_test::checkTextSamplePage(*page, kDpi, jobclient::textSample(unused));
}

}  // namespace
