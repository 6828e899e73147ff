#pragma once
// Page records as the applications write them after the preamble: sections, frames with the
// page transform around their drawing records, drawing records (colours, pens, figures, bitmaps,
// fills and metafiles), the font selection and the page and document ends. Lengths in 1/1200
// inch. The job server's tests write their drawing records with these as well.
#include <array>
#include <cstddef>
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
// Code 102: the paper set up inside the document, portrait unless `landscape`; length and width
// in 1/1200 inch.
void formSetup(JobFileWriter& w, const std::string& name, std::int32_t length, std::int32_t width,
               std::int32_t paper_id, bool landscape = false);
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
// Code 14 in 8-bit components; `transparency` above 127 draws nothing, and a background colour
// is the one a pattern's clear bits show.
void colour(JobFileWriter& w, std::uint8_t slot, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue, std::uint16_t transparency = 0, bool foreground = true);
// Code 32: the pen of a line slot, its width and height.
void penSize(JobFileWriter& w, std::uint8_t slot, std::uint16_t width, std::uint16_t height);
// A picture of 24-bit RGB pixels (rows top down) as the fill of a slot: code 51 with the
// reference (anchor) mode, then code 52 with the fill kind (7 stretched over the figure) and
// its factor.
void pictureFill(JobFileWriter& w, std::uint8_t slot, std::uint8_t reference, std::uint8_t kind,
                 float factor, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& rgb);
// The two records of a picture fill alone: code 51, and code 52, which without a picture (no
// width, height or pixels) clears the slot's picture fill.
void textureSetReference(JobFileWriter& w, std::uint8_t slot, std::uint8_t reference);
void bitmapSet(JobFileWriter& w, std::uint8_t slot, std::uint8_t kind, float factor,
               std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgb);
// Code 50: a texture of 24-bit RGB pixels tiled over the slot's fills, under an identifier;
// without a picture it clears the slot's texture.
void textureCreateAndSet(JobFileWriter& w, std::uint8_t slot, std::uint16_t identifier,
                         std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint8_t>& rgb);
// Code 29: a pattern `width` pixels wide (a multiple of 8), its rows of width / 8 bytes one after
// the other, in the slot's foreground and background colours; width 0 clears it.
void patternSet(JobFileWriter& w, std::uint8_t slot, std::uint32_t width,
                const std::vector<std::uint8_t>& rows);
// Code 12: a gradient of `kind` (0 clears it) through 8-bit colours at an angle, `bands` bands
// from each colour to the next.
void colorSetGradient(JobFileWriter& w, std::uint8_t slot, std::uint8_t kind, float angle,
                      const std::vector<std::array<std::uint8_t, 3>>& colours, std::uint16_t bands);
// Code 13: the drawing palette from `first`, four bytes an entry (red, green, blue, flag).
void colorSetPalette(JobFileWriter& w, std::uint8_t first,
                     const std::vector<std::uint8_t>& entries);
// Code 6: a bitmap over the box from `first` to `second`, `width` by `height` pixels in `format`
// (8 red, green, blue bytes; 4 a palette index a byte), whose first band holds `rows` rows;
// `palette` goes with it (four bytes an entry).
void bitmapCreateChunk(JobFileWriter& w, PagePoint first, PagePoint second, std::uint32_t width,
                       std::uint32_t height, std::uint32_t rows, std::uint8_t format,
                       const std::vector<std::uint8_t>& bits,
                       const std::vector<std::uint8_t>& palette = {});
// Code 5: the next band, its first row the last row of the band before.
void bitmapContinueChunk(JobFileWriter& w, std::uint32_t width, std::uint32_t rows,
                         std::uint8_t format, const std::vector<std::uint8_t>& bits);
// Codes 89, 90 and 91: a metafile of `kind` (0 Windows, 1 enhanced) played into the box from
// `first` to `second`, its bytes in data records of `chunk` bytes at most.
void metafile(JobFileWriter& w, std::uint8_t kind, PagePoint first, PagePoint second,
              const std::vector<std::uint8_t>& bits, std::size_t chunk);
void rectangle(JobFileWriter& w, std::uint16_t flags, PagePoint first, PagePoint second);
// Code 1: an arc of the ellipse about `centre`, from `start` to `end` degrees (a whole ellipse
// when they are equal); closed, arc kind 0 is a pie and kind 1 a chord.
void arc(JobFileWriter& w, std::uint16_t flags, PagePoint centre, std::int32_t rx, std::int32_t ry,
         float start, float end, std::uint16_t kind);
void polyline(JobFileWriter& w, std::uint16_t flags, const std::vector<PagePoint>& points);
// The other records of flags, a count and points: B-splines (7), Bezier curves (16), points
// (34) and polylines (35).
void pointList(JobFileWriter& w, std::uint8_t code, std::uint16_t flags,
               const std::vector<PagePoint>& points);
void moveTo(JobFileWriter& w, PagePoint point);
void lineTo(JobFileWriter& w, PagePoint point);
void endPage(JobFileWriter& w);
void endDocument(JobFileWriter& w);

}  // namespace jobclient
