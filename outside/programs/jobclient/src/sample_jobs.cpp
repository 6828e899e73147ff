/*
 * Produces sample jobs made of random but repeatable shapes. sampleShapes computes the shapes of a
 * page as plain data, and shapesPage turns them into records, so a caller can compare the output
 * with the same list. shapesPreamble comes first and writes printer and device settings, document
 * setup and the font that the pages select. Pages follow one by one, and the end of the document
 * is left to the caller.
 */
#include "jobclient/sample_jobs.h"

#include <random>

#include "jobclient/document_text.h"

namespace jobclient {
namespace {

constexpr std::int32_t kMargin = 600;  // half an inch
constexpr std::uint32_t kSeed = 20261215;
constexpr std::uint8_t kOrientationTopDown = 1;
constexpr std::uint8_t kUnitsDevice = 2;
constexpr std::uint32_t kDrawFramesAndSetUp = 0x40;
constexpr std::int32_t kPaperLetter = 1;
constexpr Face kShapesFont{1, "Arial", 12};

}  // namespace

// The generator is made anew from a fixed seed plus the page number, so a page's shapes do not
// depend on which pages were asked for before. A larger count only adds shapes after the same
// first ones.
std::vector<SampleShape> sampleShapes(unsigned page, unsigned count) {
    std::mt19937 random(kSeed + page);
    const auto coordinate = [&](std::int32_t limit) {
        // Keeps points at least kMargin away from both edges. The limit must be at least twice the
        // margin, or the range would be reversed.
        return std::uniform_int_distribution<std::int32_t>(kMargin, limit - kMargin)(random);
    };
    const auto channel = [&] {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
    };
    std::vector<SampleShape> shapes;
    for (unsigned i = 0; i < count; ++i) {
        SampleShape shape{};
        shape.kind = static_cast<SampleShape::Kind>(i % 3);
        // Each channel is drawn in its own statement, which fixes the order of the random numbers;
        // changing the order would change the shapes that follow as well.
        shape.red = channel();
        shape.green = channel();
        shape.blue = channel();
        // Polygons get 3 to 6 corners: i = 4 would give 3 and i = 7 would give 6. Rectangles and
        // lines take two points.
        const int corners = shape.kind == SampleShape::Polygon ? 3 + static_cast<int>(i % 4) : 2;
        for (int c = 0; c < corners; ++c)
            shape.points.push_back(
                {coordinate(kSampleLetterWidth), coordinate(kSampleLetterLength)});
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

void samplePreamble(JobFileWriter& w, const std::string& printer,
                    const std::vector<std::uint8_t>& devmode, std::uint16_t copies) {
    w.printerStrings(printer, "", "", "", "");
    w.paper(devmode);
    w.flagsAndCopies(0, copies);
    w.orientation(kOrientationTopDown);
    w.units(kUnitsDevice);
    w.deviceState(kDrawFramesAndSetUp);
}

// Separate from samplePreamble, so a job can combine the same device settings with another
// document, or this letter page with other settings.
void sampleDocument(JobFileWriter& w, const std::u16string& name) {
    w.documentName(name);
    SectionFields letter;
    letter.identifier = 1;
    letter.pageWidth = kSampleLetterWidth;
    letter.pageLength = kSampleLetterLength;
    w.section(letter);
    colourMode(w, kColourModeColour);
    // The paper as a form too: PDF output takes its page size from it.
    formSetup(w, "Letter", kSampleLetterLength, kSampleLetterWidth, kPaperLetter);
}

void shapesPreamble(JobFileWriter& w, const std::string& printer,
                    const std::vector<std::uint8_t>& devmode) {
    samplePreamble(w, printer, devmode, 1);
    sampleDocument(w, u"shapes");
    shapesFont(w);
}

// A page of shapes draws no text, but a page whose section selects no font is not printed: each
// selects this one.
void shapesFont(JobFileWriter& w) { defineFace(w, kShapesFont); }

// Writes one complete page, which needs the font of shapesFont to have been defined earlier in the
// job.
void shapesPage(JobFileWriter& w, const std::vector<SampleShape>& shapes) {
    fontSelect(w, kShapesFont.id);
    frameBegin(w);
    pageTransform(w);
    for (const SampleShape& shape : shapes) {
        const bool line = shape.kind == SampleShape::Line;
        // Lines are drawn with the line slot and the other kinds with the fill slot, so the colour
        // must go to the slot that the shape will use.
        colour(w, line ? kLineSlot : kFillSlot, shape.red, shape.green, shape.blue);
        switch (shape.kind) {
            case SampleShape::Rectangle:
                // Reads two points without checking, so a shape built by hand must have at least
                // that many.
                rectangle(w, kPrimFill, shape.points[0], shape.points[1]);
                break;
            case SampleShape::Polygon:
                polyline(w, kPrimFill | kPrimClosed, shape.points);
                break;
            case SampleShape::Line:
                moveTo(w, shape.points[0]);
                lineTo(w, shape.points[1]);
                break;
        }
    }
    pageRestore(w);
    frameEnd(w, 0, 0, static_cast<std::uint16_t>(kSampleLetterWidth),
             static_cast<std::uint16_t>(kSampleLetterLength));
    // Ends the page only; after the last page the caller still has to write the end of the
    // document.
    endPage(w);
}

}  // namespace jobclient
