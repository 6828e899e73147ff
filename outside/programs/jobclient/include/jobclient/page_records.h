#pragma once
// Page records as the applications write them after the preamble: sections, frames with the
// page transform around their drawing records, drawing records (colour, rectangle, polyline,
// move and line), the font selection and the page and document ends. Lengths in 1/1200 inch.
#include <cstdint>
#include <string>
#include <vector>

#include "jobclient/job_file_writer.h"

namespace jobclient {

inline constexpr std::uint16_t kPrimFill = 0x2000;
inline constexpr std::uint16_t kPrimClosed = 0x4000;
inline constexpr std::uint16_t kPrimOutline = 0x8000;
// The page transform's extents take the engine's defaults with this value.
inline constexpr std::int32_t kDefaultExtent = -0x10000;

struct PagePoint {
    std::int32_t x;
    std::int32_t y;
};

void fontSelect(JobFileWriter& w, std::int32_t id);
// Code 102: the paper set up inside the document, portrait; length and width in 1/1200 inch.
void formSetup(JobFileWriter& w, const std::string& name, std::int32_t length, std::int32_t width,
               std::int32_t paper_id);
// Code 67 right after a section: bit 1 colour, else monochrome; bit 0 the printer's default.
inline constexpr std::uint8_t kColourModeColour = 0x2;
void colourMode(JobFileWriter& w, std::uint8_t flags);
// A frame's records start; the frame ends at (x, y) with its width and height.
void frameBegin(JobFileWriter& w);
void frameEnd(JobFileWriter& w, std::uint16_t x, std::uint16_t y, std::uint16_t width,
              std::uint16_t height);
// Code 65 with the default colour, orientation and extents, and code 70 after it.
void pageTransform(JobFileWriter& w);
void pageRestore(JobFileWriter& w);
// The foreground colour of a slot: fills take slot 0, lines and outlines slot 2.
inline constexpr std::uint8_t kFillSlot = 0;
inline constexpr std::uint8_t kLineSlot = 2;
void colour(JobFileWriter& w, std::uint8_t slot, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue);
// A picture of 24-bit RGB pixels (rows top down) as the fill of a slot: code 51 with the
// reference (anchor) mode, then code 52 with the fill kind (7 stretched over the figure) and
// its factor.
void pictureFill(JobFileWriter& w, std::uint8_t slot, std::uint8_t reference, std::uint8_t kind,
                 float factor, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& rgb);
void rectangle(JobFileWriter& w, std::uint16_t flags, PagePoint first, PagePoint second);
void polyline(JobFileWriter& w, std::uint16_t flags, const std::vector<PagePoint>& points);
void moveTo(JobFileWriter& w, PagePoint point);
void lineTo(JobFileWriter& w, PagePoint point);
void endPage(JobFileWriter& w);
void endDocument(JobFileWriter& w);

}  // namespace jobclient
