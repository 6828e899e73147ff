#pragma once
// Job files for the output tests, written from the job file's record layouts: the drawing frames'
// records with the job client's record writers (jobclient/page_records.h), the test's one builder
// of records, and the preamble, sections, fonts, text frames and links byte by byte with the test
// byte builder. The server's own record code takes no part.
//
// A fixture page holds a drawing frame (a red rectangle, and a green triangle with a blue
// outline, or the figures a test draws in it) and a text frame with one word; the last page may
// hold the text alone. Each page's paper is set by a section record (75), a form record (102) or
// both, as applications do. Lengths are in 1/1200 inch from the page's top left corner.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobclient/job_file_writer.h"
#include "jobclient/page_records.h"
#include "platform/base/types.h"
#include "testing/byte_builder.h"

namespace spoolhost_fixture {

using testing_support::ByteBuilder;

enum class Output : std::uint32_t { kPrinter = 0, kPostScript = 1, kPdf = 2 };
enum class PaperRecords { kSection, kForm, kBoth };

struct Paper {
    const char* name;
    std::int32_t width;  // portrait, 1/1200 inch
    std::int32_t length;
    std::int16_t paper_id;  // the paper size number of the printer's paper list
    bool landscape;
};

inline constexpr Paper kA4{"A4", 9921, 14031, 9, false};
inline constexpr Paper kA4Landscape{"A4", 9921, 14031, 9, true};
inline constexpr Paper kLetter{"Letter", 10200, 13200, 1, false};

// What a fixture page shows, in 1/1200 inch.
struct Box {
    std::int32_t left, top, right, bottom;
};
inline constexpr Box kRedRectangle{1200, 1200, 3600, 2400};
// The triangle's corners; its centre of gravity lies well inside it.
inline constexpr std::int32_t kTriangle[3][2] = {{1200, 3000}, {3600, 3000}, {2400, 4800}};
inline constexpr std::int32_t kTriangleInsideX = 2400, kTriangleInsideY = 3600;
inline constexpr std::int32_t kTextX = 1200, kTextBaseline = 6000;
inline constexpr std::int32_t kTextPoints = 24;
inline constexpr std::int32_t kPlainWordBaseline = kTextBaseline + 1200;
inline constexpr char kWord[] = "Fixture";

// A frame that is a link (code 62 with a link descriptor) holding a blue square over `box`: to
// the bookmark `name`, or, with the six texts of a target block (server, share or drive,
// folder, file or URL, type, a sixth), to what they name. Flag bit 4 places it at once.
struct LinkFrame {
    Box box;
    std::uint8_t flag;
    std::string name;
    std::vector<std::string> target;
};
// A link area (code 92): a named destination over `box`.
struct LinkArea {
    Box box;
    std::string name;
};

// The pages' binding (code 150): the edge bits and the distance in 1/1200 inch; none at 0.
struct Binding {
    std::uint8_t flags = 0;
    std::uint16_t distance = 0;
};

// The print settings' page layout (kind at 1879: 1 fit to paper, 2 several pages per sheet,
// 3 poster; none at 0), the sheet it prints on (the page definition at 1891: paper and margins,
// 1/1200 inch), the scale at 2295 and 2299 in percent, and the grid of cells (code 99: columns,
// rows, four values, the borders, page numbers and reverse order switches, and the order, 0
// across first); with a layout, the job's page definition (code 175) is the first page's paper.
struct Layout {
    std::uint32_t kind = 0;
    Paper sheet{};
    std::int32_t margin = 0;  // on every side
    std::uint32_t scale = 0;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    bool cornerMarks = false;  // at 2567: marks at the printable area's corners
    std::string footer{};      // at 2303 and 2307: a footer line of the printable area
    bool borders = false;
    bool numbers = false;
    bool reverse = false;
    bool downFirst = false;
    // The grid counter (2575 on, 2579 the count) the first cell is taken from; none at 0.
    std::uint32_t counter = 0;
};

// The figure flags and colour slots of the drawing records.
inline constexpr std::uint16_t kFill = jobclient::kPrimFill;
inline constexpr std::uint16_t kClosed = jobclient::kPrimClosed;
inline constexpr std::uint16_t kOutline = jobclient::kPrimOutline;
inline constexpr std::uint8_t kFillSlot = jobclient::kFillSlot;
inline constexpr std::uint8_t kLineSlot = jobclient::kLineSlot;

// The records of one drawing frame: the job client's record writers on the job, and any other
// record as the test builds it.
class Frame {
public:
    explicit Frame(jobclient::JobFileWriter& job) : m_job(job) {}

    void record(std::uint8_t code, const ByteBuilder& payload) {
        m_job.record(code, payload.data());
    }
    void record(std::uint8_t code) { m_job.record(code, std::vector<std::uint8_t>()); }

    // Code 14: a slot's foreground (or background) colour, 8-bit components.
    void colour(std::uint8_t slot, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                std::uint16_t transparency = 0, bool foreground = true) {
        jobclient::colour(m_job, slot, r, g, b, transparency, foreground);
    }
    void colour(std::uint8_t slot, COLORREF c, std::uint16_t transparency = 0) {
        colour(slot, GetRValue(c), GetGValue(c), GetBValue(c), transparency);
    }
    // Code 36.
    void rect(std::uint16_t flags, const Box& b) {
        jobclient::rectangle(m_job, flags, {b.left, b.top}, {b.right, b.bottom});
    }
    // Code 32: the line slot's pen, square.
    void pen(std::uint16_t size) { jobclient::penSize(m_job, kLineSlot, size, size); }
    // Codes 7, 16, 34 and 35: flags, count, points.
    void points(std::uint8_t code, std::uint16_t flags,
                std::initializer_list<std::pair<std::int32_t, std::int32_t>> list) {
        std::vector<jobclient::PagePoint> all;
        for (const auto& [x, y] : list) all.push_back({x, y});
        jobclient::pointList(m_job, code, flags, all);
    }
    // Code 1.
    void arc(std::uint16_t flags, std::int32_t cx, std::int32_t cy, std::int32_t rx,
             std::int32_t ry, float start, float end, std::uint16_t kind) {
        jobclient::arc(m_job, flags, {cx, cy}, rx, ry, start, end, kind);
    }
    // Code 48 on the world matrix, before the one in force: the linear part (row by row) and the
    // translation.
    void matrix(float m11, float m12, float m21, float m22, double dx, double dy) {
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, &dx, sizeof x);
        std::memcpy(&y, &dy, sizeof y);
        record(48, ByteBuilder()
                       .u8(1)
                       .u8(0)
                       .u32(bitsOf(m11))
                       .u32(bitsOf(m12))
                       .u32(0)
                       .u32(bitsOf(m21))
                       .u32(bitsOf(m22))
                       .fill(12)
                       .u64(x)
                       .u64(y));
    }
    static std::uint32_t bitsOf(float f) {
        std::uint32_t u = 0;
        std::memcpy(&u, &f, sizeof u);
        return u;
    }

    jobclient::JobFileWriter& job() { return m_job; }

private:
    jobclient::JobFileWriter& m_job;
};

// Code 6: a bitmap over `box`, its first band of `rows` rows, with a palette of four bytes an
// entry.
inline void bitmapCreate(Frame& f, const Box& box, std::uint32_t width, std::uint32_t height,
                         std::uint32_t rows, std::uint8_t format,
                         const std::vector<std::uint8_t>& bits,
                         const std::vector<std::uint8_t>& palette = {}) {
    jobclient::bitmapCreateChunk(f.job(), {box.left, box.top}, {box.right, box.bottom}, width,
                                 height, rows, format, bits, palette);
}

// Code 5: the next band, its first row the last of the band before.
inline void bitmapContinue(Frame& f, std::uint32_t width, std::uint32_t rows, std::uint8_t format,
                           const std::vector<std::uint8_t>& bits) {
    jobclient::bitmapContinueChunk(f.job(), width, rows, format, bits);
}

// Code 50 on the fill slot: an RGB24 texture, or with no picture the record that clears it.
inline void texture(Frame& f, std::uint32_t width, std::uint32_t height,
                    const std::vector<std::uint8_t>& bits) {
    jobclient::textureCreateAndSet(f.job(), kFillSlot, 0x0107, width, height, bits);
}

// Code 52 on the fill slot: a picture stretched to the figure (kind 7), or, with no picture, the
// record that clears it.
inline void pictureFill(Frame& f, std::uint32_t width, std::uint32_t height,
                        const std::vector<std::uint8_t>& bits) {
    constexpr std::uint8_t kStretched = 7;
    jobclient::bitmapSet(f.job(), kFillSlot, kStretched, 0.0f, width, height, bits);
}

// Codes 89 to 91: a metafile of `kind` (0 Windows, 1 enhanced) played into `frame`, its bytes in
// records of 100.
inline void metafile(Frame& f, std::uint8_t kind, const Box& frame,
                     const std::vector<std::uint8_t>& bits) {
    jobclient::metafile(f.job(), kind, {frame.left, frame.top}, {frame.right, frame.bottom}, bits,
                        100);
}

struct FixturePage {
    Paper paper;
    bool drawing = true;     // false: the text alone
    bool textFirst = false;  // the text frame before the drawing frame, which ends the page
    // The word's attribute word (code 87), in the highlight and line colours below; 0 plain.
    std::uint32_t textAttributes = 0;
    const char* face = "Arial";  // of the page's font
    // The identifier (page number) of the page whose font the word is in; 0 for its own.
    std::int32_t textFont = 0;
    // The page's font has its LOGFONT alone, without the piece that makes it from its
    // description.
    bool logFontOnly = false;
    std::vector<LinkFrame> links{};
    std::vector<LinkArea> areas{};
    // A section of labels (value 5 bit 0x200000): each label's paper, 1/1200 inch, and its
    // orientation code; none when `labelWidth` is 0.
    std::int32_t labelWidth = 0;
    std::int32_t labelLength = 0;
    std::uint32_t labelOrientation = 16;
    // A second paragraph, plain and black (code 88), a line below the word.
    bool plainWordBelow = false;
    // The drawing frame's figures in place of the rectangle and the triangle, when there are any.
    std::function<void(Frame&)> figures{};
    // false: no text frame at all.
    bool word = true;
    // The font's escapement and orientation, in tenths of a degree.
    std::int32_t escapement = 0;
};

inline constexpr std::uint8_t kHighlight[3] = {255, 255, 0};
inline constexpr std::uint8_t kLineColour[3] = {0, 0, 255};

class FixtureJob {
public:
    void record(std::uint8_t code, const ByteBuilder& payload) {
        m_file.record(code, payload.data());
    }

    // Printer strings, DEVMODE, flags and copies, orientation and units, device state, print
    // settings with the output type, PDF options with the target, and the document name.
    void preamble(const std::string& printer, Output output, const Paper& first,
                  const std::filesystem::path& pdf_target = {}, const Binding& binding = {},
                  const Layout& layout = {}) {
        ByteBuilder strings;
        strings.text(printer).u8(0).u8(0).u8(0).u8(0).u8(0);
        record(135, strings);
        record(130, devmode(printer, first));
        record(157, ByteBuilder().u32(0).u16(1));
        record(128, ByteBuilder().u8(1));  // top down
        record(129, ByteBuilder().u8(2));  // device units
        record(156, ByteBuilder().u32(0x40));
        if (binding.distance != 0)
            record(150, ByteBuilder().u8(binding.flags).u16(binding.distance));
        ByteBuilder settings;
        settings.fill(2583);
        settings.patchU32(264, static_cast<std::uint32_t>(output));
        if (layout.kind != 0) {
            settings.patchU32(1879, layout.kind);
            for (std::size_t side = 0; side < 4; ++side)
                settings.patchU32(1891 + 4 + 4 * side, static_cast<std::uint32_t>(layout.margin));
            settings.patchU32(1891 + 304, static_cast<std::uint32_t>(layout.sheet.length));
            settings.patchU32(1891 + 308, static_cast<std::uint32_t>(layout.sheet.width));
            settings.patchU32(1891 + 332, layout.sheet.landscape ? 2u : 1u);
            settings.patchU32(2295, layout.scale);
            settings.patchU32(2299, layout.scale);
            if (layout.counter != 0) {
                settings.patchU32(2575, 1);
                settings.patchU32(2579, layout.counter);
            }
        }
        if (layout.cornerMarks) settings.patchU32(2567, 1);
        if (!layout.footer.empty()) {
            settings.patchU32(2303, 1);
            // Two characters at a time, ending in zeros (at most 258 of its 260 bytes).
            const std::string& text = layout.footer;
            for (std::size_t i = 0; i < text.size() && i < 258; i += 2)
                settings.patchU16(2307 + i, static_cast<std::uint16_t>(
                                                static_cast<std::uint8_t>(text[i]) |
                                                (i + 1 < text.size() ? text[i + 1] << 8 : 0)));
        }
        record(174, settings);
        if (layout.kind != 0) {
            // The job's own page: the first page's paper, no margins.
            ByteBuilder definition;
            definition.fill(388);
            definition.patchU32(304, static_cast<std::uint32_t>(first.length));
            definition.patchU32(308, static_cast<std::uint32_t>(first.width));
            definition.patchU32(332, first.landscape ? 2u : 1u);
            record(175, definition);
        }
        if (output == Output::kPdf) {
            ByteBuilder options;
            options.fill(1168);
            options.patchU32(276, 1168);  // the target, a 16-bit string after the block
            for (const char c : pdf_target.string()) options.u16(static_cast<std::uint8_t>(c));
            options.u16(0);
            options.patchU32(0, static_cast<std::uint32_t>(options.size()));
            record(176, options);
        }
        if (layout.columns != 0) {
            // The grid belongs to the preamble, and a section must follow it.
            ByteBuilder grid;
            grid.i32(layout.columns).i32(layout.rows).fill(16);
            grid.u8(layout.borders).u8(layout.numbers).u8(layout.reverse).u8(layout.downFirst);
            record(99, grid);
            section(0, FixturePage{first});
        }
        ByteBuilder name;
        for (const char c : std::string_view("papers")) name.u16(static_cast<std::uint8_t>(c));
        name.u8(1);  // 16-bit characters
        record(64, name);
    }

    // Code 75: identifier, length, width, ..., the label values at 20 (the label bit), 32, 36
    // and 40, the orientation code at 48 (16 portrait, 32 landscape).
    void section(std::int32_t identifier, const FixturePage& page) {
        const Paper& paper = page.paper;
        ByteBuilder p;
        p.i32(identifier).i32(paper.length).i32(paper.width).fill(40);
        if (page.labelWidth != 0) {
            p.patchU32(20, 0x200000);
            p.patchU32(32, page.labelOrientation);
            p.patchU32(36, static_cast<std::uint32_t>(page.labelWidth));
            p.patchU32(40, static_cast<std::uint32_t>(page.labelLength));
        }
        p.patchU32(48, paper.landscape ? 32u : 16u);
        p.u16(0);  // no name
        record(75, p);
    }

    // Code 102: the paper form of a page definition (bytes 44 to 387).
    void form(const Paper& paper) {
        jobclient::formSetup(m_file, paper.name, paper.length, paper.width, paper.paper_id,
                             paper.landscape);
    }

    // Each page has a section of its own and a font defined in it (a font is made for the
    // orientation of the section it is defined in).
    void page(const FixturePage& page, PaperRecords papers, std::int32_t identifier) {
        if (identifier == 1) jobclient::colourMode(m_file, jobclient::kColourModeColour);
        if (papers != PaperRecords::kForm) section(identifier, page);
        if (papers != PaperRecords::kSection) form(page.paper);
        fontDefine(identifier, page.face, page.logFontOnly, page.escapement);
        jobclient::fontSelect(m_file, identifier);
        const std::int32_t font = page.textFont != 0 ? page.textFont : identifier;
        if (page.word && page.textFirst) textFrame(font, page.textAttributes);
        if (page.drawing) drawingFrame(page.paper, page.figures);
        if (page.word && !page.textFirst) textFrame(font, page.textAttributes);
        if (page.plainWordBelow) textFrame(font, 0, kPlainWordBaseline, true);
        for (const LinkFrame& link : page.links) linkFrame(link);
        for (const LinkArea& area : page.areas) linkArea(area);
        jobclient::endPage(m_file);
    }

    void end() { jobclient::endDocument(m_file); }

    void save(const std::filesystem::path& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_file.bytes().data()),
                  static_cast<std::streamsize>(m_file.bytes().size()));
    }

    // A whole job: preamble, the pages, the document's end.
    static void write(const std::filesystem::path& path, const std::string& printer, Output output,
                      PaperRecords papers, const std::vector<FixturePage>& pages,
                      const std::filesystem::path& pdf_target = {}, const Binding& binding = {},
                      const Layout& layout = {}) {
        FixtureJob job;
        job.preamble(printer, output, pages.front().paper, pdf_target, binding, layout);
        std::int32_t identifier = 0;
        for (const FixturePage& p : pages) job.page(p, papers, ++identifier);
        job.end();
        job.save(path);
    }

private:
    static ByteBuilder devmode(const std::string& printer, const Paper& paper) {
        ByteBuilder d;
        d.text(printer.substr(0, 31)).fill(32 - std::min<std::size_t>(printer.size(), 31));
        d.u16(0x0401).u16(0).u16(156).u16(0);
        d.u32(0x1 | 0x2 | 0x100 | 0x800);  // orientation, paper size, copies, colour
        d.i16(paper.landscape ? 2 : 1).i16(paper.paper_id);
        d.i16(static_cast<std::int16_t>(paper.length * 254 / 1200));
        d.i16(static_cast<std::int16_t>(paper.width * 254 / 1200));
        d.i16(100).i16(1).i16(0).i16(0).i16(2).i16(1);  // scale, copies, source, quality, colour
        d.fill(156 - d.size());
        return d;
    }

    // Code 144 with a LOGFONT piece (turned by `escapement`) and (unless `log_font_only`) the piece
    // that has the font made from the description (its size in 1/3600 inch), so that the size
    // does not depend on the device.
    void fontDefine(std::int32_t identifier, std::string_view face, bool log_font_only,
                    std::int32_t escapement) {
        ByteBuilder p;
        p.i32(identifier).u16(kTextPoints * 50).fill(21);  // widths, flags, class and pitch class 0
        for (std::size_t i = 0; i < 128; ++i)
            p.u16(i < face.size() ? static_cast<std::uint8_t>(face[i]) : 0);
        const std::uint8_t pieces = log_font_only ? 1 : 2;
        p.u8(pieces);  // a LOGFONT, and "made from the description"
        ByteBuilder logfont;
        logfont.i32(-kTextPoints * 50 / 3).i32(0).i32(escapement).i32(escapement).i32(400);
        logfont.fill(8).text(face).u8(0);
        const auto directory = static_cast<std::uint32_t>(pieces * 10);
        p.u16(3).u32(static_cast<std::uint32_t>(logfont.size())).u32(directory);
        if (!log_font_only)
            p.u16(4).u32(0).u32(directory + static_cast<std::uint32_t>(logfont.size()));
        p.bytes(logfont.data());
        record(144, p);
    }

    // Code 62, the page transform, the figures, then code 70 and code 141 placing the frame over
    // the whole page.
    void drawingFrame(const Paper& paper, const std::function<void(Frame&)>& figures) {
        jobclient::frameBegin(m_file);
        jobclient::pageTransform(m_file);
        Frame frame(m_file);
        if (figures) {
            figures(frame);
        } else {
            frame.colour(kFillSlot, 255, 0, 0);
            frame.rect(kFill, kRedRectangle);
            frame.colour(kFillSlot, 0, 160, 0);
            frame.colour(kLineSlot, 0, 0, 255);
            std::vector<jobclient::PagePoint> triangle;
            for (const auto& corner : kTriangle) triangle.push_back({corner[0], corner[1]});
            jobclient::polyline(m_file, kFill | kClosed | kOutline, triangle);
        }
        jobclient::pageRestore(m_file);
        const auto across =
            static_cast<std::uint16_t>(paper.landscape ? paper.length : paper.width);
        const auto down = static_cast<std::uint16_t>(paper.landscape ? paper.width : paper.length);
        jobclient::frameEnd(m_file, 0, 0, across, down);
    }

    // Code 62 with its descriptor: flag, four bytes, three spare, the name's length and the name,
    // then the target's texts as counted strings; the frame's records; code 141 with its place.
    void linkFrame(const LinkFrame& link) {
        ByteBuilder head;
        head.u8(link.flag).u8(1).u8(2).u8(3).u8(4).fill(3);
        head.u16(static_cast<std::uint16_t>(link.name.size())).text(link.name);
        for (const std::string& text : link.target)
            head.u16(static_cast<std::uint16_t>(text.size())).text(text);
        record(62, head);
        const std::int32_t width = link.box.right - link.box.left;
        const std::int32_t height = link.box.bottom - link.box.top;
        jobclient::pageTransform(m_file);
        Frame frame(m_file);
        frame.colour(kFillSlot, 0, 0, 255);
        frame.rect(kFill, {0, 0, width, height});
        jobclient::pageRestore(m_file);
        jobclient::frameEnd(m_file, static_cast<std::uint16_t>(link.box.left),
                            static_cast<std::uint16_t>(link.box.top),
                            static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    }

    // Code 92: place and size, two bytes and a value, a non-zero word, the name up to a zero.
    void linkArea(const LinkArea& area) {
        ByteBuilder p;
        p.i32(area.box.left).i32(area.box.top);
        p.i32(area.box.right - area.box.left).i32(area.box.bottom - area.box.top);
        p.u8(0).u8(0).u32(0).u16(1).text(area.name).u8(0);
        record(92, p);
    }

    // Codes 88, 97 and 101: red, green, blue and shade percent, 32 bits each.
    static ByteBuilder textColour(const std::uint8_t (&rgb)[3]) {
        return std::move(ByteBuilder().u32(rgb[0]).u32(rgb[1]).u32(rgb[2]).u32(100));
    }

    void textFrame(std::int32_t font, std::uint32_t attributes,
                   std::int32_t baseline = kTextBaseline, bool black = false) {
        static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
        record(62, ByteBuilder().fill(10));
        record(78,
               ByteBuilder().u16(kTextX).u16(0).u16(static_cast<std::uint16_t>(baseline)).u16(0));
        jobclient::fontSelect(m_file, font);
        // Left aligned, no indent, a line six inches wide.
        record(139, ByteBuilder().u8(0).u16(0).u16(0).u16(7200).u16(0).u16(0).u16(0));
        if (attributes != 0) {
            record(97, textColour(kHighlight));
            record(101, textColour(kLineColour));
            record(87, ByteBuilder().u32(attributes));
        }
        if (black) {
            record(88, textColour(kBlack));
            record(87, ByteBuilder().u32(0));
        }
        ByteBuilder run;
        run.u8(3).text(kWord);  // ANSI bytes
        record(169, run);
        record(161, ByteBuilder());
        record(141, ByteBuilder());
    }

    jobclient::JobFileWriter m_file;
};

}  // namespace spoolhost_fixture
