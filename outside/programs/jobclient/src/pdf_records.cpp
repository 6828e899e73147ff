/*
 * Builds the parts of a job that concern PDF output and reads the output target back from a
 * finished job. Two zero-filled blocks carry the settings: printSettingsFor stores the output type
 * and pdfOptions the target's name, at offsets that pdfOutputTarget uses again when it walks the
 * records. Links are pairs of records around ordinary text: linkStart and linkEnd enclose the
 * words to click, linkTarget and linkTargetEnd the place a named link leads to. sampleLinks puts
 * these together into a one-page document and returns where its lines were placed.
 */
#include "jobclient/pdf_records.h"

#include <algorithm>

#include "jobclient/document_text.h"
#include "jobclient/job_queries.h"
#include "jobclient/text_records.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"

namespace jobclient::pdf {
namespace {

constexpr std::size_t kPrintSettingsSize = 2583;
// Used for both writing and reading the output type, so a change here also affects which existing
// jobs are recognised.
constexpr std::size_t kOutputTypeOffset = 264;
constexpr std::size_t kOptionsSize = 1168;
// This field holds not the target itself but the offset of its text, counted from the start of the
// block.
constexpr std::size_t kTargetOffsetField = 276;
constexpr std::size_t kTargetBlockSize = 960;
// Counted in UTF-16 units, not in characters or bytes.
constexpr std::size_t kNameLimit = 257;
constexpr std::uint8_t kLinkHasBlock = 0x80;

// Writes the low byte first: 1168, which is 0x490, becomes 90 04 00 00. The block must already
// reach at least four bytes past `at`.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Copies at most size - 1 characters, so a field in a zero-filled block keeps a closing zero. A
// field of 4 bytes thus holds "URL" exactly, and a longer text is cut.
void putText(std::vector<std::uint8_t>& block, std::size_t at, std::size_t size,
             const std::string& text) {
    std::copy_n(text.begin(), std::min(text.size(), size - 1), block.begin() + at);
}

// Link names go through here before they are counted or written, so the count and the text agree,
// and a long name is cut alike at its link and its target.
std::u16string_view limited(std::u16string_view name) { return name.substr(0, kNameLimit); }

}  // namespace

std::vector<std::uint8_t> printSettingsFor(std::uint32_t type) {
    std::vector<std::uint8_t> block(kPrintSettingsSize, 0);
    put32(block, kOutputTypeOffset, type);
    return block;
}

// The fixed part is 1168 bytes and the text is appended behind it, which is why the offset field
// holds the size of the fixed part.
std::vector<std::uint8_t> pdfOptions(std::u16string_view target) {
    std::vector<std::uint8_t> block(kOptionsSize, 0);
    put32(block, kTargetOffsetField, kOptionsSize);
    const std::vector<std::uint8_t> text = PayloadBuilder().utf16(target, true).data();
    block.insert(block.end(), text.begin(), text.end());
    // The total size can be stored only now, after the text has been added.
    put32(block, 0, static_cast<std::uint32_t>(block.size()));
    return block;
}

void pdfOptionsRecord(JobFileWriter& w, std::u16string_view target) {
    w.record(kCodePdfOptions, pdfOptions(target));
}

// Gives a target only if the job's print settings ask for PDF and an options record names a file.
// The two records may come in either order, and where one occurs several times the last usable one
// counts.
std::optional<std::string> pdfOutputTarget(std::string_view job_file) {
    bool pdf = false;
    std::u16string target;
    const bool whole = forEachRecord(job_file, [&](BYTE code, std::span<const BYTE> payload) {
        if (code == printing::kCodePrintSettings && payload.size() >= kOutputTypeOffset + 4)
            pdf = platform::u32At(payload, kOutputTypeOffset) == kOutputPdf;
        if (code != kCodePdfOptions || payload.size() < kTargetOffsetField + 4) return;
        // Drops the text of an earlier options record; without this two names would run together.
        target.clear();
        // The offset comes from the job itself. Reading stops at a zero unit or when fewer than
        // two bytes are left, so an offset at the payload's end gives an empty target.
        for (std::size_t at = platform::u32At(payload, kTargetOffsetField);
             at + 1 < payload.size() && platform::u16At(payload, at) != 0; at += 2)
            target += static_cast<char16_t>(platform::u16At(payload, at));
    });
    // When the walk over the records reports failure, a target already found is dropped too.
    if (!whole || !pdf || target.empty()) return std::nullopt;
    return platform::utf16ToUtf8(target);
}

// The fields lie end to end and fill 64 + 64 + 512 + 256 + 4 = 900 bytes; the remaining 60 stay
// zero.
std::vector<std::uint8_t> targetBlock(const LinkTarget& target) {
    std::vector<std::uint8_t> block(kTargetBlockSize, 0);
    putText(block, 0, 64, target.server);
    putText(block, 64, 64, target.share);
    putText(block, 128, 512, target.folder);
    putText(block, 640, 256, target.file);
    putText(block, 896, 4, target.type);
    return block;
}

// A link leads either to a named place, with no target passed, or to the place the target block
// describes. The first byte tells the reader whether a block follows the name, whose length
// varies.
void linkStart(JobFileWriter& w, std::u16string_view name, const LinkTarget* target) {
    const std::u16string_view text = limited(name);
    PayloadBuilder p;
    p.u8(target != nullptr ? kLinkHasBlock : 0).u8(0).u8(0).u8(0).u8(0);
    p.u16(static_cast<std::uint16_t>(text.size())).utf16(text, false);
    if (target != nullptr) p.bytes(targetBlock(*target));
    w.record(kCodeLinkStart, p);
}

void linkEnd(JobFileWriter& w) { w.record(kCodeLinkEnd, std::vector<std::uint8_t>{}); }

void linkTarget(JobFileWriter& w, std::u16string_view name) {
    const std::u16string_view text = limited(name);
    w.record(kCodeLinkTarget, PayloadBuilder()
                                  .u8(3)
                                  .u8(0)
                                  .u32(0)
                                  .u16(static_cast<std::uint16_t>(text.size()))
                                  .utf16(text, false));
}

// Must get the same name as the linkTarget that opened the place, as the record carries it again.
void linkTargetEnd(JobFileWriter& w, std::u16string_view name) {
    w.record(kCodeLinkTargetEnd, PayloadBuilder().u16(1).utf16(limited(name), true));
}

// Writes from the font definitions to the end of the document but no document name, section or
// paper, so the caller writes those first.
LinksSampleLayout sampleLinks(JobFileWriter& w) {
    using printing::kCodeDocumentEnd;
    using printing::kCodePageEnd;
    constexpr std::int32_t kMargin = 1200;
    constexpr std::int32_t kWidth = 10200 - 2 * kMargin;
    constexpr std::int32_t kBodyLine = 13 * kPoint + 20;
    constexpr Face kBody{1, "Times New Roman", 11};
    constexpr Face kHeading{2, "Arial", 18, 700};
    defineFace(w, kBody);
    defineFace(w, kHeading);
    text::fontSelect(w, kBody.id);

    LinksSampleLayout layout;
    layout.heading = kMargin + 18 * kPoint;
    // The heading is the named target the second link leads back to.
    beginLine(w, kHeading, kMargin, layout.heading, kWidth);
    linkTarget(w, u"Top");
    text::textRun(w, u"Links in a document");
    linkTargetEnd(w, u"Top");
    text::lineEnd(w);
    text::frameEnd(w);

    layout.text = justifiedParagraph(
        w, kBody,
        "A document printed to PDF keeps its links. The heading of this page is a named place in "
        "the file that a link can lead to, and the words of the next line are links: one opens "
        "a page on the web in the reader's browser, the other leads back to the heading.",
        kMargin, layout.heading + 30 * kPoint, kWidth, kBodyLine);
    // Two lines below the paragraph's last baseline, or below the heading if the paragraph gave no
    // lines, since back() needs at least one.
    layout.links = (layout.text.empty() ? layout.heading : layout.text.back()) + 2 * kBodyLine;
    beginLine(w, kBody, kMargin, layout.links, kWidth);
    // Links show as links do: blue and underlined.
    const auto linkText = [&](std::u16string_view words) {
        constexpr std::uint8_t kTextColour = 88;
        constexpr std::uint32_t kUnderline = 0x4000;
        text::colour(w, kTextColour, 0, 0, 192);
        text::decoration(w, kUnderline);
        text::textRun(w, words);
        // Underline and colour are set back here, so the plain words after the link do not take on
        // its look.
        text::decoration(w, 0);
        text::colour(w, kTextColour, 0, 0, 0);
    };
    text::textRun(w, u"Read more on ");
    // Only type and file are given; server, share and folder stay empty and their fields in the
    // block zero.
    const LinkTarget web{.type = "URL", .file = "www.example.com/flarion page"};
    linkStart(w, u"", &web);
    linkText(u"the example site");
    linkEnd(w);
    text::textRun(w, u" or go ");
    // Without a target block the name alone decides where the link leads, so it has to match the
    // one given to linkTarget above.
    linkStart(w, u"Top");
    linkText(u"back to the top");
    linkEnd(w);
    text::textRun(w, u" of this page.");
    text::paragraphEnd(w);
    text::frameEnd(w);
    w.record(kCodePageEnd, std::vector<std::uint8_t>{});
    w.record(kCodeDocumentEnd, std::vector<std::uint8_t>{});
    return layout;
}

}  // namespace jobclient::pdf
