#pragma once
// Text as the suite's word processor prints it: faces defined by their description, lines
// measured on their face before they are written, paragraphs justified to their column. The
// samples are set with these. Lengths in 1/1200 inch; y is a baseline from the page's top.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jobclient/job_file_writer.h"

namespace jobclient {

inline constexpr std::int32_t kPoint = 1200 / 72;

// A font of the job: its identifier, face, size in points and weight.
struct Face {
    std::int32_t id;
    const char* name;
    int points;
    std::int32_t weight = 400;
};

// Code 144 for `face`, made from its description so that it has its size on every printer.
void defineFace(JobFileWriter& w, const Face& face);

// Breaks `text` into lines of the face at `points` that fill at most `fill` of `width` (1/1200
// inch) each, never less than one word a line. Empty when the face cannot be opened.
std::vector<std::string> breakLines(const std::string& text, const std::string& face, int points,
                                    std::int32_t width, double fill);

// Starts a line of runs in its own frame, its baseline at `y`, in a column from `x` `width`
// wide, in `face`: the runs follow, then a line or paragraph end and the frame's end.
void beginLine(JobFileWriter& w, const Face& face, std::int32_t x, std::int32_t y,
               std::int32_t width, std::uint8_t justification = 0);

// One line in its own frame, its baseline at `y`, in a column from `x` `width` wide:
// `justification` 0 left, 2 centred, 3 right (a line end aligns it).
void textLine(JobFileWriter& w, const Face& face, std::int32_t x, std::int32_t y,
              std::int32_t width, std::uint8_t justification, std::string_view line);

// A justified paragraph in its own frame, its lines `leading` apart and broken to nearly fill
// the column; the last line is left as it is. Answers the baselines of its lines.
std::vector<std::int32_t> justifiedParagraph(JobFileWriter& w, const Face& face,
                                             const std::string& text, std::int32_t x,
                                             std::int32_t y, std::int32_t width,
                                             std::int32_t leading);

}  // namespace jobclient
