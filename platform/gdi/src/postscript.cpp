#include "postscript.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "dib.h"
#include "platform/base/ascii85.h"

namespace platform::gdi {

namespace {

// A DSC comment's text: a PostScript string, blanks and printable ASCII as they are, the rest
// as octal escapes, kept short of the 255 characters a DSC line may have.
std::string dscText(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        char piece[8];
        if (c == '(' || c == ')' || c == '\\')
            std::snprintf(piece, sizeof piece, "\\%c", c);
        else if (byte < 0x20 || byte >= 0x7F)
            std::snprintf(piece, sizeof piece, "\\%03o", byte);
        else
            std::snprintf(piece, sizeof piece, "%c", c);
        if (out.size() + std::char_traits<char>::length(piece) > 200) break;
        out += piece;
    }
    return out + ")";
}

// The paper in whole points.
std::pair<int, int> pointSize(const DeviceProfile& p) {
    return {static_cast<int>(std::lround(p.physical_width * 72.0 / p.logpixels_x)),
            static_cast<int>(std::lround(p.physical_height * 72.0 / p.logpixels_y))};
}

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", v);
    return buffer;
}

// Result of a binary raster operation on a colour, when the page's contents do not matter.
std::optional<COLORREF> ropColour(int rop2, COLORREF pen) {
    switch (rop2) {
        case R2_COPYPEN:
            return pen;
        case R2_NOTCOPYPEN:
            return ~pen & 0xFFFFFFu;
        case R2_BLACK:
            return RGB(0, 0, 0);
        case R2_WHITE:
            return RGB(255, 255, 255);
        default:
            return std::nullopt;
    }
}

// A coordinate to a tenth of a device pixel, without trailing zeros.
void appendCoordinate(std::string& out, double v) {
    const auto tenths = static_cast<long long>(std::llround(std::clamp(v, -1e12, 1e12) * 10));
    const long long whole = tenths / 10, part = tenths % 10;
    char buffer[32];
    char* end = buffer;
    if (tenths < 0 && whole == 0) *end++ = '-';
    end = std::to_chars(end, buffer + sizeof buffer, whole).ptr;
    if (part != 0) {
        *end++ = '.';
        *end++ = static_cast<char>('0' + (part < 0 ? -part : part));
    }
    out.append(buffer, end);
    out += ' ';
}

// What a blit does to the page at a pixel whose source pixel is (x, y), under the pattern colour
// `p`: keeps the page, paints a colour over it, or (nothing) mixes with it.
struct BlitEffect {
    bool keeps;
    COLORREF colour;
};
std::optional<BlitEffect> blitEffect(const Dc& dc, const PostScriptBlit& b, COLORREF p, int x,
                                     int y) {
    // What the pixel becomes on a black page and on a white one.
    const auto over = [&](COLORREF s, COLORREF page) {
        return applyRop3(b.truth, p, s, page) & 0xFFFFFFu;
    };
    const auto kept = [&](COLORREF s) {
        return over(s, 0) == 0 && over(s, 0xFFFFFFu) == 0xFFFFFFu;
    };
    const auto painted = [&](COLORREF s) { return over(s, 0) == over(s, 0xFFFFFFu); };
    COLORREF s = rgbOf(dc, b.source->colourAt(x, y));
    // A 1-bit source whose colours on the DC mix with the page is a mask: its bits keep the
    // page (1) or paint over it (0).
    const std::optional<bool> bit = b.source->bitAt(x, y);
    if (bit && !kept(s) && !painted(s)) s = *bit ? 0xFFFFFFu : 0u;
    if (painted(s)) return BlitEffect{false, over(s, 0)};
    if (kept(s)) return BlitEffect{true, 0};
    return std::nullopt;
}

// The transform that makes the unit square the block of `width` by `height` pixels whose first
// row and column are at (x, y); a negative size turns the block over from there.
std::string placement(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    char line[120];
    std::snprintf(line, sizeof line, "%lld %lld tr %lld %lld sc ", static_cast<long long>(x),
                  static_cast<long long>(y), static_cast<long long>(width),
                  static_cast<long long>(height));
    return line;
}

// The blit's destination block, its first source row and column at the corner the mirroring
// gives them.
std::string blockPlacement(const PostScriptBlit& b) {
    return placement(b.mirror_x ? b.x + b.width : b.x, b.mirror_y ? b.y + b.height : b.y,
                     b.mirror_x ? -b.width : b.width, b.mirror_y ? -b.height : b.height);
}

constexpr char kHex[] = "0123456789ABCDEF";

// An image mask's bits as hexadecimal text, a row at a time, a line ending after every 40 bytes;
// then the data's end, and the image's graphics state ends.
class HexRows {
public:
    explicit HexRows(SpillBuffer& out) : m_out(out) {}
    void byte(std::uint8_t value) {
        m_text += kHex[value >> 4];
        m_text += kHex[value & 0xF];
    }
    void unit() {
        if (++m_column == 40) {
            m_text += '\n';
            m_column = 0;
        }
    }
    void endRow() {
        m_out.append(m_text);
        m_text.clear();
    }
    void end() { m_out.append(">\ngr\n"); }

private:
    SpillBuffer& m_out;
    std::string m_text;
    std::size_t m_column = 0;
};

// An image's samples deflated, as ASCII85 text that the image reads through the ASCII85Decode
// and FlateDecode filters; then the text's end marker, and the image's graphics state ends. The
// text goes out a piece at a time, so that no image is held whole.
class FlateRows {
public:
    explicit FlateRows(SpillBuffer& out) : m_out(out) {
        m_ready = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK;
    }
    ~FlateRows() {
        if (m_ready) deflateEnd(&m_stream);
    }
    FlateRows(const FlateRows&) = delete;
    FlateRows& operator=(const FlateRows&) = delete;

    // False when zlib could not start (no memory): nothing may be written then.
    bool ready() const { return m_ready; }
    void add(std::span<const std::uint8_t> samples) {
        m_stream.next_in = const_cast<Bytef*>(samples.data());
        m_stream.avail_in = static_cast<uInt>(samples.size());
        deflateSome(Z_NO_FLUSH);
    }
    void end() {
        deflateSome(Z_FINISH);
        m_encoder.finish();
        m_text += "~>\ngr\n";
        m_out.append(m_text);
        m_text.clear();
    }

private:
    void deflateSome(int flush) {
        std::uint8_t piece[16384];
        do {
            m_stream.next_out = piece;
            m_stream.avail_out = sizeof piece;
            deflate(&m_stream, flush);
            m_encoder.add({piece, sizeof piece - m_stream.avail_out});
        } while (m_stream.avail_out == 0);
        if (m_text.size() >= kPieceCharacters) {
            m_out.append(m_text);
            m_text.clear();
        }
    }

    static constexpr std::size_t kPieceCharacters = 64 * 1024;
    SpillBuffer& m_out;
    z_stream m_stream{};
    bool m_ready = false;
    std::string m_text;
    platform::Ascii85Encoder m_encoder{m_text};
};

// The cells of an image along one side of a blit's destination block, counted from the corner
// where the source's first row or column lies: the source's own rows or columns where the block
// has at least as many device pixels, else the block's device pixels, each showing the source
// pixel that the page's raster shows there. Only the cells that meet the visible part of the
// block are sent: a picture is never sent finer than the device can show, nor where it is
// clipped away.
struct ImageCells {
    std::int64_t across;      // cells over the whole block
    std::int64_t first;       // the first cell sent
    std::vector<int> source;  // the source row or column of each cell sent
};

// The block is `extent` device pixels from `origin` (turned over when `mirror`) and shows
// `source_extent` source pixels from `source_origin`; [from, to) of it is visible.
ImageCells imageCells(std::int64_t origin, std::int64_t extent, bool mirror,
                      std::int64_t source_origin, std::int64_t source_extent, int from, int to) {
    // The visible part in device pixels from the source's first corner.
    const std::int64_t near = mirror ? origin + extent - to : from - origin;
    const std::int64_t far = mirror ? origin + extent - from : to - origin;
    ImageCells cells;
    if (source_extent <= extent) {
        cells.across = source_extent;
        cells.first = near * source_extent / extent;
        const std::int64_t end = (far * source_extent + extent - 1) / extent;
        for (std::int64_t c = cells.first; c < end; ++c)
            cells.source.push_back(static_cast<int>(source_origin + c));
        return cells;
    }
    cells.across = extent;
    cells.first = near;
    for (std::int64_t c = near; c < far; ++c)
        cells.source.push_back(static_cast<int>(
            sourceStep(mirror ? extent - 1 - c : c, extent, source_extent, mirror, source_origin)));
    return cells;
}

}  // namespace

void PostScriptPath::point(PointF p) {
    appendCoordinate(m_text, p.x);
    appendCoordinate(m_text, p.y);
    const int x0 = static_cast<int>(std::floor(std::clamp(p.x, -1e9, 1e9)));
    const int y0 = static_cast<int>(std::floor(std::clamp(p.y, -1e9, 1e9)));
    if (m_left == m_right) {
        m_left = x0;
        m_top = y0;
        m_right = x0 + 1;
        m_bottom = y0 + 1;
        return;
    }
    m_left = std::min(m_left, x0);
    m_top = std::min(m_top, y0);
    m_right = std::max(m_right, x0 + 1);
    m_bottom = std::max(m_bottom, y0 + 1);
}

void PostScriptPath::move(PointF p) {
    if (!m_text.empty()) m_text += "cp\n";
    point(p);
    m_text += "m ";
    m_last = p;
}

void PostScriptPath::line(PointF p) {
    point(p);
    m_text += "li ";
    m_last = p;
}

void PostScriptPath::quad(PointF control, PointF to) {
    // The cubic with the same curve: controls two thirds of the way to the quadratic one.
    cubic(PointF{m_last.x + 2 * (control.x - m_last.x) / 3,
                 m_last.y + 2 * (control.y - m_last.y) / 3},
          PointF{to.x + 2 * (control.x - to.x) / 3, to.y + 2 * (control.y - to.y) / 3}, to);
}

void PostScriptPath::cubic(PointF c1, PointF c2, PointF to) {
    point(c1);
    point(c2);
    point(to);
    m_text += "cv ";
    m_last = to;
}

void PostScriptPath::polygon(const std::vector<PointF>& corners) {
    if (corners.empty()) return;
    move(corners.front());
    for (std::size_t i = 1; i < corners.size(); ++i) line(corners[i]);
}

void PostScriptPath::add(const PostScriptPath& other) {
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    m_text += "cp\n";
    m_text += other.m_text;
    m_left = std::min(m_left, other.m_left);
    m_top = std::min(m_top, other.m_top);
    m_right = std::max(m_right, other.m_right);
    m_bottom = std::max(m_bottom, other.m_bottom);
    m_last = other.m_last;
}

bool PostScriptPath::meets(const Limits& limits) const {
    return !empty() && m_left < limits.right && m_right > limits.left && m_top < limits.bottom &&
           m_bottom > limits.top;
}

std::string PostScriptPath::text() const { return m_text.empty() ? m_text : m_text + "cp\n"; }

COLORREF inkColour(const Dc& dc, const Ink& ink, int x, int y) {
    if (ink.width == 0) return ink.colour ? rgbOf(dc, *ink.colour) : dc.physicalToColour(ink.value);
    if (ink.colours.empty()) return dc.physicalToColour(ink.at(x, y));
    return rgbOf(dc, ink.colours[ink.indexAt(x, y)]);
}

COLORREF rgbOf(const Dc& dc, COLORREF colour) {
    if ((colour >> 24) == 1) {
        const std::size_t index = colour & 0xFFFFu;
        const Palette* palette = dc.state.palette.get();
        if (!palette || index >= palette->entries.size()) return RGB(0, 0, 0);
        const PALETTEENTRY& e = palette->entries[index];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return colour & 0xFFFFFFu;
}

PostScriptDocument::PostScriptDocument(const DeviceProfile& profile, std::string_view title)
    : m_profile(profile), m_title(title) {}

void PostScriptDocument::separate() {
    SpillBuffer& o = out();
    if (!o.empty() && o.back() != '\n') o.append("\n");
}

namespace {
constexpr std::string_view kEnterPageSpace = "gs pgmx setmatrix\n";
}  // namespace

// What the context draws itself is in the page's device space and sets its own colour, whatever
// the caller's pass-through PostScript did before it to the transform (a page placed on a
// sheet, a figure's scale), the colour or the lines; the caller's state is back after it, so
// that the caller's next PostScript finds what it left. The entry goes out with the drawing's
// first byte, so that a drawing of nothing leaves nothing.
class PostScriptDocument::Drawing {
public:
    explicit Drawing(PostScriptDocument& document) : m_document(document) {
        document.separate();
        document.m_colour.reset();
        m_bracketed = document.m_in_page;
        document.m_enter_page_space = m_bracketed;
    }
    ~Drawing() {
        if (!m_bracketed) return;
        if (m_document.m_enter_page_space) {
            m_document.m_enter_page_space = false;  // nothing drawn: nothing bracketed
        } else {
            SpillBuffer& o = m_document.m_pages;
            o.append(o.back() == '\n' ? "gr\n" : "\ngr\n");
        }
        m_document.m_colour.reset();
    }
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;

private:
    PostScriptDocument& m_document;
    bool m_bracketed = false;
};

SpillBuffer& PostScriptDocument::out() {
    if (!m_in_page) return m_setup;
    if (m_enter_page_space) {
        m_enter_page_space = false;
        m_pages.append(kEnterPageSpace);
    }
    return m_pages;
}

// The page's head goes out as the page starts, so that what is drawn on it goes straight after
// and no page is ever held whole.
void PostScriptDocument::startPage(const DeviceProfile& p) {
    if (m_in_page) return;  // a second StartPage goes on with the open page
    m_in_page = true;
    m_colour.reset();
    ++m_page_count;
    const double sx = 72.0 / p.logpixels_x, sy = 72.0 / p.logpixels_y;
    char head[320];
    std::snprintf(head, sizeof head, "%%%%Page: %d %d\n", m_page_count, m_page_count);
    m_pages.append(head);
    // Every page asks for its own paper, also one like the page before: a page taken out of the
    // document (or printed alone) must not print on whatever paper the printer had.
    const auto [width, height] = pointSize(p);
    std::snprintf(head, sizeof head,
                  "%%%%BeginPageSetup\n/setpagedevice where {pop << /PageSize [%d %d] >> "
                  "setpagedevice} if\n%%%%EndPageSetup\n",
                  width, height);
    m_pages.append(head);
    // The page's device space, kept as `pgmx` for what the context draws itself.
    std::snprintf(head, sizeof head,
                  "/pgsave save def\n[%s 0 0 %s %s %s] concat\n/pgmx matrix currentmatrix def\n",
                  number(sx).c_str(), number(-sy).c_str(), number(p.physical_offset_x * sx).c_str(),
                  number((p.physical_height - p.physical_offset_y) * sy).c_str());
    m_pages.append(head);
}

void PostScriptDocument::endPage() {
    if (!m_in_page) return;
    separate();
    m_pages.append("pgsave restore showpage\n");
    m_in_page = false;
}

DocumentBytes PostScriptDocument::finish() {
    if (m_in_page) endPage();
    const auto [width, height] = pointSize(m_profile);
    std::string head = "%!PS-Adobe-3.0\n%%Title: " + dscText(m_title) + "\n";
    // Pictures are deflated, which takes level 3; a document without them stays at level 2.
    head += "%%Creator: Flarion PostScript printer\n%%LanguageLevel: ";
    head += m_deflated ? "3\n" : "2\n";
    head += "%%Pages: " + std::to_string(m_page_count) + "\n";
    head += "%%BoundingBox: 0 0 " + std::to_string(width) + " " + std::to_string(height) + "\n";
    head += "%%EndComments\n%%BeginProlog\n%%BeginResource: procset srdict\n";
    head += postScriptProlog();
    head += "%%EndResource\n%%EndProlog\n%%BeginSetup\n";
    head += "/setpagedevice where {pop << /PageSize [" + std::to_string(width) + " " +
            std::to_string(height) + "] >> setpagedevice} if\nsrdict begin\n";
    const bool setup_ends_line = m_setup.empty() || m_setup.back() == '\n';
    DocumentBytes document;
    document.add(std::move(head));
    document.add(std::move(m_setup));
    document.add(std::string(setup_ends_line ? "" : "\n") + "%%EndSetup\n");
    document.add(std::move(m_pages));
    document.add("%%Trailer\n%%EOF\n");
    return document;
}

void PostScriptDocument::passThrough(std::string_view bytes) {
    out().append(bytes);
    // The caller's PostScript may have changed the colour.
    m_colour.reset();
}

void PostScriptDocument::cannot(const std::string& what) {
    if (m_logged.insert(what).second)
        std::fprintf(stderr, "flarion: PostScript printer: %s cannot be written; left out\n",
                     what.c_str());
}

bool PostScriptDocument::canWrite(std::uint8_t truth) {
    // The result must not depend on the destination bit (truth bits 2i and 2i + 1 equal).
    if (((truth >> 1) & 0x55u) == (truth & 0x55u)) return true;
    if (truth != 0xAA) {  // 0xAA leaves the page as it is: nothing to write
        char what[48];
        std::snprintf(what, sizeof what, "raster operation 0x%02X", truth);
        cannot(what);
    }
    return false;
}

void PostScriptDocument::colour(COLORREF c) {
    if (m_colour == c) return;
    m_colour = c;
    char line[32];
    std::snprintf(line, sizeof line, "%d %d %d c\n", GetRValue(c), GetGValue(c), GetBValue(c));
    out().append(line);
}

// Runs of one row and one colour become rectangles as tall as the rows that repeat them.
void PostScriptDocument::rectangles(const std::vector<std::pair<Span, COLORREF>>& runs) {
    struct Open {
        int top;
        int bottom;  // one past the last row
    };
    std::map<std::tuple<COLORREF, int, int>, Open> open;
    auto emit = [&](const std::tuple<COLORREF, int, int>& key, const Open& o) {
        colour(std::get<0>(key));
        char line[64];
        std::snprintf(line, sizeof line, "%d %d %d %d rf\n", std::get<1>(key), o.top,
                      std::get<2>(key) - std::get<1>(key), o.bottom - o.top);
        out().append(line);
    };
    for (const auto& [span, c] : runs) {
        const auto key = std::make_tuple(c, span.x0, span.x1);
        auto it = open.find(key);
        if (it != open.end() && it->second.bottom == span.y) {
            it->second.bottom = span.y + 1;
            continue;
        }
        if (it != open.end()) emit(key, it->second);
        open[key] = Open{span.y, span.y + 1};
    }
    for (const auto& [key, o] : open) emit(key, o);
}

void PostScriptDocument::paint(const Dc& dc, const Coverage& coverage, const Ink& ink, int rop2) {
    if (rop2 == R2_NOP) return;
    // An ink with gaps (a hatch on a transparent background) goes out as an image mask where it
    // paints one colour, as a mask blit does: its lines do not grow, and its gaps keep the page.
    if (!ink.clear.empty() && paintedMask(dc, coverage, ink, rop2)) return;
    const Drawing drawing(*this);
    const ClipView clip(dc);
    std::vector<std::pair<Span, COLORREF>> runs;
    bool refused = false;
    for (const Span& s : coverage.spans()) {
        clip.each(s.y, s.x0, s.x1, [&](int a, int b) {
            int x = a;
            while (x < b) {
                if (ink.clearAt(x, s.y)) {
                    ++x;
                    continue;
                }
                const COLORREF first = inkColour(dc, ink, x, s.y);
                int end = x + 1;
                while (end < b && !ink.clearAt(end, s.y) && inkColour(dc, ink, end, s.y) == first)
                    ++end;
                if (auto c = ropColour(rop2, first))
                    runs.emplace_back(Span{s.y, x, end}, *c);
                else
                    refused = true;
                x = end;
            }
        });
    }
    if (refused) cannot("binary raster operation " + std::to_string(rop2));
    rectangles(runs);
}

bool PostScriptDocument::paintedMask(const Dc& dc, const Coverage& coverage, const Ink& ink,
                                     int rop2) {
    const ClipView clip(dc);
    int left = std::numeric_limits<int>::max(), top = left, right = 0, bottom = 0;
    for (const Span& s : coverage.spans())
        clip.each(s.y, s.x0, s.x1, [&](int a, int b) {
            left = std::min(left, a);
            right = std::max(right, b);
            top = std::min(top, s.y);
            bottom = std::max(bottom, s.y + 1);
        });
    if (right <= left || bottom <= top) return true;  // nothing inside the clip
    const int w = right - left, h = bottom - top;
    MaskBits bits(w, h);
    std::optional<COLORREF> colour;
    for (const Span& s : coverage.spans()) {
        bool one_colour = true;
        clip.each(s.y, s.x0, s.x1, [&](int a, int b) {
            for (int x = a; x < b && one_colour; ++x) {
                if (ink.clearAt(x, s.y)) continue;
                const std::optional<COLORREF> c = ropColour(rop2, inkColour(dc, ink, x, s.y));
                one_colour = c && (!colour || *colour == *c);
                colour = c;
                bits.set(x - left, s.y - top);
            }
        });
        if (!one_colour) return false;
    }
    if (colour) writeMask(dc, *colour, bits, placement(left, top, w, h), left, top, right, bottom);
    return true;
}

void PostScriptDocument::writeMask(const Dc& dc, COLORREF colour, const MaskBits& bits,
                                   const std::string& placed, int left, int top, int right,
                                   int bottom) {
    const std::string boxes = clipBoxes(dc, left, top, right, bottom);
    if (boxes.empty()) return;
    const Drawing drawing(*this);
    SpillBuffer& o = out();
    char line[160];
    std::snprintf(line, sizeof line,
                  "[%d %d %d] currentfile /ASCIIHexDecode filter %d %d true 1bitmaskimage\n",
                  GetRValue(colour), GetGValue(colour), GetBValue(colour), bits.width(),
                  bits.height());
    o.append("gs [" + boxes + "] rectclip\n" + placed + line);
    HexRows rows(o);
    for (int y = 0; y < bits.height(); ++y) {
        for (const std::uint8_t byte : bits.row(y)) {
            rows.byte(byte);
            rows.unit();
        }
        rows.endRow();
    }
    rows.end();
}

void PostScriptDocument::fill(const Dc& dc, const Limits& limits, const PostScriptPath& path,
                              COLORREF c) {
    const Surface* surface = dc.surface();
    if (!surface || path.empty()) return;
    const int left = std::max({path.left(), limits.left, 0});
    const int top = std::max({path.top(), limits.top, 0});
    const int right = std::min({path.right(), limits.right, surface->width()});
    const int bottom = std::min({path.bottom(), limits.bottom, surface->height()});
    if (right <= left || bottom <= top) return;
    const Drawing drawing(*this);
    // Clipped only where the clip or the limits cut into the path's box.
    const std::string boxes = clipBoxes(dc, left, top, right, bottom);
    if (boxes.empty()) return;
    const std::string whole = std::to_string(path.left()) + " " + std::to_string(path.top()) + " " +
                              std::to_string(path.right() - path.left()) + " " +
                              std::to_string(path.bottom() - path.top()) + " ";
    const bool clipped = boxes != whole;
    colour(c);
    SpillBuffer& o = out();
    if (clipped) o.append("gs [" + boxes + "] rectclip\n");
    o.append("np ");
    o.append(path.text());
    o.append(clipped ? "fill gr\n" : "fill\n");
}

void PostScriptDocument::pixel(int x, int y, COLORREF colour_value) {
    const Drawing drawing(*this);
    rectangles({{Span{y, x, x + 1}, colour_value & 0xFFFFFFu}});
}

std::string PostScriptDocument::clipBoxes(const Dc& dc, int left, int top, int right, int bottom,
                                          Limits* bounds) const {
    // Rows with the same parts inside the clip are merged into boxes as tall as they run.
    const ClipView clip(dc);
    std::string boxes;
    std::vector<std::pair<int, int>> row, last;
    int last_top = top;
    if (bounds) *bounds = Limits{right, bottom, left, top};
    auto flush = [&](int end) {
        for (const auto& [a, b] : last) {
            boxes += std::to_string(a) + " " + std::to_string(last_top) + " " +
                     std::to_string(b - a) + " " + std::to_string(end - last_top) + " ";
            if (bounds)
                *bounds = Limits{std::min(bounds->left, a), std::min(bounds->top, last_top),
                                 std::max(bounds->right, b), std::max(bounds->bottom, end)};
        }
    };
    for (int y = top; y < bottom; ++y) {
        row.clear();
        clip.each(y, left, right, [&](int a, int b) { row.emplace_back(a, b); });
        if (row == last) continue;
        flush(y);
        last = row;
        last_top = y;
    }
    flush(bottom);
    return boxes;
}

bool PostScriptDocument::maskedBlit(const Dc& dc, const PostScriptBlit& b, int left, int top,
                                    int right, int bottom) {
    const ClipView clip(dc);
    std::vector<std::pair<Span, COLORREF>> runs;
    bool reads_page = false;
    for (int y = top; y < bottom && !reads_page; ++y) {
        const std::int64_t sy =
            sourceStep(y - b.y, b.height, b.source_height, b.mirror_y, b.source_y);
        if (sy < 0 || sy >= b.source_surface_height) continue;
        clip.each(y, left, right, [&](int a, int end) {
            std::optional<COLORREF> open;
            int start = a;
            const auto close = [&](int at) {
                if (open && at > start) runs.emplace_back(Span{y, start, at}, *open);
            };
            for (int x = a; x < end && !reads_page; ++x) {
                std::optional<COLORREF> c;
                const std::int64_t sx =
                    sourceStep(x - b.x, b.width, b.source_width, b.mirror_x, b.source_x);
                if (sx >= 0 && sx < b.source_surface_width) {
                    const COLORREF p = b.pattern ? inkColour(dc, *b.pattern, x, y) : 0;
                    const auto effect =
                        blitEffect(dc, b, p, static_cast<int>(sx), static_cast<int>(sy));
                    if (!effect)
                        reads_page = true;
                    else if (!effect->keeps)
                        c = effect->colour;
                }
                if (c != open) {
                    close(x);
                    open = c;
                    start = x;
                }
            }
            close(end);
        });
    }
    if (reads_page) return false;
    if (runs.empty()) return true;
    const Drawing drawing(*this);
    rectangles(runs);
    return true;
}

bool PostScriptDocument::maskImage(const Dc& dc, const PostScriptBlit& b, int left, int top,
                                   int right, int bottom) {
    // One colour for the whole blit: no pattern, or a solid one.
    if (b.pattern && b.pattern->width != 0) return false;
    if (b.source_width <= 0 || b.source_height <= 0 || b.source_x < 0 || b.source_y < 0 ||
        b.source_x + b.source_width > b.source_surface_width ||
        b.source_y + b.source_height > b.source_surface_height)
        return false;
    const COLORREF p = b.pattern ? inkColour(dc, *b.pattern, left, top) : 0;
    const int sx = static_cast<int>(b.source_x), sy = static_cast<int>(b.source_y);
    const int w = static_cast<int>(b.source_width), h = static_cast<int>(b.source_height);
    MaskBits bits(w, h);
    std::optional<COLORREF> ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto effect = blitEffect(dc, b, p, sx + x, sy + y);
            if (!effect) return false;
            if (effect->keeps) continue;
            if (ink && *ink != effect->colour) return false;
            ink = effect->colour;
            bits.set(x, y);
        }
    if (ink) writeMask(dc, *ink, bits, blockPlacement(b), left, top, right, bottom);
    return true;  // where nothing is painted, the page is kept everywhere
}

void PostScriptDocument::blit(const Dc& dc, const PostScriptBlit& b) {
    const Surface* surface = dc.surface();
    if (!surface) return;
    const int left = static_cast<int>(std::clamp<std::int64_t>(b.x, 0, surface->width()));
    const int top = static_cast<int>(std::clamp<std::int64_t>(b.y, 0, surface->height()));
    const int right =
        static_cast<int>(std::clamp<std::int64_t>(b.x + b.width, 0, surface->width()));
    const int bottom =
        static_cast<int>(std::clamp<std::int64_t>(b.y + b.height, 0, surface->height()));
    const bool uses_pattern = ((b.truth >> 4) & 0x0Fu) != (b.truth & 0x0Fu);
    // A source that, pixel by pixel, keeps the page or paints over it whatever it shows (a mask
    // for a pattern, as a pattern with a transparent background is drawn) goes out as an image
    // mask of the pixels it paints where they take one colour, else as the runs it paints.
    const bool reads_page = ((b.truth >> 1) & 0x55u) != (b.truth & 0x55u);
    if (b.source && (reads_page || uses_pattern) &&
        (right <= left || bottom <= top || maskImage(dc, b, left, top, right, bottom) ||
         maskedBlit(dc, b, left, top, right, bottom)))
        return;
    if (!canWrite(b.truth)) return;
    if (right <= left || bottom <= top) return;
    if (!b.source) {
        // Pattern blits are fills of the block: with the pattern, its inverse, black or white.
        Coverage block(Limits{left, top, right, bottom});
        for (int y = top; y < bottom; ++y) block.add(y, left, right);
        Ink black;
        const Ink& ink = b.pattern ? *b.pattern : black;
        switch (b.truth) {
            case 0xF0:
                paint(dc, block, ink, R2_COPYPEN);
                return;
            case 0x0F:
                paint(dc, block, ink, R2_NOTCOPYPEN);
                return;
            case 0x00:
                paint(dc, block, ink, R2_BLACK);
                return;
            case 0xFF:
                paint(dc, block, ink, R2_WHITE);
                return;
            default:
                break;
        }
        char what[64];
        std::snprintf(what, sizeof what, "pattern raster operation 0x%02X", b.truth);
        cannot(what);
        return;
    }
    // A source with a pattern went out as runs above.
    if (b.source_x < 0 || b.source_y < 0 || b.source_x + b.source_width > b.source_surface_width ||
        b.source_y + b.source_height > b.source_surface_height) {
        cannot("a blit from outside its source");
        return;
    }
    Limits visible;
    const std::string boxes = clipBoxes(dc, left, top, right, bottom, &visible);
    if (boxes.empty()) return;
    const ImageCells columns = imageCells(b.x, b.width, b.mirror_x, b.source_x, b.source_width,
                                          visible.left, visible.right);
    const ImageCells rows = imageCells(b.y, b.height, b.mirror_y, b.source_y, b.source_height,
                                       visible.top, visible.bottom);
    if (columns.source.empty() || rows.source.empty()) return;
    const Drawing drawing(*this);
    FlateRows data(out());
    if (!data.ready()) {
        cannot("a picture (no memory to compress it)");
        return;
    }
    m_deflated = true;
    char line[200];
    std::snprintf(line, sizeof line,
                  "%zu %zu 8 [%lld 0 0 %lld %lld %lld] currentfile /ASCII85Decode filter "
                  "/FlateDecode filter false 3 colorimage\n",
                  columns.source.size(), rows.source.size(), static_cast<long long>(columns.across),
                  static_cast<long long>(rows.across), static_cast<long long>(-columns.first),
                  static_cast<long long>(-rows.first));
    out().append("gs [" + boxes + "] rectclip\n" + blockPlacement(b) + line);
    std::vector<std::uint8_t> samples(3 * columns.source.size());
    for (const int y : rows.source) {
        std::uint8_t* at = samples.data();
        for (const int x : columns.source) {
            const COLORREF s = rgbOf(dc, b.source->colourAt(x, y));
            const COLORREF c = applyRop3(b.truth, 0, s, 0) & 0xFFFFFFu;
            *at++ = GetRValue(c);
            *at++ = GetGValue(c);
            *at++ = GetBValue(c);
        }
        data.add(samples);
    }
    data.end();
}

}  // namespace platform::gdi
