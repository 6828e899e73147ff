#pragma once
// The text records of a job file's pages, as the suite's applications write them: paragraph
// formats, runs of characters, tabs, positions, gaps, leaders, attributes, colours, fonts and
// glyph runs. Lengths are 1/1200 inch; every field is little-endian at the offset the job server
// reads it from (offsets count from the record's first byte, the payload starting at 6).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jobclient/job_file_writer.h"

namespace jobclient::text {

struct ParagraphFormat {
    std::uint8_t justification = 0;  // 0 left, 1 and 4 justified, 2 centred, 3 right
    std::int16_t firstIndent = 0;
    std::uint16_t lineWidth = 0;
    std::uint16_t stretch = 100;  // percent
    std::uint16_t shrink = 100;
};

// 139, or 160 for a paragraph nested in the current one.
void paragraphFormat(JobFileWriter& w, const ParagraphFormat& format, bool nested = false);
// 169: 16-bit characters (product characters), or ANSI bytes.
void textRun(JobFileWriter& w, std::u16string_view characters);
void textRunAnsi(JobFileWriter& w, std::string_view bytes);
void tab(JobFileWriter& w, std::int16_t x);                            // 170
void textMoveTo(JobFileWriter& w, std::int16_t x, std::int16_t y);     // 78
void lineStart(JobFileWriter& w, std::int16_t x, std::int16_t y);      // 173
void textAdvance(JobFileWriter& w, std::int16_t dx, std::int16_t dy);  // 79
void gap(JobFileWriter& w, std::int16_t dx, std::int16_t dy);          // 153
void horizontalGap(JobFileWriter& w, std::int16_t dx);                 // 171
void leaderTab(JobFileWriter& w, std::int16_t tab, std::int16_t second, std::uint16_t character,
               std::uint8_t spacing_factor);                  // 168
void baselineShift(JobFileWriter& w, std::int16_t shift);     // 163
void decoration(JobFileWriter& w, std::uint32_t attributes);  // 87
// 88 text, 97 highlight, 101 decoration colour.
void colour(JobFileWriter& w, std::uint8_t code, std::uint8_t red, std::uint8_t green,
            std::uint8_t blue, std::uint8_t shade = 100);
void fontSelect(JobFileWriter& w, std::int32_t identifier);  // 146
void charSpacing(JobFileWriter& w, std::int32_t space, std::int32_t letter,
                 std::int32_t double_byte);            // 167
void charGrid(JobFileWriter& w, std::uint16_t pitch);  // 166
void lineEnd(JobFileWriter& w);                        // 142
void paragraphEnd(JobFileWriter& w);                   // 161
void hangLastChar(JobFileWriter& w);                   // 164

// 144: a font by its description, with one LOGFONTA piece (height in device units, negative for
// the character height, and the face name).
struct FontDefinition {
    std::int32_t identifier = 1;
    std::string face = "Arial";
    std::int32_t height = -100;
    std::int32_t weight = 400;
    std::uint8_t italic = 0;
    std::uint8_t charSet = 0;
    std::uint16_t size = 0;       // 1/3600 inch; 0 for none
    std::int32_t escapement = 0;  // tenths of a degree, also the orientation
    // Made from the description (face and size) instead of the LOGFONT's device height, so that
    // the font has its size on every printer.
    bool fromDescription = false;
};
void fontDefine(JobFileWriter& w, const FontDefinition& font);
// 56: the glyph font of the following glyph runs.
void glyphFont(JobFileWriter& w, std::int32_t identifier, std::uint16_t height,
               std::uint16_t width);
// 57: glyph codes with their advances at (x, y), and the glyph matrix.
void glyphRun(JobFileWriter& w, std::int16_t x, std::int16_t y,
              const std::array<std::int32_t, 4>& matrix, const std::vector<std::uint16_t>& glyphs,
              const std::vector<std::int16_t>& advances);

// The page frame around text: 62 (frame, with no link) and 141 (frame end).
void frameBegin(JobFileWriter& w);
void frameEnd(JobFileWriter& w);

}  // namespace jobclient::text
