/*
 * Writes a sample page of text and reports where its parts were put. The faces are defined first,
 * then a single `y` runs down the page: each part is written at it, noted in the layout, and
 * followed by a step measured in body lines. The styled line and the contents lines are built here
 * from single records, while the other parts go through shared helpers. The end of the page and of
 * the document close the sample.
 */
#include "jobclient/text_sample.h"

#include <string>

#include "jobclient/document_text.h"
#include "jobclient/text_records.h"

namespace jobclient {
namespace {

constexpr std::int32_t kMargin = 1200;  // an inch on every side of a letter page
// 10200 units are 8.5 inches at 1200 to the inch, which leaves a column of 7800 between the
// margins.
constexpr std::int32_t kWidth = 10200 - 2 * kMargin;
constexpr std::int32_t kBodyLine = 13 * kPoint + 20;

constexpr Face kBody{1, "Times New Roman", 11};
constexpr Face kHeading{2, "Arial", 18, 700};
constexpr Face kSubheading{3, "Arial", 12, 700};
constexpr Face kSans{4, "Arial", 11};

const char* const kTitle = "Setting text for print";
const char* const kIntroduction =
    "A job file carries its text as runs of characters, with the faces, sizes and places that "
    "the application chose. The print server lays every paragraph out again on the printer it "
    "prints to, so that a justified line reaches the right margin on paper as it did on the "
    "screen, while the last line of a paragraph is left as it was set. The lines of this page "
    "show what a document may ask of it.";

struct ContentsEntry {
    const char* title;
    const char* page;
};
const ContentsEntry kContents[] = {
    {"Justified paragraphs", "1"},
    {"Underlined and coloured words", "2"},
    {"Centred lines and lines set to the right", "3"},
    {"Leaders from a title to its page", "4"},
};

// Makes one 16-bit unit of each byte without decoding, which suits ASCII text only.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// One left-aligned line of runs in `kBody`, some underlined or blue.
void styledLine(JobFileWriter& w, std::int32_t y) {
    constexpr std::uint8_t kTextColour = 88;
    constexpr std::uint32_t kUnderline = 0x4000;
    beginLine(w, kBody, kMargin, y, kWidth);
    text::textRun(w, u"Words may be ");
    text::decoration(w, kUnderline);
    text::textRun(w, wide(kTextSampleUnderlined));
    // Decoration and colour stay in force for the runs that follow, so each is set back once its
    // words are written; otherwise the rest of the line would be underlined or blue too.
    text::decoration(w, 0);
    text::textRun(w, u", or set in a ");
    text::colour(w, kTextColour, 0, 0, 255);
    text::textRun(w, wide(kTextSampleColoured));
    text::colour(w, kTextColour, 0, 0, 0);
    text::textRun(w, u" of their own, within a line.");
    text::paragraphEnd(w);
    text::frameEnd(w);
}

// A title, a dotted leader to the page column and the page number.
void contentsLine(JobFileWriter& w, std::int32_t y, const ContentsEntry& entry) {
    // Measured from the left edge of the column, not of the page: 7800 - 100 = 7700.
    constexpr std::int16_t kPageColumn = kWidth - 100;  // a digit before the margin
    beginLine(w, kBody, kMargin, y, kWidth);
    text::textRun(w, wide(entry.title));
    text::leaderTab(w, kPageColumn, 0, u'.', 1);
    text::textRun(w, wide(entry.page));
    text::paragraphEnd(w);
    text::frameEnd(w);
}

}  // namespace

TextSampleLayout textSample(JobFileWriter& w) {
    constexpr std::uint8_t kPageEnd = 71, kDocumentEnd = 69;
    for (const Face& face : {kBody, kHeading, kSubheading, kSans}) defineFace(w, face);
    text::fontSelect(w, kBody.id);

    TextSampleLayout layout;
    layout.left = kMargin;
    layout.width = kWidth;
    layout.heading = kMargin + 18 * kPoint;
    textLine(w, kHeading, kMargin, layout.heading, kWidth, 0, kTitle);

    std::int32_t y = layout.heading + 30 * kPoint;
    layout.justified = justifiedParagraph(w, kBody, kIntroduction, kMargin, y, kWidth, kBodyLine);
    // The next part starts from the last line the paragraph really took. If no line came back, `y`
    // stays where the paragraph was to begin.
    if (!layout.justified.empty()) y = layout.justified.back();
    y += kBodyLine * 2;
    layout.styled = y;
    styledLine(w, y);
    y += kBodyLine * 2;
    layout.centred = y;
    textLine(w, kSans, kMargin, y, kWidth, 2, "A line set in the middle of the column");
    y += kBodyLine * 2;
    layout.right = y;
    textLine(w, kSans, kMargin, y, kWidth, 3, "A line set to the right margin");

    y += kBodyLine * 3;
    // The first entry is the place of the "Contents" heading; the places of the lines follow in
    // the order of `kContents`.
    layout.contents.push_back(y);
    textLine(w, kSubheading, kMargin, y, kWidth, 0, "Contents");
    for (const ContentsEntry& entry : kContents) {
        // Multiplies before it divides, which gives a line and a half; `3 / 2` on its own would be
        // 1 in integers.
        y += kBodyLine * 3 / 2;
        layout.contents.push_back(y);
        contentsLine(w, y, entry);
    }
    w.record(kPageEnd, PayloadBuilder());
    w.record(kDocumentEnd, PayloadBuilder());
    return layout;
}

}  // namespace jobclient
