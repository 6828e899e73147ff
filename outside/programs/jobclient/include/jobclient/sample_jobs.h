#pragma once
// Sample jobs for demonstrations and end-to-end checks. "shapes" is letter pages of filled
// rectangles, filled polygons and lines in random colours from a fixed seed: the same shapes
// every time, so that a reference drawing of them can be made beside the printed pages.
#include <cstdint>
#include <string>
#include <vector>

#include "jobclient/job_file_writer.h"
#include "jobclient/page_records.h"

namespace jobclient {

struct SampleShape {
    enum Kind { Rectangle, Polygon, Line } kind;
    std::uint8_t red, green, blue;
    std::vector<PagePoint> points;  // two corners, the polygon's corners, or the line's ends
};

inline constexpr std::int32_t kSampleLetterWidth = 10200;
inline constexpr std::int32_t kSampleLetterLength = 13200;
// The pages and shapes per page of the sample jobtool writes.
inline constexpr unsigned kSampleShapesPages = 2;
inline constexpr unsigned kSampleShapesPerPage = 60;

// The shapes of page `page` (from 0) of the sample, `count` of them, within a letter page.
std::vector<SampleShape> sampleShapes(unsigned page, unsigned count);

// The preamble every sample starts with, up to where its output records may follow: the
// printer, paper, copies, top-down orientation, device units and frames drawn.
void samplePreamble(JobFileWriter& w, const std::string& printer,
                    const std::vector<std::uint8_t>& devmode, std::uint16_t copies);
// The preamble's end and the pages' section: the document name, a letter section in colour.
void sampleDocument(JobFileWriter& w, const std::u16string& name);

// The parts of the shapes sample: the preamble and first section (letter, colour) with the
// font its pages select, that font alone (for a sample written in parts: once, before the first
// page), and one page.
void shapesPreamble(JobFileWriter& w, const std::string& printer,
                    const std::vector<std::uint8_t>& devmode);
void shapesFont(JobFileWriter& w);
void shapesPage(JobFileWriter& w, const std::vector<SampleShape>& shapes);

}  // namespace jobclient
