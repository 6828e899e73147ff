#pragma once
// A PostScript job on a PostScript printer (1200 dpi unless given): the translator and publisher,
// or the printer's own drawing, over a real printer DC, the text it sends, and its pages rendered
// by ghostscript.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/graphics_interface.h"
#include "engine_fixture.h"
#include "outside_tools.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "postscript/font_record.h"
#include "postscript/postscript_translator.h"
#include "testing/png_file.h"
#include "testing/temp_dir.h"

namespace spoolhost_test {

// Keeps the finished document.
struct DocumentKeeper : platform::gdi::DocumentSink {
    std::string document;
    int begin(const DOCINFOA&) override { return 1; }
    bool startPage() override { return true; }
    bool page(const platform::gdi::PageImage&, const platform::gdi::PageDrawing&,
              const platform::gdi::DeviceProfile&, bool) override {
        return true;
    }
    bool end(const platform::gdi::DocumentBytes& bytes) override {
        document = bytes.text();
        return true;
    }
    void abort() override {}
};

// The PostScript publisher with its placed-bitmap and picture steps in reach of the tests.
struct ImagePublisher : spoolhost::CPostScriptPublisher {
    using CPostScriptPublisher::CPostScriptPublisher;
    using CPostScriptPublisher::drawPictureCopies;
    using CPostScriptPublisher::placeImage;
};

// Who draws the document: PostScript output's publisher, or the printer itself with what the
// drawing library paints on it (output type 0).
enum class PsDrawing { kPublisher, kPrinter };

struct PsJob : EngineFixture {
    testing_support::TempDir dir;
    HDC dc;
    std::shared_ptr<DocumentKeeper> keeper = std::make_shared<DocumentKeeper>();
    ImagePublisher publisher{engine};
    spoolhost::CPostScriptQueueCodeTranslator translator{engine, publisher};
    std::string gsOutput;

    explicit PsJob(
        const platform::gdi::DeviceProfile& profile = platform::gdi::postScriptPrinter1200(),
        PsDrawing drawing = PsDrawing::kPublisher)
        : dc(platform::gdi::createDeviceDC(profile)) {
        job.orientationCode = 1;  // the page as it is, y down
        platform::gdi::setDocumentSink(dc, keeper);
        platform::gdi::setPassThroughCapture(dc, true);
        if (drawing == PsDrawing::kPrinter)
            translator.DrawingState().drawing =
                std::make_unique<spoolhost::CPrinterGraphicsInterface>(engine);
        else
            translator.CreateGraphicsInterface(1);
        auto* gi = dynamic_cast<spoolhost::CGraphicsInterface*>(translator.GetGraphicsInterface());
        EXPECT_NE(gi->SetUp({dc, 0, 0}, spoolhost::kColourModeColour), 0);
    }
    ~PsJob() {
        translator.DrawingState().drawing.reset();
        DeleteDC(dc);
    }
    PsJob(const PsJob&) = delete;
    PsJob& operator=(const PsJob&) = delete;

    CDKBASE& device() { return *translator.GetGraphicsInterface(); }
    std::string sent() { return platform::gdi::passThroughText(dc); }

    // One page per `draw`, rendered by ghostscript at `dpi`; its messages in gsOutput.
    std::vector<testing_support::RgbImage> pages(
        const std::vector<std::function<void(CDKBASE&)>>& draws, int dpi = 72) {
        DOCINFOA info{sizeof(DOCINFOA), "test", nullptr, nullptr, 0};
        EXPECT_GT(StartDocA(dc, &info), 0);
        for (const auto& draw : draws) {
            EXPECT_GT(StartPage(dc), 0);
            draw(device());
            EXPECT_GT(EndPage(dc), 0);
        }
        EXPECT_GT(EndDoc(dc), 0);
        const auto ps = dir.path() / "job.ps";
        std::ofstream(ps, std::ios::binary) << keeper->document;
        const ToolRun gs =
            run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r" + std::to_string(dpi) +
                " -sOutputFile=" + quoted(dir.path() / "page%d.png") + " " + quoted(ps));
        EXPECT_EQ(gs.status, 0) << gs.output;
        EXPECT_EQ(gs.output.find("Error"), std::string::npos) << gs.output;
        gsOutput = gs.output;
        std::vector<testing_support::RgbImage> out;
        for (std::size_t i = 1; i <= draws.size(); ++i)
            out.push_back(
                testing_support::readRgbPng(dir.path() / ("page" + std::to_string(i) + ".png"))
                    .value_or(testing_support::RgbImage{}));
        return out;
    }
    template <class Draw>
    testing_support::RgbImage page(Draw draw, int dpi = 72) {
        return pages({draw}, dpi).front();
    }
};

inline std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

inline spoolhost::FontRecord fontRecord(const char* face, LONG weight, bool italic, int kind,
                                        WORD size) {
    spoolhost::FontRecord font;
    std::snprintf(font.logFont.lfFaceName, sizeof font.logFont.lfFaceName, "%s", face);
    font.logFont.lfWeight = weight;
    font.logFont.lfItalic = italic ? 1 : 0;
    font.metrics.bytes[platform::fonts::SRFM::kKind] = static_cast<BYTE>(kind);
    font.size = size;
    return font;
}

}  // namespace spoolhost_test
