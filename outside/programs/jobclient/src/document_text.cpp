/*
 * Turns plain strings into placed text records. defineFace writes the font under the identifier
 * that the line functions select later, so it has to come before them in the job. breakLines
 * measures words on the same face and splits them into lines, which justifiedParagraph writes into
 * one frame; textLine does the same for a single line that is already broken.
 */
#include "jobclient/document_text.h"

#include <sstream>

#include "jobclient/text_records.h"
#include "platform/fonts/font.h"

namespace jobclient {
namespace {

constexpr double kFill = 0.97;
constexpr std::uint16_t kStretch = 300;  // percent of a blank

std::int16_t i16(std::int32_t value) { return static_cast<std::int16_t>(value); }

// Widens byte by byte without decoding, so the text has to be ASCII.
std::u16string wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

void defineFace(JobFileWriter& w, const Face& face) {
    text::FontDefinition f;
    f.identifier = face.id;
    f.face = face.name;
    f.weight = face.weight;
    // A point is 50/3600 inch and also 50/3 of 1/1200 inch: 12 points give a size of 600 and a
    // height of -200.
    f.size = static_cast<std::uint16_t>(face.points * 50);  // 1/3600 inch
    f.height = -face.points * 50 / 3;
    f.fromDescription = true;
    text::fontDefine(w, f);
}

std::vector<std::string> breakLines(const std::string& text, const std::string& face, int points,
                                    std::int32_t width, double fill) {
    platform::fonts::FontRequest request;
    request.face_name = face;
    // Measuring at ten times the size keeps fractions of a unit in the widths; measure divides by
    // ten again. 12 points ask for -2000.
    request.height = -points * 1200 / 72 * 10;  // a tenth of 1/1200 inch
    auto font = platform::fonts::Font::open(request);
    if (!font) return {};
    const auto measure = [&](const std::string& s) {
        double sum = 0;
        for (const char c : s) sum += font->charWidth(static_cast<unsigned char>(c)).value_or(0);
        return sum / 10;
    };
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string word, line;
    while (words >> word) {
        const std::string longer = line.empty() ? word : line + " " + word;
        // A word wider than the limit still gets a line of its own, since an empty line takes any
        // word. With width 1000 and fill 0.97, a line breaks once it would pass 970.
        if (!line.empty() && measure(longer) > width * fill) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void beginLine(JobFileWriter& w, const Face& face, std::int32_t x, std::int32_t y,
               std::int32_t width, std::uint8_t justification) {
    // The frame stays open: the caller writes the text and must end the line and the frame, as
    // textLine does.
    text::frameBegin(w);
    text::textMoveTo(w, i16(x), i16(y));
    text::fontSelect(w, face.id);
    text::paragraphFormat(
        w, {.justification = justification, .lineWidth = static_cast<std::uint16_t>(width)});
}

void textLine(JobFileWriter& w, const Face& face, std::int32_t x, std::int32_t y,
              std::int32_t width, std::uint8_t justification, std::string_view line) {
    beginLine(w, face, x, y, width, justification);
    text::textRun(w, wide(line));
    text::lineEnd(w);
    text::frameEnd(w);
}

std::vector<std::int32_t> justifiedParagraph(JobFileWriter& w, const Face& face,
                                             const std::string& text, std::int32_t x,
                                             std::int32_t y, std::int32_t width,
                                             std::int32_t leading) {
    const auto lines = breakLines(text, face.name, face.points, width, kFill);
    std::vector<std::int32_t> baselines;
    text::frameBegin(w);
    text::fontSelect(w, face.id);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text::textMoveTo(w, i16(x), i16(y));
        text::paragraphFormat(w, {.justification = 1,
                                  .lineWidth = static_cast<std::uint16_t>(width),
                                  .stretch = kStretch});
        text::textRun(w, wide(lines[i]));
        // Only the last line ends the paragraph. Without lines (empty text, or a face that did not
        // open) the frame holds just the font selection and the answer is empty.
        if (i + 1 < lines.size())
            text::lineEnd(w);
        else
            text::paragraphEnd(w);
        baselines.push_back(y);
        y += leading;
    }
    text::frameEnd(w);
    return baselines;
}

}  // namespace jobclient
