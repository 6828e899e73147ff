/*
 * Turns path, paint and transform calls into PostScript text and hands it to the printer's device
 * context through the pass-through escape. A figure's path is sent first, then Paint fills it and
 * strokes it, setting colour, dash, cap, join and width on the way; every text ends in SendData.
 * The drawing device holds the shared state: a cache of the settings last sent, which suppresses
 * repeats, and the saved inverse of the transform in effect. SaveState and RestoreState must be
 * paired, since each moves the printer's graphics state and the cache together.
 */
#include "postscript/postscript_publisher.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numeric>

#include "platform/gdi/gdi.h"

namespace spoolhost {
namespace {

// SetLineJoin sends a join only for a context whose state has this bit.
constexpr DKULONG kStateJoinSet = DKS_WIDE;
constexpr int kPassThrough = PASSTHROUGH;
// The widest pattern cell sent as a square (patterns are tiled either way; a square cell keeps
// the hexadecimal text of a pattern small enough for any printer).
constexpr std::size_t kLargestSquarePattern = 1024;
// SetPattern sends its hexadecimal text once this many bytes, two digits each, have gathered.
constexpr std::size_t kHexSourceBytes = 1024;

// Tells whether raw colour components use all 16 bits; a null context or one without attributes
// counts as 8-bit.
bool wideColours(const DKPS* context) {
    return context != nullptr && context->attrs != nullptr && context->attrs->colour16 != 0;
}

// Needs a context that is not null, unlike wideColours; Gradient checks it before calling.
bool greyModel(const DKPS* context) {
    return context->colour_kind == DKCOLOURMODE_HALFTONE ||
           context->colour_kind == DKCOLOURMODE_HALFTONE16;
}

void appendHex(std::string& out, BYTE value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[value >> 4];
    out += kDigits[value & 15];
}

}  // namespace

// The weights add up to 257, so white keeps its full level: 255 * 257 = 65535, and 65535 >> 8 =
// 255. With weights adding up to 256 white would come out as 255 too, but only just; any change
// must keep the sum from passing 257, or the cast to a byte wraps.
BYTE GreyLevel(BYTE red, BYTE green, BYTE blue) {
    return static_cast<BYTE>((77u * red + 152u * green + 28u * blue) >> 8);
}

// The weights add up to 65537, the most that 32 unsigned bits allow: 65535 * 65537 = 4294967295,
// which shifts down to 65535. A larger sum would overflow for white.
WORD Luminance16(WORD red, WORD green, WORD blue) {
    return static_cast<WORD>((19661u * red + 38667u * green + 7209u * blue) >> 16);
}

IMPLEMENT_DYNAMIC(CPostScriptGraphicsInterface, CGraphicsInterface)
IMPLEMENT_DYNAMIC(CPostScriptPublisher, CPublisher)

CPostScriptGraphicsInterface::CPostScriptGraphicsInterface(EngineState& engine,
                                                           CPublisher* publisher, int dual)
    : CGraphicsInterface(engine, publisher, dual, kDeviceKindPostScript) {}

// Without a saved entry the cache becomes empty, meaning nothing is known, so each setting is sent
// again when next asked for. That costs some repeated text but never skips a setting the printer
// lacks.
void CPostScriptGraphicsInterface::RestoreCache() {
    if (m_saved.empty()) {
        m_cache = StateCache{};
        return;
    }
    m_cache = std::move(m_saved.back());
    m_saved.pop_back();
}

CPostScriptPublisher::CPostScriptPublisher(EngineState& engine) : CPublisher(engine) {}

// Null when there is no device or it is of another kind; the setters then send without consulting
// a cache.
CPostScriptGraphicsInterface* CPostScriptPublisher::graphics() {
    return dynamic_cast<CPostScriptGraphicsInterface*>(GetDevice());
}

HDC CPostScriptPublisher::printer() {
    CDKBASE* device = GetDevice();
    return device != nullptr ? device->DCQuery() : nullptr;
}

// Sends the bytes in order and returns 1 only if the escape reported the full count for each
// piece. A piece that fails does not stop those after it. Without a device context nothing is sent
// and the result is 0. For example, 3000 bytes go as 1019, 1019 and 962, while 1024 go as one.
int CPostScriptPublisher::SendData(const char* bytes, std::size_t length) {
    HDC dc = printer();
    if (dc == nullptr) return 0;
    int all = 1;
    // Pieces of exactly 1019 characters when the text is longer than one escape takes.
    const std::size_t piece = length > kPassThroughText ? kPassThroughPiece : kPassThroughText;
    std::size_t at = 0;
    // The body runs at least once, so an empty text still makes one escape with a count of zero.
    do {
        const std::size_t n = std::min(piece, length - at);
        char buffer[2 + kPassThroughText];
        // The escape's data starts with its length as a 16-bit word, low byte first: 1019 is
        // 0x3FB, sent as 0xFB, 0x03.
        buffer[0] = static_cast<char>(n & 0xFF);
        buffer[1] = static_cast<char>(n >> 8);
        std::copy_n(bytes + at, n, buffer + 2);
        if (Escape(dc, kPassThrough, static_cast<int>(n), buffer, nullptr) != static_cast<int>(n))
            all = 0;
        at += n;
    } while (at < length);
    return all;
}

int CPostScriptPublisher::SendText(std::string_view text) {
    return SendData(text.data(), text.size());
}

// Formats into a stack buffer first, whose extra byte lets a text of exactly 1024 characters fit
// with its terminator. A longer one is formatted a second time at the length vsnprintf reported. A
// formatting error sends nothing and returns 0.
int CPostScriptPublisher::SendPostScript(const char* format, ...) {
    char text[kPassThroughText + 1];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return 0;
    if (static_cast<std::size_t>(length) <= kPassThroughText) return SendData(text, length);
    // Longer than one escape: formatted whole and sent in pieces, never cut.
    std::string whole(static_cast<std::size_t>(length) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(whole.data(), whole.size(), format, args);
    va_end(args);
    // Drops the terminator that vsnprintf needed room for, so that no zero byte reaches the
    // printer.
    whole.pop_back();
    return SendText(whole);
}

// The trailing space separates the number from the operand or operator sent next.
int CPostScriptPublisher::SendNumber(int value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d ", value);
    return SendData(text, static_cast<std::size_t>(n));
}

// The point goes to the inherited path record as well as to the printer, and the two must stay in
// step; LineTo, CurveTo, ClosePath and NewPath do likewise. The result is 0 whatever the escape
// reported.
int CPostScriptPublisher::MoveTo(DKLONG x, DKLONG y) {
    noteMove({x, y});
    SendPostScript("%d %d m\n", x, y);
    return 0;
}

int CPostScriptPublisher::LineTo(DKLONG x, DKLONG y) {
    noteLine({x, y});
    SendPostScript("%d %d li\n", x, y);
    return 0;
}

int CPostScriptPublisher::CurveTo(const tagWTFMPOINT& c1, const tagWTFMPOINT& c2,
                                  const tagWTFMPOINT& end) {
    noteCurve(c1, c2, end);
    SendPostScript("%d %d %d %d %d %d cv\n", c1.x, c1.y, c2.x, c2.y, end.x, end.y);
    return 0;
}

int CPostScriptPublisher::Stroke() {
    SendPostScript("s bzcl\n");
    return 0;
}
int CPostScriptPublisher::NewPath() {
    forgetPath();
    SendPostScript("np\n");
    return 0;
}
int CPostScriptPublisher::ClosePath() {
    noteClose();
    SendPostScript("cp\n");
    return 0;
}

// Pushes the cache along with the printer's state. If red is in effect, and blue is set between
// save and restore, the printer returns to red; the restored cache says red too, so a later blue
// is sent rather than skipped.
int CPostScriptPublisher::SaveState() {
    SendPostScript("gs\n");
    if (CPostScriptGraphicsInterface* device = graphics()) device->SaveCache();
    return 0;
}

int CPostScriptPublisher::RestoreState() {
    SendPostScript("gr\n");
    if (CPostScriptGraphicsInterface* device = graphics()) device->RestoreCache();
    return 0;
}

// The composite transform goes into effect; a plain move or scale goes out as one.
int CPostScriptPublisher::Transform(DKPS* context) {
    if (context == nullptr || context->tfm == nullptr) return 0;
    // The callback picks the shortest form for the matrix it is given. Scales 2 and 3 without a
    // move give "2 3 sc"; the same scales with a move, or a matrix that turns or slants, go out
    // whole.
    return changeTransform(context->tfm->composite, [&](const CTFMMATRIX& m) {
        const bool translated = (m.flags & TFM_NOTRANSLATE) == 0 && (m.tx != 0.0 || m.ty != 0.0);
        const bool diagonal = m.b == 0.0f && m.c == 0.0f;
        if (translated && diagonal && m.a == 1.0f && m.d == 1.0f)
            SendPostScript("%f %f tr\n", m.tx, m.ty);
        else if (!translated && diagonal)
            SendPostScript("%.9g %.9g sc\n", m.a, m.d);
        else
            concatTransform(m);
    });
}

// The saved transform is already the inverse, so it is concatenated as it stands. Setting the
// identity afterwards keeps a second call from taking the same transform back twice.
void CPostScriptPublisher::UndoTransform() {
    CGraphicsInterface* device = graphics();
    CTFMMATRIX saved;
    if (device == nullptr || device->GetSavedTransform(&saved) == 0) return;
    if (!MovesNothing(saved)) concatTransform(saved);
    device->SetSavedTransform(identityTransform());
}

// Resets only the record and sends nothing, unlike UndoTransform, so it is right only where the
// printer's own transform has already gone.
void CPostScriptPublisher::ForgetTransform() {
    if (CGraphicsInterface* device = graphics()) device->SetSavedTransform(identityTransform());
}

int CPostScriptPublisher::Polyline(DKPS* context, unsigned short flags, tagWTFMPOINT* points,
                                   DKULONG count) {
    return publishPolyline(context, flags, points, count, {});
}

// PostScript takes components from 0 to 1, so they are divided by the top of their range: an 8-bit
// 51 becomes 0.2.
void CPostScriptPublisher::SetColourValues(WORD red, WORD green, WORD blue, bool wide) {
    CPostScriptGraphicsInterface* device = graphics();
    const std::array<WORD, 3> colour{red, green, blue};
    if (device != nullptr && device->Cache().colour == colour) return;
    const double full = wide ? 65535.0 : 255.0;
    SendPostScript("%f %f %f setrgbcolor\n", red / full, green / full, blue / full);
    if (device != nullptr) device->Cache().colour = colour;
}

void CPostScriptPublisher::SetColour(DKPS* context, const DKCOLOUR& colour) {
    // Under colour maps (code 11) the record's own 8-bit components are the mapped colour;
    // without them the given values keep their precision.
    if (context != nullptr && context->attrs != nullptr &&
        context->attrs->combined_maps != nullptr) {
        SetColourValues(colour.red, colour.green, colour.blue, false);
        return;
    }
    const bool wide = wideColours(context);
    // Narrow colours use only the low byte of the raw value: 0x1234 counts as 0x34.
    const auto value = [wide](WORD raw) { return wide ? raw : static_cast<WORD>(raw & 0xFF); };
    SetColourValues(value(colour.raw_red), value(colour.raw_green), value(colour.raw_blue), wide);
}

// Colours are set by Paint; these slots send nothing.
int CPostScriptPublisher::SetFillColor(DKPS*) { return 0; }
int CPostScriptPublisher::SetStrokeColor(DKPS*) { return 0; }

// A paint of nothing (a curve that a figure goes on to close, a transparent colour) leaves the
// path as it is.
int CPostScriptPublisher::Paint(DKPS* context, unsigned short flags) {
    if (context == nullptr || (context->flags & DKF_RGNOPEN) != 0) return 0;
    flags = VisibleParts(context, flags);
    if ((flags & (DKPRIM_FILL | DKPRIM_OUTLINE)) == 0) return 0;
    const bool stroked = (flags & DKPRIM_OUTLINE) != 0;
    if ((flags & DKPRIM_FILL) != 0 && context->fill_slot != nullptr) {
        const bool pattern = context->fill_slot->pattern != nullptr;
        // A PostScript fill consumes the current path. Saving before it and restoring after it
        // brings the path back for the stroke, together with the settings and the cache from
        // before the fill.
        if (stroked) SaveState();
        // A picture is tried first, then a texture; the pattern or plain colour is used only when
        // both decline.
        if (!publishPictureFill(context) && !publishTextureFill(context)) {
            if (pattern)
                SetPattern(context);
            else
                SetColour(context, context->fill_slot->fore);
            Fill(context);
            if (pattern) SendPostScript("unsetpat\n");
        }
        if (stroked) RestoreState();
    }
    if (stroked && context->line_slot != nullptr && context->attrs != nullptr) {
        const unsigned char slot = context->attrs->line_slot;
        SetColour(context, context->line_slot->fore);
        SetDash(context, slot);
        SetLineCap(context, slot);
        SetLineJoin(context, slot);
        SetLineWidth(context, slot);
        Stroke();
    }
    endPaintedPath();
    return 0;
}

// A gradient takes precedence over the plain fill. Otherwise the low bit of the fill rule selects
// PostScript's own nonzero winding `fill`; without it the prolog's `f` is used.
int CPostScriptPublisher::Fill(DKPS* context) {
    if (context == nullptr || context->fill_slot == nullptr) return 0;
    if (context->fill_slot->fore.gradient != nullptr) return Gradient(context);
    SendPostScript((context->fill_slot->fore.fill_rule & 1) != 0 ? "fill\n" : "f\n");
    return 0;
}

// Leaves the operands on the stack for `gf`: two colours, the centre, kind, angle and band count,
// then an empty array. The number of colour operands depends on `cml`, one each for grey and three
// each for colour, so the two must be changed together.
int CPostScriptPublisher::Gradient(DKPS* context) {
    CDKBASE* device = GetDevice();
    if (device == nullptr || context == nullptr || context->attrs == nullptr) return 0;
    unsigned char kind = 0, option = 0;
    DKULONG first = 0, last = 0;
    unsigned short bands = 0, centre_x = 0, centre_y = 0;
    float angle = 0.0f;
    device->ColorQueryGradient2Rgbt8Packed(&kind, &first, &last, &bands, &angle, &centre_x,
                                           &centre_y, &option, context->attrs->fill_slot);
    const bool grey = greyModel(context);
    SendPostScript(grey ? "/cml 0 def\n" : "/cml 1 def\n");
    for (const DKULONG colour : {first, last}) {
        // Red is in the low byte: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
        const BYTE r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        if (grey)
            SendPostScript("%d ", Luminance16(r * 257, g * 257, b * 257) >> 8);
        else
            SendPostScript("%d %d %d ", r, g, b);
    }
    // The centre is sent as a fraction of 65535, the kind counts from 0 instead of 1, and the
    // angle loses its fraction: 44.9 is sent as 44.
    SendPostScript("%f %f %d %d %d [", centre_x / 65535.0, centre_y / 65535.0, kind - 1,
                   static_cast<int>(angle), bands);
    SendPostScript("] gf\n");
    return 0;
}

int CPostScriptPublisher::SetPattern(DKPS* context) {
    const DKCOLOURSLOT* slot = context != nullptr ? context->fill_slot : nullptr;
    if (slot == nullptr || slot->pattern == nullptr || slot->pattern->bits == nullptr) return 0;
    const DKPATTERN& pattern = *slot->pattern;
    const bool wide = wideColours(context);
    // The cell's colours are sent as 8 bits: the high byte of a wide component, the low byte of a
    // narrow one.
    const auto byte = [wide](WORD raw) { return wide ? raw >> 8 : raw & 0xFF; };
    const auto rgb = [&](const DKCOLOUR& c) {
        char text[40];
        std::snprintf(text, sizeof text, "[%d %d %d]", byte(c.raw_red), byte(c.raw_green),
                      byte(c.raw_blue));
        return std::string(text);
    };
    // The colour the pattern is removed to.
    SetColour(context, slot->fore);
    // A transparent colour is written as null. The `<` opens a hexadecimal string that stays open
    // across the sends below until the `>` before `setpat`, so nothing else may be sent in
    // between.
    SendPostScript("[%s %s]\n<", slot->fore.transparent ? "null" : rgb(slot->fore).c_str(),
                   slot->back.transparent ? "null" : rgb(slot->back).c_str());
    const std::size_t width = pattern.width, height = pattern.rows;
    const std::size_t row_bytes = width / 8;
    std::size_t side_x = width, side_y = height;
    if (width != height && width != 0 && height != 0) {
        // The least common multiple is the smallest square that holds whole copies both ways: an 8
        // by 12 cell becomes 24 by 24, three copies across and two down. When it exceeds the
        // limit, the cell keeps its own sides.
        const std::size_t side = std::lcm(width, height);
        if (side <= kLargestSquarePattern) side_x = side_y = side;
    }
    std::string hex;
    const auto flush = [&](bool last) {
        if (hex.size() >= 2 * kHexSourceBytes || (last && !hex.empty())) {
            SendText(hex);
            hex.clear();
        }
    };
    // Testing `row_bytes` also keeps a zero width from reaching the division below, and a zero
    // height never enters the loop.
    for (std::size_t y = 0; y < side_y && row_bytes != 0; ++y) {
        // Rows are found by the pattern's own stride, which need not equal the `width / 8` bytes
        // that are sent.
        const BYTE* row = pattern.bits + (y % height) * pattern.row_bytes;
        for (std::size_t copy = 0; copy < side_x / width; ++copy)
            for (std::size_t i = 0; i < row_bytes; ++i) appendHex(hex, row[i]);
        flush(false);
    }
    flush(true);
    // One bit of the pattern to one device pixel, as the library paints patterns on the other
    // outputs: the cell's side in the units the figure is drawn in, whatever the resolution.
    double cell_x = static_cast<double>(side_x), cell_y = static_cast<double>(side_y);
    if (context->tfm != nullptr) {
        const CTFMMATRIX& to_device = context->tfm->composite;
        // Summing both terms gives the scale for quarter turns as well: a = 2, b = 0 and a = 0, b
        // = 2 both give 2, so a 24-pixel side becomes 12 units. A zero sum leaves the side
        // unscaled.
        const double across = std::fabs(to_device.a) + std::fabs(to_device.b);
        const double down = std::fabs(to_device.c) + std::fabs(to_device.d);
        if (across > 0.0) cell_x /= across;
        if (down > 0.0) cell_y /= down;
    }
    SendPostScript(">\n%.3f %.3f %d %d setpat\n", cell_x, cell_y, static_cast<int>(side_x),
                   static_cast<int>(side_y));
    return 0;
}

// The whole operator text is the cache key, so two dashes match only if lengths and phase are
// written alike.
void CPostScriptPublisher::sendDash(const std::string& dash) {
    CPostScriptGraphicsInterface* device = graphics();
    if (device != nullptr && device->Cache().dash == dash) return;
    SendText(dash);
    if (device != nullptr) device->Cache().dash = dash;
}

// Lengths 3 and 1 with phase 0 give "[3 1 ] 0 sd". A line without a dash gives "[] 0 sd", the very
// text clearDash sends, so either call spares the other a repeat.
int CPostScriptPublisher::SetDash(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (line == nullptr) return 0;
    std::string dash = "[";
    int phase = 0;
    if (line->dash != nullptr && line->dash->given != nullptr) {
        for (std::uint16_t i = 0; i < line->dash->count; ++i)
            dash += std::to_string(line->dash->given[i]) + " ";
        phase = line->dash->phase;
    }
    sendDash(dash + "] " + std::to_string(phase) + " sd\n");
    return 0;
}

void CPostScriptPublisher::setLineCapValue(int cap) {
    CPostScriptGraphicsInterface* device = graphics();
    if (device != nullptr && device->Cache().cap == cap) return;
    SendPostScript("%d lc\n", cap);
    if (device != nullptr) device->Cache().cap = static_cast<BYTE>(cap);
}

int CPostScriptPublisher::SetLineCap(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (line == nullptr) return 0;
    // PostScript has one cap for both ends of a line. Differing ends return a nonzero code and
    // leave the cap in effect unchanged; Paint ignores the code and strokes with that cap.
    if (line->start_type != line->end_type) return 0x2010001;
    setLineCapValue(line->start_type == DKEND_ROUND ? 1 : line->start_type == DKEND_SQUARE ? 2 : 0);
    return 0;
}

int CPostScriptPublisher::SetLineJoin(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (line == nullptr || (context->state & kStateJoinSet) == 0) return 0;
    // PostScript's numbers: 0 is miter, 1 round and 2 bevel, which also stands for any other join
    // value.
    const BYTE join = line->join == DKJOIN_MITER ? 0 : line->join == DKJOIN_ROUND ? 1 : 2;
    CPostScriptGraphicsInterface* device = graphics();
    if (device != nullptr && device->Cache().join == join) return 0;
    SendPostScript("%d setlinejoin\n", join);
    if (device != nullptr) device->Cache().join = join;
    return 0;
}

void CPostScriptPublisher::setLineWidthValue(int width) {
    CPostScriptGraphicsInterface* device = graphics();
    if (device != nullptr && device->Cache().width == width) return;
    SendPostScript("%d w\n", width);
    if (device != nullptr) device->Cache().width = static_cast<SHORT>(width);
}

int CPostScriptPublisher::SetLineWidth(DKPS* context, unsigned char slot) {
    const DKLINE* line = LineOf(context, slot);
    if (line != nullptr) setLineWidthValue(static_cast<SHORT>(line->pen_width));
    return 0;
}

void CPostScriptPublisher::clearDash() { sendDash("[] 0 sd\n"); }
void CPostScriptPublisher::setFillColour(DKPS* context, const DKCOLOUR& colour) {
    SetColour(context, colour);
}
// Ignores the context's fill rule and gradient, unlike Fill, and sends no colour, so the one in
// effect is used.
void CPostScriptPublisher::fillNonZero() { SendPostScript("fill\n"); }

}  // namespace spoolhost
