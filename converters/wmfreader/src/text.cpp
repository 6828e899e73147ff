// TextOut and ExtTextOut: a text record and its run in the host's document text form.
#include <algorithm>
#include <cmath>

#include "platform/base/byte_io.h"
#include "platform/gdi/wmf_records.h"
#include "translate.h"

namespace wmfreader {

namespace wmf = platform::gdi::wmf;
namespace {

constexpr std::uint16_t kOpaque = 0x0002;
constexpr std::uint16_t kClipped = 0x0004;
// A bit of the text alignment, not of the ExtTextOut options above.
constexpr std::uint16_t kUpdatePosition = 0x0001;

// Text-run codes of the host's document form.
constexpr std::uint8_t kCharacterEscape = 0xC0;
constexpr std::uint8_t kAttributeOn = 195;
constexpr std::uint8_t kAttributeOff = 196;

// Both ends are included.
struct LeadRange {
    std::uint8_t first, last;
};

// Lead-byte ranges of the double-byte code pages, by font character set.
std::optional<std::vector<LeadRange>> leadBytes(std::uint8_t char_set, std::uint16_t code_page) {
    // The gap from 0xA0 to 0xDF holds the single-byte katakana, which must not swallow the byte
    // after them.
    if (char_set == 128 || code_page == 932)
        return std::vector<LeadRange>{{0x81, 0x9F}, {0xE0, 0xFC}};
    if (char_set == 129 || char_set == 134 || char_set == 136 || code_page == 934 ||
        code_page == 936 || code_page == 938 || code_page == 949 || code_page == 950)
        return std::vector<LeadRange>{{0x81, 0xFE}};
    return std::nullopt;
}

// Keeps the first error and drops every write after it, so a run can be written straight through
// and code() checked once at the end.
class StreamWriter {
public:
    explicit StreamWriter(WcvtStream stream) : m_stream(stream) {}
    WcvtCode code() const { return m_code; }
    void u8(std::uint8_t v) {
        if (m_code == kWcvtOk) m_code = g_services.write_byte(m_stream, v);
    }
    void u16(std::uint16_t v) {
        if (m_code == kWcvtOk) m_code = g_services.write_word(m_stream, v);
    }
    void bytes(std::span<const std::uint8_t> b) {
        if (m_code == kWcvtOk && !b.empty())
            m_code =
                g_services.write_block(m_stream, b.data(), static_cast<std::uint32_t>(b.size()));
    }
    // Brings in an error from another host call; an earlier one is kept.
    void fail(WcvtCode code) {
        if (m_code == kWcvtOk) m_code = code;
    }

private:
    WcvtStream m_stream;
    WcvtCode m_code = kWcvtOk;
};

// Measured heights are used up in order, one for each run, so this must be called exactly once per
// run. After them comes the selected font's height, then the point size: 12 points give 12 × 3600
// / 72 = 600.
std::uint32_t nextHeight(ImportState& s) {
    if (s.next_measured < s.measured_heights.size()) return s.measured_heights[s.next_measured++];
    if (s.text.height != 0) return s.text.height;
    return s.text.size * 3600u / 72u;
}

// Each attribute in force is written as marker, code, marker. The same state must be passed before
// and after the characters, or an attribute is switched on and not off.
void attributeCodes(StreamWriter& out, const TextState& t, std::uint8_t marker) {
    const std::pair<bool, std::uint8_t> codes[] = {
        {t.bold, 12}, {t.underline, 14}, {t.italic, 8}, {t.strike_out, 13}};
    for (const auto& [on, code] : codes) {
        if (!on) continue;
        out.u8(marker);
        out.u8(code);
        out.u8(marker);
    }
}

WcvtCode writeRun(Context& c, WcvtStream stream, std::span<const std::uint8_t> text) {
    ImportState& s = c.state;
    StreamWriter out(stream);
    std::uint8_t state_block[kWcvtTextStateSize];
    g_services.clear_memory(state_block, sizeof state_block);
    const std::string& face = s.text.face_name;
    // At most 63 bytes, so the last byte of the 64-byte name field stays as cleared.
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), 63), state_block);
    const std::uint32_t height = nextHeight(s);
    // Little-endian whatever the platform: 600 becomes 58 02 00 00.
    for (int i = 0; i < 4; ++i) state_block[64 + i] = static_cast<std::uint8_t>(height >> (8 * i));
    // The host gets the name and height here and must be called before the bytes from 68 on are
    // copied into the run.
    if (const WcvtCode code = g_services.text_state(state_block)) return code;

    out.u16(0x01D1);
    // A group gives its length after the opening code and again before the closing one. It counts
    // the bytes after the first length up to the group's end: 1 + 30 + 2 + 2 = 35, or 0x23.
    // Changing a group's contents means changing both.
    out.u16(0x0023);
    out.u8(0);
    out.bytes(std::span<const std::uint8_t>(state_block + 68, 30));
    out.u16(0x0023);

    const auto name_length = static_cast<std::uint16_t>(std::min<std::size_t>(face.size(), 63));
    // Closes the group above: its bytes are those of the opening code in reverse order.
    out.u16(0xD101);
    out.u16(0x02FD);
    // The name, the repeated length and the closing code: "Times" gives 5 + 4 = 9.
    out.u16(static_cast<std::uint16_t>(name_length + 4));
    out.bytes({reinterpret_cast<const std::uint8_t*>(face.data()), name_length});
    out.u16(static_cast<std::uint16_t>(name_length + 4));
    out.u16(0xFD02);

    const Rgb& rgb = s.text_colour;
    out.u16(0x05D1);
    // Again the bytes that follow: 6 before the colours, 4 + 4 + 4 for the two colours and the
    // words between them, and 4 to close, 22 in all.
    out.u16(0x0016);
    out.u8(0);
    out.u16(0);
    out.u8(0xA0);
    out.u16(0x0888);
    for (int twice = 0; twice < 2; ++twice) {
        if (twice == 1) {
            out.u16(0);
            out.u16(1);
        }
        out.bytes(rgb);
        out.u8(0);
    }
    out.u16(0x0016);
    out.u16(0xD105);

    attributeCodes(out, s.text, kAttributeOn);
    const auto leads = leadBytes(s.text.char_set, s.saved_code_page);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        // A trail byte can also be below 0x80, but it is taken together with its lead byte and
        // does not reach this test.
        if (b < 0x80) {
            out.u8(b);
            continue;
        }
        std::uint16_t code = b;
        // In character set 128 the bytes 82 A0 become the one code 0x82A0, and the index moves
        // past the second. A lead byte at the very end of the text is mapped alone.
        if (leads && i + 1 < text.size() &&
            std::any_of(leads->begin(), leads->end(),
                        [&](const LeadRange& r) { return b >= r.first && b <= r.last; }))
            code = static_cast<std::uint16_t>(b << 8 | text[++i]);
        std::uint16_t mapped = 0;
        // A failed mapping does not leave the loop; the writer ignores the remaining output and
        // the code is returned after it.
        if (const WcvtCode failed = g_services.map_character(s.text.char_set, code, &mapped))
            out.fail(failed);
        out.u8(kCharacterEscape);
        out.u16(mapped);
        out.u8(kCharacterEscape);
    }
    attributeCodes(out, s.text, kAttributeOff);
    if (out.code() != kWcvtOk) return out.code();
    return g_services.flush_stream(stream);
}

// A rotation about the text position by the font's escapement.
void rotateAbout(Bytes& b, const ImportState& s, Fix x, Fix y) {
    // Escapement is in tenths of a degree, the angle in 16.16 radians: 900 is 90 degrees and gives
    // 102944.
    double degrees = s.text.escapement / 10.0;
    // A negative window height turns the vertical axis over, and with it the sense of the
    // rotation.
    if (s.window_ext_y < 0) degrees = -degrees;
    const fixmath::Fix angle =
        static_cast<Fix>(std::lround(degrees * 3.14159265358979323846 / 180.0 * 65536.0));
    const fixmath::Fix64 a64 = fixmath::FixToFix64(angle);
    const fixmath::Fix64 cosine = fixmath::Fix64Dad(a64), sine = fixmath::Fix64Sin(a64);
    // p' = p·R + t, with t chosen so that the text position stays where it is.
    const fixmath::Fix64 px = fixmath::FixToFix64(x), py = fixmath::FixToFix64(y);
    // For 90 degrees about (2, 3), e = 2 - (0 - 3) = 5 and f = 3 - (2 + 0) = 1. The point itself
    // then maps to (-3 + 5, 2 + 1), again (2, 3).
    const fixmath::Fix64 e = fixmath::Fix64Sub(
        px, fixmath::Fix64Sub(fixmath::Fix64Mul(px, cosine), fixmath::Fix64Mul(py, sine)));
    const fixmath::Fix64 f = fixmath::Fix64Sub(
        py, fixmath::Fix64Add(fixmath::Fix64Mul(px, sine), fixmath::Fix64Mul(py, cosine)));
    constexpr std::size_t kValues = wcvt_attr::kTransform + 2;
    put16(b, wcvt_attr::kTransform, 0x14);
    putFix64(b, kValues, cosine);
    putFix64(b, kValues + 8, sine);
    putFix64(b, kValues + 16, fixmath::Fix64Neg(sine));
    putFix64(b, kValues + 24, cosine);
    putFix64(b, kValues + 32, e);
    putFix64(b, kValues + 40, f);
}

std::uint8_t horizontalAlignment(std::uint16_t align) {
    // GDI's two bits: 0 is left, 2 right and 6 centre.
    switch (align & 0x06) {
        case 2:
            return 2;
        case 6:
            return 1;
        default:
            return 0;
    }
}

std::uint8_t verticalAlignment(std::uint16_t align) {
    // GDI's values: 0 is top, 8 bottom and 24 baseline.
    switch (align & 0x18) {
        case 8:
            return 3;
        case 24:
            return 0;
        default:
            return 2;
    }
}

}  // namespace

// Emits the text record first, then a stream with the characters, then a record that ties the two
// together.
WcvtCode translateText(Context& c, std::uint16_t function, std::span<const std::uint8_t> params) {
    ImportState& s = c.state;
    platform::ByteReader in(params);
    std::int16_t x = 0, y = 0;
    std::span<const std::uint8_t> text;
    if (function == wmf::META_TEXTOUT) {
        // TextOut has the string before the position, ExtTextOut the position first.
        const std::uint16_t length = in.u16();
        text = in.bytes(length);
        // The string is padded to a whole word: a length of 5 takes up 6 bytes.
        if (length % 2) in.skip(1);
        y = in.i16();
        x = in.i16();
    } else {
        y = in.i16();
        x = in.i16();
        const std::uint16_t length = in.u16();
        const std::uint16_t options = in.u16();
        // Only the opaque and clipped options carry a rectangle.
        if (options & (kOpaque | kClipped)) {
            const std::int16_t left = in.i16(), top = in.i16(), right = in.i16(), bottom = in.i16();
            // Checked before drawing, so a truncated rectangle is not emitted. The fill goes out
            // ahead of the text and so lies beneath it.
            if (in.ok() && (options & kOpaque)) {
                if (const WcvtCode code = emitFilledRectangle(
                        c, WmfToOutputX(s, left), WmfToOutputY(s, top), WmfToOutputX(s, right),
                        WmfToOutputY(s, bottom), &s.background))
                    return code;
            }
        }
        text = in.bytes(length);
    }
    // One check covers all the reads above.
    if (!in.ok()) return kBadData;
    // With this alignment bit the current position replaces the one in the record.
    if (s.text.align & kUpdatePosition) {
        x = s.position_x;
        y = s.position_y;
    }
    const Fix ox = WmfToOutputX(s, x), oy = WmfToOutputY(s, y);
    Bytes b = drawingRecord(s, wcvt_rec::text::kSize);
    setAttributeFlags(b, 0);
    if (s.text.escapement != 0) rotateAbout(b, s, ox, oy);
    putPoint(b, wcvt_rec::text::kOrigin, ox, oy);
    b[wcvt_rec::text::kHorizontal] = horizontalAlignment(s.text.align);
    b[wcvt_rec::text::kVertical] = verticalAlignment(s.text.align);
    // Both the text record and its stream reference carry this id.
    const std::uint16_t id = s.record_id++;
    if (const WcvtCode code = emitRecord(c, kWcvtText, id, b)) return code;

    WcvtStream stream = 0;
    if (const WcvtCode code = g_services.create_stream(&stream, 0, 0)) return code;
    if (const WcvtCode code = writeRun(c, stream, text)) return code;
    // Sent after the run has been written and flushed, so the handle refers to complete text.
    Bytes reference(wcvt_rec::stream::kForm + 2, 0);
    put32(reference, wcvt_rec::stream::kHandle, stream);
    put16(reference, wcvt_rec::stream::kForm, 3);
    return emitRecord(c, kWcvtTextStream, id, reference);
}

}  // namespace wmfreader
