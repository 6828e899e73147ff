#pragma once
// The text sample: one letter page of text as a word processor prints it. A heading, a justified
// paragraph whose lines are measured on their face to nearly fill the column, a line with an
// underlined and a coloured word, a centred line, a line set to the right margin, and a list of
// contents whose page numbers a dotted leader reaches. Lengths in 1/1200 inch.
#include <cstdint>
#include <vector>

#include "jobclient/job_file_writer.h"

namespace jobclient {

// Where the sample sets its lines: the column's left edge and width, and the baselines of its
// lines from the page's top.
struct TextSampleLayout {
    std::int32_t left = 0;
    std::int32_t width = 0;
    std::int32_t heading = 0;
    std::vector<std::int32_t> justified;  // the paragraph's lines; the last is not spread
    std::int32_t styled = 0;              // the line with the underlined and the coloured word
    std::int32_t centred = 0;
    std::int32_t right = 0;
    std::vector<std::int32_t> contents;  // the contents heading, then its entries
};

// The words of the sample that stand out: underlined, and set in blue.
inline constexpr char kTextSampleUnderlined[] = "underlined";
inline constexpr char kTextSampleColoured[] = "colour";

// The page after the preamble (the fonts, the lines, the page and document ends); answers where
// its lines are.
TextSampleLayout textSample(JobFileWriter& w);

}  // namespace jobclient
