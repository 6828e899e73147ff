/*
 * Writes a two-page sample report with a heading, justified paragraphs, a small table, a picture
 * and page numbers. reportDocument writes the records that describe the document and its paper,
 * and reportPages the fonts, both pages and the end of the document, so they are called in that
 * order. The text flows by a baseline `y` that each paragraph takes and hands on moved down; the
 * table and the picture hang from the same height below it. Lines and fills are written inside
 * drawingFrame, text outside it through textLine or justifiedParagraph.
 */
#include "jobclient/report_sample.h"

#include "jobclient/document_text.h"
#include "jobclient/page_records.h"
#include "jobclient/text_records.h"

namespace jobclient {
namespace {

constexpr std::int32_t kMargin = 1200;                   // an inch on every side
constexpr std::int32_t kBodyLine = 13 * 1200 / 72 + 20;  // 13 points and a little

// The first number is the id by which records refer to the font, so each face needs its own.
constexpr Face kBody{1, "Times New Roman", 11};
constexpr Face kHeading{2, "Arial", 18, 700};
constexpr Face kSmall{3, "Arial", 9};
constexpr Face kSmallBold{4, "Arial", 9, 700};

const char* const kTitle = "The print service in the third quarter";

// reportPages picks these by index, the first two for page 1 and the other two for page 2.
const char* const kParagraphs[] = {
    "Every document that left the office this quarter went through the new print service. "
    "Applications hand their pages to it as job files, and it lays the pages out once for the "
    "printer, the PostScript device or the PDF writer that the user chose, so that a report "
    "looks the same whichever way it is printed. This report sums up what the service printed, "
    "how long the jobs waited and what we learned from the few jobs that failed.",
    "The busiest week came at the end of the quarter, when the annual accounts were printed in "
    "several copies for each department. The service kept the copies in order and told every "
    "desk how far its job had come, while the queue never held more than a dozen jobs at once. "
    "Most jobs were short letters and forms; the long ones were catalogues with many pictures.",
    "Three jobs failed because a printer ran out of paper in the middle of a document. Each of "
    "them was kept on disk and printed again once the tray was filled, and no page was lost. "
    "We have since asked the printers to report an empty tray before a job starts, so that a "
    "document is sent only to a printer that is ready for it.",
    "Next quarter we will move the last departments to the service and print the monthly "
    "statements as PDF files for the archive. The table on this page shows the jobs of each "
    "department, and the picture beside it how the work spread over the weeks.",
};

// The first row is the header. Rows may be added, as table() counts them, but the four columns are
// also fixed in its loop and its widths.
const char* const kTable[][4] = {
    {"Department", "Jobs", "Pages", "Failed"},
    {"Accounts", "412", "9,730", "1"},
    {"Sales", "1,208", "6,455", "2"},
    {"Archive", "86", "2,310", "0"},
};

// Has to run before the text that uses these faces, as reportPages does at its start.
void defineFonts(JobFileWriter& w) {
    for (const Face& face : {kBody, kHeading, kSmall, kSmallBold}) defineFace(w, face);
}

// A justified paragraph from `y` on; the baseline after its last line.
std::int32_t paragraph(JobFileWriter& w, const std::string& text, std::int32_t y,
                       std::int32_t width) {
    const auto baselines = justifiedParagraph(w, kBody, text, kMargin, y, width, kBodyLine);
    // A text that gives no lines leaves `y` where it was; otherwise the next paragraph starts one
    // line, 236 units, below the last baseline.
    return baselines.empty() ? y : baselines.back() + kBodyLine;
}

// The drawing records of a frame as large as the page.
template <class Draw>
void drawingFrame(JobFileWriter& w, const ReportPaper& paper, Draw draw) {
    // The order matters: the drawing belongs between the transform and its restore, and both
    // inside the frame.
    frameBegin(w);
    pageTransform(w);
    draw();
    pageRestore(w);
    // The frame starts at 0, 0 and is as large as the page, so the drawing callbacks can use page
    // coordinates. The size is narrowed to 16 bits, which limits the paper to 65535 units a side.
    frameEnd(w, 0, 0, static_cast<std::uint16_t>(paper.width),
             static_cast<std::uint16_t>(paper.length));
}

void rule(JobFileWriter& w, PagePoint from, PagePoint to) {
    moveTo(w, from);
    lineTo(w, to);
}

// The table: a header row in bold, ruled, its columns right-aligned but the first.
std::int32_t table(JobFileWriter& w, const ReportPaper& paper, std::int32_t top,
                   std::int32_t width) {
    constexpr std::int32_t kRow = 260;
    // The table takes the left half of the text width: with a width of 7800 each of the four
    // columns is 975 wide.
    const std::int32_t column = width / 2 / 4;
    const std::int32_t rows = static_cast<std::int32_t>(std::size(kTable));
    drawingFrame(w, paper, [&] {
        colour(w, kLineSlot, 0, 0, 0);
        // Runs one past the last row because r stands for the edge above a row. With four rows,
        // lines are drawn at 0, 1 and 4: above the header, below it and under the table.
        for (std::int32_t r = 0; r <= rows; ++r)
            if (r == 0 || r == 1 || r == rows)
                rule(w, {kMargin, top + r * kRow}, {kMargin + 4 * column, top + r * kRow});
    });
    for (std::int32_t r = 0; r < rows; ++r) {
        // The text stands 70 units above the lower edge of its row, so the first baseline is 190
        // below `top`.
        const std::int32_t baseline = top + r * kRow + kRow - 70;
        // Each cell keeps 40 units free on both sides, hence the column width less 80. The 0 and 3
        // are the alignment, left for the first column and right for the rest.
        for (std::int32_t c = 0; c < 4; ++c)
            textLine(w, r == 0 ? kSmallBold : kSmall, kMargin + c * column + 40, baseline,
                     column - 80, c == 0 ? 0 : 3, kTable[r][c]);
    }
    return top + rows * kRow;
}

// The picture: a small bitmap of the weeks' work (bars in two colours) stretched over its box,
// with a frame and a caption.
void picture(JobFileWriter& w, const ReportPaper& paper, std::int32_t left, std::int32_t top,
             std::int32_t right, std::int32_t bottom) {
    constexpr std::uint32_t kWidth = 13, kHeight = 8;
    std::vector<std::uint8_t> bits;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The remainder is 0 to 5, so bars are 2 to 7 pixels high and the top row of the 8
            // stays background. The first weeks give 5, 4 and 3.
            const std::uint32_t bar = 2 + (x * 5 + 3) % 6;  // the week's height in pixels
            // Rows run from the top down, so kHeight - y counts from the bottom: a bar of 5 is
            // inked from y = 3 to y = 7.
            const bool inked = kHeight - y <= bar;
            const bool late = x >= 10;
            // The three bytes go in as red, green and blue, the order the fill records expect.
            bits.push_back(inked ? (late ? 200 : 40) : 235);
            bits.push_back(inked ? (late ? 60 : 110) : 240);
            bits.push_back(inked ? (late ? 40 : 190) : 250);
        }
    constexpr std::uint8_t kStretched = 7;
    drawingFrame(w, paper, [&] {
        colour(w, kFillSlot, 255, 255, 255);
        // The picture becomes the fill of the slot, so it has to be set before the rectangle that
        // shows it.
        pictureFill(w, kFillSlot, 0, kStretched, 0.0f, kWidth, kHeight, bits);
        rectangle(w, kPrimFill, {left, top}, {right, bottom});
        colour(w, kLineSlot, 90, 90, 90);
        polyline(w, kPrimOutline | kPrimClosed,
                 {{left, top}, {right, top}, {right, bottom}, {left, bottom}});
    });
    // Written after the frame is closed, since text does not go through the drawing records.
    textLine(w, kSmall, left, bottom + 200, right - left, 2, "Jobs per week");
}

// The baseline lies 700 units above the lower edge, inside the bottom margin of 1200, where the
// body text should not reach.
void pageNumber(JobFileWriter& w, const ReportPaper& paper, int page, int pages) {
    textLine(w, kSmall, kMargin, paper.length - 700, paper.width - 2 * kMargin, 2,
             "Page " + std::to_string(page) + " of " + std::to_string(pages));
}

}  // namespace

void reportDocument(JobFileWriter& w, const std::u16string& name, const ReportPaper& paper) {
    w.documentName(name);
    SectionFields section;
    section.identifier = 1;
    section.pageWidth = paper.width;
    section.pageLength = paper.length;
    w.section(section);
    colourMode(w, kColourModeColour);
    // formSetup takes the length before the width; swapped, the form would no longer match the
    // section above.
    formSetup(w, paper.name, paper.length, paper.width, paper.paperSize);
}

void reportPages(JobFileWriter& w, const ReportPaper& paper) {
    constexpr std::uint8_t kPageEnd = 71, kDocumentEnd = 69;
    const std::int32_t width = paper.width - 2 * kMargin;
    defineFonts(w);

    // Page 1: the heading, two paragraphs, the table and the picture beside it.
    fontSelect(w, kBody.id);
    textLine(w, kHeading, kMargin, kMargin + 18 * kPoint, width, 0, kTitle);
    drawingFrame(w, paper, [&] {
        colour(w, kLineSlot, 0, 0, 0);
        rule(w, {kMargin, kMargin + 26 * kPoint}, {kMargin + width, kMargin + 26 * kPoint});
    });
    std::int32_t y = kMargin + 48 * kPoint;
    // Half a line more than normal spacing separates the paragraphs; a full extra line follows the
    // second one, before the table.
    y = paragraph(w, kParagraphs[0], y, width) + kBodyLine / 2;
    y = paragraph(w, kParagraphs[1], y, width) + kBodyLine;
    const std::int32_t table_top = y;
    table(w, paper, table_top, width);
    // The box begins 400 units right of the page's middle, clear of the table, and ends at the
    // right margin. It is 1300 high, against 4 * 260 = 1040 for the table.
    picture(w, paper, kMargin + width / 2 + 400, table_top, kMargin + width, table_top + 1300);
    pageNumber(w, paper, 1, 2);
    w.record(kPageEnd, PayloadBuilder());

    // Page 2: two more paragraphs.
    fontSelect(w, kBody.id);
    // The baseline starts afresh from the top margin; nothing of page 1 carries over.
    y = kMargin + 12 * kPoint;
    y = paragraph(w, kParagraphs[2], y, width) + kBodyLine / 2;
    paragraph(w, kParagraphs[3], y, width);
    pageNumber(w, paper, 2, 2);
    w.record(kPageEnd, PayloadBuilder());
    w.record(kDocumentEnd, PayloadBuilder());
}

}  // namespace jobclient
